// A box of nine taps, "_BlurRadius" texels apart.
#property _BlurRadius 2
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
uniform float _BlurRadius;
in vec2 uv;
out vec4 fragColor;
void main() {
    vec2 step = _MainTex_TexelSize.xy * _BlurRadius;
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) sum += texture(_MainTex, uv + vec2(float(x), float(y)) * step);
    fragColor = sum / 9.0;
}
