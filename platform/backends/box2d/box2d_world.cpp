// 2D physics over Box2D: one world, bodies built from scene objects, triggers
// handed to the engine after each step.
//
// Sections: scene fields; pose helpers; Physics2DImpl (queues, building, the
// step, triggers); component callbacks; Physics2D.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/backends/box2d/box2d_world.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics2d.h"

namespace kb {

// ---- Scene fields ------------------------------------------------------------------------

namespace {

// What a scene may give the 2D physics: far beyond any level, well short of
// where Box2D loses its precision, overflows or stops the program on its own
// checks (metres, kilograms, seconds, degrees).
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
        // Box2D keeps these in 16 bits.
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

inline b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 fromB2(b2Vec2 v) { return {v.x, v.y}; }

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

// The body's frame in the world, from its object's pose.
b2Transform objectFrame(const Object& o) {
    Vec3 p = o.position();
    return b2Transform(b2Vec2(p.x, p.y), b2Rot(viewAngle(o.rotation()) * kDegToRad));
}

// The RigidBody2D on the object or its nearest ancestor.
RigidBody2D* bodyFor(const Object* o) {
    for (; o; o = o->parent())
        if (RigidBody2D* rb = o->get<RigidBody2D>()) return rb;
    return nullptr;
}

// Maps points of a collider's own space into its body's space.
struct ShapeMap {
    const Object* obj;
    b2Transform body;
    bool mirrored = false;  // the mapping flips winding
    float scale = 1;        // largest stretch, for radii

    ShapeMap(const Object& o, const b2Transform& bodyFrame) : obj(&o), body(bodyFrame) {
        b2Vec2 a = (*this)({0, 0}), ex = (*this)({1, 0}) - a, ey = (*this)({0, 1}) - a;
        mirrored = b2Cross(ex, ey) < 0;
        scale = std::max(ex.Length(), ey.Length());
    }
    b2Vec2 operator()(Vec2 local) const {
        Vec3 w = obj->transformPoint({local.x, local.y, 0});
        return b2MulT(body, b2Vec2(w.x, w.y));
    }
};

// Points closer than this would trip Box2D's own checks.
constexpr float kWeld = 2.0f * b2_linearSlop;

// Drops points that sit on their predecessor (and, for a loop, on the first).
void weld(std::vector<b2Vec2>& pts, bool closed) {
    size_t n = 0;
    for (size_t i = 0; i < pts.size(); ++i)
        if (n == 0 || b2DistanceSquared(pts[i], pts[n - 1]) > kWeld * kWeld) pts[n++] = pts[i];
    pts.resize(n);
    while (closed && pts.size() > 1 && b2DistanceSquared(pts.front(), pts.back()) <= kWeld * kWeld) pts.pop_back();
}

// How far from its body's origin a shape may reach: float positions are still
// far finer than Box2D's own tolerances there. Beyond it (a level's values at
// a large scale) the shape is left out.
constexpr float kReach = 1e6f;

bool withinReach(b2Vec2 p) { return std::fabs(p.x) <= kReach && std::fabs(p.y) <= kReach; }  // false for NaN too

bool allWithinReach(const std::vector<b2Vec2>& pts) {
    return std::all_of(pts.begin(), pts.end(), [](b2Vec2 p) { return withinReach(p); });
}

// Box2D finds a body's turning inertia about its centre by taking the
// centre's share off the inertia about the body's origin: for a shape far
// from that origin for its size, float keeps nothing of the difference and
// Box2D stops the program. Whether adding shape (at density) leaves a real one.
bool keepsInertia(b2Body* body, const b2Shape& shape, float density) {
    if (body->GetType() != b2_dynamicBody || body->IsFixedRotation() || density <= 0) return true;
    float mass = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    auto add = [&](const b2MassData& md) {
        mass += md.mass;
        centre += md.mass * md.center;
        inertia += md.I;
    };
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() <= 0) continue;
        b2MassData md;
        f->GetMassData(&md);
        add(md);
    }
    b2MassData md;
    shape.ComputeMass(&md, density);
    add(md);
    if (!(mass > 0)) return std::isfinite(mass);
    centre *= 1.0f / mass;
    float aboutCentre = inertia - mass * b2Dot(centre, centre);
    // A thousandth of a percent of what it was taken from: above float's noise.
    return std::isfinite(aboutCentre) && aboutCentre > 1e-5f * inertia;
}

