// Lit by the scene's global values (SceneLightMgr): ambient plus diffuse and specular
// from a fixed key light, tinted by "_HarmoneyColor", under a linear distance fog that
// blends from "_FogColor1" to "_FogColor1" + "_ColorDelta" across the height band below
// "_Color1Y".
#property _Color 1 1 1 1
#property _Ambient 0.7 0.7 0.7 1
#property _ObjDiffuse 0.7 0.7 0.7 1
#property _ObjSpecular 0.7 0.7 0.7 1
#property _HarmoneyColor 1 1 1 1
#cull back
#vertex
#version 300 es
in vec3 qb_Position;
in vec2 qb_TexCoord;
in vec3 qb_Normal;
uniform mat4 qb_MatrixMVP;
uniform mat4 qb_MatrixM;
out vec2 uv;
out vec3 worldPosition;
out vec3 worldNormal;
void main() {
    uv = qb_TexCoord;
    worldPosition = (qb_MatrixM * vec4(qb_Position, 1.0)).xyz;
    worldNormal = normalize(mat3(qb_MatrixM) * qb_Normal);
    gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0);
}
#fragment
#version 300 es
precision highp float;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform mat4 qb_MatrixV;
uniform vec4 _Ambient;
uniform vec4 _ObjDiffuse;
uniform vec4 _ObjSpecular;
uniform vec4 _HarmoneyColor;
uniform float _FogStart;
uniform float _FogIncrease;
uniform vec4 _FogColor1;
uniform vec4 _ColorDelta;
uniform float _Color1Y;
uniform float _ColorYDelta;
in vec2 uv;
in vec3 worldPosition;
in vec3 worldNormal;
out vec4 fragColor;
void main() {
    vec3 cameraPosition = -transpose(mat3(qb_MatrixV)) * qb_MatrixV[3].xyz;
    vec3 toEye = normalize(cameraPosition - worldPosition);
    vec3 light = normalize(vec3(-0.4, 0.8, -0.45));
    vec3 n = normalize(worldNormal);
    float diffuse = max(dot(n, light), 0.0);
    float specular = pow(max(dot(reflect(-light, n), toEye), 0.0), 16.0);
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 lit = albedo.rgb * (_Ambient.rgb + _ObjDiffuse.rgb * diffuse) + _ObjSpecular.rgb * specular;
    lit *= _HarmoneyColor.rgb;
    float fog = clamp((distance(cameraPosition, worldPosition) - _FogStart) * _FogIncrease, 0.0, 1.0);
    vec3 fogColour = _FogColor1.rgb + _ColorDelta.rgb * clamp((_Color1Y - worldPosition.y) * _ColorYDelta, 0.0, 1.0);
    fragColor = vec4(mix(lit, fogColour, fog), albedo.a);
}
