// A keyboard drive: per-wheel traction switches and a body-turning torque.
// Independent of the on-screen drive.
#pragma once

#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"

namespace ride {

class Controller : public kb::Component {
public:
    kb::Ref<kb::WheelJoint2D> frontwheel;
    kb::Ref<kb::WheelJoint2D> backwheel;
    float speedF = 0;   // forward motor speed magnitude
    float speedB = 0;   // reverse motor speed magnitude
    float torqueF = 0;
    float torqueB = 0;
    bool TractionFront = true;
    bool TractionBack = true;
    float carRotationSpeed = 0;
    bool isPressed = false;  // the gas flag; only the scene sets it

    static void declare(kb::Fields<Controller>& f);
    // Each frame: the traction motors from "Vertical" and the gas flag, or both motors off.
    void onUpdate() override;
    // Each physics step: the body torque from "Horizontal", so a lean acts alike at any frame rate.
    void onPhysicsStep() override;

private:
    kb::JointMotor2D motorFront;
    kb::JointMotor2D motorBack;
};

}  // namespace ride
