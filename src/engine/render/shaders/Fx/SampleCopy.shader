// Copies its source (sampled bilinearly, so it also scales).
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
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv); }
