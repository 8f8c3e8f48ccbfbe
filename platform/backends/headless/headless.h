// The headless twin of the desktop: no window, no audio device, a simulated clock.
#pragma once

#include "platform/render.h"

namespace kb {

// Draws nothing; counts frames so a run can show the render phase happened.
class HeadlessRenderer : public RenderBackend {
public:
    void render(Engine&) override { ++frames; }
    long frames = 0;
};

// Each frame advances unscaled time by exactly 1/fps.
struct SimulatedClock {
    explicit SimulatedClock(double fps) : step(1.0 / fps) {}
    double step;
};

}  // namespace kb
