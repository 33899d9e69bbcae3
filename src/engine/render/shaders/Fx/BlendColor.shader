// Tints the source towards "_Color" by its alpha and writes "_NewAlpha" as the alpha.
#property _Color 0 0 0 0.5
#property _NewAlpha 1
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
uniform vec4 _Color;
uniform float _NewAlpha;
in vec2 uv;
out vec4 fragColor;
void main() {
    vec3 source = texture(_MainTex, uv).rgb;
    fragColor = vec4(mix(source, _Color.rgb, _Color.a), _NewAlpha);
}
