// 2D physics: rigid bodies, colliders, wheel and hinge joints, triggers.
//
// Units at this interface: metres, degrees, degrees per second. A collider joins
// the RigidBody2D on its own object or the nearest ancestor; without one it is
// fixed to the world. A joint sits on the object whose body it moves and names
// the other body in connectedBody (for a wheel: the wheel's object, connected to
// the chassis). Bodies, fixtures and joints are built in that order before the
// next step or query, so scene order does not matter. Hiding an object takes its
// bodies out of the simulation until it is shown again.
//
// The components and Physics2D are the front-end (physics2d.cpp): they hold
// handles into a World2D (physics_world.h) and reach it through nothing else.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/physics/physics_world.h"

namespace kb {

class RigidBody2D;
struct Physics2DImpl;

// A motor setting for a joint: speed in degrees per second, torque in N m.
struct JointMotor2D {
    float motorSpeed = 0;
    float maxMotorTorque = 0;
};

class RigidBody2D : public Component {
public:
    std::string bodyType = "dynamic";  // "dynamic", "kinematic", "static"
    float mass = 0;           // 0: from the colliders' densities
    float gravityScale = 1;
    float linearDamping = 0;
    float angularDamping = 0.05f;
    bool fixedRotation = false;
    bool bullet = false;      // continuous collision against other moving bodies
    static void declare(Fields<RigidBody2D>& f);

    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    float angularVelocity() const;  // degrees per second
    void setAngularVelocity(float degPerSec);
    void addTorque(float torque);
    void addForce(Vec2 force);

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The body in the world; null before the next step or flush.
    BodyId handle() const { return handle_; }

private:
    BodyId handle_;
    friend struct Physics2DImpl;
};

class Collider2D : public Component {
public:
    bool isTrigger = false;
    float density = 1;
    float friction = 0.6f;
    float restitution = 0;
    Vec2 offset;
    int group = 0;            // colliders sharing a negative group never touch each other
    int category = 1;         // the bits this collider is, and the bits it touches (outside a shared group)
    int mask = 0xFFFF;
    static void declare(Fields<Collider2D>& f);

    // The body this collider belongs to (null when fixed to the world).
    RigidBody2D* attachedBody() const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The collider in the world; null before the next step or flush, and while
    // it is hidden. Refused by the world once its body is gone.
    ColliderId handle() const { return handle_; }

private:
    ColliderId handle_;
    friend struct Physics2DImpl;
};

class BoxCollider2D : public Collider2D {
public:
    Vec2 size{1, 1};
    float angle = 0;
    static void declare(Fields<BoxCollider2D>& f);
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
    static void declare(Fields<CircleCollider2D>& f);
};

// A convex polygon of at most 8 points.
class PolygonCollider2D : public Collider2D {
public:
    std::vector<Vec2> points;
    static void declare(Fields<PolygonCollider2D>& f);
};

// A line of edges (ground). Solid side faces up when points run left to right.
class ChainCollider2D : public Collider2D {
public:
    std::vector<Vec2> points;
    bool loop = false;
    static void declare(Fields<ChainCollider2D>& f);
};

class Joint2D : public Component {
public:
    Ref<RigidBody2D> connectedBody;
    Vec2 anchor;                     // in this object's local space
    bool collideConnected = false;
    static void declare(Fields<Joint2D>& f);

    bool useMotor() const { return useMotor_; }
    void setUseMotor(bool on);
    JointMotor2D motor() const { return {motorSpeed_, maxMotorTorque_}; }
    // Assigning a motor record switches the motor on.
    void setMotor(JointMotor2D m);

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The joint in the world; refused by the world once either body is gone.
    JointId handle() const { return handle_; }
    // Whether the joint is in the world now (not before the next step or flush,
    // nor once either of its bodies is gone).
    bool built() const;

protected:
    // Kept as plain members so scenes can set them as fields.
    bool useMotor_ = false;
    float motorSpeed_ = 0;       // degrees per second
    float maxMotorTorque_ = 0;
    JointId handle_;
    friend struct Physics2DImpl;
};

// Suspension along an axis plus a motor driving the rotation.
class WheelJoint2D : public Joint2D {
public:
    Vec2 axis{0, 1};            // suspension axis in the connected body's frame
    float frequency = 4;        // spring, Hz
    float dampingRatio = 0.7f;
    float travel = 0.25f;       // suspension limit each way, metres (0: none)
    static void declare(Fields<WheelJoint2D>& f);
    float jointSpeed() const;   // degrees per second
};

class HingeJoint2D : public Joint2D {
public:
    bool useLimits = false;
    float lowerAngle = 0;       // degrees
    float upperAngle = 0;
    static void declare(Fields<HingeJoint2D>& f);
    float jointAngle() const;   // degrees
};

// The world all 2D bodies live in; owned by the engine (Engine::physics2d()).
class Physics2D : public PhysicsWorld {
public:
    explicit Physics2D(std::unique_ptr<World2D> backend);
    ~Physics2D() override;
    Physics2D(const Physics2D&) = delete;
    Physics2D& operator=(const Physics2D&) = delete;

    Vec2 gravity{0, -9.81f};
    void setGravity(Vec2 g);
    // One fixed step; the trigger entries found in it join contacts() (a trigger
    // and a collider that entered it; two triggers once each way).
    void step(float dt) override;
    bool current(const ContactEvent& e) const override;
    // The topmost collider at a world point (triggers included), or null.
    Collider2D* colliderAt(Vec2 worldPoint);
    // The topmost collider's object where the ray's line meets z = 0, within
    // maxDistance of the origin (either way along the line: the 2D world is flat).
    Object* pick(Vec3 origin, Vec3 dir, float maxDistance) override;
    // Builds whatever was added since the last step.
    void flush() override;
    bool inUse() const override;
    int bodyCount() const;
    // The backend the world runs on (benchmarks reach past the front-end).
    World2D& backend();

private:
    std::unique_ptr<Physics2DImpl> impl_;
    friend struct Physics2DImpl;
};

}  // namespace kb
