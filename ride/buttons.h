// The on-screen drive: gas, brake and direction buttons become wheel-joint
// motor settings each physics step. Holds the vehicle until the release 4 s
// after the scene starts (counted in physics steps), flips the sprite and
// exhaust smoke with the direction, and sets the engine sound's volume and pitch.
#pragma once

#include <string>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"
#include "platform/render/render.h"

namespace ride {

class Buttons : public kb::Component {
public:
    float speed = 0;                     // drive speed magnitude: 0 until the release, then 3000
    kb::Ref<kb::WheelJoint2D> backw;
    kb::Ref<kb::WheelJoint2D> frontw;
    kb::Ref<kb::RigidBody2D> rd;         // unused by the drive
    kb::Ref<kb::HingeJoint2D> leg;       // unused by the drive
    // Direction for the whole process: false normal, true swapped.
    static bool swap;
    kb::Ref<kb::SpriteRenderer> mySpriteRenderer;
    kb::ObjectRef arm, leg1, leg2, leg3, head, body;  // rider parts, unused by the drive
    float mmm = 0;                       // speed figure: body speed times 111
    float movement = 0;                  // minus speed while the gas is held
    std::string onoff;                   // the "Music" string read at the first run
    kb::ObjectRef smokeone;              // smoke shown in the swapped direction
    kb::ObjectRef smoketwo;              // smoke shown in the normal direction
    float xpos = 0, ypos = 0, zpos = 0, zrot = 0, xrot = 0, yrot = 0;  // scene values, unused
    float freezeRotationX = 0, freezeRotationY = 0;

    static void declare(kb::Fields<Buttons>& f);

    // Bound to the gas button's press and release.
    void Pressed();
    void NotPressed();
    // Bound to the brake button's press and release.
    void BrakeON();
    void BrakeOFF();
    // Bound to the direction button: swaps the direction.
    void swapON();

    void onStart() override;
    void onUpdate() override;
    void onPhysicsStep() override;

    bool gasHeld() const { return isPressed; }
    bool braking() const { return brake; }
    kb::AudioSource* engineSound() const { return carsound; }

private:
    // The drive release: speed 3000, the brake off, both wheels let go.
    void release();
    static constexpr double kReleaseSeconds = 4;
    void assign(kb::WheelJoint2D* joint, float motorSpeed, float maxTorque);

    bool isPressed = false;
    bool brake = false;
    kb::AudioSource* carsound = nullptr;
    float motorSpeed = 0;  // unused by the drive
    bool released = false;  // the drive release has come
};

}  // namespace ride
