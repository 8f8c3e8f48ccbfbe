// A look of the Gunner mode: an object that turns on the spot for ever (a
// coin's face). Only the look turns: put it on a child that carries the mesh,
// so the object the game counts and collides with stays as it is.
#pragma once

#include "platform/core/engine.h"

namespace gunner {

// Turns its object about axis (in its parent's space) at degreesPerSecond of
// game time, on top of the turn it started with. Copies start at different
// angles, by where they stand, so a row of them does not turn in step.
class Spinning : public kb::Component {
public:
    kb::Vec3 axis{0, 1, 0};
    float degreesPerSecond = 90;
    static void declare(kb::Fields<Spinning>& f);

    void onStart() override;
    void onUpdate() override;

    // Degrees turned from the starting turn, in [0, 360).
    float angle() const { return angle_; }

private:
    kb::Quat start_;
    float angle_ = 0;
};

}  // namespace gunner
