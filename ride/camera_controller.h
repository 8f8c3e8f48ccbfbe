// Keeps the camera on the vehicle: 1 above the target, at z -10, each physics step.
#pragma once

#include "platform/core/engine.h"

namespace ride {

class CameraController : public kb::Component {
public:
    kb::ObjectRef target;  // the object the camera follows

    static void declare(kb::Fields<CameraController>& f);
    void onPhysicsStep() override;

private:
    float mmm = 0;      // unused
    bool swap = false;  // copy of the drive direction, refreshed each step
};

}  // namespace ride