// Whether the points span an area (not all on one line).
bool spansArea(const std::vector<b2Vec2>& pts) {
    for (size_t i = 1; i < pts.size(); ++i)
        for (size_t j = i + 1; j < pts.size(); ++j)
            if (std::fabs(b2Cross(pts[i] - pts[0], pts[j] - pts[0])) > 1e-5f) return true;
    return false;
}

}  // namespace

// ---- Physics2DImpl -----------------------------------------------------------------------

struct Physics2DImpl {
    struct BodyRec {
        RigidBody2D* rb = nullptr;
        Object* obj = nullptr;
        b2Body* body = nullptr;
        uint32_t version = 0;  // poseVersion when the body last matched its object
        Vec2 startVelocity;    // set before the body was built
        float startSpin = 0;   // radians per second
    };
    struct Touch {
        b2Fixture* sensor;
        b2Fixture* other;
        int contacts;
    };
    struct Entry {
        Collider2D* trigger;
        Collider2D* other;
        b2Fixture* triggerFixture;
        b2Fixture* otherFixture;
    };

    // Counts touching contacts per (sensor, other) fixture pair; queues first touches.
    struct Contacts : b2ContactListener {
        Physics2DImpl* p = nullptr;
        void BeginContact(b2Contact* c) override {
            b2Fixture* a = c->GetFixtureA();
            b2Fixture* b = c->GetFixtureB();
            if (a->IsSensor()) p->touchBegan(a, b);
            if (b->IsSensor()) p->touchBegan(b, a);
        }
        void EndContact(b2Contact* c) override {
            b2Fixture* a = c->GetFixtureA();
            b2Fixture* b = c->GetFixtureB();
            if (a->IsSensor()) p->touchEnded(a, b);
            if (b->IsSensor()) p->touchEnded(b, a);
        }
    };
    // Box2D takes fixtures and joints down with their body: forget them.
    struct Goodbyes : b2DestructionListener {
        void SayGoodbye(b2Joint* j) override {
            if (auto* jc = reinterpret_cast<Joint2D*>(j->GetUserData().pointer); jc && jc->native == j) jc->native = nullptr;
        }
        void SayGoodbye(b2Fixture* f) override {
            if (auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer); c && c->native == f) c->native = nullptr;
        }
    };

    Contacts contacts;
    Goodbyes goodbyes;
    std::unique_ptr<b2World> world;
    b2Body* ground = nullptr;

    // Every registered body in registration order (parents before children);
    // the first `built` have their b2Body.
    std::vector<BodyRec> bodies;
    size_t built = 0;
    std::vector<Collider2D*> pendingColliders, retryColliders;
    std::vector<Joint2D*> pendingJoints, retryJoints;
    std::vector<Touch> touching;
    std::vector<Entry> entries;
    std::unordered_map<const Collider2D*, uint64_t> serials;  // creation order, for colliderAt
    uint64_t nextSerial = 0;
    std::vector<b2Vec2> scratch;

    explicit Physics2DImpl(Vec2 gravity) : world(std::make_unique<b2World>(toB2(gravity))) {
        contacts.p = this;
        world->SetContactListener(&contacts);
        world->SetDestructionListener(&goodbyes);
        b2BodyDef def;
        ground = world->CreateBody(&def);
    }
    ~Physics2DImpl() {
        // Components outliving the world must not keep pointers into it.
        for (auto& r : bodies) r.rb->native = nullptr;
        world.reset();
    }

    BodyRec* rec(const RigidBody2D* rb) {
        for (auto& r : bodies)
            if (r.rb == rb) return &r;
        return nullptr;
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
            if (b2Body* b = bodies[i].body) world->DestroyBody(b);
            rb.native = nullptr;
            bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < built) --built;
            return;
        }
    }
    void queueCollider(Collider2D& c) { pendingColliders.push_back(&c); }
    void dropCollider(Collider2D& c) {
        if (auto* f = static_cast<b2Fixture*>(c.native)) {
            b2Body* b = f->GetBody();
            b->DestroyFixture(f);
            c.native = nullptr;
            applyMass(b);
        }
    }
    void forgetCollider(Collider2D& c) {
        dropCollider(c);
        std::erase(pendingColliders, &c);
        std::erase(retryColliders, &c);
        serials.erase(&c);
        for (auto& e : entries)
            if (e.trigger == &c || e.other == &c) e.trigger = e.other = nullptr;
    }
    void queueJoint(Joint2D& j) { pendingJoints.push_back(&j); }
    void dropJoint(Joint2D& j) {
        if (auto* nj = static_cast<b2Joint*>(j.native)) world->DestroyJoint(nj);
        j.native = nullptr;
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
            b2BodyDef def;
            if (rb.bodyType == "dynamic") def.type = b2_dynamicBody;
            else if (rb.bodyType == "kinematic") def.type = b2_kinematicBody;
            else if (rb.bodyType == "static") def.type = b2_staticBody;
            else {
                logError(cat("physics: object '", r.obj->path(), "': RigidBody2D bodyType '", rb.bodyType,
                             "' is not dynamic, kinematic or static; using dynamic"));
                def.type = b2_dynamicBody;
            }
            b2Transform xf = objectFrame(*r.obj);
            def.position = xf.p;
            def.angle = xf.q.GetAngle();
            def.linearVelocity = toB2(r.startVelocity);
            def.angularVelocity = r.startSpin;
            def.gravityScale = rb.gravityScale;
            def.linearDamping = rb.linearDamping;
            def.angularDamping = rb.angularDamping;
            def.fixedRotation = rb.fixedRotation;
            def.bullet = rb.bullet;
            def.enabled = rb.active();
            def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
            r.body = world->CreateBody(&def);
            r.version = poseVersion(r.obj);
            rb.native = r.body;
        }
    }

    // Objects moved by code since their body last matched them teleport the body.
    void pushMovedPoses() {
        for (size_t i = 0; i < built; ++i) {
            BodyRec& r = bodies[i];
            uint32_t v = poseVersion(r.obj);
            if (v == r.version) continue;
            r.version = v;
            b2Transform xf = objectFrame(*r.obj);
            r.body->SetTransform(xf.p, xf.q.GetAngle());
            r.body->SetAwake(true);
        }
    }

    // A body's own mass replaces the one its colliders' densities give, centre kept.
    void applyMass(b2Body* b) {
        auto* rb = reinterpret_cast<RigidBody2D*>(b->GetUserData().pointer);
        if (!rb || rb->mass <= 0 || b->GetType() != b2_dynamicBody) return;
        b2MassData md;
        b->GetMassData(&md);
        float d2 = b2Dot(md.center, md.center);
        float centreI = md.I - md.mass * d2;
        float I = md.mass > 0 && centreI > 0 ? centreI * (rb->mass / md.mass) + rb->mass * d2 : 0;
        // Box2D refuses an inertia that is not positive about the centre.
        if (I - rb->mass * d2 <= 0) I = 0;
        md.mass = rb->mass;
        md.I = I;
        b->SetMassData(&md);
    }

    bool colliderShape(Collider2D& c, const ShapeMap& map, b2FixtureDef& def, b2CircleShape& circle,
                       b2PolygonShape& poly, b2ChainShape& chain, std::string& why) {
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
            weld(scratch, true);
            if (scratch.size() < 3 || !spansArea(scratch)) return fail("BoxCollider2D is scaled flat");
            poly.Set(scratch.data(), static_cast<int32>(scratch.size()));
            def.shape = &poly;
        } else if (auto* ci = dynamic_cast<CircleCollider2D*>(&c)) {
            circle.m_p = map(c.offset);
            circle.m_radius = ci->radius * map.scale;
            if (!(circle.m_radius > 0)) return fail("CircleCollider2D radius must be positive");
            if (!withinReach(circle.m_p) || !(circle.m_radius <= kReach)) return fail(tooFar("CircleCollider2D"));
            def.shape = &circle;
        } else if (auto* pg = dynamic_cast<PolygonCollider2D*>(&c)) {
            if (pg->points.size() > b2_maxPolygonVertices)
                return fail(cat("PolygonCollider2D has ", pg->points.size(), " points (at most ", b2_maxPolygonVertices, ")"));
            for (Vec2 p : pg->points) scratch.push_back(map(c.offset + p));
            if (!allWithinReach(scratch)) return fail(tooFar("PolygonCollider2D"));
            weld(scratch, true);
            if (scratch.size() < 3 || !spansArea(scratch))
                return fail("PolygonCollider2D needs at least 3 points that enclose an area");
            poly.Set(scratch.data(), static_cast<int32>(scratch.size()));
            def.shape = &poly;
        } else if (auto* ch = dynamic_cast<ChainCollider2D*>(&c)) {
            for (Vec2 p : ch->points) scratch.push_back(map(c.offset + p));
            if (!allWithinReach(scratch)) return fail(tooFar("ChainCollider2D"));
            // Box2D edges collide on their right; ours on the left of the point order.
            if (!map.mirrored) std::reverse(scratch.begin(), scratch.end());
            weld(scratch, ch->loop);
            if (ch->loop) {
                if (scratch.size() < 3) return fail("ChainCollider2D loop needs at least 3 distinct points");
                chain.CreateLoop(scratch.data(), static_cast<int32>(scratch.size()));
            } else {
                if (scratch.size() < 2) return fail("ChainCollider2D needs at least 2 distinct points");
                // Ghosts continue the end edges straight on.
                b2Vec2 first = scratch.front(), last = scratch.back();
                b2Vec2 prev = first + (first - scratch[1]);
                b2Vec2 next = last + (last - scratch[scratch.size() - 2]);
                chain.CreateChain(scratch.data(), static_cast<int32>(scratch.size()), prev, next);
            }
            def.shape = &chain;
        } else {
            return fail("unknown collider kind");
        }
        return true;
    }

    void buildCollider(Collider2D& c) {
        if (c.native || !c.active()) return;  // built already, or queued again when enabled
        RigidBody2D* rb = bodyFor(&c.object());
        b2Body* body = ground;
        if (rb) {
            body = static_cast<b2Body*>(rb->native);
            if (!body) {  // its body is not registered yet: try at the next flush
                pendingColliders.push_back(&c);
                return;
            }
        }
        ShapeMap map(c.object(), rb ? objectFrame(rb->object()) : b2Transform(b2Vec2_zero, b2Rot(0)));
        b2FixtureDef def;
        b2CircleShape circle;
        b2PolygonShape poly;
        b2ChainShape chain;
        std::string why;
        if (!colliderShape(c, map, def, circle, poly, chain, why)) {
            logError(cat("physics: object '", c.object().path(), "': ", why, "; collider left out"));
            return;
        }
        if (!keepsInertia(body, *def.shape, c.density)) {
            logError(cat("physics: object '", c.object().path(), "': ", c.type().name,
                         " lies too far from its body's origin for its size; collider left out"));
            return;
        }
        def.density = c.density;
        def.friction = c.friction;
        def.restitution = c.restitution;
        def.isSensor = c.isTrigger;
        def.filter.groupIndex = static_cast<int16_t>(c.group);
        def.filter.categoryBits = static_cast<uint16_t>(c.category);
        def.filter.maskBits = static_cast<uint16_t>(c.mask);
        def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
        c.native = body->CreateFixture(&def);
        applyMass(body);
        if (body->GetType() != b2_staticBody) body->SetAwake(true);
    }

    void buildJoint(Joint2D& j) {
        if (j.native || !j.active()) return;
        RigidBody2D* rbB = bodyFor(&j.object());
        RigidBody2D* rbA = j.connectedBody.get();
        std::string kind = j.type().name;
        if (!rbB) {
            logError(cat("physics: object '", j.object().path(), "': ", kind, " needs a RigidBody2D on its object; joint left out"));
            return;
        }
        auto* b = static_cast<b2Body*>(rbB->native);
        auto* a = rbA ? static_cast<b2Body*>(rbA->native) : ground;
        if (!a || !b) {
            pendingJoints.push_back(&j);
            return;
        }
        if (a == b) {
            logError(cat("physics: object '", j.object().path(), "': ", kind, " connects a body to itself; joint left out"));
            return;
        }
        Vec3 aw = j.object().transformPoint({j.anchor.x, j.anchor.y, 0});
        b2Vec2 anchor(aw.x, aw.y);
        b2Joint* made = nullptr;
        if (auto* w = dynamic_cast<WheelJoint2D*>(&j)) {
            b2Vec2 axis = b2Mul(a->GetTransform().q, toB2(w->axis));
            if (axis.Normalize() < b2_epsilon) {
                logError(cat("physics: object '", j.object().path(), "': WheelJoint2D axis is zero; joint left out"));
                return;
            }
            b2WheelJointDef def;
            def.Initialize(a, b, anchor, axis);
            b2LinearStiffness(def.stiffness, def.damping, w->frequency, w->dampingRatio, a, b);
            def.enableLimit = w->travel > 0;
            def.lowerTranslation = -w->travel;
            def.upperTranslation = w->travel;
            def.enableMotor = j.useMotor_;
            def.motorSpeed = j.motorSpeed_ * kDegToRad;
            def.maxMotorTorque = j.maxMotorTorque_;
            def.collideConnected = j.collideConnected;
            def.userData.pointer = reinterpret_cast<uintptr_t>(&j);
            made = world->CreateJoint(&def);
        } else if (auto* h = dynamic_cast<HingeJoint2D*>(&j)) {
            b2RevoluteJointDef def;
            def.Initialize(a, b, anchor);
            def.enableLimit = h->useLimits;
            def.lowerAngle = std::min(h->lowerAngle, h->upperAngle) * kDegToRad;
            def.upperAngle = std::max(h->lowerAngle, h->upperAngle) * kDegToRad;
            def.enableMotor = j.useMotor_;
            def.motorSpeed = j.motorSpeed_ * kDegToRad;
            def.maxMotorTorque = j.maxMotorTorque_;
            def.collideConnected = j.collideConnected;
            def.userData.pointer = reinterpret_cast<uintptr_t>(&j);
            made = world->CreateJoint(&def);
        } else {
            logError(cat("physics: object '", j.object().path(), "': unknown joint kind ", kind));
            return;
        }
        j.native = made;
        a->SetAwake(true);
        b->SetAwake(true);
    }

    // Hands the motor record to the built joint, if there is one.
    static void pushMotor(Joint2D& j) {
        auto* nj = static_cast<b2Joint*>(j.native);
        if (!nj) return;
        float speed = j.motorSpeed_ * kDegToRad;
        if (nj->GetType() == e_wheelJoint) {
            auto* w = static_cast<b2WheelJoint*>(nj);
            w->EnableMotor(j.useMotor_);
            w->SetMotorSpeed(speed);
            w->SetMaxMotorTorque(j.maxMotorTorque_);
        } else if (nj->GetType() == e_revoluteJoint) {
            auto* r = static_cast<b2RevoluteJoint*>(nj);
            r->EnableMotor(j.useMotor_);
            r->SetMotorSpeed(speed);
            r->SetMaxMotorTorque(j.maxMotorTorque_);
        }
        nj->GetBodyA()->SetAwake(true);
        nj->GetBodyB()->SetAwake(true);
    }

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
        world->Step(dt, 8, 3);
        for (size_t i = 0; i < built; ++i) {
            BodyRec& r = bodies[i];
            b2Body* b = r.body;
            if (b->GetType() == b2_staticBody || !b->IsAwake() || !b->IsEnabled()) continue;
            b2Vec2 p = b->GetPosition();
            b2Vec2 v = b->GetLinearVelocity();
            float a = b->GetAngle(), w = b->GetAngularVelocity();
            if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(a) && std::isfinite(v.x) && std::isfinite(v.y) &&
                  std::isfinite(w))) {
                // Nothing goes on from a state that is no number: not the pose, not the game.
                Engine::get().fault(cat("physics: object '", r.obj->path(), "': its body's state is no longer a finite number (position ",
                                        p.x, ",", p.y, ", velocity ", v.x, ",", v.y, "); the run is stopped"));
                return;
            }
            Object& o = *r.obj;
            Vec3 was = o.position();
            o.syncPoseFromPhysics({p.x, p.y, was.z}, withViewAngle(o.rotation(), b->GetAngle() * kRadToDeg));
        }
    }

    void touchBegan(b2Fixture* sensor, b2Fixture* other) {
        for (auto& t : touching)
            if (t.sensor == sensor && t.other == other) {
                ++t.contacts;
                return;
            }
        touching.push_back({sensor, other, 1});
        entries.push_back({reinterpret_cast<Collider2D*>(sensor->GetUserData().pointer),
                           reinterpret_cast<Collider2D*>(other->GetUserData().pointer), sensor, other});
    }
    void touchEnded(b2Fixture* sensor, b2Fixture* other) {
        for (size_t i = 0; i < touching.size(); ++i) {
            Touch& t = touching[i];
            if (t.sensor != sensor || t.other != other) continue;
            if (--t.contacts == 0) {
                t = touching.back();
                touching.pop_back();
            }
            return;
        }
    }

    // Outside the step, so game code may change the world from its callbacks.
    void deliverTriggers() {
        if (entries.empty()) return;
        Engine& engine = Engine::get();
        // Callbacks cannot add entries (only a step can) but may void them.
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry e = entries[i];
            if (!e.trigger || !e.other) continue;
            if (e.trigger->native != e.triggerFixture || e.other->native != e.otherFixture) continue;
            if (!e.triggerFixture->GetBody()->IsEnabled() || !e.otherFixture->GetBody()->IsEnabled()) continue;
            engine.notifyTrigger(*e.trigger, *e.other);
        }
        entries.clear();
    }

    // ---- Queries ----

    Collider2D* colliderAt(Vec2 point) {
        flush();
        struct Query : b2QueryCallback {
            Physics2DImpl* p;
            b2Vec2 at;
            Collider2D* best = nullptr;
            uint64_t bestSerial = 0;
            bool ReportFixture(b2Fixture* f) override {
                auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
                if (!c || !f->TestPoint(at)) return true;
                auto it = p->serials.find(c);
                uint64_t s = it == p->serials.end() ? 0 : it->second;
                if (!best || s > bestSerial) best = c, bestSerial = s;
                return true;
            }
        } q;
        q.p = this;
        q.at = toB2(point);
        b2AABB box;
        box.lowerBound = q.at - b2Vec2(0.001f, 0.001f);
        box.upperBound = q.at + b2Vec2(0.001f, 0.001f);
        world->QueryAABB(&q, box);
        return q.best;
    }
};

