#include "platform/backends/gl/gl_renderer.h"

#include <ctime>

#include <cstdlib>
#include "platform/backends/gl/gl_api.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "platform/backends/gl/gl_sprite_pictures.h"
#include "platform/backends/gl/gl_textures.h"
#include "platform/backends/text/text.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace kb {

Letterbox Letterbox::fit(int w, int h) {
    Letterbox b;
    if (w <= 0 || h <= 0) return b;
    // Wider than 16:9 gets bars left and right, taller gets them above and below.
    if (static_cast<long>(w) * 9 > static_cast<long>(h) * 16) {
        b.height = h;
        b.width = static_cast<int>(static_cast<long>(h) * 16 / 9);
    } else {
        b.width = w;
        b.height = static_cast<int>(static_cast<long>(w) * 9 / 16);
    }
    b.x = (w - b.width) / 2;
    b.y = (h - b.height) / 2;
    return b;
}

namespace {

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

GLuint link(ShaderProgram program, GlDialect dialect, std::string& error) {
    const std::string vs = shaderSource(program, ShaderStage::Vertex, dialect),
                      fs = shaderSource(program, ShaderStage::Fragment, dialect);
    GLuint v = compile(GL_VERTEX_SHADER, vs.c_str(), error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs.c_str(), error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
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

// A vertex buffer refilled when its data changes; the old storage is orphaned
// so the driver never waits for an earlier frame to finish with it.
struct Stream {
    GLuint vao = 0, vbo = 0;
    size_t capacity = 0;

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
        capacity = 0;
    }
    // Uploads the bytes (the stream's buffer stays bound to GL_ARRAY_BUFFER).
    void upload(const void* data, size_t bytes) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (bytes == 0) return;
        if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

// A mesh in GL buffers, drawn by index.
// A vertex array with its vertex and index buffers, drawn as count indices.
struct GlBuffers {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;

    // Makes the three the first time, bound and ready for their attribute
    // layout; false when they exist already.
    bool create() {
        if (vao) return false;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        return true;
    }
    void destroy() {
        if (ibo) glDeleteBuffers(1, &ibo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        vao = vbo = ibo = 0;
        count = 0;
    }
};

struct GpuMesh : GlBuffers {

    // lastProvoking: the GL shades flat from a triangle's last corner (OpenGL ES
    // has no other way), so each triangle's first corner is moved last.
    void upload(const MeshData& m, bool lastProvoking, std::vector<uint32_t>& scratch) {
        if (create()) {
            GLsizei stride = sizeof(MeshVertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, rgba)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, u)));
        }
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(MeshVertex)), m.vertices.data(),
                     GL_STATIC_DRAW);
        const std::vector<uint32_t>* indices = &m.indices;
        if (lastProvoking) {
            scratch.resize(m.indices.size());
            for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                scratch[i] = m.indices[i + 1];
                scratch[i + 1] = m.indices[i + 2];
                scratch[i + 2] = m.indices[i];
            }
            indices = &scratch;
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices->size() * sizeof(uint32_t)), indices->data(),
                     GL_STATIC_DRAW);
        count = static_cast<GLsizei>(m.indices.size());
        glBindVertexArray(0);
    }
};

// The GL copy of a terrain's mesh, known by the draw list's handle.
struct GpuTerrain {
    uint64_t handle = 0;
    uint64_t version = 0;
    GpuMesh mesh;
    bool seen = false;
};

// A 2D mesh of the world kept on the GPU: a sprite's (drawn at placements from
// the placement stream) or a ribbon's (drawn as it is).
struct Gpu2D : GlBuffers {
    uint64_t version = 0;
    uint64_t usedFrame = 0;

    void upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, GLuint placements) {
        if (create()) {
            GLsizei stride = sizeof(Vertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, rgba)));
            if (placements) {
                glBindBuffer(GL_ARRAY_BUFFER, placements);
                for (GLuint a = 2; a <= 4; ++a) {
                    glEnableVertexAttribArray(a);
                    glVertexAttribDivisor(a, 1);
                }
            }
        }
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        count = static_cast<GLsizei>(indices.size());
        glBindVertexArray(0);
    }
};

// A label's glyph quads as laid out, kept until the label changes.
struct LaidOutText {
    DrawText text;
    float pixelScale = 0;
    std::vector<TextVertex> vertices;
    std::vector<TextRun> runs;  // first counts from the label's own vertices
};

struct LitUniforms {
    GLint viewProj = -1, model = -1, normalMat = -1, tint = -1, lightDir = -1, lightColor = -1, ambient = -1,
          cameraPos = -1, fog = -1, fogColor = -1, faceted = -1, texMode = -1, texScale = -1, tex0 = -1, tex1 = -1,
          material = -1;
};

static_assert(sizeof(WorldInstance) == 6 * sizeof(float), "placements go to the GL as six floats");

// Meshes not drawn for this many frames give their buffers back.
constexpr uint64_t kUnusedFrames = 300;

}  // namespace

struct GlRenderer::Impl {
    GlDialect dialect = GlDialect::Desktop33;
    GLuint colorProgram = 0, spriteProgram = 0, textProgram = 0;
    GLint colorXform = -1, spriteXform = -1, textXform = -1, textAtlas = -1;
    // The lit programs, one per material (gl_shaders.h), and the uniforms of
    // the one in use; each takes the frame's camera and light on its first draw.
    static constexpr int kLitCount = kShaderProgramCount - static_cast<int>(ShaderProgram::Lit);
    GLuint litPrograms[kLitCount] = {};
    LitUniforms lits[kLitCount];
    uint64_t litFramed[kLitCount] = {};
    int litNow = -1;
    LitUniforms lit;
    const DrawList* litList = nullptr;
    // The frame's opaque meshes by material (kept between frames), and what is
    // bound now, so that nothing is set again that is already so.
    std::vector<uint32_t> opaqueOrder;
    GLuint bound2D = 0, boundArray = 0;
    int cullNow = -1;
    GpuMesh meshes[kMeshDetails][kMeshCount];
    std::vector<GpuTerrain> terrains;
    GpuTerrain sky;
    GlTextureCache textures;
    std::unordered_map<uint64_t, Gpu2D> shapes, ribbons;
    Stream world, ui, overlay, text;
    // The interface's triangles as sent: each corner once, drawn by index.
    GLuint uiIndexBuffer = 0;
    std::vector<Vertex> uiVertices;
    std::vector<uint32_t> uiIndices;
    GLuint placements = 0;  // the frame's sprite placements
    size_t placementCapacity = 0;
    // Kept pictures of big sprites standing square (backdrop tiles), where frames are not multisampled.
    SpritePictures pictures;
    float pixelsPerUnit = 0;  // window pixels per world unit this frame
    bool keepPictures = false;
    GLuint pictureProgram = 0;
    GLint pictureXform = -1, pictureAtlas = -1;

