// 3D physics: rigid bodies, box, sphere, capsule and terrain colliders, ignored
// pairs, ray casts and collision-begin events.
//
// Units at this interface: metres, seconds, degrees and degrees per second. A
// collider joins the RigidBody3D on its own object or the nearest ancestor;
// without one it is fixed to the world. Colliders scale with their object's
// world scale. Bodies and colliders are built before the next step or query, so
// scene order does not matter; hiding an object takes its bodies and colliders
// out of the simulation until it is shown again. Objects moved by code take
// their bodies with them (a teleport: the velocity stays).
//
// Fast small bodies (`continuous`) are swept against bodies and blocks each
// step; against terrain they are swept by a ray through their centre, which
// keeps a step cheap with bullets in flight.
//
// The components and Physics3D are the front-end (physics3d.cpp): they hold
// handles into a World3D (physics_world.h) and reach it through nothing else.
#pragma once

#include <memory>

#include "platform/core/fields.h"
#include "platform/physics/physics_world.h"

namespace kb {

class Collider3D;
struct Physics3DImpl;

class RigidBody3D : public Component {
public:
    float mass = 1;             // kilograms, > 0
    bool useGravity = true;
    float drag = 0;             // the velocity decays as exp(-drag * t)
    float angularDrag = 0.05f;  // the same for the spin
    bool isKinematic = false;   // moved only by code, pushes dynamic bodies aside
    bool continuous = false;    // swept each step, so a bullet cannot jump a thin wall
    Vec3 freezePosition;        // 1 on an axis: no motion along that world axis
    Vec3 freezeRotation;        // 1 on an axis: no turning about that world axis
    static void declare(Fields<RigidBody3D>& f);

    // Metres per second; before the body is built, the velocity it will start with.
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    // Degrees per second about each world axis.
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 degPerSec);
    // Switches the world's gravity on or off for this body at once.
    void setUseGravity(bool on);
    // Sets both freeze flag sets at once; zeros lift them (the body wakes up).
    void setFreeze(Vec3 position, Vec3 rotation);
    // A force in newtons at the centre, acting through the next step.
    void addForce(Vec3 force);
    // A resting body takes part in the next step again.
    void wakeUp();

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The body in the world (from its creation on; built before the next step or query).
    BodyId handle() const { return handle_; }

private:
    BodyId handle_;
    friend struct Physics3DImpl;
};

class Collider3D : public Component {
public:
    bool isTrigger = false;     // lets bodies through; its begins still arrive as collisions
    Vec3 center;                // in the object's local space (scaled with it)
    float friction = 0.6f;
    float restitution = 0;
    static void declare(Fields<Collider3D>& f);

    // The body this collider belongs to (null when fixed to the world).
    RigidBody3D* attachedBody() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The world body its shape is part of: its RigidBody3D's, or its own when
    // fixed to the world; null while it is not in play.
    BodyId handle() const { return handle_; }

private:
    BodyId handle_;
    friend struct Physics3DImpl;
};

class BoxCollider3D : public Collider3D {
public:
    Vec3 size{1, 1, 1};
    static void declare(Fields<BoxCollider3D>& f);
};

class SphereCollider3D : public Collider3D {
public:
    float radius = 0.5f;
    static void declare(Fields<SphereCollider3D>& f);
};

// Upright along the object's y axis; height is the whole length, caps included.
class CapsuleCollider3D : public Collider3D {
public:
    float radius = 0.5f;
    float height = 2;
    static void declare(Fields<CapsuleCollider3D>& f);
};

// The heightfield of the Terrain on the same object, fixed to the world with its
// corner at the object's position; it takes new heights at each Terrain::flush().
// Its center and the object's rotation and scale do not apply.
class TerrainCollider : public Collider3D {
public:
    static void declare(Fields<TerrainCollider>& f);
    // Called by the Terrain when it flushes: the heightfield is rebuilt before the next step or query.
    void terrainChanged();
};

// What a ray met: the collider, the world point and surface normal, the distance from the origin.
struct RaycastHit3D {
    Collider3D* collider = nullptr;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

// The world every 3D body lives in; owned by the engine (Engine::physics3d()).
class Physics3D : public PhysicsWorld {
public:
    explicit Physics3D(std::unique_ptr<World3D> backend);
    ~Physics3D() override;
    Physics3D(const Physics3D&) = delete;
    Physics3D& operator=(const Physics3D&) = delete;

    // Metres per second squared; a change takes effect at the next step.
    Vec3 gravity{0, -9.81f, 0};
    void setGravity(Vec3 g) { gravity = g; }

    // The two colliders' bodies (or fixed objects) pass through each other while
    // ignored; false makes them touch again. Forgotten when either goes.
    void ignoreCollision(Collider3D& a, Collider3D& b, bool ignore = true);
    // The first collider (triggers included) the ray meets within maxDistance;
    // false when none.
    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit3D& hit);

    void flush() override;
    // One fixed step; the collisions that begin in it join contacts().
    void step(float dt) override;
    bool current(const ContactEvent& e) const override;
    Object* pick(Vec3 origin, Vec3 dir, float maxDistance) override;
    bool inUse() const override;

    int bodyCount() const;
    // The backend the world runs on (benchmarks reach past the front-end).
    World3D& backend();

private:
    std::unique_ptr<Physics3DImpl> impl_;
    friend struct Physics3DImpl;
};

}  // namespace kb