b2World* box2dWorld(Physics2D& physics) { return physics.impl().world.get(); }

// ---- Component callbacks -------------------------------------------------------------------

namespace {
// The world, made on first use (bodies, colliders and joints coming into play).
Physics2DImpl& physics() { return Engine::get().physics2d().impl(); }
// The world if there is one (bodies, colliders and joints leaving it).
Physics2DImpl* existing() {
    Physics2D* p = Engine::exists() ? Engine::get().existingPhysics2d() : nullptr;
    return p ? &p->impl() : nullptr;
}
}  // namespace

void RigidBody2D::onCreate() { physics().addBody(*this); }
void RigidBody2D::onEnable() {
    if (auto* b = static_cast<b2Body*>(native)) {
        // While hidden the object followed its parent; the body picks up from
        // there, moving as the nearest body above it does (a rider shown again
        // on a moving bike).
        Vec3 p = object().position();
        b->SetTransform(b2Vec2(p.x, p.y), object().rotation().zAngle() * kDegToRad);
        for (Object* up = object().parent(); up; up = up->parent())
            if (auto* rb = up->get<RigidBody2D>(); rb && rb->native && rb->active()) {
                auto* ub = static_cast<b2Body*>(rb->native);
                b->SetLinearVelocity(ub->GetLinearVelocityFromWorldPoint(b->GetPosition()));
                b->SetAngularVelocity(ub->GetAngularVelocity());
                break;
            }
        b->SetEnabled(true);
        b->SetAwake(true);
    }
}
void RigidBody2D::onDisable() {
    if (auto* b = static_cast<b2Body*>(native)) b->SetEnabled(false);
}
void RigidBody2D::onDestroy() {
    if (Physics2DImpl* p = existing()) p->removeBody(*this);
}

