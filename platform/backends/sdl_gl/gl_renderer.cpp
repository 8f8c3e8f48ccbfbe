/*
 * Draws a finished draw list with OpenGL into a 16:9 box centred in the window, black bars filling
 * the rest. init() builds the shader programs, buffers and built-in meshes; setTargetSize() must
 * then supply the window size before drawing, because the viewport, scissor and multisampled
 * target derive from it. render() fills the list from the engine and passes it to draw(), which
 * layers the 3D pass, 2D world, interface and overlay in that order. Terrain meshes persist
 * between frames and are refreshed by version, while 2D vertices are streamed anew. Everything
 * needs the GL context to be current, teardown included.
 */
#include "platform/backends/sdl_gl/gl_renderer.h"

#include <ctime>

#include <cstdlib>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/backends/sdl_gl/text.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace kb {

// Compares the aspect ratios by cross-multiplying, which avoids rounding. A 1920 x 1200 window
// gives 17280 against 19200, so it keeps its width, takes a height of 1080 and gets y = 60. A size
// of zero or less returns the default box.
Letterbox Letterbox::fit(int w, int h) {
    Letterbox b;
    if (w <= 0 || h <= 0) return b;
    // Wider than 16:9 gets bars left and right, taller gets them above and below.
    if (static_cast<long>(w) * 9 > static_cast<long>(h) * 16) {
        b.height = h;
        // For 2560 x 1080 this gives a width of 1920, and x becomes 320.
        b.width = static_cast<int>(static_cast<long>(h) * 16 / 9);
    } else {
        b.width = w;
        b.height = static_cast<int>(static_cast<long>(w) * 9 / 16);
    }
    // Halving rounds down, so an odd leftover pixel goes to the right or top bar: 1366 x 768 gives
    // a width of 1365 and x = 0.
    b.x = (w - b.width) / 2;
    b.y = (h - b.height) / 2;
    return b;
}

namespace {

// uXform holds a scale in xy and an offset in zw, so one program serves both world and canvas
// coordinates. The colour arrives as four bytes in memory order; wzyx reverses them, making the
// last byte red and the first alpha.
const char* kColorVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
uniform vec4 uXform;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos * uXform.xy + uXform.zw, 0.0, 1.0);
    vColor = aColor.wzyx;
}
)";

const char* kColorFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

const char* kTextVs = R"(#version 330 core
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

// The atlas's red channel is glyph coverage: it scales alpha and leaves the colour alone, so glyph
// edges fade through blending.
const char* kTextFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

// The one lit shader of the 3D pass: a directional light over an ambient one,
// then distance fog. Terrain quads are shaded flat (the normal of each quad's
// first vertex, uFaceted); built-in meshes smoothly.
const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uTint;
out vec3 vWorld;
out vec3 vNormal;
flat out vec3 vFlatNormal;
out vec4 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vFlatNormal = vNormal;
    vColor = aColor.wzyx * uTint;
    gl_Position = uViewProj * w;
}
)";

// uFog packs an on flag, the start distance and the end distance. With start 50 and end 150, a
// point 100 away mixes half its own colour with half the fog's; the 1e-4 floor avoids dividing by
// zero when start equals end. Back faces flip their normal, so a quad is lit properly from either
// side. uLightDir points the way the light travels and is not normalised here, so its length would
// scale the brightness.
const char* kLitFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
flat in vec3 vFlatNormal;
in vec4 vColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFog;
uniform vec3 uFogColor;
uniform bool uFaceted;
out vec4 fragColor;
void main() {
    vec3 n = normalize(uFaceted ? vFlatNormal : vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 c = vColor.rgb * (uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0));
    if (uFog.x > 0.5) {
        float d = length(vWorld - uCameraPos);
        c = mix(uFogColor, c, clamp((uFog.z - d) / max(uFog.z - uFog.y, 1e-4), 0.0, 1.0));
    }
    fragColor = vec4(c, vColor.a);
}
)";

