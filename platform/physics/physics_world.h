// The physics seam: what the engine asks of a world, and what a world's
// front-end asks of the backend that simulates it.
//
// Two layers meet here. The engine keeps a list of PhysicsWorld (the 2D and
// the 3D front-end, Physics2D and Physics3D), made the first time a scene
// object needs one and dropped on a scene load once no object uses it. Per fixed
// step it runs the physics-step callbacks, then step() of every world, then
// hands out every world's contacts() in one place (Engine::dispatchContacts).
// Each front-end turns scene objects into bodies, colliders and joints of its
// backend (World2D, World3D) made from the definition structs below, and its
// components hold typed handles into that backend: the backend's own file is the
// only code that includes the library it wraps. makeDefaultWorld2D() and
// makeDefaultWorld3D() are the backends linked in; Engine::setPhysicsBackends
// puts others (a stand-in for a test) in their place.
//
// Sections: handles and their table; the engine's side (ContactEvent,
// PhysicsWorld); the 2D backend (World2D); the 3D backend (World3D).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace kb {

// ---- Handles ------------------------------------------------------------------------------

// A typed handle into a world's table: the slot and the slot's generation when
// the handle was given out. It may outlive what it names: once that is gone the
// world refuses it (a getter answers zeros, a setter does nothing).
template <class Tag>
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: names nothing
    explicit operator bool() const { return generation != 0; }
    bool operator==(const Handle&) const = default;
};

struct BodyTag;
struct ColliderTag;
struct JointTag;
using BodyId = Handle<BodyTag>;
using ColliderId = Handle<ColliderTag>;
using JointId = Handle<JointTag>;

// The records behind one kind of handle. Removing a record moves its slot's
// generation on, so every handle to it is refused from then on, even after the
// slot holds a new record. A pointer from get() holds until the next add().
template <class Tag, class T>
class SlotTable {
public:
    using Id = Handle<Tag>;

