#include "platform/backends/gl/gl_shaders.h"

namespace kb {

namespace {

// Bodies shared by both dialects (GLSL 3.30 and GLSL ES 3.00 agree on all of
// it): the dialect's header adds the version line and the default precisions ES needs.

const char* kColorVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
uniform vec4 uXform;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos * uXform.xy + uXform.zw, 0.0, 1.0);
    vColor = aColor.wzyx;
}
)";

const char* kColorFs = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// A sprite mesh at one of its placements (per-instance attributes). The world
// point is worked out with the same operations in the same order as the CPU
// did it when sprites were sent as triangles (WorldInstance), so a sprite lands
// on the very pixels it used to (render_shots compares the pictures).
const char* kSpriteVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 iOrigin;
layout(location = 3) in vec2 iTurn;
layout(location = 4) in vec2 iScale;
uniform vec4 uXform;
out vec4 vColor;
void main() {
    vec2 v = aPos * iScale;
    float wx = iOrigin.x + iTurn.x * v.x - iTurn.y * v.y;
    float wy = iOrigin.y + iTurn.y * v.x + iTurn.x * v.y;
    gl_Position = vec4(vec2(wx, wy) * uXform.xy + uXform.zw, 0.0, 1.0);
    vColor = aColor.wzyx;
}
)";

const char* kTextVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec4 uXform;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos * uXform.xy + uXform.zw, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor.wzyx;
}
)";

const char* kTextFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

// The one lit shader of the 3D pass: a directional light over an ambient one,
// worked out at the vertices (each side of a two-sided quad apart), then the
// material: a texture (uTexMode 0 none; 1 by the mesh's coordinates; 2 fixed in
// the world, uTexScale units a repeat, along each face's main axis; 3 as 2 with
// uTex0 on faces turned up and uTex1 on the rest), a highlight (uMaterial.x,
// shine) and a glow (uMaterial.y: the colour shows as it is), then distance fog.
// Terrain quads are shaded flat (the light of each quad's provoking vertex,
// uFaceted); built-in meshes smoothly.
const char* kLitVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uTint;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec3 vWorld;
out vec3 vNormal;
flat out vec3 vFlatNormal;
out vec4 vColor;
out vec2 vUv;
out vec3 vLitFront;
out vec3 vLitBack;
flat out vec3 vFlatLit;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vec3 n = normalize(uNormalMat * aNormal);
    vNormal = n;
    vFlatNormal = n;
    vLitFront = uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0);
    vLitBack = uAmbient + uLightColor * max(dot(-n, -uLightDir), 0.0);
    vFlatLit = vLitFront;
    vColor = aColor.wzyx * uTint;
    vUv = aUv;
    gl_Position = uViewProj * w;
}
)";

const char* kLitFs = R"(
in vec3 vWorld;
in vec3 vNormal;
flat in vec3 vFlatNormal;
in vec4 vColor;
in vec2 vUv;
in vec3 vLitFront;
in vec3 vLitBack;
flat in vec3 vFlatLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uCameraPos;
uniform vec3 uFog;
uniform vec3 uFogColor;
uniform bool uFaceted;
uniform int uTexMode;
uniform float uTexScale;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform vec2 uMaterial;
out vec4 fragColor;
void main() {
    vec3 base = vColor.rgb;
    if (uTexMode == 1) {
        base *= texture(uTex0, vUv).rgb;
    } else if (uTexMode >= 2) {
        vec3 an = abs(uFaceted ? vFlatNormal : vNormal);
        bool up = an.y > 0.7;
        vec2 uv = up ? vWorld.xz : (an.x > an.z ? vec2(vWorld.z, -vWorld.y) : vec2(vWorld.x, -vWorld.y));
        uv /= uTexScale;
        vec2 dx = dFdx(uv), dy = dFdy(uv);
        if (uTexMode == 3 && !up) base *= textureGrad(uTex1, uv, dx, dy).rgb;
        else base *= textureGrad(uTex0, uv, dx, dy).rgb;
    }
    vec3 c = base * (uFaceted ? vFlatLit : (gl_FrontFacing ? vLitFront : vLitBack));
    if (uMaterial.x > 0.0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 h = normalize(normalize(uCameraPos - vWorld) - uLightDir);
        c += uLightColor * (uMaterial.x * pow(max(dot(n, h), 0.0), 8.0 + 56.0 * uMaterial.x));
    }
    c = mix(c, base, uMaterial.y);
    if (uFog.x > 0.5) {
        float d = length(vWorld - uCameraPos);
        c = mix(uFogColor, c, clamp((uFog.z - d) / max(uFog.z - uFog.y, 1e-4), 0.0, 1.0));
    }
    fragColor = vec4(c, vColor.a);
}
)";

const char* body(ShaderProgram program, ShaderStage stage) {
    const bool vs = stage == ShaderStage::Vertex;
    switch (program) {
        case ShaderProgram::Color: return vs ? kColorVs : kColorFs;
        case ShaderProgram::Sprite: return vs ? kSpriteVs : kColorFs;
        case ShaderProgram::Text: return vs ? kTextVs : kTextFs;
        case ShaderProgram::Lit: return vs ? kLitVs : kLitFs;
    }
    return "";
}

}  // namespace

std::string shaderSource(ShaderProgram program, ShaderStage stage, GlDialect dialect) {
    std::string s;
    if (dialect == GlDialect::Desktop33)
        s = "#version 330 core\n";
    else
        s = "#version 300 es\n"
            "precision highp float;\n"
            "precision highp int;\n"
            "precision highp sampler2D;\n";
    s += body(program, stage);
    return s;
}

const char* shaderProgramName(ShaderProgram program) {
    switch (program) {
        case ShaderProgram::Color: return "color";
        case ShaderProgram::Sprite: return "sprite";
        case ShaderProgram::Text: return "text";
        case ShaderProgram::Lit: return "lit";
    }
    return "?";
}

}  // namespace kb
