// 2D physics, the scene's side: the components' fields and callbacks, and
// Physics2D, which builds bodies, colliders and joints of its World2D from scene
// objects, keeps each body where code moves its object, takes the bodies' poses
// after each step and turns the world's trigger pairs into the contacts the
// engine hands out. Nothing here knows which library simulates the world.
//
// Sections: scene fields; pose helpers; Physics2DImpl (registration, building,
// the step, triggers, queries); component callbacks; Physics2D.
#include "platform/physics/physics2d.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace kb {

// ---- Scene fields ------------------------------------------------------------------------

namespace {

// What a scene may give the 2D physics: far beyond any level, well short of
// where the world loses its precision, overflows or stops the program on its
// own checks (metres, kilograms, seconds, degrees).
constexpr FieldRange kLocalLength = FieldRange::within(1e3);  // offsets, shape points and anchors in their object's space
constexpr FieldRange kGroundPoint = FieldRange::within(1e5);  // a chain's points: the ground of a whole level
// Box sides and radii: at a centimetre and below a box's corners weld together.
constexpr FieldRange kShapeSize = FieldRange::between(0.02, 1e3);
constexpr FieldRange kMotorSpeed = FieldRange::within(1e5);   // degrees per second
constexpr FieldRange kMotorTorque = FieldRange::between(0, 1e6);

// Every concrete collider repeats the shared fields so scenes can set them on it.
template <class T>
void colliderFields(Fields<T>& f) {
    f.add("isTrigger", &T::isTrigger)
        .add("density", &T::density, FieldRange::between(0, 1e5))  // kilograms a square metre
        .add("friction", &T::friction, FieldRange::between(0, 100))
        .add("restitution", &T::restitution, FieldRange::between(0, 1))
        .add("offset", &T::offset, kLocalLength)
        // The world keeps these in 16 bits.
        .add("group", &T::group, FieldRange::between(-32768, 32767))
        .add("category", &T::category, FieldRange::between(0, 0xFFFF))
        .add("mask", &T::mask, FieldRange::between(0, 0xFFFF));
}

}  // namespace

void RigidBody2D::declare(Fields<RigidBody2D>& f) {
    f.add("bodyType", &RigidBody2D::bodyType, std::vector<std::string>{"dynamic", "kinematic", "static"})
        .add("mass", &RigidBody2D::mass, FieldRange::between(1e-3, 1e6))  // kilograms: a gram to a thousand trucks
        .add("gravityScale", &RigidBody2D::gravityScale, FieldRange::within(100))
        .add("linearDamping", &RigidBody2D::linearDamping, FieldRange::between(0, 1e3))
        .add("angularDamping", &RigidBody2D::angularDamping, FieldRange::between(0, 1e3))
        .add("fixedRotation", &RigidBody2D::fixedRotation)
        .add("bullet", &RigidBody2D::bullet);
    // Two bodies cannot both move one object.
    f.onePerObject();
}

void Collider2D::declare(Fields<Collider2D>& f) { colliderFields(f); }

void BoxCollider2D::declare(Fields<BoxCollider2D>& f) {
    colliderFields(f);
    f.add("size", &BoxCollider2D::size, kShapeSize).add("angle", &BoxCollider2D::angle, kAngleRange);
}

void CircleCollider2D::declare(Fields<CircleCollider2D>& f) {
    colliderFields(f);
    f.add("radius", &CircleCollider2D::radius, kShapeSize);
}

void PolygonCollider2D::declare(Fields<PolygonCollider2D>& f) {
    colliderFields(f);
    f.add("points", &PolygonCollider2D::points, kLocalLength);
}

void ChainCollider2D::declare(Fields<ChainCollider2D>& f) {
    colliderFields(f);
    f.add("points", &ChainCollider2D::points, kGroundPoint).add("loop", &ChainCollider2D::loop);
}

// ---- Pose helpers ------------------------------------------------------------------------