    // The interface's triangles kept as a picture of the letterbox's size while
    // they stay as they are, drawn over the world by the cells of the canvas
    // they touch; the labels are drawn over it as before. Used only while no
    // label lies under triangles drawn after it (the picture would put the
    // label on top), and only from the second frame the interface stays the same.
    GLuint uiFbo = 0, uiTexture = 0;
    int uiPictureW = 0, uiPictureH = 0;
    uint64_t uiPictured = 0;      // the uiVersion in the picture (with uiPicturedFrom, uiPictureW/H)
    size_t uiPicturedFrom = 0;
    uint64_t uiLastVersion = 0;   // the uiVersion of the frame before
    bool uiLastKnown = false;
    // Canvas bounds of each interface command's triangles (empty for the others) and each label's glyphs.
    std::vector<UiClip> commandBounds, textBounds;
    uint64_t safeUi = 0, safeText = 0;  // the versions safeOrder was worked out for
    bool safeOrder = false, safeKnown = false;
    Stream uiCells;
    std::vector<TextVertex> cellQuads;
    TextRenderer fonts;
    std::string fontError;
    uint64_t frame = 0;
    Counts* counts = nullptr;

    // What the GL holds of the last list drawn: its interface and glyphs are sent
    // again only when its versions move on (or another list is drawn).
    const DrawList* shownList = nullptr;
    uint64_t uiSent = 0, textSent = 0;
    float textScale = 0;
    std::vector<LaidOutText> laidOut;
    std::vector<TextVertex> textVertices;
    std::vector<TextRun> textRuns;
    std::vector<std::pair<int, int>> textRunRange;  // per text: first run, run count
    std::vector<Vertex> overlayVertices;
    std::vector<uint32_t> indexScratch;

    // The world's picture, kept while the world stands still.
    GLuint stillFbo = 0, stillColor = 0;
    int stillW = 0, stillH = 0;
    bool stillValid = false;
    uint64_t stillVersion = 0, lastWorldVersion = 0;
    bool lastWorldKnown = false;

    // The multisampled frame, resolved into the window at the end of draw().
    int msaa = 0;
    // The window's own format: OpenGL ES resolves a multisampled frame only into the same one.
    GLenum colorFormat = GL_RGBA8;
    GLuint fbo = 0, colorBuffer = 0, depthBuffer = 0;
    int fboW = 0, fboH = 0;

    // Makes the multisampled target match the window; false draws straight into the window.
    bool bindTarget(int w, int h) {
        if (msaa < 2 || w <= 0 || h <= 0) return false;
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            glGenRenderbuffers(1, &colorBuffer);
            glGenRenderbuffers(1, &depthBuffer);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (fboW != w || fboH != h) {
            glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, colorFormat, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
            fboW = w;
            fboH = h;
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                msaa = 0;
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                return false;
            }
        }
        return true;
    }

    // The framebuffer the world's picture is kept in, the size of the window; false when it cannot be had.
    bool stillTarget(int w, int h) {
        if (!stillFbo) {
            glGenFramebuffers(1, &stillFbo);
            glGenRenderbuffers(1, &stillColor);
        }
        if (stillW != w || stillH != h) {
            glBindFramebuffer(GL_FRAMEBUFFER, stillFbo);
            glBindRenderbuffer(GL_RENDERBUFFER, stillColor);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, stillColor);
            stillW = w;
            stillH = h;
            stillValid = false;
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                stillW = stillH = -1;
                return false;
            }
        }
        return stillW == w && stillH == h;
    }

    // Draws the 3D pass: opaque meshes, the terrains, then the see-through meshes.
    void draw3D(const DrawList& list);
    // Brings the GL copy of a terrain's mesh up to date; null when it has none.
    GpuMesh* terrainMesh(const TerrainInstance& t);
    void drawMesh(const GpuMesh& mesh, const Mat4& model, Color tint);
    // Sets the material of what is drawn next: its textures (null for none: mode
    // as the lit shader's uTexMode), their repeat, shine and glow.
    void setMaterial(int mode, const TextureImage* tex0, const TextureImage* tex1, float scale, float shine, float glow);
    // Makes the lit program current, giving it the frame's camera and light if it has not had them.
    void useLit(ShaderProgram program);
    // Draws the 2D world's draws over what is there; withPictures: big sprites standing square from their pictures.
    void drawWorld(const DrawList& list, bool withPictures);
    // The GL copies of a sprite's and a ribbon's mesh, sent up when missing or stale.
    Gpu2D& shape(const WorldDraw& d);
    Gpu2D& ribbon(const WorldDraw& d);
    // Lays out the labels that changed and sends the glyphs up again.
    void layoutTexts(const DrawList& list, float pixelScale);
    void drawInterface(const DrawList& list, const Letterbox& box);
    // Runs the interface commands from `from`: their cuts, and their triangles or labels or both.
    void runInterface(const DrawList& list, const Letterbox& box, size_t from, bool triangles, bool labels);
    // Whether no label lies under triangles drawn after it (so the triangles may go first).
    bool labelsOnTop(const DrawList& list, size_t from);
    // Draws the interface's triangles into its picture; false when there can be none.
    bool pictureInterface(const DrawList& list, const Letterbox& box, size_t from);
    void drawOverlay(const DrawList& list);
    // Gives back the buffers of 2D meshes no longer drawn.
    void sweep();

    ~Impl() {
        for (auto& level : meshes)
            for (auto& m : level) m.destroy();
        for (auto& t : terrains) t.mesh.destroy();
        sky.mesh.destroy();
        textures.destroy();
        for (auto& [k, m] : shapes) m.destroy();
        for (auto& [k, m] : ribbons) m.destroy();
        for (GLuint p : litPrograms)
            if (p) glDeleteProgram(p);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colorBuffer) glDeleteRenderbuffers(1, &colorBuffer);
        if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
        if (stillFbo) glDeleteFramebuffers(1, &stillFbo);
        if (stillColor) glDeleteRenderbuffers(1, &stillColor);
        if (placements) glDeleteBuffers(1, &placements);
        if (uiIndexBuffer) glDeleteBuffers(1, &uiIndexBuffer);
        pictures.destroy();
        if (pictureProgram) glDeleteProgram(pictureProgram);
        if (uiFbo) glDeleteFramebuffers(1, &uiFbo);
        if (uiTexture) glDeleteTextures(1, &uiTexture);
        uiCells.destroy();
        world.destroy();
        ui.destroy();
        overlay.destroy();
        text.destroy();
        if (colorProgram) glDeleteProgram(colorProgram);
        if (spriteProgram) glDeleteProgram(spriteProgram);
        if (textProgram) glDeleteProgram(textProgram);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) { impl_->counts = &counts_; }
