// One direction of a separable Gaussian blur: seven taps along "_offsets".xy, in texels
// of the source (the effect runs it vertically, then horizontally).
#property _offsets 0 1 0 0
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
uniform vec4 _MainTex_TexelSize;
uniform vec4 _offsets;
in vec2 uv;
out vec4 fragColor;
void main() {
    vec2 o = _offsets.xy * _MainTex_TexelSize.xy;
    fragColor = 0.383 * texture(_MainTex, uv)
              + 0.242 * (texture(_MainTex, uv + o) + texture(_MainTex, uv - o))
              + 0.061 * (texture(_MainTex, uv + 2.0 * o) + texture(_MainTex, uv - 2.0 * o))
              + 0.006 * (texture(_MainTex, uv + 3.0 * o) + texture(_MainTex, uv - 3.0 * o));
}