namespace {

inline bool pureViewRotation(const Quat& q) { return std::fabs(q.x) < 1e-7f && std::fabs(q.y) < 1e-7f; }

// The angle about the view axis the physics uses for a world rotation, degrees.
float viewAngle(const Quat& q) { return pureViewRotation(q) ? q.zAngle() : q.eulerAngles().z; }

// The rotation q with its view angle replaced, tilt about x and y kept.
Quat withViewAngle(const Quat& q, float degrees) {
    if (pureViewRotation(q)) {
        float h = degrees * kDegToRad * 0.5f;
        return {0, 0, std::sin(h), std::cos(h)};
    }
    Vec3 e = q.eulerAngles();
    return Quat::euler(e.x, e.y, degrees);
}

// Changes whenever code moves the object or any of its ancestors.
uint32_t poseVersion(const Object* o) {
    uint32_t v = 0;
    for (; o; o = o->parent()) v += o->transformVersion();
    return v;
}

// A body's frame: its origin and the sine and cosine of its angle.
struct Frame2D {
    Vec2 p;
    float s = 0, c = 1;
    Frame2D() = default;
    Frame2D(Vec2 position, float radians) : p(position), s(std::sin(radians)), c(std::cos(radians)) {}
    // The angle as the world keeps it, in (-pi, pi].
    float angle() const { return std::atan2(s, c); }
    // A world point in this frame.
    Vec2 toLocal(Vec2 v) const {
        float px = v.x - p.x;
        float py = v.y - p.y;
        return {c * px + s * py, -s * px + c * py};
    }
};

// The body's frame in the world, from its object's pose.
Frame2D objectFrame(const Object& o) {
    Vec3 p = o.position();
    return Frame2D({p.x, p.y}, viewAngle(o.rotation()) * kDegToRad);
}

// The RigidBody2D on the object or its nearest ancestor.
RigidBody2D* bodyFor(const Object* o) {
    for (; o; o = o->parent())
        if (RigidBody2D* rb = o->get<RigidBody2D>()) return rb;
    return nullptr;
}

// Maps points of a collider's own space into its body's frame.
struct ShapeMap {
    const Object* obj;
    Frame2D body;
    bool mirrored = false;  // the mapping flips winding
    float scale = 1;        // largest stretch, for radii

    ShapeMap(const Object& o, const Frame2D& bodyFrame) : obj(&o), body(bodyFrame) {
        Vec2 a = (*this)({0, 0}), ex = (*this)({1, 0}) - a, ey = (*this)({0, 1}) - a;
        mirrored = ex.x * ey.y - ex.y * ey.x < 0;
        scale = std::max(ex.length(), ey.length());
    }
    Vec2 operator()(Vec2 local) const {
        Vec3 w = obj->transformPoint({local.x, local.y, 0});
        return body.toLocal({w.x, w.y});
    }
};

// How far from its body's origin a shape may reach: float positions are still
// far finer than the world's own tolerances there. Beyond it (a level's values
// at a large scale) the shape is left out.
constexpr float kReach = 1e6f;

bool withinReach(Vec2 p) { return std::fabs(p.x) <= kReach && std::fabs(p.y) <= kReach; }  // false for NaN too

bool allWithinReach(const std::vector<Vec2>& pts) {
    return std::all_of(pts.begin(), pts.end(), [](Vec2 p) { return withinReach(p); });
}

}  // namespace

// ---- Physics2DImpl -----------------------------------------------------------------------

struct Physics2DImpl {
    struct BodyRec {
        RigidBody2D* rb = nullptr;
        Object* obj = nullptr;
        uint32_t version = 0;  // poseVersion when the body last matched its object
        Vec2 startVelocity;    // set before the body was built
        float startSpin = 0;   // radians per second
    };

    Physics2D& owner;
    std::unique_ptr<World2D> world;

    // Every registered body in registration order (parents before children);
    // the first `built` are in the world.
    std::vector<BodyRec> bodies;
    size_t built = 0;
    std::vector<Collider2D*> pendingColliders, retryColliders;
    std::vector<Joint2D*> pendingJoints, retryJoints;
    // The component behind each handle index (it holds that handle while built).
    std::vector<Collider2D*> colliders;
    std::vector<Joint2D*> joints;
    std::unordered_map<const Collider2D*, uint64_t> serials;  // creation order, for colliderAt
    uint64_t nextSerial = 0;
    std::vector<Vec2> scratch;
    std::vector<ColliderId> hits;

