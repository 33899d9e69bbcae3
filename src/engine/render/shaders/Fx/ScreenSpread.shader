// A ring spreading from the screen's centre: its radius grows with "_TimeAdd" at
// "_StartSpeed", drawn "_StartWidth" wide in "_StartColor" over the image ("_Bias" moves
// its centre down); a second, textured ring ("_EffectImage") follows at "_EffectSpeed";
// "_Disturb" scrolls by "_DisturbSpeedU" / "_DisturvSpeedV" and shakes the samples.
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
uniform vec4 _StartColor;
uniform float _StartWidth;
uniform float _StartSpeed;
uniform float _Bias;
uniform sampler2D _EffectImage;
uniform float _EffectIntensity;
uniform float _EffectWidth;
uniform float _EffectSpeed;
uniform float _EffectBias;
uniform float _RadiusScaleX;
uniform float _RadiusScaleY;
uniform sampler2D _Disturb;
uniform float _DisturbSpeedU;
uniform float _DisturvSpeedV;
uniform float _DisturbIntensity;
uniform float _TimeAdd;
in vec2 uv;
out vec4 fragColor;

// 1 on the ring of the given radius and width, fading to 0 at its edges.
float Ring(float distance, float radius, float width) {
    return clamp(1.0 - abs(distance - radius) * width, 0.0, 1.0);
}

void main() {
    vec2 shake = (texture(_Disturb, uv + vec2(_DisturbSpeedU, _DisturvSpeedV) * _TimeAdd).rg - 0.5) * _DisturbIntensity;
    vec2 p = (uv - vec2(0.5, _Bias)) * vec2(_RadiusScaleX, _RadiusScaleY);
    float d = length(p);
    float first = Ring(d, _TimeAdd * _StartSpeed, _StartWidth);
    float second = Ring(d, _TimeAdd * _EffectSpeed - _EffectBias, _EffectWidth) * _EffectIntensity;
    vec4 image = texture(_MainTex, uv + shake * first);
    vec4 ring = texture(_EffectImage, vec2(d * 0.5, 0.5));
    vec3 colour = mix(image.rgb, _StartColor.rgb, first * _StartColor.a);
    colour = mix(colour, ring.rgb, clamp(second * ring.a, 0.0, 1.0));
    fragColor = vec4(colour, image.a);
}