GlRenderer::~GlRenderer() = default;

bool GlRenderer::init(std::string& error) {
    Impl& im = *impl_;
    // A desktop context takes the GL 3.3 core shaders, an OpenGL ES one the ES 3.0 shaders.
    im.dialect = gl::desktopGl() ? GlDialect::Desktop33 : GlDialect::Es30;
    im.colorProgram = link(ShaderProgram::Color, im.dialect, error);
    if (!im.colorProgram) return false;
    im.spriteProgram = link(ShaderProgram::Sprite, im.dialect, error);
    if (!im.spriteProgram) return false;
    im.textProgram = link(ShaderProgram::Text, im.dialect, error);
    if (!im.textProgram) return false;
    im.pictureProgram = link(ShaderProgram::Picture, im.dialect, error);
    if (!im.pictureProgram) return false;
    im.pictureXform = glGetUniformLocation(im.pictureProgram, "uXform");
    im.pictureAtlas = glGetUniformLocation(im.pictureProgram, "uAtlas");
    for (int i = 0; i < Impl::kLitCount; ++i) {
    const GLuint program = im.litPrograms[i] = link(static_cast<ShaderProgram>(static_cast<int>(ShaderProgram::Lit) + i), im.dialect, error);
    if (!program) return false;
    LitUniforms& u = im.lits[i];
    auto uniform = [&](const char* name) { return glGetUniformLocation(program, name); };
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
    u.texMode = uniform("uTexMode");
    u.texScale = uniform("uTexScale");
    u.tex0 = uniform("uTex0");
    u.tex1 = uniform("uTexPair");
    u.material = uniform("uMaterial");
    }
    const bool desktop = im.dialect == GlDialect::Desktop33;
    // Built-in meshes go up once, for the renderer's whole life.
    for (int d = 0; d < kMeshDetails; ++d)
        for (int i = 0; i < kMeshCount; ++i)
            im.meshes[d][i].upload(builtinMesh(static_cast<MeshId>(i), d), false, im.indexScratch);
    // Flat-shaded terrain quads take the normal of each triangle's first vertex
    // (OpenGL ES shades from the last: its terrain indices are turned round to match).
#ifdef GL_FIRST_VERTEX_CONVENTION
    if (desktop) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
#endif
    im.colorXform = glGetUniformLocation(im.colorProgram, "uXform");
    im.spriteXform = glGetUniformLocation(im.spriteProgram, "uXform");
    im.textXform = glGetUniformLocation(im.textProgram, "uXform");
    im.textAtlas = glGetUniformLocation(im.textProgram, "uAtlas");
    im.world.create(false);
    im.ui.create(false);
    glGenBuffers(1, &im.uiIndexBuffer);
    glBindVertexArray(im.ui.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.uiIndexBuffer);
    glBindVertexArray(0);
    im.overlay.create(false);
    im.text.create(true);
    glGenBuffers(1, &im.placements);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A software rasterizer (no GPU) pays for multisampling in main memory and in
    // fill time, four times over: there the game draws without it.
    const char* who = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string renderer = who ? who : "";
    bool software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
                    renderer.find("swrast") != std::string::npos;
#ifdef __EMSCRIPTEN__
    // The browser names its GL "WebKit WebGL"; its debug extension, where it
    // has one, tells the software rasterizer behind it (SwiftShader).
    software = software || EM_ASM_INT({
                               var ext = GLctx && GLctx.getExtension("WEBGL_debug_renderer_info");
                               var name = ext ? String(GLctx.getParameter(ext.UNMASKED_RENDERER_WEBGL)) : "";
                               return /SwiftShader|llvmpipe|softpipe/i.test(name) ? 1 : 0;
                           }) != 0;
#endif
    im.msaa = software || maxSamples < 2 ? 0 : std::min(4, static_cast<int>(maxSamples));
    // A picture would lose the multisampled edges; a GPU draws the triangles anyway.
    im.keepPictures = im.msaa < 2;
    if (im.keepPictures) im.pictures.init(im.pictureProgram);
    im.uiCells.create(true);
    if (!desktop) {
        // A window without alpha (the browser's canvas) takes a frame without it.
        GLint alphaBits = 8;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        if (alphaBits == 0) im.colorFormat = GL_RGB8;
    }
    // Without a font the game still runs; labels are simply not drawn.
    if (!im.fonts.init(im.fontError)) logError("text will not be drawn: " + im.fontError);
    return true;
}

int GlRenderer::samples() const { return impl_->msaa >= 2 ? impl_->msaa : 1; }

GlDialect GlRenderer::dialect() const { return impl_->dialect; }

std::string GlRenderer::fontNames() const { return impl_->fonts.fontNames(); }

void GlRenderer::setTargetSize(int w, int h) {
    targetW_ = w;
    targetH_ = h;
    box_ = Letterbox::fit(w, h);
}

