// 3D physics over Bullet: the World3D that Physics3D runs on. Each body is one
// collision object of ours (a Rec) in a table of handles: a rigid body with a
// compound of its shapes, one fixed shape, or a heightfield. Collision begins
// are found by comparing contact manifolds step to step.
//
// Sections: helpers; Rec (one collision object of ours); BulletWorld (bodies,
// building, ignored pairs, the step, fast bodies over terrain, contacts,
// queries); the factory and the benchmarks' access.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/backends/bullet/bullet_world.h"
#include "platform/physics/physics_world.h"

namespace kb {

// ---- Helpers -------------------------------------------------------------------------------

namespace {

using namespace bullet_groups;

// A contact must be missing this many steps in a row before the pair counts as
// apart, so a resting contact that flickers does not begin again.
constexpr uint64_t kDebounceSteps = 3;
// Rays longer than this are cut (an endless ray has no end point).
constexpr float kLongestRay = 1e6f;

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// 1 where the axis moves, 0 where it is frozen.
btVector3 freeAxes(Vec3 frozen) {
    return {frozen.x != 0 ? 0.f : 1.f, frozen.y != 0 ? 0.f : 1.f, frozen.z != 0 ? 0.f : 1.f};
}

// Bullet's damping is the share of velocity lost per second.
float damping(float drag) { return 1.f - std::exp(-drag); }

// The velocity after meeting a surface of normal n: the part into it goes (or
// bounces back), and friction takes from the part along it what the stop pushed.
btVector3 bounce(const btVector3& v, const btVector3& n, float restitution, float friction) {
    float into = v.dot(n);
    if (into >= 0) return v;
    btVector3 along = v - n * into;
    float speed = along.length();
    float keep = speed > 0 ? std::max(0.f, 1 - friction * -into / speed) : 0;
    return along * keep - n * (into * restitution);
}

// One shape of a definition; inner is the radius a sweep may use. Null for None.
std::unique_ptr<btCollisionShape> makeShape(const ShapeDef3D& s, float& inner) {
    switch (s.kind) {
        case ShapeDef3D::Kind::Box: {
            btVector3 half = toBt(s.halfExtents);
            float least = std::min({half.x(), half.y(), half.z()});
            auto shape = std::make_unique<btBoxShape>(half);
            // The margin sits inside the box; a thin wall needs a thin one.
            shape->setMargin(std::min(0.04f, least * 0.5f));
            inner = least;
            return shape;
        }
        case ShapeDef3D::Kind::Sphere:
            inner = s.radius;
            return std::make_unique<btSphereShape>(s.radius);
        case ShapeDef3D::Kind::Capsule: {
            float length = std::max(0.f, s.height - 2 * s.radius);
            inner = s.radius;
            return std::make_unique<btCapsuleShape>(s.radius, length);
        }
        case ShapeDef3D::Kind::None: break;
    }
    return nullptr;
}

}  // namespace

// ---- Rec -------------------------------------------------------------------------------------

// One collision object of ours and what its last build made of it.
struct Rec {
    BodyKind3D kind = BodyKind3D::Moving;
    BodyId id;
    bool inWorld = false;
    bool compound = false;
    bool ignoring = false;  // others may hold this object in their ignore lists
    std::unique_ptr<btCollisionObject> co;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> parts;  // a compound's children
    std::vector<uint64_t> keys;                            // each shape's contact key
    std::vector<float> heights;                            // a terrain's own copy
    int terrainRes = 0;
    Vec3 terrainSize;
    // A moving body's settings at its last build.
    bool useGravity = true;
    bool kinematic = false;
    bool continuous = false;
    float sweepRadius = 0;  // a fast body's inner radius
    btVector3 before;       // a fast body's origin before the step