Vec2 RigidBody2D::velocity() const {
    if (auto* b = static_cast<b2Body*>(native)) return fromB2(b->GetLinearVelocity());
    auto* p = existing();
    auto* r = p ? p->rec(this) : nullptr;
    return r ? r->startVelocity : Vec2{};
}
void RigidBody2D::setVelocity(Vec2 v) {
    if (auto* b = static_cast<b2Body*>(native)) {
        b->SetLinearVelocity(toB2(v));
        b->SetAwake(true);
    } else if (auto* p = existing()) {
        if (auto* r = p->rec(this)) r->startVelocity = v;
    }
}
float RigidBody2D::angularVelocity() const {
    if (auto* b = static_cast<b2Body*>(native)) return b->GetAngularVelocity() * kRadToDeg;
    auto* p = existing();
    auto* r = p ? p->rec(this) : nullptr;
    return r ? r->startSpin * kRadToDeg : 0;
}
void RigidBody2D::setAngularVelocity(float degPerSec) {
    if (auto* b = static_cast<b2Body*>(native)) {
        b->SetAngularVelocity(degPerSec * kDegToRad);
        b->SetAwake(true);
    } else if (auto* p = existing()) {
        if (auto* r = p->rec(this)) r->startSpin = degPerSec * kDegToRad;
    }
}
void RigidBody2D::addTorque(float torque) {
    if (auto* b = static_cast<b2Body*>(native)) b->ApplyTorque(torque, true);
}
void RigidBody2D::addForce(Vec2 force) {
    if (auto* b = static_cast<b2Body*>(native)) b->ApplyForceToCenter(toB2(force), true);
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
    Physics2DImpl::pushMotor(*this);
}
void Joint2D::setMotor(JointMotor2D m) {
    motorSpeed_ = m.motorSpeed;
    maxMotorTorque_ = m.maxMotorTorque;
    useMotor_ = true;
    Physics2DImpl::pushMotor(*this);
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
    auto* j = static_cast<b2Joint*>(native);
    return j && j->GetType() == e_wheelJoint ? static_cast<b2WheelJoint*>(j)->GetJointAngularSpeed() * kRadToDeg : 0;
}

float HingeJoint2D::jointAngle() const {
    auto* j = static_cast<b2Joint*>(native);
    return j && j->GetType() == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(j)->GetJointAngle() * kRadToDeg : 0;
}

// ---- Physics2D -------------------------------------------------------------------------------

Physics2D::Physics2D() : impl_(std::make_unique<Physics2DImpl>(gravity)) {}
Physics2D::~Physics2D() = default;

void Physics2D::setGravity(Vec2 g) {
    gravity = g;
    impl_->world->SetGravity(toB2(g));
}

void Physics2D::step(float dt) { impl_->step(dt); }
void Physics2D::deliverEvents() { impl_->deliverTriggers(); }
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

}  // namespace kb
