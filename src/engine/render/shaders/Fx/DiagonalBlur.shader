// One directional blur step: four taps along "_Offset".xy (texture-coordinate units),
// one and a half offsets to either side, equal weights; bilinear sampling widens each tap.
#vertex
#version 300 es
in vec3 qb_Position;
in vec2 qb_TexCoord;
uniform mat4 qb_MatrixMVP;
out vec2 uv;
void main() {
    uv = qb_TexCoord;
    gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0);
}
#fragment
#version 300 es
precision mediump float;
uniform sampler2D _MainTex;
uniform vec4 _Offset;
in vec2 uv;
out vec4 fragColor;
void main() {
    vec2 o = _Offset.xy;
    fragColor = 0.25 * (texture(_MainTex, uv - 1.5 * o) + texture(_MainTex, uv - 0.5 * o) +
                        texture(_MainTex, uv + 0.5 * o) + texture(_MainTex, uv + 1.5 * o));
}