    Id add(T value) {
        uint32_t i;
        if (!free_.empty()) {
            i = free_.back();
            free_.pop_back();
        } else {
            i = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot& s = slots_[i];
        s.value = std::move(value);
        s.live = true;
        ++count_;
        return {i, s.generation};
    }
    // The record id names, or null when it is gone (or never was).
    T* get(Id id) {
        if (id.index >= slots_.size()) return nullptr;
        Slot& s = slots_[id.index];
        return s.live && s.generation == id.generation ? &s.value : nullptr;
    }
    const T* get(Id id) const { return const_cast<SlotTable*>(this)->get(id); }
    // The id of the live record in slot index; none when the slot is free (or never was).
    Id liveAt(uint32_t index) const {
        if (index >= slots_.size() || !slots_[index].live) return {};
        return {index, slots_[index].generation};
    }
    // False when id names nothing.
    bool remove(Id id) {
        if (!get(id)) return false;
        Slot& s = slots_[id.index];
        s.value = T{};
        s.live = false;
        if (++s.generation == 0) s.generation = 1;
        free_.push_back(id.index);
        --count_;
        return true;
    }
    size_t size() const { return count_; }

private:
    struct Slot {
        T value{};
        uint32_t generation = 1;
        bool live = false;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t count_ = 0;
};

// A handle in a library's user-data word. The word may be too narrow for a
// whole handle (pointer-sized: 32 bits in the browser), so it keeps the slot
// alone, one up (0 is no handle); the library names only live records, whose
// generation the table has (SlotTable::liveAt).
template <class Tag>
uintptr_t slotWord(Handle<Tag> h) {
    return static_cast<uintptr_t>(h.index) + 1;
}
inline uint32_t slotOfWord(uintptr_t word) { return word == 0 ? UINT32_MAX : static_cast<uint32_t>(word - 1); }

// ---- The engine's side --------------------------------------------------------------------

// A contact that began in a step, as a world front-end hands it to the engine.
struct ContactEvent {
    enum class Kind : uint8_t {
        Trigger2D,    // a is a trigger Collider2D, b the collider that entered it
        Collision3D,  // a and b are the two Collider3D that began touching
    };
    Kind kind = Kind::Trigger2D;
    Component* a = nullptr;
    Component* b = nullptr;
    // Read only through componentAlive: a callback before may have ended either.
    ObjectRef objectA, objectB;
    uint64_t serialA = 0, serialB = 0;
    // The colliders' builds in the world when it began (2D).
    ColliderId colliderA, colliderB;
};

class PhysicsWorld {
public:
    virtual ~PhysicsWorld() = default;

    // Builds whatever scene objects added or changed since the last step or query.
    virtual void flush() = 0;
    // One fixed step of dt seconds; the contacts that begin in it join contacts().
    virtual void step(float dt) = 0;
    // Whether both sides of e still stand as they were when it began (alive, in
    // play, not rebuilt since): asked before each callback the engine makes.
    virtual bool current(const ContactEvent& e) const = 0;
    // The object of the first collider the ray from origin along dir meets within
    // maxDistance, or null. A 2D world answers for the point where the ray meets z = 0.
    virtual Object* pick(Vec3 origin, Vec3 dir, float maxDistance) = 0;
    // Whether any scene object still has a body, collider or joint in this world.
    virtual bool inUse() const = 0;

    // The contacts that began in the steps since the engine last handed them out,
    // in the order they began; the engine empties it.
    std::vector<ContactEvent>& contacts() { return contacts_; }

protected:
    std::vector<ContactEvent> contacts_;
};

// ---- The 2D backend -------------------------------------------------------------------------
//
// Units: metres, kilograms, seconds and radians. Points are in the world unless
// said otherwise; a body's frame is its position and angle.

struct BodyDef2D {
    enum class Type : uint8_t { Dynamic, Kinematic, Static };
    Type type = Type::Dynamic;
    Vec2 position;
    float angle = 0;
    Vec2 velocity;
    float spin = 0;            // radians per second
    float gravityScale = 1;
    float linearDamping = 0;
    float angularDamping = 0.05f;
    bool fixedRotation = false;
    bool bullet = false;       // swept against other moving bodies each step
    bool enabled = true;       // takes part in the simulation
    float mass = 0;            // kilograms; 0: from the colliders' densities
};

// At most this many points make a polygon.
constexpr int kMaxPolygonPoints2D = 8;

struct ColliderDef2D {
    enum class Shape : uint8_t {
        Circle,   // center and radius
        Polygon,  // points: a convex polygon of at most kMaxPolygonPoints2D
        Chain,    // points: a line of edges, solid on the right of the point order
        Loop,     // points: a closed chain
    };
    Shape shape = Shape::Circle;
    std::span<const Vec2> points;  // in the body's frame
    Vec2 center;                   // in the body's frame
    float radius = 0.5f;
    float density = 1;             // kilograms a square metre
    float friction = 0.6f;
    float restitution = 0;
    bool isTrigger = false;        // reports contacts, pushes nothing
    int group = 0;                 // colliders sharing a negative group never touch
    int category = 1;              // the bits this collider is
    int mask = 0xFFFF;             // the bits it touches
};

// Why a collider was not made.
enum class ShapeFault2D : uint8_t {
    None,
    Flat,        // too few distinct points, or none that enclose an area
    Unbalanced,  // so far from its body's origin for its size that the body's turning inertia is lost
};

struct JointDef2D {
    enum class Kind : uint8_t {
        Wheel,  // suspension along axis, free rotation (motor driven)
        Hinge,  // a pin at anchor
    };
    Kind kind = Kind::Hinge;
    BodyId bodyA;             // null: the world
    BodyId bodyB;
    Vec2 anchor;              // where the bodies meet
    bool collideConnected = false;
    bool useMotor = false;
    float motorSpeed = 0;     // radians per second
    float maxMotorTorque = 0; // newton metres
    // Wheel
    Vec2 axis{0, 1};          // in bodyA's frame
    float frequency = 4;      // spring, Hz
    float dampingRatio = 0.7f;
    float travel = 0.25f;     // limit each way along the axis (0: none)
    // Hinge
    bool useLimits = false;
    float lowerAngle = 0;
    float upperAngle = 0;
};

// Why a joint was not made.
enum class JointFault2D : uint8_t {
    None,
    ZeroAxis,  // a wheel's axis has no direction
};

struct BodyState2D {
    Vec2 position;
    float angle = 0;
    Vec2 velocity;
    float spin = 0;
    bool moving = false;  // not static, awake and enabled: its pose may have changed in the step
};

// A trigger collider and one it touches.
struct TriggerPair2D {
    ColliderId trigger;
    ColliderId other;
};

class World2D {
public:
    virtual ~World2D() = default;

    virtual void setGravity(Vec2 g) = 0;

    virtual BodyId createBody(const BodyDef2D& def) = 0;
    // Takes the body's colliders and joints with it.
    virtual void destroyBody(BodyId body) = 0;
    // A collider on the body (null: fixed to the world); null with *fault set when
    // the shape cannot be made. A body's own mass is kept over its colliders'.
    virtual ColliderId createCollider(BodyId body, const ColliderDef2D& def, ShapeFault2D* fault) = 0;
    virtual void destroyCollider(ColliderId collider) = 0;
    // Null with *fault set when the joint cannot be made; both bodies wake.
    virtual JointId createJoint(const JointDef2D& def, JointFault2D* fault) = 0;
    virtual void destroyJoint(JointId joint) = 0;

    virtual bool has(BodyId body) const = 0;
    virtual bool has(ColliderId collider) const = 0;
    virtual bool has(JointId joint) const = 0;
    // The collider exists and its body takes part in the simulation.
    virtual bool inPlay(ColliderId collider) const = 0;

    virtual BodyState2D state(BodyId body) const = 0;
    // The velocity of the body's material at a world point.
    virtual Vec2 velocityAt(BodyId body, Vec2 worldPoint) const = 0;
    // A teleport; the body wakes (as it does for each setter below).
    virtual void setPose(BodyId body, Vec2 position, float angle) = 0;
    virtual void setVelocity(BodyId body, Vec2 velocity) = 0;
    virtual void setSpin(BodyId body, float radiansPerSecond) = 0;
    // A body taken out keeps its state and touches nothing until put back.
    virtual void setEnabled(BodyId body, bool enabled) = 0;
    // Acting through the next step.
    virtual void addForce(BodyId body, Vec2 force) = 0;
    virtual void addTorque(BodyId body, float torque) = 0;

    virtual void setMotor(JointId joint, bool on, float speed, float maxTorque) = 0;
    // How fast the joint's bodies turn against each other, radians per second.
    virtual float jointSpeed(JointId joint) const = 0;
    // How far they have turned against each other since the joint was made.
    virtual float jointAngle(JointId joint) const = 0;

    // One step of dt seconds.
    virtual void step(float dt) = 0;
    // The trigger pairs that began and ended touching since clearEvents(), in
    // order (a pair of two triggers twice, once each way).
    virtual const std::vector<TriggerPair2D>& triggerBegins() const = 0;
    virtual const std::vector<TriggerPair2D>& triggerEnds() const = 0;
    virtual void clearEvents() = 0;

    // Every collider (triggers included) that holds the point, appended to out.
    virtual void collidersAt(Vec2 point, std::vector<ColliderId>& out) = 0;
};

// ---- The 3D backend -------------------------------------------------------------------------
//
// Units: metres, kilograms, seconds and radians. A body here is one collision
// object: a moving body with the shapes of its colliders, one collider fixed to
// the world, or a terrain's heightfield. Its handle lasts from createBody() to
// destroyBody(); between them it may be built again any number of times.

enum class BodyKind3D : uint8_t { Moving, Fixed, Terrain };

// One collider's shape at its world size, in its body's frame.
struct ShapeDef3D {
    enum class Kind : uint8_t {
        None,  // no size at its scale: takes up its place, touches nothing
        Box,
        Sphere,
        Capsule,  // upright along the body's y axis
    };
    Kind kind = Kind::Box;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};  // box
    float radius = 0.5f;                 // sphere, capsule
    float height = 2;                    // capsule: the whole length, caps included
    Vec3 at;                             // a moving body's shape: its place and turn in the body
    Quat turn;
    uint64_t contactKey = 0;             // shapes of one key count as one in contacts
};

struct BodyDef3D {
    Vec3 position;               // a fixed body: its shape's centre
    Quat rotation;
    float friction = 0.5f;       // of the whole body
    float restitution = 0;
    bool isTrigger = false;      // lets bodies through; its contacts are still told
    // Moving bodies
    float mass = 1;              // kilograms (a kinematic body has none)
    bool kinematic = false;      // moved by code, pushes dynamic bodies aside
    bool useGravity = true;
    float drag = 0;              // the velocity decays as exp(-drag * t)
    float angularDrag = 0.05f;
    bool continuous = false;     // swept each step, so it cannot jump a thin wall
    Vec3 freezePosition;         // 1 on an axis: no motion along that world axis
    Vec3 freezeRotation;         // 1 on an axis: no turning about it
    Vec3 velocity;               // the first build's; a body built again keeps its own
    Vec3 spin;                   // radians per second
};

// A heightfield over a grid of resolution x resolution samples (0..1 of height).
struct TerrainDef3D {
    std::span<const float> heights;  // row-major z * resolution + x; copied
    Vec3 size{1, 1, 1};              // x width, y height, z depth
    Vec3 center;                     // the middle of its bounds
    float friction = 0.6f;
    float restitution = 0;
    bool isTrigger = false;
    uint64_t contactKey = 0;
};

struct BodyState3D {
    bool built = false;    // made by a build, in the world or not
    bool inWorld = false;
    bool active = false;   // moved in the step (not resting)
    bool lost = false;     // the simulation gave it up (its bounds overflowed)
    bool turns = false;    // not frozen about every axis
    Vec3 position;
    Quat rotation;
    Vec3 velocity;
    Vec3 spin;
};

// Two bodies' shapes in contact: the body and the index of the shape in its last build.
struct ContactPair3D {
    BodyId bodyA;
    int shapeA = 0;
    BodyId bodyB;
    int shapeB = 0;
};

struct RayHit3D {
    BodyId body;
    int shape = 0;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

class World3D {
public:
    virtual ~World3D() = default;

