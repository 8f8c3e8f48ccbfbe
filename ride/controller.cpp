/*
 * Turns the scene's gas flag and the two input axes into wheel motor settings and a turning torque
 * on the body. The motors are chosen once per frame, while the torque is added in the physics
 * step. A missing wheel joint or body is skipped, and the rest still works.
 */
#include "ride/controller.h"

namespace ride {

void Controller::declare(kb::Fields<Controller>& f) {
    f.add("frontwheel", &Controller::frontwheel).add("backwheel", &Controller::backwheel);
    // The wheel motors' speeds and torques, as a wheel joint's motor takes them.
    f.add("speedF", &Controller::speedF, kb::FieldRange::within(1e5)).add("speedB", &Controller::speedB, kb::FieldRange::within(1e5));
    f.add("torqueF", &Controller::torqueF, kb::FieldRange::between(0, 1e6));
    f.add("torqueB", &Controller::torqueB, kb::FieldRange::between(0, 1e6));
    f.add("TractionFront", &Controller::TractionFront).add("TractionBack", &Controller::TractionBack);
    // The lean's torque on the frame.
    f.add("carRotationSpeed", &Controller::carRotationSpeed, kb::FieldRange::within(1e4)).add("isPressed", &Controller::isPressed);
}

void Controller::onUpdate() {
    kb::Input& in = kb::engine().input();
    auto drive = [this](float motorSpeed, float torque) {
        // A wheel without traction gets no new motor record here, though the coasting branch below
        // still switches its motor off.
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
    // The gas flag wins over the axis. A positive "Vertical" alone falls through to the last
    // branch and drives nothing.
    if (isPressed) {
        drive(-speedF, torqueF);
    } else if (in.axisRaw("Vertical") < 0) {
        drive(-speedB, torqueB);
    } else {
        if (backwheel) backwheel->setUseMotor(false);
        if (frontwheel) frontwheel->setUseMotor(false);
    }
}

void Controller::onPhysicsStep() {
    float h = kb::engine().input().axisRaw("Horizontal");
    // The sign is turned: with carRotationSpeed 50, an axis of 1 adds a torque of -50.
    if (h != 0)
        if (auto* body = object().get<kb::RigidBody2D>()) body->addTorque(-(carRotationSpeed * h));
}

}  // namespace ride
