// Kept pictures of sprites that stand square on the screen (backdrop tiles):
// a sprite of many triangles placed without a turn is drawn once into a
// texture at the frame's pixels per world unit, and from then on each of its
// placements is one textured quad, 6 vertices instead of thousands. Texels
// line up with the screen's pixels, so the picture is the sprite as drawn,
// moved by less than half a pixel. Used where frames are not multisampled (a
// software rasterizer, where vertices cost the main thread); only the GL
// renderer includes this.
#pragma once

#include "platform/backends/gl/gl_api.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/backends/gl/gl_shaders.h"
#include "platform/backends/text/text.h"
#include "platform/render/draw_list.h"

namespace kb {

class SpritePictures {
public:
    // Sprites with fewer triangles than this are cheaper drawn as they are.
    static constexpr size_t kMinTriangles = 128;
    // A picture bigger than this many pixels on a side is not made.
    static constexpr int kMaxSide = 4096;

    // Draws with the linked Picture program (ShaderProgram::Picture, the caller's
    // to delete); needs the GL context current.
    void init(GLuint pictureProgram);
    void destroy();

    // Whether placement p of sprite d can be drawn as its picture at ppu window
    // pixels per world unit: the sprite is big, the placement has no turn, and
    // the scale has held since the last frame.
    bool usable(const WorldDraw& d, const WorldInstance& p, float ppu, uint64_t frame);

    // Draws placements [first, first + count) of the instances as quads of the
    // sprite's picture (making it first if need be, with the sprite program
    // and the mesh's vertex array), world units to clip space by xform. Every
    // one of them must be usable. Leaves the frame's target, viewport and
    // scissor as they were; the sprite program and blending may change.
    // Returns how many pictures were made.
    int draw(const WorldDraw& d, const WorldInstance* instances, int count, float ppu, const float xform[4],
             GLuint spriteProgram, GLint spriteXform, GLuint meshVao, GLsizei meshCount, uint64_t frame);

    // Gives back pictures not drawn for `unused` frames.
    void sweep(uint64_t frame, uint64_t unused);

    // Vertices streamed for the quads so far.
    uint64_t streamed() const { return streamed_; }

private:
    struct Key {
        uint64_t shape;
        float sx, sy;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Picture {
        GLuint texture = 0, fbo = 0;
        int width = 0, height = 0;
        float ppu = 0;         // what it was made at (0: not made)
        float wantPpu = 0;     // the scale asked for last frame
        uint64_t wantSince = 0, wantFrame = 0;  // asked for at wantPpu in every frame from wantSince to wantFrame
        uint64_t usedFrame = 0;
        float loX = 0, loY = 0;  // the texture's corner, in scaled local units
    };
    Picture* find(const WorldDraw& d, const WorldInstance& p);
    bool make(Picture& pic, const WorldDraw& d, const WorldInstance& p, float ppu, GLuint spriteProgram, GLint spriteXform,
              GLuint meshVao, GLsizei meshCount);

    std::unordered_map<Key, Picture, KeyHash> pictures_;
    GLuint program_ = 0;
    GLint xform_ = -1, atlas_ = -1;
    GLuint vao_ = 0, vbo_ = 0, placement_ = 0;
    size_t capacity_ = 0;
    std::vector<TextVertex> quads_;
    uint64_t streamed_ = 0;
    GLint maxTexture_ = 0;
};

}  // namespace kb
