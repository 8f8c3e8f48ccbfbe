// The GL renderer: draws a frame's DrawList into the 16:9 letterboxed part of
// the window, with desktop OpenGL 3.3 core or OpenGL ES 3.0 (gl_shaders.h; the
// kind of context it finds at start decides).
//
// What stands still stays on the GPU: the built-in 3D meshes go up once, the 3D
// terrain, sprite meshes and ground and track ribbons when they are (re)made,
// and each is then drawn by reference (a sprite at all its placements in one
// instanced draw). The interface's triangles and each label's glyphs are sent
// again only when they change. A world that stands still is drawn once into a
// picture of its own and copied from there while it stays still (where frames
// are not multisampled: a software rasterizer). There too big sprites standing
// square (backdrop tiles) are drawn from pictures of them (gl_sprite_pictures.h),
// and the interface's triangles from a picture of them while they stay the same
// and no label lies under later drawing. Layers hidden under an opaque one that
// fills the canvas are not drawn, nor clear overlay quads.
#pragma once

#include <memory>
#include <string>

#include "platform/backends/gl/gl_shaders.h"
#include "platform/render/draw_list.h"
#include "platform/render/render.h"

namespace kb {

// Pixel rectangle of the window that shows the canvas (origin bottom-left, GL style).
struct Letterbox {
    int x = 0, y = 0, width = 0, height = 0;
    // Window pixels per canvas unit.
    float scale() const { return static_cast<float>(width) / kCanvasWidth; }
    // The largest 16:9 rectangle centred in a window of the given size.
    static Letterbox fit(int windowWidth, int windowHeight);
};

class GlRenderer : public RenderBackend {
public:
    // Needs the window's GL context to be current for its whole life.
    GlRenderer();
    ~GlRenderer() override;

    // False (with the reason) when shaders or fonts could not be set up.
    bool init(std::string& error);

    // Builds the frame's draw list from the scene and draws it.
    void render(Engine& engine) override;
    // Draws a prepared list into the back buffer (render() calls this).
    void draw(const DrawList& list);

    // The drawable size in pixels; called by the window on creation and on every resize.
    void setTargetSize(int width, int height);
    Letterbox letterbox() const { return box_; }
    // Seconds of this thread's CPU spent issuing GL draws (draw()) since start:
    // what the frame costs inside the GL driver, as against building the list.
    double drawCpuSeconds() const { return drawCpu_; }
    // The list drawn last, for tests and screenshots.
    const DrawList& lastList() const { return list_; }
    // The font files text is drawn with, first choice first (empty without fonts).
    std::string fontNames() const;
    // Samples per pixel the frame is drawn with (1 when multisampling is not available).
    int samples() const;
    // The shader dialect in use.
    GlDialect dialect() const;

    // What the frames drawn so far cost, in sums over all of them.
    struct Counts {
        uint64_t frames = 0;
        uint64_t streamedVertices = 0;  // sent to the GL anew (interface, glyphs, tinted sprites, overlay)
        uint64_t placements = 0;        // sprite placements sent (a few numbers each)
        uint64_t drawnVertices = 0;     // asked to be drawn, from buffers kept on the GPU or sent
        uint64_t uploads = 0;           // meshes (sprites, ribbons, terrains) sent to the GPU
        uint64_t stillWorldFrames = 0;  // frames whose world was copied from its kept picture
        uint64_t interfaceSends = 0;    // times the interface's triangles were sent
        uint64_t labelSends = 0;        // times the labels' glyphs were sent
        uint64_t pictures = 0;          // kept pictures of sprites made (see gl_sprite_pictures.h)
        uint64_t interfacePictureFrames = 0;  // frames whose interface triangles came from its kept picture
    };
    const Counts& counts() const { return counts_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DrawList list_;
    int targetW_ = 0, targetH_ = 0;
    double drawCpu_ = 0;
    Letterbox box_;
    Counts counts_;
};

}  // namespace kb
