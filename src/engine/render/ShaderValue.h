#pragma once
#include <memory>

#include "engine/Math.h"
#include "engine/render/Matrix4x4.h"

namespace VellumEngine {

class Texture;

// A named value that a material or the global table hands to shaders: a float, a vector
// (colours are vectors r, g, b, a), a matrix or a texture.
struct ShaderValue {
    enum class Kind { Float, Vector, Matrix, Texture };
    Kind kind = Kind::Float;
    float v[16] = {};
    std::shared_ptr<Texture> texture;

    static ShaderValue Of(float f) {
        ShaderValue s;
        s.v[0] = f;
        return s;
    }
    static ShaderValue Of(const Vector4& x) {
        ShaderValue s;
        s.kind = Kind::Vector;
        s.v[0] = x.x, s.v[1] = x.y, s.v[2] = x.z, s.v[3] = x.w;
        return s;
    }
    static ShaderValue Of(const Color& c) { return Of(Vector4{c.r, c.g, c.b, c.a}); }
    static ShaderValue Of(const Matrix4x4& m) {
        ShaderValue s;
        s.kind = Kind::Matrix;
        for (int i = 0; i < 16; ++i) s.v[i] = m.m[i];
        return s;
    }
    static ShaderValue Of(std::shared_ptr<Texture> t) {
        ShaderValue s;
        s.kind = Kind::Texture;
        s.texture = std::move(t);
        return s;
    }
    Vector4 vector() const { return {v[0], v[1], v[2], v[3]}; }
    Color color() const { return {v[0], v[1], v[2], v[3]}; }
};

}  // namespace VellumEngine
