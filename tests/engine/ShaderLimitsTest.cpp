// Shader texts that the GL driver's compiler cannot be trusted with are refused before they
// reach it, and a file that is no text is quoted escaped and short in the message.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Shader.h"
#include "engine/render/ShaderSource.h"
#include "support/ConsoleCapture.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;

namespace {

const std::string kVertex = "#vertex\n#version 300 es\nin vec3 qb_Position;\nvoid main() { gl_Position = vec4(qb_Position, 1.0); }\n";

// A valid single-pass shader whose fragment stage is `body`, starting at line 10.
std::string WithFragment(const std::string& body) {
    return kVertex + "#fragment\n#version 300 es\nprecision highp float;\nuniform float u;\nout vec4 o;\n" + body;
}

// One statement adding up `terms` uniforms: `terms` operators (the "=" and the "+"s).
std::string Sum(int terms) {
    std::string e = "u";
    for (int i = 1; i < terms; ++i) e += "+u";
    return "void main() { float v = " + e + "; o = vec4(v); }\n";
}

// An expression in `depth` brackets.
std::string Nested(int depth) {
    return "void main() { float v = " + std::string(size_t(depth), '(') + "u" + std::string(size_t(depth), ')') +
           "; o = vec4(v); }\n";
}

// A valid shader of exactly `bytes` bytes (a comment fills it up).
std::string AtSize(size_t bytes) {
    std::string text = WithFragment("void main() { o = vec4(u); }\n//");
    return text + std::string(bytes - text.size(), 'x');
}

class ShaderLimitsTest : public QuillTest::RenderFixture {};

TEST(ShaderSourceLimitsTest, LongStatementsDeepBracketsAndLargeTextsAreRefusedAtTheirLimit) {
    const int maxOps = ShaderSource::kMaxOperators;
    const int maxDepth = ShaderSource::kMaxNesting;  // main's body is one level already
    const struct {
        std::string what;
        std::string text;
        std::string error;  // "" when it reads well
    } cases[] = {
        {"operators at the limit", WithFragment(Sum(maxOps)), ""},
        {"one operator more", WithFragment(Sum(maxOps + 1)),
         "line 10: more than 1000 operators in one statement, the most a shader may have"},
        {"20 000 terms", WithFragment(Sum(20000)), "line 10: more than 1000 operators in one statement"},
        {"many short statements", WithFragment("void main() {\n" + [] {
             std::string s;
             for (int i = 0; i < 900; ++i) s += "float a" + std::to_string(i) + " = u+u+u+u;\n";
             return s;
         }() + "o = vec4(u); }\n"), ""},
        {"operators in comments", WithFragment("// " + std::string(5000, '-') + "\n/* " + std::string(5000, '+') +
                                               "\n*/ void main() { o = vec4(u); }\n"), ""},
        {"brackets at the limit", WithFragment(Nested(maxDepth - 1)), ""},
        {"one bracket more", WithFragment(Nested(maxDepth)),
         "line 10: brackets nested more than 64 deep, the most a shader may have"},
        {"a text at the size limit", AtSize(ShaderSource::kMaxBytes), ""},
        {"a text past it", AtSize(ShaderSource::kMaxBytes + 1), "the text is 131073 bytes, more than the 131072 a shader may have"},
    };
    for (const auto& c : cases) {
        const std::string error = ShaderSource::Parse(c.text).error;
        if (c.error.empty()) EXPECT_EQ(error, "") << c.what;
        else EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
    }
}

TEST(ShaderSourceLimitsTest, ALineThatIsNoTextIsQuotedEscapedAndCut) {
    std::string binary = std::string("\x01\xff\"\\ab\0", 7);
    for (int i = 0; i < 200; ++i) binary += char(i * 37 % 256 == '\n' ? 1 : i * 37 % 256);
    binary += 'z';
    const std::string error = ShaderSource::Parse(binary + "\n" + WithFragment(Sum(3))).error;
    const std::string start = "line 1: unexpected \"\\x01\\xff\\\"\\\\ab\\x00\\x00%J";
    EXPECT_EQ(error.substr(0, start.size()), start);
    EXPECT_NE(error.find("\"... (" + std::to_string(binary.size()) + " bytes) outside a stage"), std::string::npos) << error;
    for (char c : error) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "a raw byte in: " << error;
    EXPECT_LT(error.size(), 250u);
}

TEST_F(ShaderLimitsTest, AShaderPastTheLimitsIsUnsupportedWithItsErrorAndThePlayerLivesOn) {
    WriteShader("Fx/Huge", WithFragment(Sum(20000)));
    WriteShader("Fx/Fine", WithFragment(Sum(1000)));
    QuillTest::ConsoleCapture console;
    Shader* huge = Shader::Find("Fx/Huge");
    ASSERT_NE(huge, nullptr);
    EXPECT_FALSE(huge->isSupported());
    EXPECT_EQ(console.Count("Fx/Huge.shader): line 10: more than 1000 operators in one statement"), 1);
    Shader* fine = Shader::Find("Fx/Fine");
    ASSERT_NE(fine, nullptr);
    EXPECT_TRUE(fine->isSupported()) << "the driver compiles what the limits let through";
}

}  // namespace
