#include "engine/render/ShaderSource.h"

#include <sstream>
#include <string_view>

namespace VellumEngine {
namespace {
// A blank line has no first character to find, so it yields an empty string rather than a substr
// from npos, which would throw.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A line as it may be shown in a message: bytes that are not printable ASCII escaped, and
// at most kShownBytes of it.
std::string Quoted(const std::string& line) {
    constexpr size_t kShownBytes = 40;
    static const char* kHex = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < line.size() && i < kShownBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '"' || c == '\\') out += {'\\', char(c)};
        else if (c >= 0x20 && c < 0x7f) out += char(c);
        else out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    out += '"';
    if (line.size() > kShownBytes) out += "... (" + std::to_string(line.size()) + " bytes)";
    return out;
}

// Follows a stage's code line by line for what a GL driver's compiler cannot be trusted
// with: it compiles on the caller's stack, and a statement that nests too deep (a long
// chain of operators is as deep as it is long) takes the whole player down with it.
class StageLimits {
public:
    // What is wrong with the line, or "".
    std::string Feed(const std::string& line) {
        size_t i = line.find_first_not_of(" \t");
        if (!blockComment_ && i != std::string::npos && line[i] == '#') return "";  // a preprocessor line
        for (i = 0; i < line.size(); ++i) {
            const char c = line[i], next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (blockComment_) {
                if (c == '*' && next == '/') blockComment_ = false, ++i;
                continue;
            }
            if (c == '/' && next == '/') break;
            if (c == '/' && next == '*') {
                blockComment_ = true, ++i;
                continue;
            }
            if (c == '(' || c == '[' || c == '{') {
                if (++depth_ > ShaderSource::kMaxNesting)
                    return "brackets nested more than " + std::to_string(ShaderSource::kMaxNesting) + " deep, the most a shader may have";
            } else if ((c == ')' || c == ']' || c == '}') && depth_ > 0) {
                --depth_;
            }
            if (c == ';' || c == '{' || c == '}') {
                operators_ = 0;
            } else if (std::string_view("+-*/%<>&|^?=").find(c) != std::string_view::npos) {
                if (++operators_ > ShaderSource::kMaxOperators)
                    return "more than " + std::to_string(ShaderSource::kMaxOperators) + " operators in one statement, the most a shader may have";
            }
        }
        return "";
    }

private:
    int depth_ = 0;
    int operators_ = 0;
    bool blockComment_ = false;
};

// Matches whole values and case exactly, so "alpha // note" is refused. On false st is unchanged.
bool ReadState(const std::string& directive, const std::string& value, PassState& st) {
    using B = PassState::Blend;
    using Z = PassState::ZTest;
    using C = PassState::Cull;
    if (directive == "#blend") {
        if (value == "off") st.blend = B::Off;
        else if (value == "alpha") st.blend = B::Alpha;
        else if (value == "premultiplied") st.blend = B::Premultiplied;
        else if (value == "add") st.blend = B::Add;
        else return false;
    } else if (directive == "#zwrite") {
        if (value != "on" && value != "off") return false;
        st.zWrite = value == "on";
    } else if (directive == "#ztest") {
        if (value == "lequal") st.zTest = Z::LessEqual;
        else if (value == "less") st.zTest = Z::Less;
        else if (value == "always") st.zTest = Z::Always;
        else return false;
    } else if (directive == "#cull") {
        if (value == "off") st.cull = C::Off;
        else if (value == "back") st.cull = C::Back;
        else if (value == "front") st.cull = C::Front;
        else return false;
    } else {
        return false;
    }
    return true;
}
}  // namespace

ShaderSource ShaderSource::Parse(const std::string& text) {
    ShaderSource out;
    if (text.size() > kMaxBytes) {
        out.error = "the text is " + std::to_string(text.size()) + " bytes, more than the " + std::to_string(kMaxBytes) +
                    " a shader may have";
        return out;
    }
    StageLimits limits;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    enum class Stage { None, Vertex, Fragment } stage = Stage::None;
    auto current = [&]() -> PassSource& {
        if (out.passes.empty()) out.passes.push_back(PassSource{"", {}, "", "", number});
        return out.passes.back();
    };
    while (std::getline(in, line)) {
        ++number;
        std::string t = Trim(line);
        std::string directive = t.substr(0, t.find_first_of(" \t"));
        std::string value = directive.size() < t.size() ? Trim(t.substr(directive.size())) : std::string();
        if (directive == "#pass") {
            out.passes.push_back(PassSource{value, {}, "", "", number});
            stage = Stage::None;
        } else if (directive == "#vertex" && value.empty()) {
            current();
            stage = Stage::Vertex;
            limits = {};
        } else if (directive == "#fragment" && value.empty()) {
            current();
            stage = Stage::Fragment;
            limits = {};
        } else if (stage == Stage::None && directive == "#property") {
            std::istringstream fields(value);
            std::string name;
            std::array<float, 16> v{};
            fields >> name;
            int n = 0;
            while (n < 4 && fields >> v[size_t(n)]) ++n;
            if (name.empty() || n == 0) {
                out.error = "line " + std::to_string(number) + ": \"#property\" needs a name and one to four numbers";
                return out;
            }
            out.defaults[name] = v;
        } else if (stage == Stage::None) {
            if (t.empty() || t.starts_with("//")) continue;
            if (!ReadState(directive, value, current().state)) {
                out.error = "line " + std::to_string(number) + ": unexpected " + Quoted(t) + " outside a stage";
                return out;
            }
        } else {
            if (std::string wrong = limits.Feed(line); !wrong.empty()) {
                out.error = "line " + std::to_string(number) + ": " + wrong;
                return out;
            }
            std::string& code = stage == Stage::Vertex ? current().vertex : current().fragment;
            code += line;
            code += '\n';
        }
    }
    if (out.passes.empty()) out.error = "no passes";
    for (size_t i = 0; i < out.passes.size() && out.error.empty(); ++i)
        if (Trim(out.passes[i].vertex).empty() || Trim(out.passes[i].fragment).empty())
            out.error = "pass " + std::to_string(i) + " lacks a #vertex or a #fragment stage";
    return out;
}

}  // namespace VellumEngine
