// The headless twin of the desktop: no window and no audio device (the
// simulated clock is the session's: every frame is exactly 1/fps).
#pragma once

#include "platform/render/render.h"

namespace kb {

// Draws nothing; counts frames so a run can show the render phase happened.
class HeadlessRenderer : public RenderBackend {
public:
    void render(Engine&) override { ++frames; }
    bool draws() const override { return false; }
    long frames = 0;
};

}  // namespace kb
