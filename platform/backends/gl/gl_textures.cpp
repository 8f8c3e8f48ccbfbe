/*
 * Keeps GL textures keyed by image serials, so pixels are sent up on a miss and found again by a
 * linear search of entries_. Each lookup stamps its entry with the caller's frame number, and
 * sweep deletes by the age of that stamp. A hit binds nothing while a miss leaves the new texture
 * bound, so a caller can't count on the binding afterwards.
 */
#include "platform/backends/gl/gl_textures.h"

#include "platform/backends/gl/gl_api.h"

namespace kb {

namespace {
// Acts on the texture bound to target, so it must follow glBindTexture. GL's default minifying
// filter needs mipmaps, and without GL_LINEAR these textures would be incomplete.
void setFilters(GLenum target) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}
}  // namespace

unsigned int GlTextureCache::get(const TextureImage& image, uint64_t frame) {
    for (Entry& e : entries_)
        if (e.serial == image.serial && e.second == 0) {
            e.used = frame;
            return e.texture;
        }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    setFilters(GL_TEXTURE_2D);
    entries_.push_back({image.serial, 0, t, frame});
    ++uploads_;
    return t;
}

unsigned int GlTextureCache::getPair(const TextureImage& a, const TextureImage& b, uint64_t frame) {
    for (Entry& e : entries_)
        if (e.serial == a.serial && e.second == b.serial) {
            e.used = frame;
            return e.texture;
        }
    // Layer 1 at layer 0's size, by the nearest pixel, when the two differ.
    std::vector<uint8_t> resized;
    const uint8_t* second = b.rgba.data();
    if (b.width != a.width || b.height != a.height) {
        resized.resize(a.rgba.size());
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                // Integer division picks the source pixel: with b 2 rows high and a 4, rows 0, 1,
                // 2, 3 read rows 0, 0, 1, 1.
                const size_t from = (static_cast<size_t>(y * b.height / a.height) * static_cast<size_t>(b.width) +
                                     static_cast<size_t>(x * b.width / a.width)) * 4;
                for (size_t k = 0; k < 4; ++k)
                    resized[(static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4 + k] = b.rgba[from + k];
            }
        second = resized.data();
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A null pointer only allocates both layers; their pixels sit in separate buffers, so each is
    // filled by its own call.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, a.width, a.height, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, a.width, a.height, 1, GL_RGBA, GL_UNSIGNED_BYTE, a.rgba.data());
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1, a.width, a.height, 1, GL_RGBA, GL_UNSIGNED_BYTE, second);
    setFilters(GL_TEXTURE_2D_ARRAY);
    entries_.push_back({a.serial, b.serial, t, frame});
    ++uploads_;
    return t;
}

void GlTextureCache::sweep(uint64_t frame, uint64_t unusedFrames) {
    // Used at frame 100 with unusedFrames 60, a texture stays through frame 160 and goes at 161.
    // The last entry fills the gap, so i stays put to test it too.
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