    Physics2DImpl(Physics2D& o, std::unique_ptr<World2D> w) : owner(o), world(std::move(w)) {}
    ~Physics2DImpl() {
        // Components outliving the world must not keep handles into it (a
        // later world would give the same ones out again).
        for (auto& r : bodies) r.rb->handle_ = {};
        for (Collider2D* c : colliders)
            if (c) c->handle_ = {};
        for (Joint2D* j : joints)
            if (j) j->handle_ = {};
    }

    static Physics2DImpl& of(Physics2D& p) { return *p.impl_; }

    BodyRec* rec(const RigidBody2D* rb) {
        for (auto& r : bodies)
            if (r.rb == rb) return &r;
        return nullptr;
    }

    Collider2D* colliderOf(ColliderId id) const {
        Collider2D* c = id.index < colliders.size() ? colliders[id.index] : nullptr;
        return c && c->handle_ == id ? c : nullptr;
    }

    // The table of components by handle index: c holds id.
    template <class T, class Id>
    static void own(std::vector<T*>& table, Id id, T* c) {
        if (table.size() <= id.index) table.resize(id.index + 1, nullptr);
        table[id.index] = c;
    }
    // c no longer holds its handle.
    template <class T>
    static void disown(std::vector<T*>& table, T& c) {
        uint32_t i = c.handle_.index;
        if (i < table.size() && table[i] == &c) table[i] = nullptr;
        c.handle_ = {};
    }

    // ---- Registration ----

