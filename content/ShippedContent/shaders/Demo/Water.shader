#property _Color 0.2 0.45 0.7 1
#vertex
#version 300 es
in vec3 qb_Position;
uniform mat4 qb_MatrixMVP;
out vec4 clip;
void main() {
    clip = qb_MatrixMVP * vec4(qb_Position, 1.0);
    gl_Position = clip;
}
#fragment
#version 300 es
precision mediump float;
uniform sampler2D _WaterReflect;
uniform vec4 _Color;
in vec4 clip;
out vec4 fragColor;
void main() {
    // The reflection texture has the screen's size: it is read where this pixel lies on
    // the screen, upside down, as a mirror shows it.
    vec2 screen = clip.xy / clip.w * 0.5 + 0.5;
    vec3 mirrored = texture(_WaterReflect, vec2(screen.x, 1.0 - screen.y)).rgb;
    fragColor = vec4(mix(_Color.rgb, mirrored, 0.55), 1.0);
}