    btRigidBody* body() const { return kind == BodyKind3D::Moving ? static_cast<btRigidBody*>(co.get()) : nullptr; }
    // The index of the shape a contact or ray part names (a compound's child, else the one shape).
    int shapeIndex(int part) const {
        return compound && part >= 0 && part < static_cast<int>(keys.size()) ? part : 0;
    }
};

namespace {
inline Rec* recOf(const btCollisionObject* co) { return co ? static_cast<Rec*>(co->getUserPointer()) : nullptr; }
}  // namespace

// ---- BulletWorld -----------------------------------------------------------------------------

class BulletWorld final : public World3D {
public:
    BulletWorld() {
        // Only moving objects need new bounds each step; fixed ones get theirs when moved.
        world_.setForceUpdateAllAabbs(false);
    }
    ~BulletWorld() override {
        // Out of the world before the objects go, so the world never reads a freed one.
        for (Rec* r : order_) removeFromWorld(*r);
    }

    btDiscreteDynamicsWorld& world() { return world_; }
    btRigidBody* bodyInWorld(BodyId id) const {
        Rec* r = rec(id);
        return r && r->inWorld ? r->body() : nullptr;
    }

    void setGravity(Vec3 g) override {
        gravity_ = g;
        world_.setGravity(toBt(g));
        for (Rec* r : order_)
            if (r->inWorld) applyGravity(*r);
    }

    // ---- Bodies ----

    BodyId createBody(BodyKind3D kind) override {
        auto made = std::make_unique<Rec>();
        made->kind = kind;
        Rec* r = made.get();
        r->id = table_.add(std::move(made));
        order_.push_back(r);
        return r->id;
    }
    void destroyBody(BodyId id) override {
        Rec* r = rec(id);
        if (!r) return;
        dropObject(*r);
        std::erase(order_, r);
        table_.remove(id);
    }
    void unbuild(BodyId id) override {
        if (Rec* r = rec(id)) dropObject(*r);
    }
    void removeFromWorld(BodyId id) override {
        if (Rec* r = rec(id)) removeFromWorld(*r);
    }
    bool inWorld(BodyId id) const override {
        Rec* r = rec(id);
        return r && r->inWorld;
    }
    void wakeAll() override {
        for (Rec* o : order_)
            if (btRigidBody* b = o->body(); b && o->inWorld) b->activate(true);
    }

    // ---- Building ----

    void buildBody(BodyId id, const BodyDef3D& def, std::span<const ShapeDef3D> shapes) override {
        Rec* hp = rec(id);
        if (!hp || hp->kind == BodyKind3D::Terrain) return;
        Rec& h = *hp;
        // What the body carried into the rebuild.
        Vec3 velocity = def.velocity, spin = def.spin;
        if (btRigidBody* b = h.body()) {
            velocity = fromBt(b->getLinearVelocity());
            spin = fromBt(b->getAngularVelocity());
        }
        dropObject(h);

        h.compound = false;
        h.sweepRadius = 0;
        h.keys.clear();
        btTransform frame(toBt(def.rotation), toBt(def.position));
        btCollisionShape* shape = &emptyShape_;
        if (h.kind == BodyKind3D::Fixed) {
            float inner = 0;
            if (!shapes.empty()) {
                h.shape = makeShape(shapes.front(), inner);
                h.keys.push_back(shapes.front().contactKey);
            }
            shape = h.shape.get();
        } else if (!shapes.empty()) {
            auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(shapes.size()));
            bool direct = shapes.size() == 1;
            float inner = 1e30f;
            for (const ShapeDef3D& s : shapes) {
                float r = 0;
                auto part = makeShape(s, r);
                if (!part) {
                    part = std::make_unique<btEmptyShape>();
                    direct = false;
                }
                inner = std::min(inner, r);
                if (s.at.length() > 1e-6f || std::fabs(std::fabs(s.turn.w) - 1) > 1e-6f) direct = false;
                compound->addChildShape(btTransform(toBt(s.turn), toBt(s.at)), part.get());
                h.parts.push_back(std::move(part));
                h.keys.push_back(s.contactKey);
            }
            h.sweepRadius = inner < 1e30f ? inner : 0;
            if (direct) {
                h.shape = std::move(h.parts.front());
                h.parts.clear();
            } else {
                h.shape = std::move(compound);
                h.compound = true;
            }
            shape = h.shape.get();
        }
        if (!shape) return;  // a fixed shape of no size

