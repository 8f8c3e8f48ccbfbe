// 2D physics over Box2D: the World2D that Physics2D runs on. Bodies, fixtures
// and joints sit in tables of handles; each one's Box2D user data holds its
// handle, and the destruction listener frees the handles of what Box2D takes
// down with a body. Sensor contacts are counted per fixture pair (a chain
// touches a sensor once per edge) and told as trigger pairs.
//
// Sections: helpers (shape checks); Box2DWorld (tables, bodies, colliders,
// joints, the step and its trigger pairs, queries); the factory and the
// benchmarks' access.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/backends/box2d/box2d_world.h"
#include "platform/physics/physics_world.h"

namespace kb {

// createCollider checks point counts against Box2D's limit, while callers see only
// kMaxPolygonPoints2D; the build stops if the two ever differ.
static_assert(kMaxPolygonPoints2D == b2_maxPolygonVertices);

namespace {

inline b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 fromB2(b2Vec2 v) { return {v.x, v.y}; }

// Points closer than this would trip Box2D's own checks.
constexpr float kWeld = 2.0f * b2_linearSlop;

// Drops points that sit on their predecessor (and, for a loop, on the first).
void weld(std::vector<b2Vec2>& pts, bool closed) {
    // Kept points are packed to the front in place, and n counts them. Each point is measured
    // against the last one kept, not the last one read, so a run of tiny steps cannot vanish
    // whole: with a weld distance of 0.01, x = 0, 0.006, 0.012 keeps 0 and 0.012.
    size_t n = 0;
    for (size_t i = 0; i < pts.size(); ++i)
        if (n == 0 || b2DistanceSquared(pts[i], pts[n - 1]) > kWeld * kWeld) pts[n++] = pts[i];
    // The tail past n is stale and must go before the loop below looks at back(). That loop
    // removes from the end, so the first point stays.
    pts.resize(n);
    while (closed && pts.size() > 1 && b2DistanceSquared(pts.front(), pts.back()) <= kWeld * kWeld) pts.pop_back();
}

// Whether the points span an area (not all on one line).
bool spansArea(const std::vector<b2Vec2>& pts) {
    // The cross product is twice the area of the triangle with pts[0]. If every pair gives about
    // zero, all points lie on one line through pts[0]; fewer than three points give false.
    for (size_t i = 1; i < pts.size(); ++i)
        for (size_t j = i + 1; j < pts.size(); ++j)
            if (std::fabs(b2Cross(pts[i] - pts[0], pts[j] - pts[0])) > 1e-5f) return true;
    return false;
}

// Box2D finds a body's turning inertia about its centre by taking the
// centre's share off the inertia about the body's origin: for a shape far
// from that origin for its size, float keeps nothing of the difference and
// Box2D stops the program. Whether adding shape (at density) leaves a real one.
bool keepsInertia(b2Body* body, const b2Shape& shape, float density) {
    // Only a dynamic body that may turn has an inertia to lose, and a shape without density adds
    // nothing to it.
    if (body->GetType() != b2_dynamicBody || body->IsFixedRotation() || density <= 0) return true;
    float mass = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    // md.I is about the body's origin, so inertias simply add up. centre holds a mass-weighted sum
    // until it is divided by the mass below.
    auto add = [&](const b2MassData& md) {
        mass += md.mass;
        centre += md.mass * md.center;
        inertia += md.I;
    };
    // Box2D works out the mass anew from all fixtures when one is added, so those already on the
    // body count too.
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() <= 0) continue;
        b2MassData md;
        f->GetMassData(&md);
        add(md);
    }
    b2MassData md;
    shape.ComputeMass(&md, density);
    add(md);
    // Written as a negation so that NaN lands here as well: a mass of zero passes, NaN is refused.
    if (!(mass > 0)) return std::isfinite(mass);
    centre *= 1.0f / mass;
    // A circle of radius 0.5 and mass m has 0.125m about its centre. At 10 units from the origin
    // the total is 100.125m, a share of about 0.00125, which passes; at 1000 units the share is
    // about 1.25e-7, which is refused.
    float aboutCentre = inertia - mass * b2Dot(centre, centre);
    // A thousandth of a percent of what it was taken from: above float's noise.
    return std::isfinite(aboutCentre) && aboutCentre > 1e-5f * inertia;
}

