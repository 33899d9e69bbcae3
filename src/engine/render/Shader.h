#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/ShaderValue.h"

namespace VellumEngine {

// One linked program of a shader and what drawing needs to know of it.
struct ShaderPass {
    struct Uniform {
        std::string name;
        int location;
        unsigned type;
        int textureUnit;  // samplers only
        enum class Kind { Value, Sampler, Matrix, TexelSize } kind;
        std::string texture;  // of NAME_TexelSize: NAME
    };
    std::string name;
    PassState state;
    unsigned program = 0;
    std::vector<Uniform> uniforms;
};

// A GLSL ES 3.00 shader of one or more passes, found by name. Shader.Find("Name/Sub")
// reads shaders/Name/Sub.shader from the search folders in order (the data folder, then
// the packaged content), else takes the engine's built-in shader of that name. A shader
// is supported when every pass compiles and links; a failing one logs the compiler's
// message with the file name, once, when it is first found.
class Shader : public Object {
public:
    // The shader of that name, or null when there is none (one warning per name says
    // where it looked); found once, then kept.
    static Shader* Find(const std::string& name);
    // A shader made from source text (not kept); origin names it in messages.
    static std::shared_ptr<Shader> FromSource(const std::string& name, const std::string& text, const std::string& origin);

    // Folders searched for shaders/NAME.shader, in order; the source is asked at every
    // search (the data folder is known only once the version is). Without either, the
    // packaged content alone.
    static void SetSearchFolders(std::vector<std::string> folders);
    static void SetSearchFolderSource(std::function<std::vector<std::string>()> source);
    static std::vector<std::string> searchFolders();
    // Forgets the shaders found so far (their programs are freed once unused).
    static void ClearCache();

    bool isSupported() const { return supported_; }
    int passCount() const { return int(passes_.size()); }
    const ShaderPass& pass(int index) const { return passes_[size_t(index)]; }
    // A pass by name, or -1.
    int FindPass(const std::string& name) const;
    // The file's value for a uniform that neither the material nor the globals set.
    const float* FindDefault(const std::string& name) const;

    // Values every shader that declares the name sees, unless its material sets its own.
    static void SetGlobalFloat(const std::string& name, float value);
    static void SetGlobalVector(const std::string& name, const Vector4& value);
    static void SetGlobalColor(const std::string& name, const Color& value);
    static void SetGlobalMatrix(const std::string& name, const Matrix4x4& value);
    static void SetGlobalTexture(const std::string& name, std::shared_ptr<Texture> texture);
    static float GetGlobalFloat(const std::string& name);
    static Vector4 GetGlobalVector(const std::string& name);
    static Color GetGlobalColor(const std::string& name);
    static std::shared_ptr<Texture> GetGlobalTexture(const std::string& name);
    static const ShaderValue* FindGlobal(const std::string& name);

    explicit Shader(std::string name);  // use Find or FromSource
    ~Shader() override;

private:
    static void TellMissing(const std::string& name);
    void Build(const ShaderSource& source, const std::string& origin);
    std::vector<ShaderPass> passes_;
    std::map<std::string, std::array<float, 16>> defaults_;
    bool supported_ = false;
};

}  // namespace VellumEngine
