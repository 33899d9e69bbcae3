#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Object.h"
#include "engine/render/Matrix4x4.h"
#include "engine/render/ShaderValue.h"

namespace VellumEngine {

class Shader;
class Texture;

// Flags of objects the scenes never save and the engine never unloads while unused.
enum class HideFlags {
    None = 0,
    DontSaveInEditor = 4,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61,
};

// The matrices of one draw; the shader sees them as qb_MatrixMVP, qb_MatrixM, qb_MatrixV
// and qb_MatrixP.
struct DrawMatrices {
    Matrix4x4 model, view, projection, mvp;
};

// A shader with named values for its uniforms. A uniform takes the material's value of
// its name, else the global value, else zero (a sampler: white).
class Material : public Object {
public:
    explicit Material(Shader* shader);
    Material(const Material& other);

    Shader* shader() const;
    void setShader(Shader* shader);
    int passCount() const;
    int hideFlags = int(HideFlags::None);

    void SetFloat(const std::string& name, float value) { values_[name] = ShaderValue::Of(value); }
    void SetInt(const std::string& name, int value) { SetFloat(name, float(value)); }
    void SetVector(const std::string& name, const Vector4& value) { values_[name] = ShaderValue::Of(value); }
    void SetColor(const std::string& name, const Color& value) { values_[name] = ShaderValue::Of(value); }
    void SetMatrix(const std::string& name, const Matrix4x4& value) { values_[name] = ShaderValue::Of(value); }
    void SetTexture(const std::string& name, std::shared_ptr<Texture> texture) {
        values_[name] = ShaderValue::Of(std::move(texture));
    }
    float GetFloat(const std::string& name) const;
    Vector4 GetVector(const std::string& name) const;
    Color GetColor(const std::string& name) const;
    std::shared_ptr<Texture> GetTexture(const std::string& name) const;
    bool HasProperty(const std::string& name) const;
    const ShaderValue* Find(const std::string& name) const;

    Color color() const { return GetColor("_Color"); }
    void setColor(const Color& c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    // Makes the pass current: program, render state and every uniform. False when the
    // shader cannot draw (unsupported, or rendering is off). mainTexture, when given,
    // stands in for "_MainTex" without being stored.
    bool SetPass(int pass, const DrawMatrices& matrices, Texture* mainTexture = nullptr) const;

private:
    std::shared_ptr<Shader> shader_;
    std::unordered_map<std::string, ShaderValue> values_;
};

}  // namespace VellumEngine