    void addBody(RigidBody2D& rb) {
        BodyRec r;
        r.rb = &rb;
        r.obj = &rb.object();
        bodies.push_back(r);
    }
    void removeBody(RigidBody2D& rb) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (bodies[i].rb != &rb) continue;
            // Its colliders and joints go with it.
            if (rb.handle_) world->destroyBody(rb.handle_);
            rb.handle_ = {};
            bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < built) --built;
            return;
        }
    }
    void queueCollider(Collider2D& c) { pendingColliders.push_back(&c); }
    void dropCollider(Collider2D& c) {
        if (!c.handle_) return;
        world->destroyCollider(c.handle_);
        disown(colliders, c);
    }
    void forgetCollider(Collider2D& c) {
        dropCollider(c);
        std::erase(pendingColliders, &c);
        std::erase(retryColliders, &c);
        serials.erase(&c);
    }
    void queueJoint(Joint2D& j) { pendingJoints.push_back(&j); }
    void dropJoint(Joint2D& j) {
        if (!j.handle_) return;
        world->destroyJoint(j.handle_);
        disown(joints, j);
    }
    void forgetJoint(Joint2D& j) {
        dropJoint(j);
        std::erase(pendingJoints, &j);
        std::erase(retryJoints, &j);
    }

    // ---- Building ----

    void flush() {
        if (built < bodies.size()) buildBodies();
        pushMovedPoses();
        if (!pendingColliders.empty()) {
            std::swap(pendingColliders, retryColliders);
            pendingColliders.clear();
            for (size_t i = 0; i < retryColliders.size(); ++i) buildCollider(*retryColliders[i]);
            retryColliders.clear();
        }
        if (!pendingJoints.empty()) {
            std::swap(pendingJoints, retryJoints);
            pendingJoints.clear();
            for (size_t i = 0; i < retryJoints.size(); ++i) buildJoint(*retryJoints[i]);
            retryJoints.clear();
        }
    }

    void buildBodies() {
        for (; built < bodies.size(); ++built) {
            BodyRec& r = bodies[built];
            RigidBody2D& rb = *r.rb;
            BodyDef2D def;
            if (rb.bodyType == "dynamic") def.type = BodyDef2D::Type::Dynamic;
            else if (rb.bodyType == "kinematic") def.type = BodyDef2D::Type::Kinematic;
            else if (rb.bodyType == "static") def.type = BodyDef2D::Type::Static;
            else {
                logError(cat("physics: object '", r.obj->path(), "': RigidBody2D bodyType '", rb.bodyType,
                             "' is not dynamic, kinematic or static; using dynamic"));
                def.type = BodyDef2D::Type::Dynamic;
            }
            Frame2D xf = objectFrame(*r.obj);
            def.position = xf.p;
            def.angle = xf.angle();
            def.velocity = r.startVelocity;
            def.spin = r.startSpin;
            def.gravityScale = rb.gravityScale;
            def.linearDamping = rb.linearDamping;
            def.angularDamping = rb.angularDamping;
            def.fixedRotation = rb.fixedRotation;
            def.bullet = rb.bullet;
            def.enabled = rb.active();
            def.mass = rb.mass;
            rb.handle_ = world->createBody(def);
            r.version = poseVersion(r.obj);
        }
    }

    // Objects moved by code since their body last matched them teleport the body.
    void pushMovedPoses() {
        for (size_t i = 0; i < built; ++i) {
            BodyRec& r = bodies[i];
            uint32_t v = poseVersion(r.obj);
            if (v == r.version) continue;
            r.version = v;
            Frame2D xf = objectFrame(*r.obj);
            world->setPose(r.rb->handle_, xf.p, xf.angle());
        }
    }

    // The collider's shape in its body's frame; false with why when it has none.
    bool colliderShape(Collider2D& c, const ShapeMap& map, ColliderDef2D& def, std::string& why) {
        auto fail = [&](std::string message) {
            why = std::move(message);
            return false;
        };
        auto tooFar = [](const char* kind) { return cat(kind, " reaches more than ", kReach, " m from its body at its scale"); };
        scratch.clear();
        if (auto* box = dynamic_cast<BoxCollider2D*>(&c)) {
            if (!(box->size.x > 0 && box->size.y > 0)) return fail("BoxCollider2D size must be positive");
            float a = box->angle * kDegToRad, cs = std::cos(a), sn = std::sin(a);
            float hx = box->size.x * 0.5f, hy = box->size.y * 0.5f;
            const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            for (auto& k : corners)
                scratch.push_back(map(c.offset + Vec2(cs * k[0] - sn * k[1], sn * k[0] + cs * k[1])));
            if (!allWithinReach(scratch)) return fail(tooFar("BoxCollider2D"));
            def.shape = ColliderDef2D::Shape::Polygon;
        } else if (auto* ci = dynamic_cast<CircleCollider2D*>(&c)) {
            def.center = map(c.offset);
            def.radius = ci->radius * map.scale;
            if (!(def.radius > 0)) return fail("CircleCollider2D radius must be positive");
            if (!withinReach(def.center) || !(def.radius <= kReach)) return fail(tooFar("CircleCollider2D"));
            def.shape = ColliderDef2D::Shape::Circle;
        } else if (auto* pg = dynamic_cast<PolygonCollider2D*>(&c)) {
            if (pg->points.size() > kMaxPolygonPoints2D)
                return fail(cat("PolygonCollider2D has ", pg->points.size(), " points (at most ", kMaxPolygonPoints2D, ")"));
            for (Vec2 p : pg->points) scratch.push_back(map(c.offset + p));
            if (!allWithinReach(scratch)) return fail(tooFar("PolygonCollider2D"));
            def.shape = ColliderDef2D::Shape::Polygon;
        } else if (auto* ch = dynamic_cast<ChainCollider2D*>(&c)) {
            for (Vec2 p : ch->points) scratch.push_back(map(c.offset + p));
            if (!allWithinReach(scratch)) return fail(tooFar("ChainCollider2D"));
            // The world's edges are solid on the right of their point order; ours on the left.
            if (!map.mirrored) std::reverse(scratch.begin(), scratch.end());
            def.shape = ch->loop ? ColliderDef2D::Shape::Loop : ColliderDef2D::Shape::Chain;
        } else {
            return fail("unknown collider kind");
        }
        def.points = scratch;
        return true;
    }

    // What the world's refusal of a shape means for this collider.
    static std::string faultText(const Collider2D& c, ShapeFault2D fault) {
        if (fault == ShapeFault2D::Unbalanced) return cat(c.type().name, " lies too far from its body's origin for its size");
        if (dynamic_cast<const BoxCollider2D*>(&c)) return "BoxCollider2D is scaled flat";
        if (dynamic_cast<const PolygonCollider2D*>(&c)) return "PolygonCollider2D needs at least 3 points that enclose an area";
        if (auto* ch = dynamic_cast<const ChainCollider2D*>(&c))
            return ch->loop ? "ChainCollider2D loop needs at least 3 distinct points" : "ChainCollider2D needs at least 2 distinct points";
        return cat(c.type().name, " cannot be made");
    }

    void buildCollider(Collider2D& c) {
        if (world->has(c.handle_) || !c.active()) return;  // built already, or queued again when enabled
        RigidBody2D* rb = bodyFor(&c.object());
        BodyId body;
        if (rb) {
            body = rb->handle_;
            if (!world->has(body)) {  // its body is not registered yet: try at the next flush
                pendingColliders.push_back(&c);
                return;
            }
        }
        ShapeMap map(c.object(), rb ? objectFrame(rb->object()) : Frame2D());
        ColliderDef2D def;
        std::string why;
        if (!colliderShape(c, map, def, why)) {
            logError(cat("physics: object '", c.object().path(), "': ", why, "; collider left out"));
            return;
        }
        def.density = c.density;
        def.friction = c.friction;
        def.restitution = c.restitution;
        def.isTrigger = c.isTrigger;
        def.group = c.group;
        def.category = c.category;
        def.mask = c.mask;
        // A handle its body took down with it names nothing now.
        if (c.handle_) disown(colliders, c);
        ShapeFault2D fault = ShapeFault2D::None;
        ColliderId id = world->createCollider(body, def, &fault);
        if (!id) {
            logError(cat("physics: object '", c.object().path(), "': ", faultText(c, fault), "; collider left out"));
            return;
        }
        c.handle_ = id;
        own(colliders, id, &c);
    }

    void buildJoint(Joint2D& j) {
        if (world->has(j.handle_) || !j.active()) return;
        RigidBody2D* rbB = bodyFor(&j.object());
        RigidBody2D* rbA = j.connectedBody.get();
        std::string kind = j.type().name;
        if (!rbB) {
            logError(cat("physics: object '", j.object().path(), "': ", kind, " needs a RigidBody2D on its object; joint left out"));
            return;
        }
        if ((rbA && !world->has(rbA->handle_)) || !world->has(rbB->handle_)) {
            pendingJoints.push_back(&j);
            return;
        }
        JointDef2D def;
        def.bodyA = rbA ? rbA->handle_ : BodyId{};  // null: the world
        def.bodyB = rbB->handle_;
        if (def.bodyA == def.bodyB) {
            logError(cat("physics: object '", j.object().path(), "': ", kind, " connects a body to itself; joint left out"));
            return;
        }
        Vec3 aw = j.object().transformPoint({j.anchor.x, j.anchor.y, 0});
        def.anchor = {aw.x, aw.y};
        def.collideConnected = j.collideConnected;
        def.useMotor = j.useMotor_;
        def.motorSpeed = j.motorSpeed_ * kDegToRad;
        def.maxMotorTorque = j.maxMotorTorque_;
        if (auto* w = dynamic_cast<WheelJoint2D*>(&j)) {
            def.kind = JointDef2D::Kind::Wheel;
            def.axis = w->axis;
            def.frequency = w->frequency;
            def.dampingRatio = w->dampingRatio;
            def.travel = w->travel;
        } else if (auto* h = dynamic_cast<HingeJoint2D*>(&j)) {
            def.kind = JointDef2D::Kind::Hinge;
            def.useLimits = h->useLimits;
            def.lowerAngle = std::min(h->lowerAngle, h->upperAngle) * kDegToRad;
            def.upperAngle = std::max(h->lowerAngle, h->upperAngle) * kDegToRad;
        } else {
            logError(cat("physics: object '", j.object().path(), "': unknown joint kind ", kind));
            return;
        }
        if (j.handle_) disown(joints, j);
        JointFault2D fault = JointFault2D::None;
        JointId id = world->createJoint(def, &fault);
        if (!id) {
            if (fault == JointFault2D::ZeroAxis)
                logError(cat("physics: object '", j.object().path(), "': WheelJoint2D axis is zero; joint left out"));
            return;
        }
        j.handle_ = id;
        own(joints, id, &j);
    }

    // Hands the motor record to the built joint, if there is one.
    void pushMotor(Joint2D& j) { world->setMotor(j.handle_, j.useMotor_, j.motorSpeed_ * kDegToRad, j.maxMotorTorque_); }

    // Joint fields, shared by every concrete joint (the motor members are ours to reach).
    template <class T>
    static void jointFields(Fields<T>& f) {
        f.add("connectedBody", &Joint2D::connectedBody)
            .add("anchor", &Joint2D::anchor, kLocalLength)
            .add("collideConnected", &Joint2D::collideConnected)
            .add("useMotor", &Joint2D::useMotor_)
            .add("motorSpeed", &Joint2D::motorSpeed_, kMotorSpeed)
            .add("maxMotorTorque", &Joint2D::maxMotorTorque_, kMotorTorque);
    }

    // ---- The step ----

    void step(float dt) {
        flush();
        world->step(dt);
        takeTriggers();
        for (size_t i = 0; i < built; ++i) {
            BodyRec& r = bodies[i];
            BodyState2D s = world->state(r.rb->handle_);
            if (!s.moving) continue;
            Vec2 p = s.position, v = s.velocity;
            if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(s.angle) && std::isfinite(v.x) && std::isfinite(v.y) &&
                  std::isfinite(s.spin))) {
                // Nothing goes on from a state that is no number: not the pose, not the game.
                Engine::get().fault(cat("physics: object '", r.obj->path(), "': its body's state is no longer a finite number (position ",
                                        p.x, ",", p.y, ", velocity ", v.x, ",", v.y, "); the run is stopped"));
                return;
            }
            Object& o = *r.obj;
            Vec3 was = o.position();
            o.syncPoseFromPhysics({p.x, p.y, was.z}, withViewAngle(o.rotation(), s.angle * kRadToDeg));
        }
    }

    // The trigger pairs that began in the step, as contacts for the engine.
    void takeTriggers() {
        for (const TriggerPair2D& pair : world->triggerBegins()) {
            Collider2D* trigger = colliderOf(pair.trigger);
            Collider2D* other = colliderOf(pair.other);
            if (!trigger || !other) continue;
            ContactEvent e;
            e.kind = ContactEvent::Kind::Trigger2D;
            e.a = trigger;
            e.b = other;
            e.objectA = ObjectRef(&trigger->object());
            e.objectB = ObjectRef(&other->object());
            e.serialA = trigger->serial();
            e.serialB = other->serial();
            e.colliderA = pair.trigger;
            e.colliderB = pair.other;
            owner.contacts().push_back(e);
        }
        world->clearEvents();
    }

    // ---- Queries ----

    Collider2D* colliderAt(Vec2 point) {
        flush();
        hits.clear();
        world->collidersAt(point, hits);
        Collider2D* best = nullptr;
        uint64_t bestSerial = 0;
        for (ColliderId id : hits) {
            Collider2D* c = colliderOf(id);
            if (!c) continue;
            auto it = serials.find(c);
            uint64_t s = it == serials.end() ? 0 : it->second;
            if (!best || s > bestSerial) best = c, bestSerial = s;
        }
        return best;
    }
};

