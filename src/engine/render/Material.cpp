/*
 * Turns a shader and a table of named values into the GL state for one draw. The setters only
 * store values; nothing reaches GL until SetPass, which selects the pass's program, applies its
 * render state and then walks its uniforms, finding a value for each by name. Own values win over
 * the global ones kept by Shader, then come the shader's defaults, then zero. A mesh is drawn
 * after SetPass has returned true, since the draw relies on the state left current here.
 */
#include "engine/render/Material.h"

#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine {
namespace {
// The shader must already be owned by a shared_ptr, as shared_from_this requires. Null stays null.
std::shared_ptr<Shader> Keep(Shader* s) { return s ? std::static_pointer_cast<Shader>(s->shared_from_this()) : nullptr; }

// GL state outlives the draw, so both branches of each choice are set; otherwise a pass would
// inherit blending or culling from the one before.
void ApplyState(const PassState& st) {
    using B = PassState::Blend;
    if (st.blend == B::Off) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 =
        // 0.75, where GL_SRC_ALPHA for alpha too would give 0.5.
        if (st.blend == B::Alpha) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        else if (st.blend == B::Premultiplied) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    glDepthMask(st.zWrite ? GL_TRUE : GL_FALSE);
    if (st.zTest == PassState::ZTest::Always) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(st.zTest == PassState::ZTest::Less ? GL_LESS : GL_LEQUAL);
    }
    if (st.cull == PassState::Cull::Off) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(st.cull == PassState::Cull::Back ? GL_BACK : GL_FRONT);
    }
}

// Reads as many floats as the type needs, up to 16 for a matrix, so v must be that long. Types not
// listed are left untouched.
void Upload(const ShaderPass::Uniform& u, const float* v) {
    switch (u.type) {
        case GL_FLOAT: glUniform1f(u.location, v[0]); break;
        case GL_FLOAT_VEC2: glUniform2f(u.location, v[0], v[1]); break;
        case GL_FLOAT_VEC3: glUniform3f(u.location, v[0], v[1], v[2]); break;
        case GL_FLOAT_VEC4: glUniform4f(u.location, v[0], v[1], v[2], v[3]); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(u.location, 1, GL_FALSE, v); break;
        case GL_INT:
        // Integers are stored as floats and truncated here: 2.9 becomes 2.
        case GL_BOOL: glUniform1i(u.location, int(v[0])); break;
        default: break;
    }
}
}  // namespace

Material::Material(Shader* shader) : Object("New Material"), shader_(Keep(shader)) {}

// The value table is copied, so later setters on one material leave the other alone, while the
// shader and the textures stay shared.
Material::Material(const Material& other)
    : Object(other.name()), hideFlags(other.hideFlags), shader_(other.shader_), values_(other.values_) {}

// Holding the pointer keeps the memory alive but not the shader usable, so a destroyed one is
// reported as null.
Shader* Material::shader() const { return shader_ && !shader_->IsDestroyed() ? shader_.get() : nullptr; }
void Material::setShader(Shader* shader) { shader_ = Keep(shader); }
int Material::passCount() const { return shader() ? shader()->passCount() : 0; }

const ShaderValue* Material::Find(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}
bool Material::HasProperty(const std::string& name) const { return Find(name) != nullptr; }
// Looks at the material's own values only; a 0 here does not mean that the draw uses 0, as a
// global or a default may supply the value.
float Material::GetFloat(const std::string& name) const {
    const ShaderValue* v = Find(name);
    return v ? v->v[0] : 0.0f;
}
Vector4 Material::GetVector(const std::string& name) const {
    const ShaderValue* v = Find(name);
    return v ? v->vector() : Vector4{};
}
Color Material::GetColor(const std::string& name) const {
    const ShaderValue* v = Find(name);
    return v ? v->color() : Color{0, 0, 0, 0};
}
std::shared_ptr<Texture> Material::GetTexture(const std::string& name) const {
    const ShaderValue* v = Find(name);
    return v ? v->texture : nullptr;
}

bool Material::SetPass(int index, const DrawMatrices& m, Texture* mainTexture) const {
    Shader* s = shader();
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!s || !s->isSupported() || index < 0 || index >= s->passCount() || !device.available()) return false;
    const ShaderPass& pass = s->pass(index);
    // Must come before the uniforms, because glUniform writes to the program in use.
    glUseProgram(pass.program);
    ApplyState(pass.state);
    auto textureOf = [&](const std::string& name) -> Texture* {
        if (mainTexture && name == "_MainTex") return mainTexture;
        const ShaderValue* v = Find(name);
        // An own value of another kind does not hide a global texture, but an own texture entry
        // that is null or destroyed does, and the sampler then gets white.
        if (!v || v->kind != ShaderValue::Kind::Texture) v = Shader::FindGlobal(name);
        return v && v->kind == ShaderValue::Kind::Texture && v->texture && !v->texture->IsDestroyed() ? v->texture.get() : nullptr;
    };
    static const float zero[16] = {};
    for (const ShaderPass::Uniform& u : pass.uniforms) {
        using Kind = ShaderPass::Uniform::Kind;
        if (u.kind == Kind::Sampler) {
            Texture* t = textureOf(u.name);
            // A unit keeps its last texture between draws, so one that cannot be filled gets white
            // instead of a leftover.
            if (!t || !t->Bind(u.textureUnit)) device.whiteTexture().Bind(u.textureUnit);
            continue;
        }
        if (u.kind == Kind::Matrix) {
            const Matrix4x4* mat = u.name == "qb_MatrixMVP" ? &m.mvp
                                   : u.name == "qb_MatrixM" ? &m.model
                                   : u.name == "qb_MatrixV" ? &m.view
                                   : u.name == "qb_MatrixP" ? &m.projection
                                                            : nullptr;
            if (mat) glUniformMatrix4fv(u.location, 1, GL_FALSE, mat->m);
            continue;
        }
        if (u.kind == Kind::TexelSize) {
            // Goes through the same lookup as the sampler, so a mainTexture passed in brings its
            // own texel size along.
            Texture* t = textureOf(u.texture);
            Vector4 ts = t ? t->texelSize() : Vector4{1, 1, 1, 1};
            glUniform4f(u.location, ts.x, ts.y, ts.z, ts.w);
            continue;
        }
        const ShaderValue* v = Find(u.name);
        if (!v) v = Shader::FindGlobal(u.name);
        const float* value = v && v->kind != ShaderValue::Kind::Texture ? v->v : s->FindDefault(u.name);
        // Uniforms keep their values in the program, so even a missing value is written, as zeros.
        Upload(u, value ? value : zero);
    }
    return true;
}

}  // namespace VellumEngine
