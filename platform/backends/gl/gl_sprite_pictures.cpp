/*
 * Draws big unturned sprites as textured quads: each is rendered once into a texture and reused
 * while its mesh, scale and pixels per unit (ppu) stay the same. usable() is asked first for a
 * placement; it agrees when a fitting picture exists or the same ppu was wanted in the frame
 * before. draw() then has make() render what is missing and sends the quads. The records in
 * pictures_ tie these steps together, and sweep() frees those left unused. init() has to come
 * before all of it, with the GL context current.
 */
#include "platform/backends/gl/gl_sprite_pictures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include "platform/core/bit_cast.h"

namespace kb {

// Only sx is multiplied, so a mesh scaled 1 by 2 does not hash like the same mesh scaled 2 by 1.
size_t SpritePictures::KeyHash::operator()(const Key& k) const {
    return static_cast<size_t>(k.shape * 0x9e3779b97f4a7c15ull) ^ (kb::bit_cast<uint32_t>(k.sx) * 0xc2b2ae3d27d4eb4full) ^
           kb::bit_cast<uint32_t>(k.sy);
}

// The program has to take position, texture coordinates and colour at locations 0, 1 and 2, as
// kTextVs does. It stays the caller's: destroy() forgets it without deleting it.
void SpritePictures::init(GLuint pictureProgram) {
    program_ = pictureProgram;
    xform_ = glGetUniformLocation(program_, "uXform");
    atlas_ = glGetUniformLocation(program_, "uAtlas");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture_);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(TextVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TextVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TextVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(TextVertex, rgba)));
    glBindVertexArray(0);
    glGenBuffers(1, &placement_);
}

// Needs the context still current. With program_ back at 0, usable() refuses everything until
// init() runs again.
void SpritePictures::destroy() {
    for (auto& [k, p] : pictures_) {
        if (p.fbo) glDeleteFramebuffers(1, &p.fbo);
        if (p.texture) glDeleteTextures(1, &p.texture);
    }
    pictures_.clear();
    if (placement_) glDeleteBuffers(1, &placement_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    placement_ = vbo_ = vao_ = program_ = 0;
}

// A first request adds a record, so the result is never null. The position is not in the key:
// placements that differ only in where they stand share one picture.
SpritePictures::Picture* SpritePictures::find(const WorldDraw& d, const WorldInstance& p) {
    return &pictures_[Key{d.handle, p.sx, p.sy}];
}

bool SpritePictures::usable(const WorldDraw& d, const WorldInstance& p, float ppu, uint64_t frame) {
    if (!program_ || !d.shape || d.shape->indices.size() < kMinTriangles * 3) return false;
    // A picture holds the scale but no turn, so turned placements are refused. Negative scales
    // pass and get a mirrored picture under their own key. Written as !(ppu > 0), the test turns
    // away NaN too.
    if (p.c != 1.f || p.s != 0.f || p.sx == 0.f || p.sy == 0.f || !(ppu > 0)) return false;
    Picture& pic = *find(d, p);
    // The mark carries no scale, so it holds at every ppu until sweep() drops the record.
    if (pic.ppu < 0) return false;  // too big to keep
    if (pic.ppu == ppu) {
        pic.usedFrame = frame;
        return true;
    }
    // A scale that changes from frame to frame (a camera zooming) is drawn as it is.
    if (pic.wantPpu != ppu || pic.wantFrame + 1 < frame) {
        pic.wantPpu = ppu;
        pic.wantSince = frame;
    }
    pic.wantFrame = frame;
    // First wanted in frame 10, wantSince is 10 and the answer is no; asked again in frame 11 it
    // is yes. Had frame 11 been skipped, frame 12 would start the wait over.
    return pic.wantSince < frame;
}

bool SpritePictures::make(Picture& pic, const WorldDraw& d, const WorldInstance& p, float ppu, GLuint spriteProgram,
                          GLint spriteXform, GLuint meshVao, GLsizei meshCount) {
    const ShapeMesh& m = *d.shape;
    // A negative scale swaps the ends: x from 1 to 3 at sx -2 gives -2 and -6, so the lower and
    // upper ends are sorted out next.
    const float ax = m.min.x * p.sx, bx = m.max.x * p.sx, ay = m.min.y * p.sy, by = m.max.y * p.sy;
    const float loX = std::min(ax, bx), hiX = std::max(ax, bx), loY = std::min(ay, by), hiY = std::max(ay, by);
    // A pixel to spare on every side.
    const double w = std::ceil(static_cast<double>(hiX - loX) * ppu) + 2, h = std::ceil(static_cast<double>(hiY - loY) * ppu) + 2;
    const double side = std::min<double>(kMaxSide, maxTexture_);
    // A mesh 2.5 units wide at 100 pixels a unit needs 250 + 2 = 252 texels. The negated test also
    // catches NaN, which must not reach the casts to int.
    if (!(w <= side && h <= side)) {
        pic.ppu = -1;
        return false;
    }
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    if (!pic.texture) {
        glGenTextures(1, &pic.texture);
        glGenFramebuffers(1, &pic.fbo);
    }
    // This runs in the middle of drawing a frame, so the target, viewport and scissor are noted
    // here and put back at the end.
    GLint drawFb = 0, viewport[4] = {}, scissor[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    glBindTexture(GL_TEXTURE_2D, pic.texture);
    if (pic.width != width || pic.height != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        pic.width = width;
        pic.height = height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, pic.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pic.texture, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The picture's lower left corner relative to the sprite's origin, including the spare pixel;
    // draw() adds it to each placement's position.
    pic.loX = loX - 1 / ppu;
    pic.loY = loY - 1 / ppu;
    if (ok) {
        // glClear obeys the scissor box, which would leave old texels outside it.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Drawn with the world's blending into a clear picture, each texel comes
        // out as its colour times its alpha, with the alpha the frame would have.
        const float xform[4] = {2 * ppu / static_cast<float>(width), 2 * ppu / static_cast<float>(height),
                                -1 - 2 * pic.loX * ppu / static_cast<float>(width), -1 - 2 * pic.loY * ppu / static_cast<float>(height)};
        // The transform maps the picture's edges to -1 and 1. With width 252, ppu 100 and loX
        // -1.26, x is scaled by 200/252 and shifted by 0, so -1.26 lands on -1 and 1.26 on 1.
        glUseProgram(spriteProgram);
        glUniform4fv(spriteXform, 1, xform);
        const WorldInstance at{0, 0, 1, 0, p.sx, p.sy};
        glBindVertexArray(meshVao);
        glBindBuffer(GL_ARRAY_BUFFER, placement_);
        glBufferData(GL_ARRAY_BUFFER, sizeof at, &at, GL_STREAM_DRAW);
        const GLsizei stride = sizeof(WorldInstance);
        // These pointers are stored in meshVao and stay on placement_ afterwards, so the next
        // instanced draw with that array has to set its own. Enabling the attributes and their
        // divisor is left to meshVao's setup.
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldInstance, x0)));
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldInstance, c)));
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldInstance, sx)));
        glDrawElementsInstanced(GL_TRIANGLES, meshCount, GL_UNSIGNED_INT, nullptr, 1);
        glBindVertexArray(0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawFb));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    if (scissored) glEnable(GL_SCISSOR_TEST);
    // A failed framebuffer gets the same mark as an oversized picture, so usable() does not ask
    // for it again each frame.
    pic.ppu = ok ? ppu : -1;
    return ok;
}

