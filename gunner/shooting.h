// Aiming and shooting in the Gunner mode: the camera turns with the pointer,
// releasing the fire button launches a bullet, and bullets topple droids.
#pragma once

#include "platform/core/engine.h"
#include "platform/physics/physics3d.h"

namespace gunner {

// Turns its object from two angles the mouse axes add up (the pointer's motion,
// and the right stick's and the arrow keys' share of it); off while the end menu shows.
class MouseLooking : public kb::Component {
public:
    float lookSensitivity = 5;  // degrees per unit of pointer motion (2 with touches)
    float yRotation = 0;        // turn about the vertical axis, degrees
    float xRotation = 0;        // tilt, degrees, kept in -80 (up) to 100 (down)
    float mCurrentXRotation = 0, mCurrentYRotation = 0;  // smoothed followers, read by nothing
    float yRotationV = 0, xRotationV = 0;
    static constexpr float smoothness = 0.1f;
    static void declare(kb::Fields<MouseLooking>& f);

    float CurrentYRotation() const { return mCurrentYRotation; }
    float XRotation() const { return xRotation; }
    float YRotation() const { return yRotation; }

    // The look step: the angles follow the pointer, the object turns at once.
    void onUpdate() override;
};

// Launches a copy of the bullet template along the camera's forward axis when
// "Fire1" is released, at most one each half second.
class Shooting : public kb::Component {
public:
    float waitTilFire = 0;      // a shot needs it at 0 or below
    float aimSpeed = 0;         // read by nothing
    float fireRate = 1;         // how fast the wait runs down
    float bulletSpeed = 5000;   // added to the player's velocity along the aim
    kb::ObjectRef bullet;       // the template
    kb::ObjectRef spawnBullet;  // where bullets appear
    kb::ObjectRef cameraObject; // its forward axis is the aim
    int shot = 1;               // the number the next bullet is named with
    static void declare(kb::Fields<Shooting>& f);

    // The fire step.
    void onUpdate() override;

private:
    std::vector<kb::Collider3D*> colliders_;  // reused for the ignored pairs
    void ignoreShooter(kb::Object& root, kb::Collider3D& bulletCollider);
};

// On every bullet: topples what it hits that is named with "android".
class BulletController : public kb::Component {
public:
    kb::ObjectRef cube;  // read by nothing
    static void declare(kb::Fields<BulletController>& f);
    void onCollisionEnter3D(kb::Collider3D& other) override;
};

// On every droid: keeps its back turned to the player until a projectile hits
// it, then it falls and is removed.
class DroidController : public kb::Component {
public:
    bool isDead = false;
    static void declare(kb::Fields<DroidController>& f);

    // Kills the droid: it stops turning, is removed 5 s later, and sounds once.
    void Die();
    void onStart() override;
    // The turn step.
    void onUpdate() override;
    void onCollisionEnter3D(kb::Collider3D& other) override;

private:
    bool removing_ = false;  // Die has asked for the removal and played the sound
};

// Shows the crosshair at the screen's centre while the player aims (the end
// menu closed).
class AimHud : public kb::Component {
public:
    kb::ObjectRef crosshair;
    static void declare(kb::Fields<AimHud>& f);
    void onUpdate() override;
};

// Frees o's body of its constraints, lets gravity take it and knocks it over
// along the flight of the bullet that hit it.
void topple(kb::Object& o, const kb::Object& bullet);

}  // namespace gunner