// ---- Component callbacks -------------------------------------------------------------------

namespace {
// The world, made on first use (bodies, colliders and joints coming into play).
Physics2DImpl& physics() { return Physics2DImpl::of(Engine::get().physics2d()); }
// The world if there is one (bodies, colliders and joints leaving it).
Physics2DImpl* existing() {
    Physics2D* p = Engine::exists() ? Engine::get().existingPhysics2d() : nullptr;
    return p ? &Physics2DImpl::of(*p) : nullptr;
}
}  // namespace

void RigidBody2D::onCreate() { physics().addBody(*this); }
void RigidBody2D::onEnable() {
    Physics2DImpl* p = existing();
    if (!p || !p->world->has(handle_)) return;
    World2D& w = *p->world;
    // While hidden the object followed its parent; the body picks up from
    // there, moving as the nearest body above it does (a rider shown again
    // on a moving bike).
    Vec3 at = object().position();
    w.setPose(handle_, {at.x, at.y}, object().rotation().zAngle() * kDegToRad);
    for (Object* up = object().parent(); up; up = up->parent())
        if (auto* rb = up->get<RigidBody2D>(); rb && w.has(rb->handle_) && rb->active()) {
            w.setVelocity(handle_, w.velocityAt(rb->handle_, {at.x, at.y}));
            w.setSpin(handle_, w.state(rb->handle_).spin);
            break;
        }
    w.setEnabled(handle_, true);
}
void RigidBody2D::onDisable() {
    if (Physics2DImpl* p = existing()) p->world->setEnabled(handle_, false);
}
void RigidBody2D::onDestroy() {
    if (Physics2DImpl* p = existing()) p->removeBody(*this);
}

