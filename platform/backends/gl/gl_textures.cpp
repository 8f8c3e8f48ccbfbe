#include "platform/backends/gl/gl_textures.h"

#include <epoxy/gl.h>

namespace kb {

unsigned int GlTextureCache::get(const TextureImage& image, uint64_t frame) {
    for (Entry& e : entries_)
        if (e.serial == image.serial) {
            e.used = frame;
            return e.texture;
        }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The nearest mipmap, filtered within it: half the fetches of blending two
    // levels, which a software rasterizer feels; the fog hides the seams far off.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    entries_.push_back({image.serial, t, frame});
    ++uploads_;
    return t;
}

void GlTextureCache::sweep(uint64_t frame, uint64_t unusedFrames) {
    for (size_t i = 0; i < entries_.size();)
        if (entries_[i].used + unusedFrames < frame) {
            glDeleteTextures(1, &entries_[i].texture);
            entries_[i] = entries_.back();
            entries_.pop_back();
        } else {
            ++i;
        }
}

void GlTextureCache::destroy() {
    for (Entry& e : entries_) glDeleteTextures(1, &e.texture);
    entries_.clear();
}

}  // namespace kb