    // Takes effect for every body in the world at once.
    virtual void setGravity(Vec3 g) = 0;

    // A body of the kind, not yet built (in no contact, no query).
    virtual BodyId createBody(BodyKind3D kind) = 0;
    // Out of the world and gone; bodies that ignored it forget it.
    virtual void destroyBody(BodyId body) = 0;
    // Builds a moving or fixed body again from def and its shapes (a fixed one
    // takes the first) and puts it in the world; a moving body keeps its velocity
    // over the rebuild. A fixed body whose shape is None is left unbuilt.
    virtual void buildBody(BodyId body, const BodyDef3D& def, std::span<const ShapeDef3D> shapes) = 0;
    // Takes new heights (and, when the grid changed, a new shape) and puts the
    // terrain in the world; true when its collision object was made anew.
    virtual bool buildTerrain(BodyId body, const TerrainDef3D& def) = 0;
    // Drops what the last build made (the handle stays).
    virtual void unbuild(BodyId body) = 0;
    // Takes the body out of the world until it is built again.
    virtual void removeFromWorld(BodyId body) = 0;
    virtual bool inWorld(BodyId body) const = 0;
    // Every body in the world takes part in the next step (the ground changed under them).
    virtual void wakeAll() = 0;

    // The two bodies pass through each other (or touch again) from now on.
    virtual void setIgnored(BodyId a, BodyId b, bool ignore) = 0;