Vec2 RigidBody2D::velocity() const {
    Physics2DImpl* p = existing();
    if (!p) return {};
    if (p->world->has(handle_)) return p->world->state(handle_).velocity;
    auto* r = p->rec(this);
    return r ? r->startVelocity : Vec2{};
}
void RigidBody2D::setVelocity(Vec2 v) {
    Physics2DImpl* p = existing();
    if (!p) return;
    if (p->world->has(handle_)) p->world->setVelocity(handle_, v);
    else if (auto* r = p->rec(this)) r->startVelocity = v;
}
float RigidBody2D::angularVelocity() const {
    Physics2DImpl* p = existing();
    if (!p) return 0;
    if (p->world->has(handle_)) return p->world->state(handle_).spin * kRadToDeg;
    auto* r = p->rec(this);
    return r ? r->startSpin * kRadToDeg : 0;
}
void RigidBody2D::setAngularVelocity(float degPerSec) {
    Physics2DImpl* p = existing();
    if (!p) return;
    if (p->world->has(handle_)) p->world->setSpin(handle_, degPerSec * kDegToRad);
    else if (auto* r = p->rec(this)) r->startSpin = degPerSec * kDegToRad;
}
void RigidBody2D::addTorque(float torque) {
    if (Physics2DImpl* p = existing()) p->world->addTorque(handle_, torque);
}
void RigidBody2D::addForce(Vec2 force) {
    if (Physics2DImpl* p = existing()) p->world->addForce(handle_, force);
}