// Returns 0 with the driver's log in error on failure, having deleted the shader; otherwise the
// caller owns the result.
GLuint compile(GLenum kind, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A deleted shader lives on while attached to a program, so both can be released here whether
    // or not the link succeeded.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// A vertex buffer refilled every frame; the old storage is orphaned so the
// driver never waits for the previous frame to finish with it.
struct Stream {
    GLuint vao = 0, vbo = 0;
    // Bytes of storage to request, which may exceed what the current frame uses.
    size_t capacity = 0;

    // The attribute numbers must match the layout locations in the shaders. The vertex array
    // remembers the buffer and format, so drawing later needs just the array bound. GL_TRUE on the
    // colour turns bytes 0-255 into 0-1.
    void create(bool textured) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (textured) {
            GLsizei stride = sizeof(TextVertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TextVertex, x)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TextVertex, u)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(TextVertex, rgba)));
        } else {
            GLsizei stride = sizeof(Vertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, rgba)));
        }
        glBindVertexArray(0);
    }
    void destroy() {
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        vbo = vao = 0;
    }
    // Binds the stream and uploads the bytes.
    void upload(const void* data, size_t bytes) {
        // The array is bound even when there is nothing to upload, and stays bound: the world and
        // overlay draws follow directly without binding it again.
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (bytes == 0) return;
        // Growth at least doubles the capacity to keep reallocations rare: 1200 bytes against a
        // capacity of 1000 raises it to 2000.
        if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
        // Passing null asks for fresh storage; the data then goes in separately, because it may be
        // shorter than the capacity.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

// A mesh in GL buffers, drawn by index.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;

    // The first call creates the objects and records the vertex layout; later calls refill the
    // same buffers, so a changed terrain keeps its ids.
    void upload(const MeshData& m) {
        if (!vao) {
            glGenVertexArrays(1, &vao);
            glGenBuffers(1, &vbo);
            glGenBuffers(1, &ibo);
            glBindVertexArray(vao);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
            GLsizei stride = sizeof(MeshVertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, rgba)));
        }
        // The vertex array must be bound before the index upload, since the index buffer binding
        // belongs to it and decides where that data goes.
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(MeshVertex)), m.vertices.data(),
                     GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                     GL_STATIC_DRAW);
        count = static_cast<GLsizei>(m.indices.size());
        // Unbinding keeps a later index buffer binding from altering this mesh's vertex array.
        glBindVertexArray(0);
    }
    void destroy() {
        if (ibo) glDeleteBuffers(1, &ibo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        vao = vbo = ibo = 0;
        count = 0;
    }
};

// The GL copy of a terrain's mesh, known by the draw list's handle.
struct GpuTerrain {
    // The handle identifies the terrain across frames; a changed version means its mesh must be
    // uploaded again.
    uint64_t handle = 0;
    uint64_t version = 0;
    GpuMesh mesh;
    // Cleared at the start of each 3D pass and set on use; entries still false at the end are
    // freed.
    bool seen = false;
};

// Locations in the lit program. GL ignores a set on location -1, so a uniform the driver dropped
// does no harm.
struct LitUniforms {
    GLint viewProj = -1, model = -1, normalMat = -1, tint = -1, lightDir = -1, lightColor = -1, ambient = -1,
          cameraPos = -1, fog = -1, fogColor = -1, faceted = -1;
};

}  // namespace

struct GlRenderer::Impl {
    GLuint colorProgram = 0, textProgram = 0, litProgram = 0;
    GLint colorXform = -1, textXform = -1, textAtlas = -1;
    LitUniforms lit;
    // Indexed by the numeric value of MeshId.
    GpuMesh meshes[kMeshCount];
    std::vector<GpuTerrain> terrains;
    Stream world, ui, overlay, text;
    TextRenderer fonts;
    std::string fontError;
    // Per-frame working buffers, kept for their capacity.
    std::vector<TextVertex> textVertices;
    std::vector<TextRun> textRuns;
    std::vector<std::pair<int, int>> textRunRange;  // per text command: first run, run count
    std::vector<int> overlayOrder;
    std::vector<Vertex> overlayVertices;
    // The multisampled frame, resolved into the window at the end of draw().
    int msaa = 0;
    // Zero until bindTarget() first needs them; they are then kept, and only their storage is
    // replaced on a resize.
    GLuint fbo = 0, colorBuffer = 0, depthBuffer = 0;
    int fboW = 0, fboH = 0;

