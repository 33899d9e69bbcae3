/*
 * Reads the text of a .shader file into passes, each with its render state and two GLSL stages,
 * plus default uniform values. Parse walks the lines once, keeping the current stage: outside a
 * stage a line must be a directive, a blank or a // comment, while inside one it is copied as
 * code. ReadState turns state lines into the pass's PassState. The first bad line ends the reading
 * with a message in error, so passes may then be partly filled.
 */
#include "engine/render/ShaderSource.h"

#include <sstream>

namespace VellumEngine {
namespace {
// A blank line has no first character to find, so it yields an empty string rather than a substr
// from npos, which would throw.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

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
    std::istringstream in(text);
    std::string line;
    int number = 0;
    enum class Stage { None, Vertex, Fragment } stage = Stage::None;
    // Lets a file without "#pass" work: the first state or stage line opens an unnamed pass. The
    // reference holds only until the next pass is pushed.
    auto current = [&]() -> PassSource& {
        if (out.passes.empty()) out.passes.push_back(PassSource{"", {}, "", "", number});
        return out.passes.back();
    };
    while (std::getline(in, line)) {
        ++number;
        std::string t = Trim(line);
        std::string directive = t.substr(0, t.find_first_of(" \t"));
        std::string value = directive.size() < t.size() ? Trim(t.substr(directive.size())) : std::string();
        // Recognised inside a stage too, which it ends, so state lines for the new pass can
        // follow.
        if (directive == "#pass") {
            out.passes.push_back(PassSource{value, {}, "", "", number});
            stage = Stage::None;
        } else if (directive == "#vertex" && value.empty()) {
            current();
            stage = Stage::Vertex;
        } else if (directive == "#fragment" && value.empty()) {
            current();
            stage = Stage::Fragment;
        } else if (stage == Stage::None && directive == "#property") {
            std::istringstream fields(value);
            std::string name;
            std::array<float, 16> v{};
            fields >> name;
            int n = 0;
            while (n < 4 && fields >> v[size_t(n)]) ++n;
            // Numbers not given stay 0: "#property NAME 1 0.5" stores 1, 0.5, 0, 0. Past four they
            // are ignored, and a repeated name keeps its last values.
            if (name.empty() || n == 0) {
                out.error = "line " + std::to_string(number) + ": \"#property\" needs a name and one to four numbers";
                return out;
            }
            out.defaults[name] = v;
        } else if (stage == Stage::None) {
            if (t.empty() || t.starts_with("//")) continue;
            if (!ReadState(directive, value, current().state)) {
                out.error = "line " + std::to_string(number) + ": unexpected \"" + t + "\" outside a stage";
                return out;
            }
        } else {
            std::string& code = stage == Stage::Vertex ? current().vertex : current().fragment;
            // The untrimmed line is kept, so state or "#property" lines after a stage has begun
            // become shader code.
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