RigidBody2D* Collider2D::attachedBody() const { return bodyFor(&object()); }

void Collider2D::onCreate() {
    Physics2DImpl& p = physics();
    p.serials[this] = ++p.nextSerial;
}
void Collider2D::onEnable() { physics().queueCollider(*this); }
void Collider2D::onDisable() {
    if (Physics2DImpl* p = existing()) {
        p->dropCollider(*this);
        std::erase(p->pendingColliders, this);
    }
}
void Collider2D::onDestroy() {
    if (Physics2DImpl* p = existing()) p->forgetCollider(*this);
}

void Joint2D::declare(Fields<Joint2D>& f) { Physics2DImpl::jointFields(f); }
void WheelJoint2D::declare(Fields<WheelJoint2D>& f) {
    Physics2DImpl::jointFields(f);
    f.add("axis", &WheelJoint2D::axis, kLocalLength, +[](Vec2 a) { return a.x != 0 || a.y != 0; }, "a direction")
        .add("frequency", &WheelJoint2D::frequency, FieldRange::between(0, 1e3))  // Hz
        .add("dampingRatio", &WheelJoint2D::dampingRatio, FieldRange::between(0, 1e3))
        .add("travel", &WheelJoint2D::travel, FieldRange::between(0, 1e3));
}
void HingeJoint2D::declare(Fields<HingeJoint2D>& f) {
    Physics2DImpl::jointFields(f);
    f.add("useLimits", &HingeJoint2D::useLimits)
        .add("lowerAngle", &HingeJoint2D::lowerAngle, kAngleRange)
        .add("upperAngle", &HingeJoint2D::upperAngle, kAngleRange);
    f.rule({"lowerAngle", "upperAngle"}, +[](const HingeJoint2D& h) -> std::string {
        if (h.lowerAngle <= h.upperAngle) return "";
        return cat("upperAngle ", h.upperAngle, " is below lowerAngle ", h.lowerAngle);
    });
}

