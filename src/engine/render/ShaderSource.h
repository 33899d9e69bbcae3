#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace VellumEngine {

// Render state of a pass, given by lines before its stages:
//   #blend off | alpha | premultiplied | add     #zwrite on | off
//   #ztest lequal | less | always                 #cull off | back | front
struct PassState {
    enum class Blend { Off, Alpha, Premultiplied, Add } blend = Blend::Off;
    bool zWrite = true;
    enum class ZTest { LessEqual, Less, Always } zTest = ZTest::LessEqual;
    enum class Cull { Off, Back, Front } cull = Cull::Off;
};

struct PassSource {
    std::string name;
    PassState state;
    std::string vertex, fragment;
    int firstLine = 1;  // of the pass in the file, for messages
};

// A shader file: a line "#pass [NAME]" starts each pass (a file without one is a single
// pass); inside a pass "#vertex" and "#fragment" start the two GLSL ES 3.00 stages.
// Outside the stages, "#property NAME X [Y Z W]" gives a uniform's value for materials
// that set none.
struct ShaderSource {
    std::vector<PassSource> passes;
    std::map<std::string, std::array<float, 16>> defaults;
    std::string error;  // empty when the file reads well

    // Limits on what reaches the GL driver's compiler, which runs on the caller's stack: a
    // text past them is refused with an error instead of crashing the player in the driver.
    static constexpr size_t kMaxBytes = 128 * 1024;  // the whole file
    static constexpr int kMaxNesting = 64;           // ( [ { open at once in a stage
    static constexpr int kMaxOperators = 1000;       // operator characters in one statement

    static ShaderSource Parse(const std::string& text);
};

}  // namespace VellumEngine