namespace {
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

void GlRenderer::render(Engine& engine) {
    buildDrawList(engine, list_);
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
    auto px = [&](float v, int origin, int extent) {
        return std::clamp(static_cast<int>(std::lround(v * k)), 0, extent) + origin;
    };
    int x0 = px(clip->min.x, box.x, box.width), x1 = px(clip->max.x, box.x, box.width);
    int y0 = px(clip->min.y, box.y, box.height), y1 = px(clip->max.y, box.y, box.height);
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void GlRenderer::draw(const DrawList& list) {
    Impl& im = *impl_;
    ++im.frame;
    ++counts_.frames;
    if (im.shownList != &list) {
        // Another list: nothing the GL holds of the last one counts.
        im.shownList = &list;
        im.uiSent = list.uiVersion - 1;
        im.textSent = list.textVersion - 1;
        im.stillValid = false;
        im.lastWorldKnown = false;
        im.uiPictured = 0;
        im.uiLastKnown = false;
        im.safeKnown = false;
    }
    const bool resolve = im.bindTarget(targetW_, targetH_);
    if (!resolve) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, targetW_, targetH_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (box_.width <= 0 || box_.height <= 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    const GLuint target = resolve ? im.fbo : 0;
    const float hh = list.cameraHalfHeight > 0 ? list.cameraHalfHeight : 1.f;
    im.pixelsPerUnit = static_cast<float>(box_.height) / (2 * hh);

    glViewport(box_.x, box_.y, box_.width, box_.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box_.x, box_.y, box_.width, box_.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // The 3D pass first; the 2D world, the interface and the overlay are drawn
    // over it. A world that stood still last frame too is drawn once into its
    // own picture and copied from there for as long as it stays so.
    const bool same = im.lastWorldKnown && list.worldVersion == im.lastWorldVersion;
    im.lastWorldKnown = true;
    im.lastWorldVersion = list.worldVersion;
    const bool keepable = same && !resolve && !list.has3D();
    if (list.sceneCovered) {
        // Hidden under an opaque layer: only the clear shows, if that.
        glClearColor(list.clear.r, list.clear.g, list.clear.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    } else if (keepable && im.stillValid && im.stillVersion == list.worldVersion && im.stillW == targetW_ &&
               im.stillH == targetH_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, im.stillFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(box_.x, box_.y, box_.x + box_.width, box_.y + box_.height, box_.x, box_.y, box_.x + box_.width,
                          box_.y + box_.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        ++counts_.stillWorldFrames;
    } else if (keepable && im.stillTarget(targetW_, targetH_)) {
        glBindFramebuffer(GL_FRAMEBUFFER, im.stillFbo);
        glClearColor(list.clear.r, list.clear.g, list.clear.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Drawn once for as long as it stands still: as it is, no picture of a sprite needed.
        im.drawWorld(list, false);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, im.stillFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(box_.x, box_.y, box_.x + box_.width, box_.y + box_.height, box_.x, box_.y, box_.x + box_.width,
                          box_.y + box_.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        im.stillValid = true;
        im.stillVersion = list.worldVersion;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glClearColor(list.clear.r, list.clear.g, list.clear.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        im.draw3D(list);
        im.drawWorld(list, im.keepPictures);
    }

    im.drawInterface(list, box_);
    // Overlays are never cut by a scroll view.
    scissorTo(box_, nullptr);
    im.drawOverlay(list);

    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    if (resolve) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, im.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, targetW_, targetH_, 0, 0, targetW_, targetH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    im.sweep();
}

// ---- The 2D world --------------------------------------------------------------------------

Gpu2D& GlRenderer::Impl::shape(const WorldDraw& d) {
    auto [it, added] = shapes.try_emplace(d.handle);
    Gpu2D& g = it->second;
    if (added) {
        g.upload(d.shape->vertices, d.shape->indices, placements);
        ++counts->uploads;
    }
    g.usedFrame = frame;
    return g;
}

Gpu2D& GlRenderer::Impl::ribbon(const WorldDraw& d) {
    auto [it, added] = ribbons.try_emplace(d.handle);
    Gpu2D& g = it->second;
    if (added || g.version != d.version) {
        g.upload(d.ribbon->vertices, d.ribbon->indices, 0);
        g.version = d.version;
        ++counts->uploads;
    }
    g.usedFrame = frame;
    return g;
}

void GlRenderer::Impl::sweep() {
    if (frame % 60 != 0) return;
    pictures.sweep(frame, kUnusedFrames);
    for (auto* pool : {&shapes, &ribbons})
        for (auto it = pool->begin(); it != pool->end();)
            if (frame - it->second.usedFrame > kUnusedFrames) {
                it->second.destroy();
                it = pool->erase(it);
            } else {
                ++it;
            }
}

void GlRenderer::Impl::drawWorld(const DrawList& list, bool withPictures) {
    if (list.worldDraws.empty()) return;
    float hh = list.cameraHalfHeight > 0 ? list.cameraHalfHeight : 1.f;
    float hw = hh * kCanvasWidth / kCanvasHeight;
    const float xform[4] = {1.f / hw, 1.f / hh, -list.cameraCenter.x / hw, -list.cameraCenter.y / hh};
    glUseProgram(colorProgram);
    glUniform4fv(colorXform, 1, xform);
    glUseProgram(spriteProgram);
    glUniform4fv(spriteXform, 1, xform);
    GLuint program = spriteProgram;
    auto use = [&](GLuint p) {
        if (program != p) glUseProgram(p);
        program = p;
    };
    int lastPicture = -1;  // the last placement drawn as a picture
    // Placements [first, first + count) of a sprite draw as triangles.
    auto drawSprite = [&](const Gpu2D& g, const WorldDraw& d, int first, int count) {
        use(spriteProgram);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, placements);
        const GLsizei stride = sizeof(WorldInstance);
        const size_t at = static_cast<size_t>(first) * sizeof(WorldInstance);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at + offsetof(WorldInstance, x0)));
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at + offsetof(WorldInstance, c)));
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at + offsetof(WorldInstance, sx)));
        const GLsizei n = d.indexCount ? static_cast<GLsizei>(d.indexCount) : g.count;
        glDrawElementsInstanced(GL_TRIANGLES, n, GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(static_cast<size_t>(d.indexFirst) * sizeof(uint32_t)), count);
        counts->drawnVertices += static_cast<uint64_t>(n) * static_cast<uint64_t>(count);
    };
    // The frame's placements and tinted triangles, each sent in one piece.
    if (!list.instances.empty()) {
        const size_t bytes = list.instances.size() * sizeof(WorldInstance);
        glBindBuffer(GL_ARRAY_BUFFER, placements);
        if (bytes > placementCapacity) placementCapacity = std::max(bytes, placementCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(placementCapacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.instances.data());
        counts->placements += list.instances.size();
    }
    if (!list.world.empty()) {
        world.upload(list.world.data(), list.world.size() * sizeof(Vertex));
        counts->streamedVertices += list.world.size();
    }
    for (const WorldDraw& d : list.worldDraws) {
        switch (d.kind) {
            case WorldDraw::Sprite: {
                Gpu2D& g = shape(d);
                // Runs of placements drawn as pictures and runs drawn as triangles, in their order.
                for (int k = d.first; k < d.first + d.count;) {
                    const auto picture = [&](int i) {
                        return withPictures && pictures.usable(d, list.instances[static_cast<size_t>(i)], pixelsPerUnit, frame);
                    };
                    const bool asPicture = picture(k);
                    int end = k + 1;
                    while (end < d.first + d.count && picture(end) == asPicture) ++end;
                    if (asPicture) {
                        // The runs of a sprite partly in view name its placement again: its picture is drawn once.
                        const int from = std::max(k, lastPicture + 1);
                        if (from < end) {
                            counts->pictures += static_cast<uint64_t>(pictures.draw(
                                d, &list.instances[static_cast<size_t>(from)], end - from, pixelsPerUnit, xform, spriteProgram,
                                spriteXform, g.vao, g.count, frame));
                            counts->drawnVertices += static_cast<uint64_t>(end - from) * 6;
                            counts->streamedVertices += static_cast<uint64_t>(end - from) * 6;
                            lastPicture = end - 1;
                            program = 0;
                        }
                    } else {
                        drawSprite(g, d, k, end - k);
                    }
                    k = end;
                }
                break;
            }
            case WorldDraw::Ribbon: {
                Gpu2D& g = ribbon(d);
                use(colorProgram);
                glBindVertexArray(g.vao);
                const size_t first = d.ribbon->bandStart[d.band] + static_cast<size_t>(d.first) * 6;
                glDrawElements(GL_TRIANGLES, d.count * 6, GL_UNSIGNED_INT, reinterpret_cast<void*>(first * sizeof(uint32_t)));
                counts->drawnVertices += static_cast<uint64_t>(d.count) * 6;
                break;
            }
            case WorldDraw::Streamed:
                use(colorProgram);
                glBindVertexArray(world.vao);
                glDrawArrays(GL_TRIANGLES, d.first, d.count);
                counts->drawnVertices += static_cast<uint64_t>(d.count);
                break;
        }
    }
    glBindVertexArray(0);
}

// ---- The interface and the overlay -----------------------------------------------------------

void GlRenderer::Impl::layoutTexts(const DrawList& list, float pixelScale) {
    if (laidOut.size() < list.texts.size()) laidOut.resize(list.texts.size());
    textVertices.clear();
    textRuns.clear();
    textRunRange.clear();
    for (size_t i = 0; i < list.texts.size(); ++i) {
        LaidOutText& l = laidOut[i];
        if (!(l.text == list.texts[i]) || l.pixelScale != pixelScale) {
            l.text = list.texts[i];
            l.pixelScale = pixelScale;
            l.vertices.clear();
            l.runs.clear();
            fonts.layout(l.text, pixelScale, l.vertices, l.runs);
        }
        const int base = static_cast<int>(textVertices.size());
        textRunRange.emplace_back(static_cast<int>(textRuns.size()), static_cast<int>(l.runs.size()));
        for (TextRun r : l.runs) {
            r.first += base;
            textRuns.push_back(r);
        }
        textVertices.insert(textVertices.end(), l.vertices.begin(), l.vertices.end());
    }
    text.upload(textVertices.data(), textVertices.size() * sizeof(TextVertex));
    counts->streamedVertices += textVertices.size();
    ++counts->labelSends;
}

namespace {
// The canvas bounds of vertices [first, first + count) of v (min above max: none).
template <class V>
UiClip boundsOf(const std::vector<V>& v, size_t first, size_t count) {
    UiClip b{{1e30f, 1e30f}, {-1e30f, -1e30f}};
    for (size_t i = first; i < first + count && i < v.size(); ++i) {
        b.min = {std::min(b.min.x, v[i].x), std::min(b.min.y, v[i].y)};
        b.max = {std::max(b.max.x, v[i].x), std::max(b.max.y, v[i].y)};
    }
    return b;
}
bool overlap(const UiClip& a, const UiClip& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}
// The interface picture's cells, in canvas units.
constexpr float kCell = 32;
}  // namespace

void GlRenderer::Impl::runInterface(const DrawList& list, const Letterbox& box, size_t from, bool triangles, bool labels) {
    // Canvas units to clip space: (0,0)-(1280,720) fills the letterbox.
    const float canvasXform[4] = {2.f / kCanvasWidth, 2.f / kCanvasHeight, -1.f, -1.f};
    glUseProgram(textProgram);
    glUniform4fv(textXform, 1, canvasXform);
    glUniform1i(textAtlas, 0);
    glUseProgram(colorProgram);
    glUniform4fv(colorXform, 1, canvasXform);
    GLuint program = colorProgram;
    glActiveTexture(GL_TEXTURE0);
    // Glyphs of consecutive labels that sample the same atlas page go in one draw.
    TextRun pending{0, 0, 0};
    unsigned bound = 0;
    auto flushText = [&]() {
        if (pending.count == 0) return;
        if (program != textProgram) glUseProgram(textProgram);
        program = textProgram;
        glBindVertexArray(text.vao);
        if (bound != pending.texture) glBindTexture(GL_TEXTURE_2D, pending.texture);
        bound = pending.texture;
        glDrawArrays(GL_TRIANGLES, pending.first, pending.count);
        counts->drawnVertices += static_cast<uint64_t>(pending.count);
        pending.count = 0;
    };
    for (size_t c = from; c < list.uiCommands.size(); ++c) {
        const UiCommand& cmd = list.uiCommands[c];
        if (cmd.kind == UiCommand::Text) {
            if (!labels || cmd.first < 0 || cmd.first >= static_cast<int>(textRunRange.size())) continue;
            auto [first, count] = textRunRange[static_cast<size_t>(cmd.first)];
            for (int r = first; r < first + count; ++r) {
                const TextRun& run = textRuns[static_cast<size_t>(r)];
                if (pending.count > 0 && pending.texture == run.texture && pending.first + pending.count == run.first) {
                    pending.count += run.count;
                } else {
                    flushText();
                    pending = run;
                }
            }
            continue;
        }
        if (cmd.kind == UiCommand::Triangles) {
            if (!triangles || cmd.count <= 0) continue;
            flushText();
            if (program != colorProgram) glUseProgram(colorProgram);
            program = colorProgram;
            glBindVertexArray(ui.vao);
            glDrawElements(GL_TRIANGLES, cmd.count * 3, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<size_t>(cmd.first) * 3 * sizeof(uint32_t)));
            counts->drawnVertices += static_cast<uint64_t>(cmd.count) * 3;
        } else {
            flushText();
            scissorTo(box, cmd.first >= 0 && cmd.first < static_cast<int>(list.clips.size()) ? &list.clips[static_cast<size_t>(cmd.first)]
                                                                                            : nullptr);
        }
    }
    flushText();
}

bool GlRenderer::Impl::labelsOnTop(const DrawList& list, size_t from) {
    if (safeKnown && safeUi == list.uiVersion && safeText == list.textVersion) return safeOrder;
    safeKnown = true;
    safeUi = list.uiVersion;
    safeText = list.textVersion;
    safeOrder = true;
    for (size_t c = from; c < list.uiCommands.size() && safeOrder; ++c) {
        const UiCommand& t = list.uiCommands[c];
        if (t.kind != UiCommand::Text || t.first < 0 || static_cast<size_t>(t.first) >= textBounds.size()) continue;
        const UiClip& label = textBounds[static_cast<size_t>(t.first)];
        for (size_t d = c + 1; d < list.uiCommands.size() && safeOrder; ++d) {
            const UiCommand& later = list.uiCommands[d];
            if (later.kind != UiCommand::Triangles || !overlap(label, commandBounds[d])) continue;
            // One run of triangles may reach across the canvas: its triangles one by one.
            for (int k = later.first; k < later.first + later.count && safeOrder; ++k)
                if (overlap(label, boundsOf(list.ui, static_cast<size_t>(k) * 3, 3))) safeOrder = false;
        }
    }
    return safeOrder;
}

bool GlRenderer::Impl::pictureInterface(const DrawList& list, const Letterbox& box, size_t from) {
    GLint drawFb = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
    if (!uiTexture) {
        glGenTextures(1, &uiTexture);
        glGenFramebuffers(1, &uiFbo);
    }
    glBindTexture(GL_TEXTURE_2D, uiTexture);
    if (uiPictureW != box.width || uiPictureH != box.height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, box.width, box.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        uiPictureW = box.width;
        uiPictureH = box.height;
        glBindFramebuffer(GL_FRAMEBUFFER, uiFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, uiTexture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) uiPictureW = uiPictureH = -1;
    }
    if (uiPictureW != box.width) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawFb));
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, uiFbo);
    const Letterbox whole{0, 0, box.width, box.height};
    glViewport(0, 0, box.width, box.height);
    glScissor(0, 0, box.width, box.height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Drawn with the frame's blending into a clear picture: colours come out multiplied by their alpha.
    runInterface(list, whole, from, true, false);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawFb));
    glViewport(box.x, box.y, box.width, box.height);
    scissorTo(box, nullptr);
    // The cells any triangles touch, a row's runs of them as one quad each.
    constexpr int cols = static_cast<int>((kCanvasWidth + kCell - 1) / kCell), rows = static_cast<int>((kCanvasHeight + kCell - 1) / kCell);
    bool cell[rows][cols] = {};
    for (size_t c = from; c < list.uiCommands.size(); ++c) {
        const UiCommand& cmd = list.uiCommands[c];
        if (cmd.kind != UiCommand::Triangles) continue;
        for (int k = cmd.first; k < cmd.first + cmd.count; ++k) {
            const UiClip b = boundsOf(list.ui, static_cast<size_t>(k) * 3, 3);
            const int x0 = std::clamp(static_cast<int>(std::floor(b.min.x / kCell)), 0, cols - 1),
                      x1 = std::clamp(static_cast<int>(std::floor(b.max.x / kCell)), 0, cols - 1),
                      y0 = std::clamp(static_cast<int>(std::floor(b.min.y / kCell)), 0, rows - 1),
                      y1 = std::clamp(static_cast<int>(std::floor(b.max.y / kCell)), 0, rows - 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) cell[y][x] = true;
        }
    }
    cellQuads.clear();
    const uint32_t white = 0xffffffffu;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols;) {
            if (!cell[y][x]) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < cols && cell[y][end]) ++end;
            const float ax = static_cast<float>(x) * kCell, bx = std::min(static_cast<float>(end) * kCell, kCanvasWidth);
            const float ay = static_cast<float>(y) * kCell, by = std::min(static_cast<float>(y + 1) * kCell, kCanvasHeight);
            const float u0 = ax / kCanvasWidth, u1 = bx / kCanvasWidth, v0 = ay / kCanvasHeight, v1 = by / kCanvasHeight;
            for (const TextVertex& v : {TextVertex{ax, ay, u0, v0, white}, TextVertex{bx, ay, u1, v0, white}, TextVertex{bx, by, u1, v1, white},
                                        TextVertex{ax, ay, u0, v0, white}, TextVertex{bx, by, u1, v1, white}, TextVertex{ax, by, u0, v1, white}})
                cellQuads.push_back(v);
            x = end;
        }
    uiCells.upload(cellQuads.data(), cellQuads.size() * sizeof(TextVertex));
    counts->streamedVertices += cellQuads.size();
    return true;
}