b2BodyType bodyType(BodyDef2D::Type t) {
    switch (t) {
        case BodyDef2D::Type::Kinematic: return b2_kinematicBody;
        case BodyDef2D::Type::Static: return b2_staticBody;
        case BodyDef2D::Type::Dynamic: break;
    }
    // Outside the switch, so a value that matches no case also becomes dynamic.
    return b2_dynamicBody;
}

}  // namespace

// ---- Box2DWorld ------------------------------------------------------------------------------

class Box2DWorld final : public World2D {
public:
    // Gravity is zero until setGravity. The ground is a default, hence static, body at the origin;
    // it has no record in bodies_ and stands in wherever a collider or a joint's first body is
    // given no handle.
    Box2DWorld() : world_(std::make_unique<b2World>(b2Vec2(0, 0))) {
        listener_.w = this;
        world_->SetContactListener(&listener_);
        world_->SetDestructionListener(&listener_);
        b2BodyDef def;
        ground_ = world_->CreateBody(&def);
    }
    // The tables are declared after world_ and would otherwise be destroyed before it. Resetting
    // here takes the world down while the listener and the tables still exist.
    ~Box2DWorld() override { world_.reset(); }

    b2World& world() { return *world_; }
    // Null for a handle that names no body. The methods below rely on this to do nothing, or to
    // return defaults, for a body already destroyed.
    b2Body* body(BodyId id) const {
        const BodyRec* r = bodies_.get(id);
        return r ? r->body : nullptr;
    }

    void setGravity(Vec2 g) override { world_->SetGravity(toB2(g)); }

    // ---- Bodies ----

    BodyId createBody(const BodyDef2D& d) override {
        b2BodyDef def;
        def.type = bodyType(d.type);
        def.position = toB2(d.position);
        def.angle = d.angle;
        def.linearVelocity = toB2(d.velocity);
        def.angularVelocity = d.spin;
        def.gravityScale = d.gravityScale;
        def.linearDamping = d.linearDamping;
        def.angularDamping = d.angularDamping;
        def.fixedRotation = d.fixedRotation;
        def.bullet = d.bullet;
        def.enabled = d.enabled;
        // The record comes first, with a null body, because the definition must carry the handle
        // before Box2D copies it into the new body.
        BodyId id = bodies_.add({nullptr, d.mass});
        def.userData.pointer = slotWord(id);
        bodies_.get(id)->body = world_->CreateBody(&def);
        return id;
    }
    void destroyBody(BodyId id) override {
        // Its fixtures and joints say goodbye (their handles go) on the way.
        if (b2Body* b = body(id)) world_->DestroyBody(b);
        // Last, because DestroyBody calls back into the listener while it ends the body's contacts
        // and frees its fixtures and joints.
        bodies_.remove(id);
    }

    bool has(BodyId id) const override { return bodies_.get(id) != nullptr; }

    BodyState2D state(BodyId id) const override {
        BodyState2D s;
        b2Body* b = body(id);
        if (!b) return s;
        s.position = fromB2(b->GetPosition());
        s.angle = b->GetAngle();
        s.velocity = fromB2(b->GetLinearVelocity());
        s.spin = b->GetAngularVelocity();
        // A kinematic body counts as moving for as long as it is awake, even at zero velocity; a
        // sleeping or disabled one does not.
        s.moving = b->GetType() != b2_staticBody && b->IsAwake() && b->IsEnabled();
        return s;
    }
    Vec2 velocityAt(BodyId id, Vec2 worldPoint) const override {
        b2Body* b = body(id);
        return b ? fromB2(b->GetLinearVelocityFromWorldPoint(toB2(worldPoint))) : Vec2{};
    }
    void setPose(BodyId id, Vec2 position, float angle) override {
        if (b2Body* b = body(id)) {
            b->SetTransform(toB2(position), angle);
            // SetTransform does not wake a body, so a sleeping one would hang in the air where it
            // was put.
            b->SetAwake(true);
        }
    }
    void setVelocity(BodyId id, Vec2 v) override {
        if (b2Body* b = body(id)) {
            b->SetLinearVelocity(toB2(v));
            b->SetAwake(true);
        }
    }
    void setSpin(BodyId id, float w) override {
        if (b2Body* b = body(id)) {
            b->SetAngularVelocity(w);
            b->SetAwake(true);
        }
    }
    void setEnabled(BodyId id, bool on) override {
        b2Body* b = body(id);
        if (!b) return;
        // Disabling destroys the body's contacts, so a trigger pair it was part of is told as
        // ended; enabling lets the next step find contacts again.
        b->SetEnabled(on);
        if (on) b->SetAwake(true);
    }
    void addForce(BodyId id, Vec2 force) override {
        if (b2Body* b = body(id)) b->ApplyForceToCenter(toB2(force), true);
    }
    void addTorque(BodyId id, float torque) override {
        if (b2Body* b = body(id)) b->ApplyTorque(torque, true);
    }