void Joint2D::setUseMotor(bool on) {
    useMotor_ = on;
    if (Physics2DImpl* p = existing()) p->pushMotor(*this);
}
void Joint2D::setMotor(JointMotor2D m) {
    motorSpeed_ = m.motorSpeed;
    maxMotorTorque_ = m.maxMotorTorque;
    useMotor_ = true;
    if (Physics2DImpl* p = existing()) p->pushMotor(*this);
}

bool Joint2D::built() const {
    Physics2DImpl* p = existing();
    return p && p->world->has(handle_);
}

void Joint2D::onCreate() {}
void Joint2D::onEnable() { physics().queueJoint(*this); }
void Joint2D::onDisable() {
    if (Physics2DImpl* p = existing()) {
        p->dropJoint(*this);
        std::erase(p->pendingJoints, this);
    }
}
void Joint2D::onDestroy() {
    if (Physics2DImpl* p = existing()) p->forgetJoint(*this);
}

float WheelJoint2D::jointSpeed() const {
    Physics2DImpl* p = existing();
    return p && p->world->has(handle_) ? p->world->jointSpeed(handle_) * kRadToDeg : 0;
}

float HingeJoint2D::jointAngle() const {
    Physics2DImpl* p = existing();
    return p && p->world->has(handle_) ? p->world->jointAngle(handle_) * kRadToDeg : 0;
}

// ---- Physics2D -------------------------------------------------------------------------------

Physics2D::Physics2D(std::unique_ptr<World2D> backend) : impl_(std::make_unique<Physics2DImpl>(*this, std::move(backend))) {
    impl_->world->setGravity(gravity);
}
Physics2D::~Physics2D() = default;

void Physics2D::setGravity(Vec2 g) {
    gravity = g;
    impl_->world->setGravity(g);
}

void Physics2D::step(float dt) { impl_->step(dt); }

bool Physics2D::current(const ContactEvent& e) const {
    if (!componentAlive(e.objectA, e.a, e.serialA) || !componentAlive(e.objectB, e.b, e.serialB)) return false;
    // Not rebuilt since (a collider hidden and shown again is a new one), its body in play.
    auto* a = static_cast<const Collider2D*>(e.a);
    auto* b = static_cast<const Collider2D*>(e.b);
    return a->handle() == e.colliderA && b->handle() == e.colliderB && impl_->world->inPlay(e.colliderA) &&
           impl_->world->inPlay(e.colliderB);
}

Collider2D* Physics2D::colliderAt(Vec2 worldPoint) { return impl_->colliderAt(worldPoint); }
Object* Physics2D::pick(Vec3 origin, Vec3 dir, float maxDistance) {
    float len = dir.length();
    if (!(len > 0) || dir.z == 0) return nullptr;
    float t = -origin.z / dir.z;  // along dir, in units of its length
    if (!(std::fabs(t) * len <= maxDistance)) return nullptr;
    Vec3 at = origin + dir * t;
    Collider2D* c = impl_->colliderAt({at.x, at.y});
    return c ? &c->object() : nullptr;
}
void Physics2D::flush() { impl_->flush(); }
bool Physics2D::inUse() const {
    return !impl_->bodies.empty() || !impl_->serials.empty() || !impl_->pendingJoints.empty() || !impl_->retryJoints.empty();
}
int Physics2D::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
World2D& Physics2D::backend() { return *impl_->world; }

}  // namespace kb
