#include "engine/render/Shader.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "engine/Console.h"
#include "engine/platform/Platform.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"

namespace VellumEngine {
namespace {
std::unordered_map<std::string, std::shared_ptr<Shader>>& Cache() {
    static std::unordered_map<std::string, std::shared_ptr<Shader>> cache;
    return cache;
}
std::unordered_map<std::string, ShaderValue>& Globals() {
    static std::unordered_map<std::string, ShaderValue> globals;
    return globals;
}
// Names already told to be missing: a script that looks every frame gets one line.
std::unordered_set<std::string>& ToldMissing() {
    static std::unordered_set<std::string> names;
    return names;
}

std::function<std::vector<std::string>()>& Folders() {
    static std::function<std::vector<std::string>()> folders;
    return folders;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compiles one stage; on failure returns 0 and fills log.
GLuint CompileStage(GLenum kind, const std::string& code, std::string& log) {
    GLuint s = glCreateShader(kind);
    const char* text = code.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    GLint length = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the closing NUL and may be 0, so one byte is kept at least.
    log.assign(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(s, length, nullptr, log.data());
    // Cuts trailing newlines and NULs. The explicit length 2 is needed to get the NUL into the
    // set. If nothing else is in the log, npos + 1 wraps to 0 and the log becomes empty.
    log.resize(log.find_last_not_of(std::string("\n\0", 2)) + 1);
    glDeleteShader(s);
    return 0;
}

bool IsSampler(GLenum type) { return type == GL_SAMPLER_2D; }
}  // namespace

Shader::Shader(std::string name) : Object(std::move(name)) {}

Shader::~Shader() {
    for (ShaderPass& p : passes_)
        if (p.program) GraphicsDevice::Instance().DeleteProgram(p.program);
}

void Shader::SetSearchFolders(std::vector<std::string> folders) {
    // An empty list removes the source, which brings back the streaming assets folder as the
    // default.
    if (folders.empty()) Folders() = nullptr;
    else Folders() = [folders] { return folders; };
}

// The function is called again for each search, so the folders it names may change between
// lookups.
void Shader::SetSearchFolderSource(std::function<std::vector<std::string>()> source) { Folders() = std::move(source); }

std::vector<std::string> Shader::searchFolders() {
    if (Folders()) return Folders()();
    return {Platform::StreamingAssetsPath()};
}

void Shader::ClearCache() {
    Cache().clear();
    ToldMissing().clear();
}

void Shader::TellMissing(const std::string& name) {
    if (!ToldMissing().insert(name).second) return;
    std::string places;
    for (const std::string& folder : searchFolders()) {
        if (folder.empty()) continue;
        places += (places.empty() ? "" : ", ") + folder + (folder.back() == '/' ? "" : "/") + "shaders/" + name + ".shader";
    }
    Console::Write(LogType::Warning, "Shader.Find(\"" + name + "\"): no such shader; looked for " +
                                         (places.empty() ? std::string() : places + ", then ") + "the built-in shaders");
}

Shader* Shader::Find(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) {
        if (ToldMissing().insert(name).second)
            Console::Write(LogType::Warning, "Shader.Find(\"" + name + "\"): not a shader name (empty, or it leaves the shader folders)");
        return nullptr;
    }
    auto& cache = Cache();
    if (auto it = cache.find(name); it != cache.end() && !it->second->IsDestroyed()) return it->second.get();
    std::shared_ptr<Shader> shader;
    for (const std::string& folder : searchFolders()) {
        if (folder.empty()) continue;
        std::string path = folder + (folder.back() == '/' ? "" : "/") + "shaders/" + name + ".shader";
        if (auto text = ReadFile(path)) {
            shader = FromSource(name, *text, path);
            break;
        }
    }
    if (!shader) {
        const char* builtin = BuiltinShaders::Source(name);
        if (!builtin) {
            TellMissing(name);
            return nullptr;
        }
        shader = FromSource(name, builtin, "built-in shader");
    }
    cache[name] = shader;
    return shader.get();
}

// Never returns null: text that does not parse gives a shader without passes.
std::shared_ptr<Shader> Shader::FromSource(const std::string& name, const std::string& text, const std::string& origin) {
    auto shader = std::make_shared<Shader>(name);
    ShaderSource source = ShaderSource::Parse(text);
    if (!source.error.empty()) {
        Console::Write(LogType::Error, "Shader " + name + " (" + origin + "): " + source.error);
        return shader;
    }
    shader->Build(source, origin);
    return shader;
}

const float* Shader::FindDefault(const std::string& name) const {
    auto it = defaults_.find(name);
    return it == defaults_.end() ? nullptr : it->second.data();
}

void Shader::Build(const ShaderSource& source, const std::string& origin) {
    defaults_ = source.defaults;
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;  // nothing runs here: unsupported
    supported_ = true;
    for (size_t i = 0; i < source.passes.size(); ++i) {
        const PassSource& src = source.passes[i];
        ShaderPass pass;
        pass.name = src.name;
        pass.state = src.state;
        std::string log;
        GLuint vs = CompileStage(GL_VERTEX_SHADER, src.vertex, log);
        GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, src.fragment, log) : 0;
        const char* stage = vs ? "fragment" : "vertex";
        if (vs && fs) {
            pass.program = GraphicsDevice::Instance().NewProgram();
            glAttachShader(pass.program, vs);
            glAttachShader(pass.program, fs);
            glBindAttribLocation(pass.program, 0, "qb_Position");
            glBindAttribLocation(pass.program, 1, "qb_TexCoord");
            glBindAttribLocation(pass.program, 2, "qb_Color");
            glBindAttribLocation(pass.program, 3, "qb_Normal");
            glLinkProgram(pass.program);
            GLint ok = 0;
            glGetProgramiv(pass.program, GL_LINK_STATUS, &ok);
            if (!ok) {
                GLint length = 0;
                glGetProgramiv(pass.program, GL_INFO_LOG_LENGTH, &length);
                log.assign(size_t(std::max(length, 1)), '\0');
                glGetProgramInfoLog(pass.program, length, nullptr, log.data());
                log.resize(log.find_last_not_of(std::string("\n\0", 2)) + 1);
                GraphicsDevice::Instance().DeleteProgram(pass.program);
                pass.program = 0;
                stage = "link";
            }
        }
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        if (!pass.program) {
            Console::Write(LogType::Error, "Shader " + name() + " (" + origin + "), pass " + std::to_string(i) + ", " + stage +
                                               ": " + log);
            supported_ = false;
            continue;
        }
        GLint count = 0;
        glGetProgramiv(pass.program, GL_ACTIVE_UNIFORMS, &count);
        glUseProgram(pass.program);
        int unit = 0;
        for (GLint u = 0; u < count; ++u) {
            char buffer[256];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(pass.program, GLuint(u), sizeof buffer, nullptr, &size, &type, buffer);
            std::string uniform = buffer;
            if (uniform.ends_with("[0]")) uniform.resize(uniform.size() - 3);
            GLint location = glGetUniformLocation(pass.program, buffer);
            if (location < 0) continue;  // in a uniform block
            int textureUnit = -1;
            if (IsSampler(type)) {
                textureUnit = unit++;
                glUniform1i(location, textureUnit);
            }
            using Kind = ShaderPass::Uniform::Kind;
            Kind kind = textureUnit >= 0                 ? Kind::Sampler
                        : uniform.starts_with("qb_Matrix") ? Kind::Matrix
                        : uniform.ends_with("_TexelSize")  ? Kind::TexelSize
                                                           : Kind::Value;
            std::string texture = kind == Kind::TexelSize ? uniform.substr(0, uniform.size() - 10) : std::string();
            pass.uniforms.push_back({uniform, location, type, textureUnit, kind, std::move(texture)});
        }
        passes_.push_back(std::move(pass));
    }
    if (!supported_) {
        for (ShaderPass& p : passes_)
            if (p.program) device.DeleteProgram(p.program);
        passes_.clear();
    }
}

int Shader::FindPass(const std::string& name) const {
    // With duplicate names the first pass wins.
    for (size_t i = 0; i < passes_.size(); ++i)
        if (passes_[i].name == name) return int(i);
    return -1;
}

// Each setter replaces the whole entry, so a name holds one kind of value at a time and the last
// call wins.
void Shader::SetGlobalFloat(const std::string& name, float value) { Globals()[name] = ShaderValue::Of(value); }
void Shader::SetGlobalVector(const std::string& name, const Vector4& value) { Globals()[name] = ShaderValue::Of(value); }
void Shader::SetGlobalColor(const std::string& name, const Color& value) { Globals()[name] = ShaderValue::Of(value); }
void Shader::SetGlobalMatrix(const std::string& name, const Matrix4x4& value) { Globals()[name] = ShaderValue::Of(value); }
void Shader::SetGlobalTexture(const std::string& name, std::shared_ptr<Texture> texture) {
    Globals()[name] = ShaderValue::Of(std::move(texture));
}

// The pointer leads into the map: adding other names leaves it valid, and setting the same name
// changes what it points to.
const ShaderValue* Shader::FindGlobal(const std::string& name) {
    auto it = Globals().find(name);
    return it == Globals().end() ? nullptr : &it->second;
}

float Shader::GetGlobalFloat(const std::string& name) {
    const ShaderValue* v = FindGlobal(name);
    // An unset name reads as 0. The kind is not checked, so the first slot is returned however the
    // value was set.
    return v ? v->v[0] : 0.0f;
}
Vector4 Shader::GetGlobalVector(const std::string& name) {
    const ShaderValue* v = FindGlobal(name);
    return v ? v->vector() : Vector4{};
}
Color Shader::GetGlobalColor(const std::string& name) {
    const ShaderValue* v = FindGlobal(name);
    return v ? v->color() : Color{0, 0, 0, 0};
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(const std::string& name) {
    const ShaderValue* v = FindGlobal(name);
    return v ? v->texture : nullptr;
}

}  // namespace VellumEngine