    // Makes the multisampled target match the window; false draws straight into the window.
    bool bindTarget(int w, int h) {
        // Fewer than two samples means multisampling is off, either from init() or after a failed
        // attempt below.
        if (msaa < 2 || w <= 0 || h <= 0) return false;
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            glGenRenderbuffers(1, &colorBuffer);
            glGenRenderbuffers(1, &depthBuffer);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Storage is reallocated only when the size changes, so an ordinary frame just binds the
        // framebuffer.
        if (fboW != w || fboH != h) {
            glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_RGBA8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
            fboW = w;
            fboH = h;
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                // Turning multisampling off for good stops later frames from retrying; samples()
                // then reports 1.
                msaa = 0;
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                return false;
            }
        }
        return true;
    }

    // Draws the 3D pass: opaque meshes, the terrains, then the see-through meshes.
    void draw3D(const DrawList& list);
    // Brings the GL copy of a terrain's mesh up to date; null when it has none.
    GpuMesh* terrainMesh(const TerrainInstance& t);
    // Expects the lit program in use with its camera and light uniforms set, and leaves the mesh's
    // vertex array bound.
    void drawMesh(const GpuMesh& mesh, const Mat4& model, Color tint);

    // These calls need the context that created the objects to be current, so the renderer has to
    // go before the context does.
    ~Impl() {
        for (auto& m : meshes) m.destroy();
        for (auto& t : terrains) t.mesh.destroy();
        if (litProgram) glDeleteProgram(litProgram);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colorBuffer) glDeleteRenderbuffers(1, &colorBuffer);
        if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
        world.destroy();
        ui.destroy();
        overlay.destroy();
        text.destroy();
        if (colorProgram) glDeleteProgram(colorProgram);
        if (textProgram) glDeleteProgram(textProgram);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here because deleting Impl needs its full definition.
GlRenderer::~GlRenderer() = default;

// Needs a current context and must succeed before anything is drawn. It fails only when a shader
// does not compile or link; programs already built stay in Impl, whose destructor releases them.
bool GlRenderer::init(std::string& error) {
    Impl& im = *impl_;
    im.colorProgram = link(kColorVs, kColorFs, error);
    if (!im.colorProgram) return false;
    im.textProgram = link(kTextVs, kTextFs, error);
    if (!im.textProgram) return false;
    im.litProgram = link(kLitVs, kLitFs, error);
    if (!im.litProgram) return false;
    LitUniforms& u = im.lit;
    auto uniform = [&](const char* name) { return glGetUniformLocation(im.litProgram, name); };
    u.viewProj = uniform("uViewProj");
    u.model = uniform("uModel");
    u.normalMat = uniform("uNormalMat");
    u.tint = uniform("uTint");
    u.lightDir = uniform("uLightDir");
    u.lightColor = uniform("uLightColor");
    u.ambient = uniform("uAmbient");
    u.cameraPos = uniform("uCameraPos");
    u.fog = uniform("uFog");
    u.fogColor = uniform("uFogColor");
    u.faceted = uniform("uFaceted");
    // Built-in meshes go up once, for the renderer's whole life.
    for (int i = 0; i < kMeshCount; ++i) im.meshes[i].upload(builtinMesh(static_cast<MeshId>(i)));
    // Flat-shaded terrain quads take the normal of each triangle's first vertex.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    im.colorXform = glGetUniformLocation(im.colorProgram, "uXform");
    im.textXform = glGetUniformLocation(im.textProgram, "uXform");
    im.textAtlas = glGetUniformLocation(im.textProgram, "uAtlas");
    im.world.create(false);
    im.ui.create(false);
    im.overlay.create(false);
    im.text.create(true);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A software rasterizer (no GPU) pays for multisampling in main memory and in
    // fill time, four times over: there the game draws without it.
    const char* who = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string renderer = who ? who : "";
    bool software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
                    renderer.find("swrast") != std::string::npos;
    // At most four samples: a limit of 8 gives 4, a limit of 2 gives 2, and a limit of 1 turns
    // multisampling off.
    im.msaa = software || maxSamples < 2 ? 0 : std::min(4, static_cast<int>(maxSamples));
    // Without a font the game still runs; labels are simply not drawn.
    if (!im.fonts.init(im.fontError)) logError("text will not be drawn: " + im.fontError);
    return true;
}

int GlRenderer::samples() const { return impl_->msaa >= 2 ? impl_->msaa : 1; }

std::string GlRenderer::fontNames() const { return impl_->fonts.fontNames(); }

// Call this whenever the drawable size changes. The multisampled target follows at the next
// draw().
void GlRenderer::setTargetSize(int w, int h) {
    targetW_ = w;
    targetH_ = h;
    box_ = Letterbox::fit(w, h);
}