    // ---- Colliders ----

    ColliderId createCollider(BodyId bodyId, const ColliderDef2D& d, ShapeFault2D* fault) override {
        // The fault is written only on refusal, so after a success it holds whatever the caller
        // had in it.
        auto refuse = [&](ShapeFault2D why) {
            if (fault) *fault = why;
            return ColliderId{};
        };
        b2Body* b = ground_;
        // No handle means the ground, but a handle to a body that is gone is refused. The fault is
        // None then, since the shape is not to blame.
        if (bodyId && !(b = body(bodyId))) return refuse(ShapeFault2D::None);
        b2FixtureDef def;
        // CreateFixture clones the shape, so locals will do. They are declared outside the switch
        // because def.shape points at one of them until that call.
        b2CircleShape circle;
        b2PolygonShape poly;
        b2ChainShape chain;
        scratch_.clear();
        for (Vec2 p : d.points) scratch_.push_back(toB2(p));
        switch (d.shape) {
            case ColliderDef2D::Shape::Circle:
                circle.m_p = toB2(d.center);
                circle.m_radius = d.radius;
                def.shape = &circle;
                break;
            case ColliderDef2D::Shape::Polygon:
                weld(scratch_, true);
                // Box2D asserts on too few or too many points, so the count is taken after
                // welding. (0,0), (1,0), (2,0) passes the count but spans no area. Set builds the
                // convex hull, so a dent in the outline is filled.
                if (scratch_.size() < 3 || scratch_.size() > b2_maxPolygonVertices || !spansArea(scratch_))
                    return refuse(ShapeFault2D::Flat);
                poly.Set(scratch_.data(), static_cast<int32>(scratch_.size()));
                def.shape = &poly;
                break;
            case ColliderDef2D::Shape::Loop:
                // CreateLoop adds the closing edge itself. Points that repeat the start, such as
                // (0,0), (1,0), (0,1), (0,0), are welded down to three.
                weld(scratch_, true);
                if (scratch_.size() < 3) return refuse(ShapeFault2D::Flat);
                chain.CreateLoop(scratch_.data(), static_cast<int32>(scratch_.size()));
                def.shape = &chain;
                break;
            case ColliderDef2D::Shape::Chain: {
                weld(scratch_, false);
                if (scratch_.size() < 2) return refuse(ShapeFault2D::Flat);
                // Ghosts continue the end edges straight on.
                b2Vec2 first = scratch_.front(), last = scratch_.back();
                // For a chain starting (0,0), (1,0) the ghost before it is (-1,0); for one ending
                // (2,1), (3,1) the ghost after it is (4,1). Both need the two points checked for
                // above.
                b2Vec2 prev = first + (first - scratch_[1]);
                b2Vec2 next = last + (last - scratch_[scratch_.size() - 2]);
                chain.CreateChain(scratch_.data(), static_cast<int32>(scratch_.size()), prev, next);
                def.shape = &chain;
                break;
            }
        }
        // Must come before CreateFixture, which works out the mass at once. It is also the last
        // refusal, so no handle has to be taken back.
        if (!keepsInertia(b, *def.shape, d.density)) return refuse(ShapeFault2D::Unbalanced);
        def.density = d.density;
        def.friction = d.friction;
        def.restitution = d.restitution;
        def.isSensor = d.isTrigger;
        // Box2D filters in 16 bits, so higher bits are cut off: a category of 0x10000 becomes 0.
        // Two fixtures sharing a nonzero group skip the masks: positive collides, negative does
        // not.
        def.filter.groupIndex = static_cast<int16_t>(d.group);
        def.filter.categoryBits = static_cast<uint16_t>(d.category);
        def.filter.maskBits = static_cast<uint16_t>(d.mask);
        ColliderId id = fixtures_.add({});
        def.userData.pointer = slotWord(id);
        fixtures_.get(id)->fixture = b->CreateFixture(&def);
        // CreateFixture may have replaced the body's mass with the one from densities, so the
        // body's own mass is put back after it.
        applyMass(b);
        if (b->GetType() != b2_staticBody) b->SetAwake(true);
        return id;
    }
    void destroyCollider(ColliderId id) override {
        FixtureRec* r = fixtures_.get(id);
        if (!r) return;
        b2Fixture* f = r->fixture;
        // Read before DestroyFixture frees f; the body is still needed for its mass.
        b2Body* b = f->GetBody();
        b->DestroyFixture(f);
        // DestroyFixture ends the fixture's contacts, and the listener looks up its handle for the
        // trigger ends, so the handle goes only afterwards. Box2D says no goodbye for a fixture
        // destroyed directly.
        fixtures_.remove(id);
        applyMass(b);
    }
    bool has(ColliderId id) const override { return fixtures_.get(id) != nullptr; }
    bool inPlay(ColliderId id) const override {
        const FixtureRec* r = fixtures_.get(id);
        return r && r->fixture->GetBody()->IsEnabled();
    }