void GlRenderer::Impl::drawInterface(const DrawList& list, const Letterbox& box) {
    const size_t from = static_cast<size_t>(std::max(0, list.uiFrom));
    if (from >= list.uiCommands.size()) return;
    if (uiSent != list.uiVersion) {
        // Index n names the n-th corner of the list's triangles, so commands keep their ranges.
        indexTriangles(list.ui, uiVertices, uiIndices);
        ui.upload(uiVertices.data(), uiVertices.size() * sizeof(Vertex));
        glBindVertexArray(ui.vao);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiIndices.size() * sizeof(uint32_t)), uiIndices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        counts->streamedVertices += uiVertices.size();
        ++counts->interfaceSends;
        uiSent = list.uiVersion;
        if (keepPictures) {
            commandBounds.resize(list.uiCommands.size());
            for (size_t c = 0; c < list.uiCommands.size(); ++c) {
                const UiCommand& cmd = list.uiCommands[c];
                commandBounds[c] = cmd.kind == UiCommand::Triangles
                                       ? boundsOf(list.ui, static_cast<size_t>(cmd.first) * 3, static_cast<size_t>(cmd.count) * 3)
                                       : boundsOf(list.ui, 0, 0);
            }
        }
    }
    const float pixelScale = box.scale();
    if (textSent != list.textVersion || textScale != pixelScale) {
        layoutTexts(list, pixelScale);
        textSent = list.textVersion;
        textScale = pixelScale;
        if (keepPictures) {
            textBounds.resize(list.texts.size());
            for (size_t t = 0; t < list.texts.size(); ++t) {
                auto [first, count] = textRunRange[t];
                UiClip b = boundsOf(textVertices, 0, 0);
                for (int r = first; r < first + count; ++r) {
                    const TextRun& run = textRuns[static_cast<size_t>(r)];
                    const UiClip g = boundsOf(textVertices, static_cast<size_t>(run.first), static_cast<size_t>(run.count));
                    b = {{std::min(b.min.x, g.min.x), std::min(b.min.y, g.min.y)}, {std::max(b.max.x, g.max.x), std::max(b.max.y, g.max.y)}};
                }
                textBounds[t] = b;
            }
            safeKnown = false;
        }
    }
    // The same interface as last frame, with no label under later triangles: from its picture.
    const bool same = uiLastKnown && uiLastVersion == list.uiVersion;
    uiLastKnown = true;
    uiLastVersion = list.uiVersion;
    if (!keepPictures || !same || !labelsOnTop(list, from)) {
        runInterface(list, box, from, true, true);
        return;
    }
    if (uiPictured != list.uiVersion || uiPicturedFrom != from || uiPictureW != box.width || uiPictureH != box.height) {
        uiPictured = 0;
        if (!pictureInterface(list, box, from)) {
            runInterface(list, box, from, true, true);
            return;
        }
        uiPictured = list.uiVersion;
        uiPicturedFrom = from;
    }
    if (!cellQuads.empty()) {
        const float canvasXform[4] = {2.f / kCanvasWidth, 2.f / kCanvasHeight, -1.f, -1.f};
        glUseProgram(pictureProgram);
        glUniform4fv(pictureXform, 1, canvasXform);
        glUniform1i(pictureAtlas, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, uiTexture);
        glBindVertexArray(uiCells.vao);
        // The picture's colours are already multiplied by their alpha.
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(cellQuads.size()));
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        counts->drawnVertices += cellQuads.size();
        ++counts->interfacePictureFrames;
    }
    // The labels over it, each cut as it was.
    runInterface(list, box, from, false, true);
}