int SpritePictures::draw(const WorldDraw& d, const WorldInstance* instances, int count, float ppu, const float xform[4],
                         GLuint spriteProgram, GLint spriteXform, GLuint meshVao, GLsizei meshCount, uint64_t frame) {
    int made = 0;
    bool remade = false;
    for (int k = 0; k < count; ++k) {
        Picture& pic = *find(d, instances[k]);
        pic.usedFrame = frame;
        // Placements sharing a picture cause one make(): the second finds ppu already matching.
        if (pic.ppu != ppu) {
            if (make(pic, d, instances[k], ppu, spriteProgram, spriteXform, meshVao, meshCount)) ++made;
            remade = true;
        }
    }
    if (remade) {
        // make() left its own transform in the sprite program, where uniforms persist; later
        // sprites would be misplaced without this.
        glUseProgram(spriteProgram);
        glUniform4fv(spriteXform, 1, xform);
    }
    // Each placement's quad: the picture's corner where the placement puts it.
    quads_.clear();
    for (int k = 0; k < count; ++k) {
        const WorldInstance& p = instances[k];
        const Picture& pic = *find(d, p);
        // No picture, no quad. The drawing loop below skips by the same test, which keeps its
        // vertex offsets in step with quads_.
        if (pic.ppu != ppu) continue;
        // Moving the corner is enough, as the scale is already in the picture and usable() lets no
        // turn through.
        const float x0 = p.x0 + pic.loX, y0 = p.y0 + pic.loY;
        const float x1 = x0 + static_cast<float>(pic.width) / ppu, y1 = y0 + static_cast<float>(pic.height) / ppu;
        const uint32_t white = 0xffffffffu;
        for (const TextVertex& v : {TextVertex{x0, y0, 0, 0, white}, TextVertex{x1, y0, 1, 0, white}, TextVertex{x1, y1, 1, 1, white},
                                    TextVertex{x0, y0, 0, 0, white}, TextVertex{x1, y1, 1, 1, white}, TextVertex{x0, y1, 0, 1, white}})
            quads_.push_back(v);
    }
    if (quads_.empty()) return made;
    const size_t bytes = quads_.size() * sizeof(TextVertex);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
    // Asking for new storage each time lets the driver keep the old one for draws still reading
    // it, instead of waiting for them.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), quads_.data());
    streamed_ += quads_.size();
    glUseProgram(program_);
    glUniform4fv(xform_, 1, xform);
    glUniform1i(atlas_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    // The picture's colours are already multiplied by their alpha.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Quads of the same picture one after another go in one draw.
    GLuint bound = 0;
    // For pictures A, A, B the change to B draws vertices 0 to 11, and the draw after the loop
    // takes 12 to 17. The placements' order is kept, so overlaps come out as given.
    GLint from = 0, at = 0;
    for (int k = 0; k < count; ++k) {
        const Picture& pic = *find(d, instances[k]);
        if (pic.ppu != ppu) continue;
        if (bound != pic.texture) {
            if (at > from) glDrawArrays(GL_TRIANGLES, from, at - from);
            glBindTexture(GL_TEXTURE_2D, pic.texture);
            bound = pic.texture;
            from = at;
        }
        at += 6;
    }
    if (at > from) glDrawArrays(GL_TRIANGLES, from, at - from);
    // Back to blending by source alpha, which make() also counts on without setting it.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
    return made;
}

void SpritePictures::sweep(uint64_t frame, uint64_t unused) {
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        Picture& p = it->second;
        // With unused at 60, a picture last used in frame 100 stays through frame 160 and goes in
        // 161. The subtraction is unsigned, so frame must not be lower than a recorded one, or the
        // record would go at once.
        if (frame - std::max(p.usedFrame, p.wantFrame) > unused) {
            if (p.fbo) glDeleteFramebuffers(1, &p.fbo);
            if (p.texture) glDeleteTextures(1, &p.texture);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kb