        if (h.kind == BodyKind3D::Moving) {
            float mass = def.kinematic ? 0.f : def.mass;
            btVector3 inertia(0, 0, 0);
            if (mass > 0 && shape != &emptyShape_) shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform = frame;
            info.m_linearDamping = damping(def.drag);
            info.m_angularDamping = damping(def.angularDrag);
            info.m_friction = def.friction;
            info.m_restitution = def.restitution;
            auto body = std::make_unique<btRigidBody>(info);
            if (def.kinematic) {
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                body->setActivationState(DISABLE_DEACTIVATION);
            }
            body->setLinearFactor(freeAxes(def.freezePosition));
            body->setAngularFactor(freeAxes(def.freezeRotation));
            body->setLinearVelocity(toBt(velocity) * body->getLinearFactor());
            body->setAngularVelocity(toBt(spin) * body->getAngularFactor());
            if (def.continuous && h.sweepRadius > 0) {
                body->setCcdMotionThreshold(h.sweepRadius);
                body->setCcdSweptSphereRadius(h.sweepRadius);
            }
            h.useGravity = def.useGravity;
            h.kinematic = def.kinematic;
            h.continuous = def.continuous;
            h.co = std::move(body);
        } else {
            h.co = std::make_unique<btCollisionObject>();
            h.co->setCollisionShape(shape);
            h.co->setWorldTransform(frame);
            h.co->setFriction(def.friction);
            h.co->setRestitution(def.restitution);
        }
        if (def.isTrigger) h.co->setCollisionFlags(h.co->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        h.co->setUserPointer(&h);
        addToWorld(h);
    }

    bool buildTerrain(BodyId id, const TerrainDef3D& def) override {
        Rec* hp = rec(id);
        if (!hp || hp->kind != BodyKind3D::Terrain) return false;
        Rec& h = *hp;
        bool had = h.co != nullptr;
        h.keys.assign(1, def.contactKey);
        // A copy of the heights: the shape reads them in place.
        int res = static_cast<int>(std::lround(std::sqrt(static_cast<double>(def.heights.size()))));
        bool same = h.shape && res == h.terrainRes && def.size == h.terrainSize;
        h.heights.resize(def.heights.size());
        std::memcpy(h.heights.data(), def.heights.data(), def.heights.size() * sizeof(float));
        if (had && same) {
            // The same grid: the copy of the heights is all Bullet needs to see.
            if (h.inWorld) world_.updateSingleAabb(h.co.get());
            return false;
        }
        std::unique_ptr<btCollisionShape> fresh;
        if (!same) {
            auto grid = std::make_unique<btHeightfieldTerrainShape>(res, res, h.heights.data(), 1.f, 0.f, 1.f, 1, PHY_FLOAT, false);
            float cells = static_cast<float>(res - 1);
            grid->setLocalScaling(btVector3(def.size.x / cells, def.size.y, def.size.z / cells));
            fresh = std::move(grid);
        }
        // The old object goes before its shape does; the new grid is kept.
        dropObject(h);
        if (fresh) {
            h.shape = std::move(fresh);
            h.terrainRes = res;
            h.terrainSize = def.size;
        }
        h.co = std::make_unique<btCollisionObject>();
        h.co->setCollisionShape(h.shape.get());
        // Bullet centres a heightfield on its bounds.
        h.co->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(def.center)));
        h.co->setFriction(def.friction);
        h.co->setRestitution(def.restitution);
        if (def.isTrigger) h.co->setCollisionFlags(h.co->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        h.co->setUserPointer(&h);
        addToWorld(h);
        return true;
    }

    // ---- Ignored pairs ----

