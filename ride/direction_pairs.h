// The rider and the vehicle body come as pairs of children, one posed for each
// driving direction; these show the member that matches the drive's direction.
#pragma once

#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"

namespace ride {

// On the rider: child 0 rides the normal direction, child 1 the swapped one.
class swap : public kb::Component {
public:
    kb::Ref<kb::HingeJoint2D> leg2, leg, body, head, arm;  // the rider's joints; unused
    bool s_wap = false;  // copy of the direction, refreshed each frame

    static void declare(kb::Fields<swap>& f);
    void onStart() override;
    void onUpdate() override;
};

// On the body: child 0 is shown while swapped; the normal direction changes nothing.
class Bodyswap : public kb::Component {
public:
    bool s_wap = false;
    static void declare(kb::Fields<Bodyswap>& f);
    void onStart() override;
    void onUpdate() override;
};

// Reads its target's position each frame and does nothing with it.
class WHEEL_SOUND : public kb::Component {
public:
    kb::ObjectRef target;
    float newposition = 0;
    static void declare(kb::Fields<WHEEL_SOUND>& f);
    void onUpdate() override;
};

}  // namespace ride
