#include "engine/render/BuiltinShaders.h"

#include <map>

#include "engine/render/FxShaders.h"

namespace VellumEngine {
namespace {

// Vertex stage shared by the shaders that take the vertex colour along.
#define QB_COLORED_VERTEX                                   \
    "#version 300 es\n"                                     \
    "in vec3 qb_Position;\n"                                \
    "in vec2 qb_TexCoord;\n"                                \
    "in vec4 qb_Color;\n"                                   \
    "uniform mat4 qb_MatrixMVP;\n"                          \
    "out vec2 uv;\n"                                        \
    "out vec4 color;\n"                                     \
    "void main() {\n"                                       \
    "    uv = qb_TexCoord;\n"                               \
    "    color = qb_Color;\n"                               \
    "    gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0);\n" \
    "}\n"

// GLSL wants #version at the very start of a stage, so each section opens with it. The fragment
// stage must also declare a float precision, as GLSL ES has no default there.
const char* kSprite =
    "#blend alpha\n#zwrite off\n#cull off\n"
    "#vertex\n" QB_COLORED_VERTEX
    "#fragment\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 uv;\nin vec4 color;\nout vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, uv) * color; }\n";

// Uses the texture's red channel as coverage and takes the colour from the vertices: red 0.5 with
// vertex alpha 0.8 gives alpha 0.4. A texture with its own colours would lose them here.
const char* kText =
    "#blend alpha\n#zwrite off\n#ztest always\n#cull off\n"
    "#vertex\n" QB_COLORED_VERTEX
    "#fragment\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 uv;\nin vec4 color;\nout vec4 fragColor;\n"
    "void main() { fragColor = vec4(color.rgb, color.a * texture(_MainTex, uv).r); }\n";

// Same stages as kSprite; the difference is "ztest always", which draws over whatever depth the
// target holds.
const char* kUI =
    "#blend alpha\n#zwrite off\n#ztest always\n#cull off\n"
    "#vertex\n" QB_COLORED_VERTEX
    "#fragment\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 uv;\nin vec4 color;\nout vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, uv) * color; }\n";

// Copies texels unchanged, with no blend line and no vertex colour input.
const char* kBlitCopy =
    "#zwrite off\n#ztest always\n"
    "#vertex\n"
    "#version 300 es\n"
    "in vec3 qb_Position;\nin vec2 qb_TexCoord;\n"
    "uniform mat4 qb_MatrixMVP;\n"
    "out vec2 uv;\n"
    "void main() { uv = qb_TexCoord; gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0); }\n"
    "#fragment\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 uv;\nout vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, uv); }\n";

// The default _Color of four ones leaves the texture as it is. The vertex colour multiplies too,
// so a mesh drawn with this needs sensible colours.
const char* kUnlitTexture =
    "#property _Color 1 1 1 1\n"
    "#vertex\n" QB_COLORED_VERTEX
    "#fragment\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\nuniform vec4 _Color;\n"
    "in vec2 uv;\nin vec4 color;\nout vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, uv) * _Color * color; }\n";

// Needs positions alone from the mesh, so it does not use the shared vertex stage.
const char* kUnlitColor =
    "#property _Color 1 1 1 1\n"
    "#vertex\n"
    "#version 300 es\n"
    "in vec3 qb_Position;\nuniform mat4 qb_MatrixMVP;\n"
    "void main() { gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0); }\n"
    "#fragment\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 _Color;\nout vec4 fragColor;\n"
    "void main() { fragColor = _Color; }\n";

#undef QB_COLORED_VERTEX
}  // namespace

const char* BuiltinShaders::Source(const std::string& name) {
    static const std::map<std::string, const char*> shaders = {
        {"Sprites/Default", kSprite}, {"UI/Default", kUI},           {"UI/Text", kText},
        {"Hidden/BlitCopy", kBlitCopy}, {"Unlit/Texture", kUnlitTexture}, {"Unlit/Color", kUnlitColor},
    };
    auto it = shaders.find(name);
    return it == shaders.end() ? FxShaders::Source(name) : it->second;
}

}  // namespace VellumEngine