    void setIgnored(BodyId ida, BodyId idb, bool want) override {
        Rec* pa = rec(ida);
        Rec* pb = rec(idb);
        if (!pa || !pb || pa == pb || !pa->co || !pb->co) return;
        Rec& a = *pa;
        Rec& b = *pb;
        bool have = !a.co->checkCollideWithOverride(b.co.get());
        if (want == have) return;
        a.co->setIgnoreCollisionCheck(b.co.get(), want);
        b.co->setIgnoreCollisionCheck(a.co.get(), want);
        if (want) {
            a.ignoring = b.ignoring = true;
            // The pair's contacts so far must not keep pushing.
            if (a.inWorld && b.inWorld)
                broadphase_.getOverlappingPairCache()->removeOverlappingPair(a.co->getBroadphaseHandle(),
                                                                             b.co->getBroadphaseHandle(), &dispatcher_);
        } else if (a.inWorld) {
            // A fresh proxy finds the pair again even if neither moves.
            removeFromWorld(a);
            addToWorld(a);
        }
    }

    // ---- Bodies' state ----

    BodyState3D state(BodyId id) const override {
        BodyState3D s;
        Rec* r = rec(id);
        btRigidBody* b = r ? r->body() : nullptr;
        if (!b) return s;
        const btTransform& t = b->getWorldTransform();
        s.built = true;
        s.inWorld = r->inWorld;
        s.active = b->isActive();
        s.lost = b->getActivationState() == DISABLE_SIMULATION;
        s.turns = !(b->getAngularFactor() == btVector3(0, 0, 0));
        s.position = fromBt(t.getOrigin());
        s.rotation = fromBt(t.getRotation());
        s.velocity = fromBt(b->getLinearVelocity());
        s.spin = fromBt(b->getAngularVelocity());
        return s;
    }
    void setPose(BodyId id, Vec3 position, Quat rotation) override {
        Rec* r = rec(id);
        if (!r || !r->inWorld) return;
        if (r->kind == BodyKind3D::Terrain) {
            r->co->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(position)));
            world_.updateSingleAabb(r->co.get());
            return;
        }
        btTransform frame(toBt(rotation), toBt(position));
        r->co->setWorldTransform(frame);
        r->co->setInterpolationWorldTransform(frame);
        if (btRigidBody* b = r->body()) b->activate(true);
        world_.updateSingleAabb(r->co.get());
    }
    bool setVelocity(BodyId id, Vec3 v) override {
        btRigidBody* b = body(id);
        if (!b) return false;
        b->setLinearVelocity(toBt(v) * b->getLinearFactor());
        b->activate(true);
        return true;
    }
    bool setSpin(BodyId id, Vec3 w) override {
        btRigidBody* b = body(id);
        if (!b) return false;
        b->setAngularVelocity(toBt(w) * b->getAngularFactor());
        b->activate(true);
        return true;
    }
    void setUseGravity(BodyId id, bool on) override {
        Rec* r = rec(id);
        btRigidBody* b = r ? r->body() : nullptr;
        if (!b) return;
        r->useGravity = on;
        if (r->inWorld) applyGravity(*r);
        b->activate(true);
    }
    void setFreeze(BodyId id, Vec3 position, Vec3 rotation) override {
        btRigidBody* b = body(id);
        if (!b) return;
        b->setLinearFactor(freeAxes(position));
        b->setAngularFactor(freeAxes(rotation));
        // Motion already under way stops on the frozen axes.
        b->setLinearVelocity(b->getLinearVelocity() * b->getLinearFactor());
        b->setAngularVelocity(b->getAngularVelocity() * b->getAngularFactor());
        b->activate(true);
    }
    void addForce(BodyId id, Vec3 force) override {
        if (btRigidBody* b = body(id)) {
            b->applyCentralForce(toBt(force));
            b->activate(true);
        }
    }
    void wake(BodyId id) override {
        if (btRigidBody* b = body(id)) b->activate(true);
    }

    // ---- The step ----

    void step(float dt) override {
        ++stepNo_;
        for (Rec* h : order_)
            if (btRigidBody* b = h->body(); b && h->inWorld && h->continuous) h->before = b->getWorldTransform().getOrigin();
        world_.stepSimulation(dt, 0, dt);
        sweepFastBodiesOverTerrain();
        collectContacts();
    }
    const std::vector<ContactPair3D>& contactBegins() const override { return begins_; }
    const std::vector<ContactPair3D>& contactEnds() const override { return ends_; }
    void clearEvents() override {
        begins_.clear();
        ends_.clear();
    }

    // ---- Queries ----

    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, RayHit3D& hit) override {
        float len = dir.length();
        if (!(len > 0) || !(maxDistance > 0)) return false;
        float reach = std::min(maxDistance, kLongestRay);
        btVector3 from = toBt(origin), to = toBt(origin + dir * (reach / len));
        ClosestRay ray(from, to);
        world_.rayTest(from, to, ray);
        if (!ray.hasHit()) return false;
        Rec* r = recOf(ray.m_collisionObject);
        if (!r || r->keys.empty()) return false;
        hit.body = r->id;
        hit.shape = r->shapeIndex(ray.part);
        hit.point = fromBt(ray.m_hitPointWorld);
        hit.normal = fromBt(ray.m_hitNormalWorld.safeNormalize());
        hit.distance = ray.m_closestHitFraction * reach;
        return true;
    }