    virtual BodyState3D state(BodyId body) const = 0;
    // A teleport of a body in the world (a moving one keeps its velocity and
    // wakes); a terrain takes the position of its middle and no turn.
    virtual void setPose(BodyId body, Vec3 position, Quat rotation) = 0;
    // False when the body is not built (nothing happens).
    virtual bool setVelocity(BodyId body, Vec3 velocity) = 0;
    virtual bool setSpin(BodyId body, Vec3 radiansPerSecond) = 0;
    virtual void setUseGravity(BodyId body, bool on) = 0;
    virtual void setFreeze(BodyId body, Vec3 position, Vec3 rotation) = 0;
    virtual void addForce(BodyId body, Vec3 force) = 0;
    virtual void wake(BodyId body) = 0;

    // One step of dt seconds.
    virtual void step(float dt) = 0;
    // The shape pairs (of distinct contact keys) that began and ended touching
    // since clearEvents(), in order.
    virtual const std::vector<ContactPair3D>& contactBegins() const = 0;
    virtual const std::vector<ContactPair3D>& contactEnds() const = 0;
    virtual void clearEvents() = 0;

    // The first shape (triggers included) the ray meets within maxDistance.
    virtual bool raycast(Vec3 origin, Vec3 dir, float maxDistance, RayHit3D& hit) = 0;
};

// The backends linked into the engine: the worlds are made over these unless
// the engine is given others (Engine::setPhysicsBackends).
std::unique_ptr<World2D> makeDefaultWorld2D();
std::unique_ptr<World3D> makeDefaultWorld3D();

}  // namespace kb
