// The OpenGL 3.3 renderer of the desktop window: draws a frame's DrawList into
// the 16:9 letterboxed part of the window.
#pragma once

#include <memory>
#include <string>

#include "platform/draw_list.h"
#include "platform/render.h"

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DrawList list_;
    int targetW_ = 0, targetH_ = 0;
    double drawCpu_ = 0;
    Letterbox box_;
};

}  // namespace kb