void GlRenderer::Impl::drawOverlay(const DrawList& list) {
    if (list.overlayOrder.empty()) return;
    // The deepest quad first, so the lowest depth ends on top (the list's order).
    auto& v = overlayVertices;
    v.clear();
    for (int i : list.overlayOrder) {
        uint32_t c = packColor(list.overlay[static_cast<size_t>(i)].color);
        v.push_back({0, 0, c});
        v.push_back({kCanvasWidth, 0, c});
        v.push_back({kCanvasWidth, kCanvasHeight, c});
        v.push_back({0, 0, c});
        v.push_back({kCanvasWidth, kCanvasHeight, c});
        v.push_back({0, kCanvasHeight, c});
    }
    const float canvasXform[4] = {2.f / kCanvasWidth, 2.f / kCanvasHeight, -1.f, -1.f};
    glUseProgram(colorProgram);
    glUniform4fv(colorXform, 1, canvasXform);
    overlay.upload(v.data(), v.size() * sizeof(Vertex));
    glBindVertexArray(overlay.vao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
    counts->streamedVertices += v.size();
    counts->drawnVertices += v.size();
}

// ---- The 3D pass ---------------------------------------------------------------------------

void GlRenderer::Impl::drawMesh(const GpuMesh& mesh, const Mat4& model, Color tint) {
    // Normals turn with the inverse transpose, so a block scaled flat keeps its faces' normals.
    const Mat4 inv = model.inverse();
    const float normalMat[9] = {inv(0, 0), inv(0, 1), inv(0, 2), inv(1, 0), inv(1, 1), inv(1, 2), inv(2, 0), inv(2, 1), inv(2, 2)};
    glUniformMatrix4fv(lit.model, 1, GL_FALSE, model.m);
    glUniformMatrix3fv(lit.normalMat, 1, GL_FALSE, normalMat);
    glUniform4f(lit.tint, tint.r, tint.g, tint.b, tint.a);
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
    counts->drawnVertices += static_cast<uint64_t>(mesh.count);
}

void GlRenderer::Impl::setMaterial(int mode, const TextureImage* tex0, const TextureImage* tex1, float scale, float shine,
                                   float glow) {
    if (mode == 3 && tex0 && tex1) {
        const GLuint t = textures.getPair(*tex0, *tex1, frame);
        if (t != boundArray) glBindTexture(GL_TEXTURE_2D_ARRAY, boundArray = t);
    } else if (mode > 0 && tex0) {
        if (mode == 3) mode = 2;
        const GLuint t = textures.get(*tex0, frame);
        if (t != bound2D) glBindTexture(GL_TEXTURE_2D, bound2D = t);
    } else {
        mode = 0;
    }
    const bool shiny = shine > 0 || glow > 0;
    useLit(litProgram(mode, shiny && mode != 3));
    if (mode >= 2) glUniform1f(lit.texScale, scale > 0 ? scale : 1);
    if (shiny) glUniform2f(lit.material, shine, glow);
}

void GlRenderer::Impl::useLit(ShaderProgram program) {
    const int i = static_cast<int>(program) - static_cast<int>(ShaderProgram::Lit);
    if (i == litNow) return;
    litNow = i;
    lit = lits[i];
    glUseProgram(litPrograms[i]);
    if (litFramed[i] == frame) return;
    litFramed[i] = frame;
    const DrawCamera& cam = litList->camera;
    const DrawLight& light = litList->light;
    const Mat4 viewProj = cam.projection * cam.view;
    glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, viewProj.m);
    glUniform3f(lit.lightDir, light.direction.x, light.direction.y, light.direction.z);
    glUniform3f(lit.lightColor, light.color.r * light.intensity, light.color.g * light.intensity,
                light.color.b * light.intensity);
    glUniform3f(lit.ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    glUniform3f(lit.cameraPos, cam.position.x, cam.position.y, cam.position.z);
    glUniform3f(lit.fog, cam.fog ? 1.f : 0.f, cam.fogStart, cam.fogEnd);
    glUniform3f(lit.fogColor, cam.fogColor.r, cam.fogColor.g, cam.fogColor.b);
    glUniform1i(lit.faceted, 0);
    glUniform1i(lit.tex0, 0);
    glUniform1i(lit.tex1, 0);
}

GpuMesh* GlRenderer::Impl::terrainMesh(const TerrainInstance& t) {
    GpuTerrain* have = nullptr;
    for (GpuTerrain& g : terrains)
        if (g.handle == t.handle) have = &g;
    const bool lastProvoking = dialect == GlDialect::Es30;
    if (!have) {
        terrains.push_back({t.handle, t.version, {}, false});
        have = &terrains.back();
        have->mesh.upload(*t.mesh, lastProvoking, indexScratch);
        ++counts->uploads;
    } else if (have->version != t.version) {
        have->mesh.upload(*t.mesh, lastProvoking, indexScratch);
        have->version = t.version;
        ++counts->uploads;
    }
    have->seen = true;
    return have->mesh.count > 0 ? &have->mesh : nullptr;
}

void GlRenderer::Impl::draw3D(const DrawList& list) {
    for (GpuTerrain& g : terrains) g.seen = false;
    sky.seen = false;
    if (list.has3D()) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        // Meshes wind counter-clockwise round their outward normals; seen through a
        // view with +x right and +z ahead, front faces come out clockwise on screen.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        litList = &list;
        litNow = -1;
        setMaterial(0, nullptr, nullptr, 1, 0, 0);

        // A quad is seen from both sides; closed meshes only from outside.
        glActiveTexture(GL_TEXTURE0);
        bound2D = boundArray = 0;
        cullNow = -1;
        auto mode = [](const MeshInstance& m) { return m.texture ? (m.textureScale > 0 ? 2 : 1) : 0; };
        auto drawOne = [&](const MeshInstance& m) {
            const int cull = m.mesh == MeshId::Quad ? 0 : 1;
            if (cull != cullNow) {
                if (cull) glEnable(GL_CULL_FACE);
                else glDisable(GL_CULL_FACE);
                cullNow = cull;
            }
            setMaterial(mode(m), m.texture, nullptr, m.textureScale, m.shine, m.glow);
            drawMesh(meshes[m.detail][static_cast<int>(m.mesh)], m.world, m.color);
        };
        // Opaque meshes material by material, nearest first within each: the
        // depth test decides what shows, a software GL pays for every change of
        // program, and what a nearer mesh hides is then never shaded.
        opaqueOrder.clear();
        for (int k = 0; k < kLitCount; ++k) {
            const size_t from = opaqueOrder.size();
            for (size_t i = 0; i < list.opaque.size(); ++i) {
                const MeshInstance& m = list.opaque[i];
                if (static_cast<int>(litProgram(mode(m), m.shine > 0 || m.glow > 0)) - static_cast<int>(ShaderProgram::Lit) == k)
                    opaqueOrder.push_back(static_cast<uint32_t>(i));
            }
            // Equal depths in scene order; std::sort allocates nothing, unlike stable_sort.
            std::sort(opaqueOrder.begin() + static_cast<std::ptrdiff_t>(from), opaqueOrder.end(),
                      [&](uint32_t a, uint32_t b) {
                          const float da = list.opaque[a].depth, db = list.opaque[b].depth;
                          return da < db || (da == db && a < b);
                      });
        }
        for (uint32_t i : opaqueOrder) drawOne(list.opaque[i]);

        glEnable(GL_CULL_FACE);
        cullNow = 1;
        for (const TerrainInstance& t : list.terrains)
            if (GpuMesh* mesh = terrainMesh(t)) {
                const TextureImage* top = t.top ? t.top : t.side;
                setMaterial(top ? (t.side && t.top ? 3 : 2) : 0, top, t.side, t.textureScale, 0, 0);
                glUniform1i(lit.faceted, 1);
                drawMesh(*mesh, t.world, {1, 1, 1, 1});
                glUniform1i(lit.faceted, 0);
            }

        // The sky behind all that is solid, where nothing else was drawn: unlit and unfogged.
        if (list.sky.mesh && !list.sky.mesh->indices.empty()) {
            if (sky.handle != list.sky.handle || sky.version != list.sky.version || !sky.mesh.count) {
                sky.mesh.upload(*list.sky.mesh, false, indexScratch);
                sky.handle = list.sky.handle;
                sky.version = list.sky.version;
                ++counts->uploads;
            }
            sky.seen = true;
            glDisable(GL_CULL_FACE);
            glDepthFunc(GL_LEQUAL);
            useLit(ShaderProgram::Unlit);
            drawMesh(sky.mesh, list.sky.world, {1, 1, 1, 1});
            glDepthFunc(GL_LESS);
            glEnable(GL_CULL_FACE);
        }
        setMaterial(0, nullptr, nullptr, 1, 0, 0);

        // See-through meshes, farthest first, behind what is solid but hiding nothing.
        if (!list.blended.empty()) {
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
            for (const MeshInstance& m : list.blended) drawOne(m);
            glDepthMask(GL_TRUE);
        }

        glBindVertexArray(0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glEnable(GL_BLEND);
    }
    // A sky, terrain or texture no longer drawn (its scene is gone) gives its buffers back.
    if (!sky.seen && sky.mesh.count) {
        sky.mesh.destroy();
        sky.handle = sky.version = 0;
    }
    textures.sweep(frame, kUnusedFrames);
    for (size_t i = 0; i < terrains.size();)
        if (!terrains[i].seen) {
            terrains[i].mesh.destroy();
            terrains[i] = terrains.back();
            terrains.pop_back();
        } else {
            ++i;
        }
}

}  // namespace kb
