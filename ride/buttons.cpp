#include "ride/buttons.h"

#include "platform/store/store.h"

namespace ride {

bool Buttons::swap = false;

void Buttons::declare(kb::Fields<Buttons>& f) {
    // Degrees a second, the drive motor's speed: as a wheel joint's motor takes it.
    f.add("speed", &Buttons::speed, kb::FieldRange::within(1e5)).add("backw", &Buttons::backw).add("frontw", &Buttons::frontw);
    f.add("rd", &Buttons::rd).add("leg", &Buttons::leg).add("mySpriteRenderer", &Buttons::mySpriteRenderer);
    f.add("arm", &Buttons::arm).add("leg1", &Buttons::leg1).add("leg2", &Buttons::leg2).add("leg3", &Buttons::leg3);
    f.add("head", &Buttons::head).add("body", &Buttons::body);
    f.add("mmm", &Buttons::mmm).add("movement", &Buttons::movement).add("onoff", &Buttons::onoff);
    f.add("smokeone", &Buttons::smokeone).add("smoketwo", &Buttons::smoketwo);
    f.add("xpos", &Buttons::xpos).add("ypos", &Buttons::ypos).add("zpos", &Buttons::zpos);
    f.add("zrot", &Buttons::zrot).add("xrot", &Buttons::xrot).add("yrot", &Buttons::yrot);
    f.add("freezeRotationX", &Buttons::freezeRotationX).add("freezeRotationY", &Buttons::freezeRotationY);
    f.method("Pressed", &Buttons::Pressed).method("NotPressed", &Buttons::NotPressed);
    f.method("BrakeON", &Buttons::BrakeON).method("BrakeOFF", &Buttons::BrakeOFF);
    f.method("swapON", &Buttons::swapON);
    // One vehicle per level: the drive's direction and the buttons are shared by the class.
    f.onePerScene();
}

void Buttons::Pressed() { isPressed = true; }
void Buttons::NotPressed() { isPressed = false; }
void Buttons::BrakeON() { brake = true; }
void Buttons::BrakeOFF() { brake = false; }

void Buttons::swapON() {
    auto show = [](kb::ObjectRef& o, bool shown) {
        if (o) o->setShown(shown);
    };
    if (swap) {
        swap = false;
        if (mySpriteRenderer) mySpriteRenderer->flipX = true;
        show(smokeone, false);
        show(smoketwo, true);
    } else {
        swap = true;
        if (mySpriteRenderer) mySpriteRenderer->flipX = false;
        show(smokeone, true);
        show(smoketwo, false);
    }
}

void Buttons::onStart() {
    speed = 0;
    brake = true;
    swap = false;
    kb::Object& self = object();
    self.setRotation(kb::Quat::euler(freezeRotationX, freezeRotationY, self.rotation().zAngle()));
    carsound = self.get<kb::AudioSource>();
    onoff = kb::engine().store().getString("Music");
    if (carsound) carsound->setVolume(onoff != "no" ? 0.2f : 0.f);
    released = false;
    if (smokeone) smokeone->setShown(false);
    if (smoketwo) smoketwo->setShown(true);
}

void Buttons::release() {
    speed = 3000;
    brake = false;
    // The hold ends here. Without this, a gas held through GO would drive one
    // wheel while the other stayed locked by the hold's brake record, since the
    // gas case only touches the driven wheel.
    if (auto* j = backw.get()) j->setUseMotor(false);
    if (auto* j = frontw.get()) j->setUseMotor(false);
}

void Buttons::onUpdate() {
    if (auto* own = object().get<kb::RigidBody2D>()) mmm = own->velocity().length() * 111.f;
    if (isPressed) movement = -speed;
}

// A fresh motor record for each assignment, speed before torque.
void Buttons::assign(kb::WheelJoint2D* joint, float motorSpeed_, float maxTorque) {
    if (!joint) return;
    kb::JointMotor2D m;
    m.motorSpeed = motorSpeed_;
    m.maxMotorTorque = maxTorque;
    joint->setMotor(m);
}

void Buttons::onPhysicsStep() {
    // The release comes 4 s of game time after the first run, counted in the
    // physics steps that game time runs: it lands on the same step at any
    // frame rate, which a replay of the run depends on.
    // The bike starts with its scene, so the scene's steps are the ones it was held.
    // The frame's rule for the gas also runs before each step, ahead of the
    // release: the released speed drives from the step after the release, as
    // at any frame rate of 50 or more, and not from whichever frame comes next
    // when a slow frame runs several steps.
    if (isPressed) movement = -speed;
    if (!released) {
        const double held = static_cast<double>(kb::engine().sceneSteps()) * kb::gameTime().fixedDeltaTime;
        if (held + 1e-6 >= kReleaseSeconds) {
            released = true;
            release();
        }
    }
    kb::WheelJoint2D* back = backw.get();
    kb::WheelJoint2D* front = frontw.get();
    auto useMotor = [](kb::WheelJoint2D* j, bool on) {
        if (j) j->setUseMotor(on);
    };
    auto pitch = [this](float p) {
        if (carsound) carsound->setPitch(p);
    };
    if (isPressed) {
        pitch(kb::clamp(mmm / 1000.f, 1.f, 1.15f));
        if (!swap) {
            useMotor(front, true);
            assign(front, movement, 21);
        } else {
            useMotor(back, true);
            assign(back, -movement, 21);
        }
    } else if (brake) {
        pitch(0.9f);
        if (!swap) {
            useMotor(back, true);
            useMotor(front, true);
        } else {
            useMotor(front, true);
            useMotor(back, true);
        }
        assign(back, 0, 100);
        assign(front, 0, 100);
    } else {
        pitch(0.9f);
        useMotor(back, false);
        useMotor(front, false);
    }
}

}  // namespace ride
