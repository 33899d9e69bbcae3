#pragma once
#include "engine/Math.h"

namespace VellumEngine {

// The vertex every shader is fed: qb_Position, qb_TexCoord, qb_Color and qb_Normal.
struct Vertex {
    Vector3 position;
    Vector2 uv;
    Color color{1, 1, 1, 1};
    Vector3 normal{0, 0, -1};
};

}  // namespace VellumEngine
