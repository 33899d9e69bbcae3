#property _Color 1 1 1 1
#vertex
#version 300 es
in vec3 qb_Position;
in vec3 qb_Normal;
uniform mat4 qb_MatrixMVP;
uniform mat4 qb_MatrixM;
out vec3 normal;
void main() {
    normal = mat3(qb_MatrixM) * qb_Normal;
    gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0);
}
#fragment
#version 300 es
precision mediump float;
uniform vec4 _Color;
in vec3 normal;
out vec4 fragColor;
void main() {
    // One light from above and in front, and some ambient light.
    float light = max(dot(normalize(normal), normalize(vec3(0.4, 1.0, -0.6))), 0.0);
    fragColor = vec4(_Color.rgb * (0.35 + 0.65 * light), _Color.a);
}