    // ---- Joints ----

    JointId createJoint(const JointDef2D& d, JointFault2D* fault) override {
        // Only an empty bodyA means the ground; a stale one gives null and is refused, as is a
        // missing bodyB. Box2D asserts that the two bodies differ.
        b2Body* a = d.bodyA ? body(d.bodyA) : ground_;
        b2Body* b = body(d.bodyB);
        if (!a || !b || a == b) return {};
        b2Vec2 anchor = toB2(d.anchor);
        // What both kinds share: the motor and the connected bodies, and the
        // handle the joint carries back to its record.
        auto create = [&](auto& def) {
            def.enableMotor = d.useMotor;
            def.motorSpeed = d.motorSpeed;
            def.maxMotorTorque = d.maxMotorTorque;
            def.collideConnected = d.collideConnected;
            JointId made = joints_.add({});
            def.userData.pointer = slotWord(made);
            joints_.get(made)->joint = world_->CreateJoint(&def);
            return made;
        };
        JointId id;
        if (d.kind == JointDef2D::Kind::Wheel) {
            // The axis is given in body A's frame, while Initialize wants it in world space: with
            // A turned 90 degrees, (1,0) becomes (0,1). Normalize returns the length it had, which
            // is how a zero axis is caught.
            b2Vec2 axis = b2Mul(a->GetTransform().q, toB2(d.axis));
            if (axis.Normalize() < b2_epsilon) {
                if (fault) *fault = JointFault2D::ZeroAxis;
                return {};
            }
            b2WheelJointDef def;
            def.Initialize(a, b, anchor, axis);
            // The stiffness comes from the masses the bodies have now, so later mass changes alter
            // the spring's feel. At 2 Hz with masses 10 and 1, the effective mass is 10/11 and the
            // stiffness about 0.909 * 12.57^2 = 144.
            b2LinearStiffness(def.stiffness, def.damping, d.frequency, d.dampingRatio, a, b);
            // A travel of 0.2 limits the wheel to -0.2..0.2 along the axis; zero means no limit,
            // not a locked wheel.
            def.enableLimit = d.travel > 0;
            def.lowerTranslation = -d.travel;
            def.upperTranslation = d.travel;
            id = create(def);
        } else {
            b2RevoluteJointDef def;
            // Initialize takes the bodies' present angles as zero, so the limits below are
            // relative to the pose at creation.
            def.Initialize(a, b, anchor);
            def.enableLimit = d.useLimits;
            def.lowerAngle = d.lowerAngle;
            def.upperAngle = d.upperAngle;
            id = create(def);
        }
        // Creating a joint does not wake its bodies.
        a->SetAwake(true);
        b->SetAwake(true);
        return id;
    }
    void destroyJoint(JointId id) override {
        JointRec* r = joints_.get(id);
        if (!r) return;
        world_->DestroyJoint(r->joint);
        // As with fixtures, the destruction listener hears only of joints that fall with a body,
        // so a joint destroyed directly must give up its handle here.
        joints_.remove(id);
    }
    bool has(JointId id) const override { return joints_.get(id) != nullptr; }