private:
    struct Active {
        uint64_t a, b;  // the pair's contact keys, lower first
        uint64_t seen;
        ContactPair3D pair;
    };
    // Keeps the part of a compound the ray met.
    struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        int part = -1;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            if (r.m_hitFraction <= m_closestHitFraction) part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
        }
    };

    Rec* rec(BodyId id) const {
        const std::unique_ptr<Rec>* p = table_.get(id);
        return p ? p->get() : nullptr;
    }
    btRigidBody* body(BodyId id) const {
        Rec* r = rec(id);
        return r ? r->body() : nullptr;
    }

    // Takes the collision object out of the world and frees it; others forget it.
    void dropObject(Rec& h) {
        if (!h.co) return;
        removeFromWorld(h);
        if (h.ignoring)
            for (Rec* o : order_)
                if (o != &h && o->co) o->co->setIgnoreCollisionCheck(h.co.get(), false);
        h.ignoring = false;
        h.co.reset();
        h.shape.reset();
        h.parts.clear();
    }

    void removeFromWorld(Rec& h) {
        if (!h.inWorld) return;
        if (btRigidBody* b = h.body()) world_.removeRigidBody(b);
        else world_.removeCollisionObject(h.co.get());
        h.inWorld = false;
    }

    void addToWorld(Rec& h) {
        if (btRigidBody* b = h.body()) {
            int group = h.kinematic ? kKinematic : h.continuous ? kFast : kDynamic;
            int mask = h.kinematic ? kFixedMask : h.continuous ? kFastMask : kDynamicMask;
            world_.addRigidBody(b, group, mask);
            applyGravity(h);
        } else {
            bool terrain = h.kind == BodyKind3D::Terrain;
            world_.addCollisionObject(h.co.get(), terrain ? kTerrain : kFixed, terrain ? kTerrainMask : kFixedMask);
            // As Bullet does for its own fixed bodies: no new bounds each step.
            h.co->setActivationState(ISLAND_SLEEPING);
        }
        h.inWorld = true;
    }

    // A body's gravity is its own once it is in the world.
    void applyGravity(Rec& h) {
        btRigidBody* b = h.body();
        if (!b) return;
        if (h.useGravity) {
            b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            b->setGravity(toBt(gravity_));
        } else {
            b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b->setGravity(btVector3(0, 0, 0));
        }
    }

    // Fast bodies are kept out of the terrain's own collision (sweeping a sphere
    // low over a heightfield costs milliseconds); a ray from where the body was
    // to where it is now stands in for it, putting the body back on the surface.
    void sweepFastBodiesOverTerrain() {
        for (Rec* hp : order_) {
            Rec& h = *hp;
            btRigidBody* b = h.body();
            if (!b || !h.inWorld || !h.continuous || h.kinematic || !b->isActive()) continue;
            btVector3 from = h.before, to = b->getWorldTransform().getOrigin();
            if ((to - from).length2() < 1e-12f) continue;
            for (Rec* tp : order_) {
                Rec& t = *tp;
                if (t.kind != BodyKind3D::Terrain || !t.inWorld || !b->checkCollideWithOverride(t.co.get())) continue;
                btCollisionWorld::ClosestRayResultCallback ray(from, to);
                btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                                btTransform(btQuaternion::getIdentity(), to), t.co.get(),
                                                t.co->getCollisionShape(), t.co->getWorldTransform(), ray);
                if (!ray.hasHit()) continue;
                btVector3 n = ray.m_hitNormalWorld.safeNormalize();
                if (n.dot(to - from) > 0) n = -n;
                btTransform at = b->getWorldTransform();
                at.setOrigin(ray.m_hitPointWorld + n * std::max(h.sweepRadius, 0.01f));
                b->setWorldTransform(at);
                b->setInterpolationWorldTransform(at);
                b->setLinearVelocity(bounce(b->getLinearVelocity(), n, b->getRestitution() * t.co->getRestitution(),
                                            b->getFriction() * t.co->getFriction()));
                to = at.getOrigin();
                touched(h, 0, t, 0);
            }
        }
    }

    // ---- Contacts ----

    // Two shapes touch in this step; a pair of keys not touching before begins.
    void touched(const Rec& a, int partA, const Rec& b, int partB) {
        if (a.keys.empty() || b.keys.empty()) return;
        int ia = a.shapeIndex(partA), ib = b.shapeIndex(partB);
        uint64_t ka = a.keys[static_cast<size_t>(ia)], kb = b.keys[static_cast<size_t>(ib)];
        if (ka == kb) return;
        uint64_t lo = std::min(ka, kb), hi = std::max(ka, kb);
        for (auto& p : active_)
            if (p.a == lo && p.b == hi) {
                p.seen = stepNo_;
                return;
            }
        ContactPair3D pair{a.id, ia, b.id, ib};
        active_.push_back({lo, hi, stepNo_, pair});
        begins_.push_back(pair);
    }

    void collectContacts() {
        int n = dispatcher_.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
            if (m->getNumContacts() == 0) continue;
            Rec* h0 = recOf(m->getBody0());
            Rec* h1 = recOf(m->getBody1());
            if (!h0 || !h1) continue;
            const btManifoldPoint& p = m->getContactPoint(0);
            touched(*h0, p.m_index0, *h1, p.m_index1);
        }
        for (const Active& p : active_)
            if (stepNo_ - p.seen > kDebounceSteps) ends_.push_back(p.pair);
        std::erase_if(active_, [&](const Active& p) { return stepNo_ - p.seen > kDebounceSteps; });
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    btEmptyShape emptyShape_;
    // After the world, so they go before it (the destructor takes them out first).
    SlotTable<BodyTag, std::unique_ptr<Rec>> table_;
    std::vector<Rec*> order_;  // in the order they were made: sweeps go in this order
    std::vector<Active> active_;
    std::vector<ContactPair3D> begins_, ends_;
    Vec3 gravity_;
    uint64_t stepNo_ = 0;
};

// ---- The factory and the benchmarks' access ---------------------------------------------------

std::unique_ptr<World3D> makeDefaultWorld3D() { return std::make_unique<BulletWorld>(); }

btDiscreteDynamicsWorld* bulletWorld(World3D& world) {
    auto* w = dynamic_cast<BulletWorld*>(&world);
    return w ? &w->world() : nullptr;
}

btRigidBody* bulletBody(World3D& world, BodyId body) {
    auto* w = dynamic_cast<BulletWorld*>(&world);
    return w ? w->bodyInWorld(body) : nullptr;
}

}  // namespace kb
