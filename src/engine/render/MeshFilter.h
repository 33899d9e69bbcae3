#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/render/Mesh.h"

namespace VellumEngine {

// Holds the mesh that the object's MeshRenderer draws.
class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;

    std::shared_ptr<Component> Clone() const override { return std::make_shared<MeshFilter>(*this); }
};

}  // namespace VellumEngine