    void setMotor(JointId id, bool on, float speed, float maxTorque) override {
        b2Joint* j = joint(id);
        if (!j) return;
        if (j->GetType() == e_wheelJoint) {
            auto* w = static_cast<b2WheelJoint*>(j);
            w->EnableMotor(on);
            w->SetMotorSpeed(speed);
            w->SetMaxMotorTorque(maxTorque);
        } else if (j->GetType() == e_revoluteJoint) {
            auto* r = static_cast<b2RevoluteJoint*>(j);
            r->EnableMotor(on);
            r->SetMotorSpeed(speed);
            r->SetMaxMotorTorque(maxTorque);
        }
        j->GetBodyA()->SetAwake(true);
        j->GetBodyB()->SetAwake(true);
    }
    float jointSpeed(JointId id) const override {
        b2Joint* j = joint(id);
        // For a wheel this is the turning speed, not the speed of the suspension along its axis.
        if (j && j->GetType() == e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetJointAngularSpeed();
        if (j && j->GetType() == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetJointSpeed();
        return 0;
    }
    float jointAngle(JointId id) const override {
        b2Joint* j = joint(id);
        if (j && j->GetType() == e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetJointAngle();
        if (j && j->GetType() == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetJointAngle();
        return 0;
    }

    // ---- The step ----

    void step(float dt) override { world_->Step(dt, 8, 3); }
    // Pairs pile up over several steps until clearEvents; step itself does not clear them.
    const std::vector<TriggerPair2D>& triggerBegins() const override { return begins_; }
    const std::vector<TriggerPair2D>& triggerEnds() const override { return ends_; }
    void clearEvents() override {
        begins_.clear();
        ends_.clear();
    }

    // ---- Queries ----

    void collidersAt(Vec2 point, std::vector<ColliderId>& out) override {
        // The box query may report fixtures that are merely near, so TestPoint decides. Returning
        // true keeps the search going to find overlapping colliders too. Hits are appended to out,
        // which is not cleared. Chains and loops have no inside and are never found.
        struct Query : b2QueryCallback {
            const Box2DWorld* w;
            b2Vec2 at;
            std::vector<ColliderId>* out;
            bool ReportFixture(b2Fixture* f) override {
                if (f->TestPoint(at)) out->push_back(w->idOf(f));
                return true;
            }
        } q;
        q.w = this;
        q.at = toB2(point);
        q.out = &out;
        b2AABB box;
        box.lowerBound = q.at - b2Vec2(0.001f, 0.001f);
        box.upperBound = q.at + b2Vec2(0.001f, 0.001f);
        world_->QueryAABB(&q, box);
    }

private:
    struct BodyRec {
        b2Body* body = nullptr;
        float mass = 0;  // the body's own, over its colliders' (0: theirs)
    };
    struct FixtureRec {
        b2Fixture* fixture = nullptr;
    };
    struct JointRec {
        b2Joint* joint = nullptr;
    };
    struct Touch {
        ColliderId sensor, other;
        // At least 1 while the entry is in touching_; it is removed on reaching 0.
        int contacts;
    };

    // Counts touching contacts per (sensor, other) fixture pair; Box2D takes
    // fixtures and joints down with their body: their handles go.
    struct Listener : b2ContactListener, b2DestructionListener {
        Box2DWorld* w = nullptr;
        void BeginContact(b2Contact* c) override {
            // Both sides are tested, so two touching sensors make two pairs, each with its own
            // sensor first.
            b2Fixture* a = c->GetFixtureA();
            b2Fixture* b = c->GetFixtureB();
            if (a->IsSensor()) w->touchBegan(w->idOf(a), w->idOf(b));
            if (b->IsSensor()) w->touchBegan(w->idOf(b), w->idOf(a));
        }
        void EndContact(b2Contact* c) override {
            b2Fixture* a = c->GetFixtureA();
            b2Fixture* b = c->GetFixtureB();
            if (a->IsSensor()) w->touchEnded(w->idOf(a), w->idOf(b));
            if (b->IsSensor()) w->touchEnded(w->idOf(b), w->idOf(a));
        }
        void SayGoodbye(b2Joint* j) override { w->joints_.remove(w->joints_.liveAt(slotOfWord(j->GetUserData().pointer))); }
        void SayGoodbye(b2Fixture* f) override { w->fixtures_.remove(w->idOf(f)); }
    };

    // Works only while the fixture's record is in the table, which is why handles are removed
    // after Box2D's callbacks are done.
    ColliderId idOf(b2Fixture* f) const { return fixtures_.liveAt(slotOfWord(f->GetUserData().pointer)); }

    b2Joint* joint(JointId id) const {
        const JointRec* r = joints_.get(id);
        return r ? r->joint : nullptr;
    }

    // A body's own mass replaces the one its colliders' densities give, centre kept.
    void applyMass(b2Body* b) {
        const BodyRec* r = bodies_.get(bodies_.liveAt(slotOfWord(b->GetUserData().pointer)));
        // The ground ends here, as do bodies that leave their mass to their colliders.
        if (!r || r->mass <= 0 || b->GetType() != b2_dynamicBody) return;
        float mass = r->mass;
        b2MassData md;
        b->GetMassData(&md);
        float d2 = b2Dot(md.center, md.center);
        // Box2D gives and takes inertia about the body's origin, but only the share about the
        // centre scales with mass. With mass 2, centre (1,0) and inertia 3, that share is 1; for
        // an own mass of 4 the result is 1 * (4/2) + 4 * 1 = 6. Without any usable share it is 0,
        // and Box2D then gives the body no turning response.
        float centreI = md.I - md.mass * d2;
        float I = md.mass > 0 && centreI > 0 ? centreI * (mass / md.mass) + mass * d2 : 0;
        // Box2D refuses an inertia that is not positive about the centre.
        if (I - mass * d2 <= 0) I = 0;
        md.mass = mass;
        md.I = I;
        b->SetMassData(&md);
    }

    void touchBegan(ColliderId sensor, ColliderId other) {
        for (auto& t : touching_)
            if (t.sensor == sensor && t.other == other) {
                ++t.contacts;
                return;
            }
        // Only the first contact of a pair gets here. A chain touching with two edges counts to 2
        // but begins once, and ends when both edges have let go.
        touching_.push_back({sensor, other, 1});
        begins_.push_back({sensor, other});
    }
    void touchEnded(ColliderId sensor, ColliderId other) {
        for (size_t i = 0; i < touching_.size(); ++i) {
            Touch& t = touching_[i];
            if (t.sensor != sensor || t.other != other) continue;
            if (--t.contacts == 0) {
                ends_.push_back({sensor, other});
                // The last entry fills the gap, as order does not matter. This changes what i
                // refers to, so the loop must return right after.
                t = touching_.back();
                touching_.pop_back();
            }
            return;
        }
    }

    // Declared before the world, so it outlives it.
    Listener listener_;
    std::unique_ptr<b2World> world_;
    // Owned by world_, like the raw pointers in the records below.
    b2Body* ground_ = nullptr;
    SlotTable<BodyTag, BodyRec> bodies_;
    SlotTable<ColliderTag, FixtureRec> fixtures_;
    SlotTable<JointTag, JointRec> joints_;
    std::vector<Touch> touching_;
    std::vector<TriggerPair2D> begins_, ends_;
    // Kept between createCollider calls to reuse its memory; its contents mean nothing outside one
    // call.
    std::vector<b2Vec2> scratch_;
};

// ---- The factory and the benchmarks' access ---------------------------------------------------

std::unique_ptr<World2D> makeDefaultWorld2D() { return std::make_unique<Box2DWorld>(); }

// The cast gives null when the world is of another backend.
b2World* box2dWorld(World2D& world) {
    auto* w = dynamic_cast<Box2DWorld*>(&world);
    return w ? &w->world() : nullptr;
}

b2Body* box2dBody(World2D& world, BodyId body) {
    auto* w = dynamic_cast<Box2DWorld*>(&world);
    return w ? w->body(body) : nullptr;
}

}  // namespace kb
