// The 3D pass's textures on the GPU: each picture (or pair of pictures, as
// the two layers of an array texture) sent up once, repeating both ways, the
// first time it is drawn, known by its serial, and given back once it has not
// been drawn for a while. Filtered linearly without mipmaps: a software
// rasterizer pays for every level of detail it works out, and the fog softens
// the far shimmer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/render3d.h"

namespace kb {

class GlTextureCache {
public:
    // Needs the GL context current; destroy() before the context goes.
    // The GL name of the picture's texture, sending it up when missing.
    unsigned int get(const TextureImage& image, uint64_t frame);
    // The GL name of a two-layer array texture of the pair (layer 0 first, layer
    // 1 taken to layer 0's size), sending it up when missing.
    unsigned int getPair(const TextureImage& layer0, const TextureImage& layer1, uint64_t frame);
    // Gives back the textures not drawn for unusedFrames frames before frame.
    void sweep(uint64_t frame, uint64_t unusedFrames);
    void destroy();
    // How many pictures are on the GPU, and how many times one was sent up.
    size_t size() const { return entries_.size(); }
    uint64_t uploads() const { return uploads_; }

private:
    struct Entry {
        uint64_t serial, second;  // second: the pair's layer 1, 0 for a single picture
        unsigned int texture;
        uint64_t used;
    };
    std::vector<Entry> entries_;
    uint64_t uploads_ = 0;
};

}  // namespace kb
