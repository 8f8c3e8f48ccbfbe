#include "platform/backends/gl/gl_shaders.h"

#include <string>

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

// A sprite's kept picture: texels already multiplied by their alpha, as the
// picture was drawn into a clear texture with the world's blending.
const char* kPictureFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = texture(uAtlas, vUv); }
)";
// The lit shaders of the 3D pass, one source for every material (the
// program's defines choose): a directional light over an ambient one, the
// material, then distance fog. The material: a texture (TEX_MODE 0 none; 1 by
// the mesh's coordinates; 2 fixed in the world, uTexScale units a repeat,
// along each face's main axis; 3 as 2 with uTex0 on faces turned up and uTex1
// on the rest) and, with MATERIAL, a highlight (uMaterial.x, shine) and a glow
// (uMaterial.y: the colour shows as it is); TEX_MODE 4 is the colour alone,
// unlit and unfogged. Terrain quads are shaded flat (the
// normal of each quad's provoking vertex, uFaceted); built-in meshes smoothly.
const char* kLitVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uTint;
out vec3 vWorld;
out vec3 vNormal;
flat out vec3 vFlatNormal;
out vec4 vColor;
#if TEX_MODE == 1
out vec2 vUv;
#endif
#if TEX_MODE == 3
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
flat out vec3 vFlatLight;
flat out vec2 vFlatPick;  // the layer (0 ground, 1 wall) and which world plane the face lies along
#endif
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vFlatNormal = vNormal;
    vColor = aColor.wzyx * uTint;
#if TEX_MODE == 1
    vUv = aUv;
#endif
#if TEX_MODE == 3
    // A terrain quad is flat: its light and its plane are its provoking vertex's.
    vec3 n = normalize(vNormal);
    vFlatLight = uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0);
    vec3 an = abs(n);
    vFlatPick = vec2(an.y > 0.7 ? 0.0 : 1.0, an.y > 0.7 ? 0.0 : (an.x > an.z ? 1.0 : 2.0));
#endif
    gl_Position = uViewProj * w;
}
)";

const char* kLitFs = R"(
in vec3 vWorld;
in vec3 vNormal;
flat in vec3 vFlatNormal;
in vec4 vColor;
#if TEX_MODE == 1
in vec2 vUv;
#endif
#if TEX_MODE == 3
flat in vec3 vFlatLight;
flat in vec2 vFlatPick;
#endif
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFog;
uniform vec3 uFogColor;
uniform bool uFaceted;
#if TEX_MODE == 1 || TEX_MODE == 2
uniform sampler2D uTex0;
#endif
#if TEX_MODE == 3
uniform highp sampler2DArray uTexPair;  // layer 0 on the ground, 1 on walls
#endif
#if TEX_MODE >= 2
uniform float uTexScale;
#endif
#if MATERIAL
uniform vec2 uMaterial;
#endif
out vec4 fragColor;
void main() {
#if TEX_MODE == 4
    fragColor = vColor;
    return;
#endif
#if TEX_MODE == 3
    // The terrain: one fetch from the layer of the face's kind, lit as the face is.
    vec2 uv = (vFlatPick.y < 0.5 ? vWorld.xz : (vFlatPick.y < 1.5 ? vec2(vWorld.z, -vWorld.y) : vec2(vWorld.x, -vWorld.y))) / uTexScale;
    vec3 c = vColor.rgb * texture(uTexPair, vec3(uv, vFlatPick.x)).rgb * vFlatLight;
#else
    vec3 n = normalize(uFaceted ? vFlatNormal : vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 base = vColor.rgb;
#if TEX_MODE == 1
    base *= texture(uTex0, vUv).rgb;
#elif TEX_MODE == 2
    vec3 an = abs(n);
    vec2 uv = (an.y > 0.7 ? vWorld.xz : (an.x > an.z ? vec2(vWorld.z, -vWorld.y) : vec2(vWorld.x, -vWorld.y))) / uTexScale;
    base *= texture(uTex0, uv).rgb;
#endif
    vec3 c = base * (uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0));
#if MATERIAL
    if (uMaterial.x > 0.0) {
        vec3 h = normalize(normalize(uCameraPos - vWorld) - uLightDir);
        c += uLightColor * (uMaterial.x * pow(max(dot(n, h), 0.0), 8.0 + 56.0 * uMaterial.x));
    }
    c = mix(c, base, uMaterial.y);
#endif
#endif
    if (uFog.x > 0.5) {
        float d = length(vWorld - uCameraPos);
        c = mix(uFogColor, c, clamp((uFog.z - d) / max(uFog.z - uFog.y, 1e-4), 0.0, 1.0));
    }
    fragColor = vec4(c, vColor.a);
}
)";

// The defines of a lit program: its texture mode and whether it has the material.
bool litDefines(ShaderProgram p, int& texture, bool& shiny) {
    switch (p) {
        case ShaderProgram::Lit: texture = 0, shiny = false; return true;
        case ShaderProgram::LitShiny: texture = 0, shiny = true; return true;
        case ShaderProgram::LitMapped: texture = 1, shiny = false; return true;
        case ShaderProgram::LitMappedShiny: texture = 1, shiny = true; return true;
        case ShaderProgram::LitWorld: texture = 2, shiny = false; return true;
        case ShaderProgram::LitWorldShiny: texture = 2, shiny = true; return true;
        case ShaderProgram::LitTerrain: texture = 3, shiny = false; return true;
        case ShaderProgram::Unlit: texture = 4, shiny = false; return true;
        default: return false;
    }
}

const char* body(ShaderProgram program, ShaderStage stage) {
    const bool vs = stage == ShaderStage::Vertex;
    switch (program) {
        case ShaderProgram::Color: return vs ? kColorVs : kColorFs;
        case ShaderProgram::Sprite: return vs ? kSpriteVs : kColorFs;
        case ShaderProgram::Text: return vs ? kTextVs : kTextFs;
        case ShaderProgram::Picture: return vs ? kTextVs : kPictureFs;
        default: return vs ? kLitVs : kLitFs;
    }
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
    int texture = 0;
    bool shiny = false;
    if (litDefines(program, texture, shiny))
        s += "#define TEX_MODE " + std::to_string(texture) + "\n#define MATERIAL " + (shiny ? "1" : "0") + "\n";
    s += body(program, stage);
    return s;
}

ShaderProgram litProgram(int texture, bool shiny) {
    switch (texture) {
        case 1: return shiny ? ShaderProgram::LitMappedShiny : ShaderProgram::LitMapped;
        case 2: return shiny ? ShaderProgram::LitWorldShiny : ShaderProgram::LitWorld;
        case 3: return ShaderProgram::LitTerrain;
        case 4: return ShaderProgram::Unlit;
        default: return shiny ? ShaderProgram::LitShiny : ShaderProgram::Lit;
    }
}

const char* shaderProgramName(ShaderProgram program) {
    switch (program) {
        case ShaderProgram::Color: return "color";
        case ShaderProgram::Sprite: return "sprite";
        case ShaderProgram::Text: return "text";
        case ShaderProgram::Lit: return "lit";
        case ShaderProgram::Picture: return "picture";
        case ShaderProgram::LitShiny: return "lit-shiny";
        case ShaderProgram::LitMapped: return "lit-mapped";
        case ShaderProgram::LitMappedShiny: return "lit-mapped-shiny";
        case ShaderProgram::LitWorld: return "lit-world";
        case ShaderProgram::LitWorldShiny: return "lit-world-shiny";
        case ShaderProgram::LitTerrain: return "lit-terrain";
        case ShaderProgram::Unlit: return "unlit";
    }
    return "?";
}

}  // namespace kb
