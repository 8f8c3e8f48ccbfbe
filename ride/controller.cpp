/*
 * Turns input into wheel motors each frame and into a turning torque on the body each physics
 * step. The motor structs are kept between frames, and only their speed and torque limit are
 * written here.
 */
#include "ride/controller.h"

namespace ride {

void Controller::declare(kb::Fields<Controller>& f) {
    f.add("frontwheel", &Controller::frontwheel).add("backwheel", &Controller::backwheel);
    f.add("speedF", &Controller::speedF).add("speedB", &Controller::speedB);
    f.add("torqueF", &Controller::torqueF).add("torqueB", &Controller::torqueB);
    f.add("TractionFront", &Controller::TractionFront).add("TractionBack", &Controller::TractionBack);
    f.add("carRotationSpeed", &Controller::carRotationSpeed).add("isPressed", &Controller::isPressed);
}

void Controller::onUpdate() {
    kb::Input& in = kb::engine().input();
    auto drive = [this](float motorSpeed, float torque) {
        if (TractionFront) {
            motorFront.motorSpeed = motorSpeed;
            motorFront.maxMotorTorque = torque;
            if (frontwheel) frontwheel->setMotor(motorFront);
        }
        if (TractionBack) {
            motorBack.motorSpeed = motorSpeed;
            motorBack.maxMotorTorque = torque;
            if (backwheel) backwheel->setMotor(motorBack);
        }
    };
    // The gas flag wins over the axis: while it is set, "Vertical" is not read.
    if (isPressed) {
        drive(-speedF, torqueF);
    } else if (in.axisRaw("Vertical") < 0) {
        drive(-speedB, torqueB);
    } else {
        // Both wheels are released whatever the traction switches say.
        if (backwheel) backwheel->setUseMotor(false);
        if (frontwheel) frontwheel->setUseMotor(false);
    }
}

void Controller::onPhysicsStep() {
    float h = kb::engine().input().axisRaw("Horizontal");
    // The sign is turned round: "Horizontal" 1 with carRotationSpeed 50 adds a torque of -50,
    // which is clockwise.
    if (h != 0)
        if (auto* body = object().get<kb::RigidBody2D>()) body->addTorque(-(carRotationSpeed * h));
}

}  // namespace ride