namespace {
// Counts processor time of the calling thread, so time spent asleep waiting for the driver is left
// out.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

void GlRenderer::render(Engine& engine) {
    buildDrawList(engine, list_);
    // Timing starts after the list is built, so drawCpu_ adds up drawing alone.
    double start = threadCpuSeconds();
    draw(list_);
    drawCpu_ += threadCpuSeconds() - start;
}

// Cuts drawing to a canvas rectangle inside the letterbox, or to the whole letterbox.
static void scissorTo(const Letterbox& box, const UiClip* clip) {
    if (!clip) {
        glScissor(box.x, box.y, box.width, box.height);
        return;
    }
    const float k = box.scale();
    // Scales to pixels, rounds, clamps to the box, then adds the box's origin. At a scale of 1.5
    // with the box at x = 320, canvas 100 becomes pixel 470. Rounding edges rather than sizes lets
    // neighbouring clips meet without a gap.
    auto px = [&](float v, int origin, int extent) {
        return std::clamp(static_cast<int>(std::lround(v * k)), 0, extent) + origin;
    };
    int x0 = px(clip->min.x, box.x, box.width), x1 = px(clip->max.x, box.x, box.width);
    int y0 = px(clip->min.y, box.y, box.height), y1 = px(clip->max.y, box.y, box.height);
    // An inverted clip becomes an empty one; GL rejects a negative size and would keep the
    // previous scissor.
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void GlRenderer::draw(const DrawList& list) {
    Impl& im = *impl_;
    // Remembered for the end of the frame, where the multisampled image has to be copied to the
    // window.
    const bool resolve = im.bindTarget(targetW_, targetH_);
    if (!resolve) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Clearing obeys the scissor, so it must be off for the black to reach the bars.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, targetW_, targetH_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (box_.width <= 0 || box_.height <= 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }

    glViewport(box_.x, box_.y, box_.width, box_.height);
    glEnable(GL_SCISSOR_TEST);
    // Limits the second clear to the box, leaving the bars black.
    glScissor(box_.x, box_.y, box_.width, box_.height);
    glClearColor(list.clear.r, list.clear.g, list.clear.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha gets its own factors so the opaque target stays opaque: drawing alpha 0.25 over 1
    // gives 0.25 + 0.75 = 1, where the colour factors would give 0.8125.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // 3D first; the 2D world, the interface and the overlay are drawn over it.
    im.draw3D(list);

    // Canvas units to clip space: (0,0)-(1280,720) fills the letterbox.
    const float canvasXform[4] = {2.f / kCanvasWidth, 2.f / kCanvasHeight, -1.f, -1.f};

    // World.
    if (!list.world.empty()) {
        // A half height of zero or less falls back to 1, which avoids dividing by zero.
        float hh = list.cameraHalfHeight > 0 ? list.cameraHalfHeight : 1.f;
        float hw = hh * kCanvasWidth / kCanvasHeight;
        glUseProgram(im.colorProgram);
        // Puts the camera centre at clip 0 and the view's edges at -1 and 1. A half height of 4.5
        // gives a half width of 8, so a point 8 right of the centre lands on the right edge.
        glUniform4f(im.colorXform, 1.f / hw, 1.f / hh, -list.cameraCenter.x / hw, -list.cameraCenter.y / hh);
        im.world.upload(list.world.data(), list.world.size() * sizeof(Vertex));
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(list.world.size()));
    }

    // Interface: text quads are laid out first so one upload serves every label.
    im.textVertices.clear();
    im.textRuns.clear();
    im.textRunRange.clear();
    const float pixelScale = box_.scale();
    for (const UiCommand& cmd : list.uiCommands) {
        if (cmd.kind != UiCommand::Text) continue;
        int firstRun = static_cast<int>(im.textRuns.size());
        if (cmd.first >= 0 && cmd.first < static_cast<int>(list.texts.size()))
            im.fonts.layout(list.texts[static_cast<size_t>(cmd.first)], pixelScale, im.textVertices, im.textRuns);
        // Recorded even when the text index is out of range, as an empty range, so ranges stay in
        // step with the text commands.
        im.textRunRange.emplace_back(firstRun, static_cast<int>(im.textRuns.size()) - firstRun);
    }
    if (!list.uiCommands.empty()) {
        im.ui.upload(list.ui.data(), list.ui.size() * sizeof(Vertex));
        im.text.upload(im.textVertices.data(), im.textVertices.size() * sizeof(TextVertex));
        glActiveTexture(GL_TEXTURE0);
        size_t textIndex = 0;
        // Commands run in list order, since later ones paint over earlier ones and a clip applies
        // until the next clip command.
        for (const UiCommand& cmd : list.uiCommands) {
            if (cmd.kind == UiCommand::Triangles) {
                if (cmd.count <= 0) continue;
                glUseProgram(im.colorProgram);
                glUniform4fv(im.colorXform, 1, canvasXform);
                glBindVertexArray(im.ui.vao);
                // Commands count in triangles, GL in vertices: first 2 with count 4 draws 12
                // vertices starting at vertex 6.
                glDrawArrays(GL_TRIANGLES, cmd.first * 3, cmd.count * 3);
            } else if (cmd.kind == UiCommand::Clip) {
                // An index outside the clip list lifts the clip back to the whole box.
                scissorTo(box_, cmd.first >= 0 && cmd.first < static_cast<int>(list.clips.size())
                              ? &list.clips[static_cast<size_t>(cmd.first)]
                              : nullptr);
            } else {
                // Takes the next range in the order the layout loop stored them. That loop stores
                // one for Text alone, so any new command kind needs its own branch before this
                // one.
                auto [first, count] = im.textRunRange[textIndex++];
                if (count == 0) continue;
                glUseProgram(im.textProgram);
                glUniform4fv(im.textXform, 1, canvasXform);
                glUniform1i(im.textAtlas, 0);
                glBindVertexArray(im.text.vao);
                for (int r = first; r < first + count; ++r) {
                    const TextRun& run = im.textRuns[static_cast<size_t>(r)];
                    // Each run names its own texture, so one label may draw from several.
                    glBindTexture(GL_TEXTURE_2D, run.texture);
                    glDrawArrays(GL_TRIANGLES, run.first, run.count);
                }
            }
        }
    }

    // Overlays are never cut by a scroll view.
    scissorTo(box_, nullptr);

    // Overlay: the deepest quad first, so the lowest depth ends on top; ties keep their order.
    if (!list.overlay.empty()) {
        auto& order = im.overlayOrder;
        order.resize(list.overlay.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            int da = list.overlay[static_cast<size_t>(a)].depth, db = list.overlay[static_cast<size_t>(b)].depth;
            // std::sort does not keep equal elements in order, so the index breaks ties. Depths 2,
            // 0, 2, 1 draw as quads 0, 2, 3, 1.
            return da != db ? da > db : a < b;
        });
        auto& v = im.overlayVertices;
        v.clear();
        for (int i : order) {
            uint32_t c = packColor(list.overlay[static_cast<size_t>(i)].color);
            // Two triangles cover the whole canvas; the scissor and viewport already confine them
            // to the box.
            v.push_back({0, 0, c});
            v.push_back({kCanvasWidth, 0, c});
            v.push_back({kCanvasWidth, kCanvasHeight, c});
            v.push_back({0, 0, c});
            v.push_back({kCanvasWidth, kCanvasHeight, c});
            v.push_back({0, kCanvasHeight, c});
        }
        glUseProgram(im.colorProgram);
        glUniform4fv(im.colorXform, 1, canvasXform);
        im.overlay.upload(v.data(), v.size() * sizeof(Vertex));
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
    }

    glBindVertexArray(0);
    // A blit is cut by the scissor as well, so it has to be off before the copy or the bars would
    // be missed.
    glDisable(GL_SCISSOR_TEST);
    if (resolve) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, im.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Resolves the samples into one per pixel. Source and destination rectangles must be the
        // same size for a multisampled source.
        glBlitFramebuffer(0, 0, targetW_, targetH_, 0, 0, targetW_, targetH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

// ---- The 3D pass ---------------------------------------------------------------------------

void GlRenderer::Impl::drawMesh(const GpuMesh& mesh, const Mat4& model, Color tint) {
    // Normals turn with the inverse transpose, so a block scaled flat keeps its faces' normals.
    const Mat4 inv = model.inverse();
    // GL reads these values column by column, so listing the inverse row by row hands over its
    // transpose. For a block scaled to 0.1 in y, the up normal becomes (0, 10, 0) and the fragment
    // shader restores its length.
    const float normalMat[9] = {inv(0, 0), inv(0, 1), inv(0, 2), inv(1, 0), inv(1, 1), inv(1, 2), inv(2, 0), inv(2, 1), inv(2, 2)};
    glUniformMatrix4fv(lit.model, 1, GL_FALSE, model.m);
    glUniformMatrix3fv(lit.normalMat, 1, GL_FALSE, normalMat);
    glUniform4f(lit.tint, tint.r, tint.g, tint.b, tint.a);
    glBindVertexArray(mesh.vao);
    // The null pointer is an offset of zero into the index buffer held by the vertex array.
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
}

// Looks the terrain up by handle and uploads only when it is new or its version changed. The mesh
// pointer is read just in those two cases. The result points into the vector, so use it before the
// next call, which may grow the vector and move its entries.
GpuMesh* GlRenderer::Impl::terrainMesh(const TerrainInstance& t) {
    GpuTerrain* have = nullptr;
    for (GpuTerrain& g : terrains)
        if (g.handle == t.handle) have = &g;
    if (!have) {
        terrains.push_back({t.handle, t.version, {}, false});
        have = &terrains.back();
        have->mesh.upload(*t.mesh);
    } else if (have->version != t.version) {
        have->mesh.upload(*t.mesh);
        have->version = t.version;
    }
    // Marked even when the mesh is empty, so its buffers survive the cleanup while the terrain
    // stays listed.
    have->seen = true;
    return have->mesh.count > 0 ? &have->mesh : nullptr;
}

void GlRenderer::Impl::draw3D(const DrawList& list) {
    // Done even for a frame without 3D, so that the cleanup at the end then frees every terrain.
    for (GpuTerrain& g : terrains) g.seen = false;
    if (list.has3D()) {
        const DrawCamera& cam = list.camera;
        const DrawLight& light = list.light;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // A depth clear has no effect while depth writes are off, so this comes before it.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        // Meshes wind counter-clockwise round their outward normals; seen through a
        // view with +x right and +z ahead, front faces come out clockwise on screen.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glUseProgram(litProgram);
        // The view applies first, then the projection.
        const Mat4 viewProj = cam.projection * cam.view;
        glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, viewProj.m);
        glUniform3f(lit.lightDir, light.direction.x, light.direction.y, light.direction.z);
        // Intensity scales the directional light only; the ambient colour is sent as it is.
        glUniform3f(lit.lightColor, light.color.r * light.intensity, light.color.g * light.intensity,
                    light.color.b * light.intensity);
        glUniform3f(lit.ambient, light.ambient.r, light.ambient.g, light.ambient.b);
        glUniform3f(lit.cameraPos, cam.position.x, cam.position.y, cam.position.z);
        glUniform3f(lit.fog, cam.fog ? 1.f : 0.f, cam.fogStart, cam.fogEnd);
        glUniform3f(lit.fogColor, cam.fogColor.r, cam.fogColor.g, cam.fogColor.b);
        glUniform1i(lit.faceted, 0);

        // A quad is seen from both sides; closed meshes only from outside.
        auto drawInstances = [&](const std::vector<MeshInstance>& v) {
            for (const MeshInstance& m : v) {
                if (m.mesh == MeshId::Quad) glDisable(GL_CULL_FACE);
                else glEnable(GL_CULL_FACE);
                drawMesh(meshes[static_cast<int>(m.mesh)], m.world, m.color);
            }
        };
        drawInstances(list.opaque);

        glEnable(GL_CULL_FACE);
        // Lights each terrain triangle with one normal; switched off again below so the
        // see-through meshes stay smooth.
        glUniform1i(lit.faceted, 1);
        for (const TerrainInstance& t : list.terrains)
            if (GpuMesh* mesh = terrainMesh(t)) drawMesh(*mesh, t.world, {1, 1, 1, 1});
        glUniform1i(lit.faceted, 0);

        // See-through meshes, farthest first, behind what is solid but hiding nothing.
        if (!list.blended.empty()) {
            glEnable(GL_BLEND);
            // Depth is still tested, so solid things hide these meshes, but they write none and
            // cannot hide one another. The list is drawn in the order given, with no sorting here.
            glDepthMask(GL_FALSE);
            drawInstances(list.blended);
            glDepthMask(GL_TRUE);
        }

        glBindVertexArray(0);
        // The 2D layers that follow rely on this state: no depth test, no culling and blending on.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glEnable(GL_BLEND);
    }
    // A terrain no longer drawn (its scene is gone) gives its buffers back.
    for (size_t i = 0; i < terrains.size();)
        if (!terrains[i].seen) {
            terrains[i].mesh.destroy();
            // The last entry fills the hole and the index stays put, so the moved entry is checked
            // next. GpuMesh has no destructor, so copying its ids and dropping the duplicate frees
            // nothing.
            terrains[i] = terrains.back();
            terrains.pop_back();
        } else {
            ++i;
        }
}

}  // namespace kb
