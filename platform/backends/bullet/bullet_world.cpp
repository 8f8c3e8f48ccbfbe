// 3D physics over Bullet: one world, bodies and fixed colliders built from scene
// objects, collision begins found by comparing contact manifolds step to step.
//
// Sections: scene fields; helpers; Holder (one collision object of ours);
// Physics3DImpl (registration, building, ignored pairs, the step, fast bodies
// over terrain, contacts, queries); component callbacks; Physics3D.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/backends/bullet/bullet_world.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics3d.h"
#include "platform/terrain.h"

namespace kb {

// ---- Scene fields ------------------------------------------------------------------------

namespace {

// What a scene may give the 3D physics: far beyond any level, well short of
// where Bullet loses its precision or overflows (metres, kilograms, seconds).
constexpr FieldRange kLocalLength = FieldRange::within(1e3);       // a collider's centre in its object's space
constexpr FieldRange kShapeSize = FieldRange::between(1e-3, 1e3);  // box sides, radii

// Every concrete collider repeats the shared fields so scenes can set them on it.
template <class T>
void colliderFields(Fields<T>& f) {
    f.add("isTrigger", &T::isTrigger)
        .add("center", &T::center, kLocalLength)
        .add("friction", &T::friction, FieldRange::between(0, 100))
        .add("restitution", &T::restitution, FieldRange::between(0, 1));
}

}  // namespace

void RigidBody3D::declare(Fields<RigidBody3D>& f) {
    f.add("mass", &RigidBody3D::mass, FieldRange::between(1e-3, 1e6))  // kilograms
        .add("useGravity", &RigidBody3D::useGravity)
        .add("drag", &RigidBody3D::drag, FieldRange::between(0, 1e3))
        .add("angularDrag", &RigidBody3D::angularDrag, FieldRange::between(0, 1e3))
        .add("isKinematic", &RigidBody3D::isKinematic)
        .add("continuous", &RigidBody3D::continuous)
        .add("freezePosition", &RigidBody3D::freezePosition, FieldRange::between(0, 1))
        .add("freezeRotation", &RigidBody3D::freezeRotation, FieldRange::between(0, 1));
    // Two bodies cannot both move one object.
    f.onePerObject();
}

void Collider3D::declare(Fields<Collider3D>& f) { colliderFields(f); }

void BoxCollider3D::declare(Fields<BoxCollider3D>& f) {
    colliderFields(f);
    f.add("size", &BoxCollider3D::size, kShapeSize);
}

void SphereCollider3D::declare(Fields<SphereCollider3D>& f) {
    colliderFields(f);
    f.add("radius", &SphereCollider3D::radius, kShapeSize);
}

void CapsuleCollider3D::declare(Fields<CapsuleCollider3D>& f) {
    colliderFields(f);
    f.add("radius", &CapsuleCollider3D::radius, kShapeSize)
        .add("height", &CapsuleCollider3D::height, FieldRange::between(0, 1e3));
}

void TerrainCollider::declare(Fields<TerrainCollider>& f) { colliderFields(f); }

// ---- Helpers -------------------------------------------------------------------------------

namespace {

using namespace bullet_groups;

// A contact must be missing this many steps in a row before the pair counts as
// apart, so a resting contact that flickers does not begin again.
constexpr uint64_t kDebounceSteps = 3;
// Rays longer than this are cut (an endless ray has no end point).
constexpr float kLongestRay = 1e6f;

inline bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
inline bool finite(const btQuaternion& q) {
    return std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}
inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Changes whenever code moves, turns or scales the object or any of its ancestors.
uint32_t poseVersion(const Object* o) {
    uint32_t v = 0;
    for (; o; o = o->parent()) v += o->transformVersion();
    return v;
}

Vec3 worldScale(const Object* o) {
    Vec3 s{1, 1, 1};
    for (; o; o = o->parent()) s = s.scaled(o->localScale());
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

RigidBody3D* bodyFor(const Object* o) {
    for (; o; o = o->parent())
        if (RigidBody3D* rb = o->get<RigidBody3D>()) return rb;
    return nullptr;
}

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

}  // namespace

// ---- Holder ----------------------------------------------------------------------------------

// One collision object of ours: a body with the colliders of its object and
// descendants, or one collider fixed to the world.
struct Holder {
    bool isBody = false;
    bool terrain = false;
    bool compound = false;
    bool inWorld = false;
    bool dirty = true;      // to be (re)built at the next flush
    bool ignoring = false;  // others may hold this object in their ignore lists
    RigidBody3D* rb = nullptr;
    Object* obj = nullptr;  // whose pose the collision object follows
    std::vector<Collider3D*> colliders;  // a compound's child index is the index here
    std::unique_ptr<btCollisionObject> co;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<float> heights;  // a terrain's own copy, taken at each flush
    int terrainRes = 0;
    Vec3 terrainSize;
    uint32_t version = 0;
    Vec3 scale{1, 1, 1};
    Vec3 startVelocity, startSpin;  // set before the body was built (spin in radians)
    float sweepRadius = 0;          // a fast body's inner radius
    btVector3 before;               // a fast body's origin before the step

    btRigidBody* body() const { return isBody ? static_cast<btRigidBody*>(co.get()) : nullptr; }
    Collider3D* collider(int index) const {
        if (colliders.empty()) return nullptr;
        if (compound && index >= 0 && index < static_cast<int>(colliders.size())) return colliders[static_cast<size_t>(index)];
        return colliders.front();
    }
};

namespace {
inline Holder* holderOf(const btCollisionObject* co) { return co ? static_cast<Holder*>(co->getUserPointer()) : nullptr; }
inline Holder* holderOf(const RigidBody3D& rb) { return static_cast<Holder*>(rb.native); }
inline Holder* holderOf(const Collider3D& c) { return static_cast<Holder*>(c.native); }
}  // namespace

// ---- Physics3DImpl ---------------------------------------------------------------------------

struct Physics3DImpl {
    struct Active {
        ObjectId a, b;
        uint64_t seen;
    };
    struct Event {
        Collider3D* a;
        Collider3D* b;
        ObjectRef objectA, objectB;
        uint64_t serialA, serialB;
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

    Physics3D& owner;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btEmptyShape emptyShape;

    std::vector<std::unique_ptr<Holder>> holders;
    std::vector<Collider3D*> pending, scratch;
    std::vector<std::pair<Collider3D*, Collider3D*>> ignored;
    std::vector<Active> active;
    std::vector<Event> events;
    bool anyDirty = false;
    Vec3 appliedGravity;
    uint64_t stepNo = 0;

    explicit Physics3DImpl(Physics3D& o) : owner(o) {
        appliedGravity = owner.gravity;
        world.setGravity(toBt(appliedGravity));
        // Only moving objects need new bounds each step; fixed ones get theirs when moved.
        world.setForceUpdateAllAabbs(false);
    }
    ~Physics3DImpl() {
        // Components outliving the world must not keep pointers into it.
        for (auto& h : holders) {
            removeFromWorld(*h);
            if (h->rb) h->rb->native = nullptr;
            for (Collider3D* c : h->colliders) c->native = nullptr;
        }
    }

    void markDirty(Holder& h) {
        h.dirty = true;
        anyDirty = true;
    }

    // ---- Registration ----

    void addBody(RigidBody3D& rb) {
        auto h = std::make_unique<Holder>();
        h->isBody = true;
        h->rb = &rb;
        h->obj = &rb.object();
        rb.native = h.get();
        holders.push_back(std::move(h));
        anyDirty = true;
        rehome(rb.object());
    }

    void removeBody(RigidBody3D& rb) {
        Holder* h = holderOf(rb);
        if (!h) return;
        std::vector<Collider3D*> orphans = h->colliders;
        for (Collider3D* c : orphans) c->native = nullptr;
        h->colliders.clear();
        rb.native = nullptr;
        freeHolder(h);
        // Colliders still in play join the next body up, or the world.
        for (Collider3D* c : orphans)
            if (c->active()) queue(*c);
    }

    // The active colliders under o look for their body again (a body came).
    void rehome(Object& o) {
        std::vector<Object*> stack{&o};
        while (!stack.empty()) {
            Object* x = stack.back();
            stack.pop_back();
            for (auto& comp : x->components())
                if (auto* c = dynamic_cast<Collider3D*>(comp.get()); c && c->active()) queue(*c);
            for (int i = 0; i < x->childCount(); ++i) stack.push_back(x->child(i));
        }
    }

    void queue(Collider3D& c) {
        if (std::find(pending.begin(), pending.end(), &c) == pending.end()) pending.push_back(&c);
    }

    // Takes the collider out of its collision object (fixed objects go with it).
    void detach(Collider3D& c) {
        Holder* h = holderOf(c);
        if (!h) return;
        c.native = nullptr;
        std::erase(h->colliders, &c);
        if (h->isBody) markDirty(*h);
        else freeHolder(h);
    }

    void forgetCollider(Collider3D& c) {
        detach(c);
        std::erase(pending, &c);
        std::erase_if(ignored, [&](auto& p) { return p.first == &c || p.second == &c; });
    }

    void freeHolder(Holder* h) {
        dropObject(*h);
        auto it = std::find_if(holders.begin(), holders.end(), [&](auto& p) { return p.get() == h; });
        if (it != holders.end()) holders.erase(it);
    }

    // ---- Building ----

    void flush() {
        if (!pending.empty()) resolvePending();
        if (anyDirty) {
            anyDirty = false;
            for (size_t i = 0; i < holders.size(); ++i)
                if (holders[i]->dirty) build(*holders[i]);
        }
        pushMovedPoses();
    }

    void resolvePending() {
        std::swap(pending, scratch);
        pending.clear();
        for (Collider3D* c : scratch) {
            if (!c->active()) continue;
            detach(*c);
            bool isTerrain = dynamic_cast<TerrainCollider*>(c) != nullptr;
            RigidBody3D* rb = bodyFor(&c->object());
            if (rb && isTerrain) {
                logError(cat("physics: object '", c->object().path(),
                             "': a TerrainCollider does not move with a RigidBody3D; it stays fixed to the world"));
                rb = nullptr;
            }
            Holder* h = rb ? holderOf(*rb) : nullptr;
            if (!h) {
                auto made = std::make_unique<Holder>();
                made->obj = &c->object();
                made->terrain = isTerrain;
                h = made.get();
                holders.push_back(std::move(made));
            }
            h->colliders.push_back(c);
            c->native = h;
            markDirty(*h);
        }
        scratch.clear();
    }

    // Takes the collision object out of the world and frees it; others forget it.
    void dropObject(Holder& h) {
        if (!h.co) return;
        removeFromWorld(h);
        if (h.ignoring)
            for (auto& o : holders)
                if (o.get() != &h && o->co) o->co->setIgnoreCollisionCheck(h.co.get(), false);
        h.ignoring = false;
        h.co.reset();
        h.shape.reset();
        h.parts.clear();
    }

    void removeFromWorld(Holder& h) {
        if (!h.inWorld) return;
        if (btRigidBody* b = h.body()) world.removeRigidBody(b);
        else world.removeCollisionObject(h.co.get());
        h.inWorld = false;
    }

    void addToWorld(Holder& h) {
        if (btRigidBody* b = h.body()) {
            RigidBody3D& rb = *h.rb;
            int group = rb.isKinematic ? kKinematic : rb.continuous ? kFast : kDynamic;
            int mask = rb.isKinematic ? kFixedMask : rb.continuous ? kFastMask : kDynamicMask;
            world.addRigidBody(b, group, mask);
            applyGravity(h);
        } else {
            world.addCollisionObject(h.co.get(), h.terrain ? kTerrain : kFixed, h.terrain ? kTerrainMask : kFixedMask);
            // As Bullet does for its own fixed bodies: no new bounds each step.
            h.co->setActivationState(ISLAND_SLEEPING);
        }
        h.inWorld = true;
    }

    // A body's gravity is its own once it is in the world.
    void applyGravity(Holder& h) {
        btRigidBody* b = h.body();
        if (!b) return;
        if (h.rb->useGravity) {
            b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            b->setGravity(toBt(appliedGravity));
        } else {
            b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b->setGravity(btVector3(0, 0, 0));
        }
    }

    // One collider's shape at the given world scale; inner is the radius a sweep may use.
    std::unique_ptr<btCollisionShape> colliderShape(Collider3D& c, Vec3 s, float& inner) {
        if (auto* box = dynamic_cast<BoxCollider3D*>(&c)) {
            btVector3 half(box->size.x * s.x * 0.5f, box->size.y * s.y * 0.5f, box->size.z * s.z * 0.5f);
            float least = std::min({half.x(), half.y(), half.z()});
            if (!(least > 0)) return nullptr;
            auto shape = std::make_unique<btBoxShape>(half);
            // The margin sits inside the box; a thin wall needs a thin one.
            shape->setMargin(std::min(0.04f, least * 0.5f));
            inner = least;
            return shape;
        }
        if (auto* sphere = dynamic_cast<SphereCollider3D*>(&c)) {
            float r = sphere->radius * std::max({s.x, s.y, s.z});
            if (!(r > 0)) return nullptr;
            inner = r;
            return std::make_unique<btSphereShape>(r);
        }
        if (auto* cap = dynamic_cast<CapsuleCollider3D*>(&c)) {
            float r = cap->radius * std::max(s.x, s.z);
            if (!(r > 0)) return nullptr;
            float length = std::max(0.f, cap->height * s.y - 2 * r);
            inner = r;
            return std::make_unique<btCapsuleShape>(r, length);
        }
        return nullptr;
    }

    // The heightfield over the Terrain of the holder's object, from a copy of its heights.
    bool terrainShape(Holder& h) {
        Terrain* t = h.obj->get<Terrain>();
        if (!t) {
            logError(cat("physics: object '", h.obj->path(), "': TerrainCollider needs a Terrain on its object; collider left out"));
            return false;
        }
        const std::vector<float>& src = t->samples();
        int res = static_cast<int>(std::lround(std::sqrt(static_cast<double>(src.size()))));
        bool same = h.shape && res == h.terrainRes && t->size == h.terrainSize;
        h.heights.resize(src.size());
        std::memcpy(h.heights.data(), src.data(), src.size() * sizeof(float));
        if (same) return true;
        auto shape = std::make_unique<btHeightfieldTerrainShape>(res, res, h.heights.data(), 1.f, 0.f, 1.f, 1, PHY_FLOAT, false);
        float cells = static_cast<float>(res - 1);
        shape->setLocalScaling(btVector3(t->size.x / cells, t->size.y, t->size.z / cells));
        h.terrainRes = res;
        h.terrainSize = t->size;
        h.shape = std::move(shape);
        return true;
    }

    btTransform terrainFrame(const Holder& h) const {
        // Bullet centres a heightfield on its bounds: the corner is half the size away.
        Vec3 corner = h.obj->position();
        return btTransform(btQuaternion::getIdentity(), toBt(corner + h.terrainSize * 0.5f));
    }

    void build(Holder& h) {
        h.dirty = false;
        if (h.isBody && !h.rb->active()) {
            removeFromWorld(h);
            return;
        }
        if (h.terrain) return buildTerrain(h);

        // What the body carried into the rebuild.
        Vec3 velocity = h.startVelocity, spin = h.startSpin;
        if (btRigidBody* b = h.body()) {
            velocity = fromBt(b->getLinearVelocity());
            spin = fromBt(b->getAngularVelocity());
        }
        dropObject(h);

        Vec3 pos = h.obj->position();
        Quat rot = h.obj->rotation();
        h.scale = worldScale(h.obj);
        h.version = poseVersion(h.obj);
        h.compound = false;
        h.sweepRadius = 0;
        btTransform frame(toBt(rot), toBt(pos));
        btCollisionShape* shape = &emptyShape;
        std::vector<Collider3D*> unbuilt;
        if (!h.isBody) {
            // A fixed collider: its centre moves the collision object.
            Collider3D& c = *h.colliders.front();
            float inner = 0;
            h.shape = colliderShape(c, h.scale, inner);
            if (!h.shape) unbuilt.push_back(&c);
            frame.setOrigin(toBt(h.obj->transformPoint(c.center)));
            shape = h.shape.get();
        } else if (!h.colliders.empty()) {
            Quat back = rot.conjugate();
            auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(h.colliders.size()));
            bool direct = h.colliders.size() == 1;
            float inner = 1e30f;
            for (Collider3D* c : h.colliders) {
                float r = 0;
                auto part = colliderShape(*c, worldScale(&c->object()), r);
                if (!part) {
                    unbuilt.push_back(c);
                    part = std::make_unique<btEmptyShape>();
                    direct = false;
                }
                inner = std::min(inner, r);
                Vec3 at = back.rotate(c->object().transformPoint(c->center) - pos);
                Quat turn = back * c->object().rotation();
                if (at.length() > 1e-6f || std::fabs(std::fabs(turn.w) - 1) > 1e-6f) direct = false;
                compound->addChildShape(btTransform(toBt(turn), toBt(at)), part.get());
                h.parts.push_back(std::move(part));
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
        for (Collider3D* c : unbuilt)
            logError(cat("physics: object '", c->object().path(), "': ", c->type().name,
                         " has no size at its scale; it does not touch anything"));
        if (!shape) return;

        Collider3D* first = h.colliders.empty() ? nullptr : h.colliders.front();
        bool trigger = !h.colliders.empty() &&
                       std::all_of(h.colliders.begin(), h.colliders.end(), [](Collider3D* c) { return c->isTrigger; });
        if (!trigger && std::any_of(h.colliders.begin(), h.colliders.end(), [](Collider3D* c) { return c->isTrigger; }))
            logError(cat("physics: object '", h.obj->path(),
                         "': a trigger collider shares a body with solid ones; it touches like them"));
        if (h.isBody) {
            RigidBody3D& rb = *h.rb;
            float mass = rb.isKinematic ? 0.f : rb.mass;
            btVector3 inertia(0, 0, 0);
            if (mass > 0 && shape != &emptyShape) shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform = frame;
            info.m_linearDamping = damping(rb.drag);
            info.m_angularDamping = damping(rb.angularDrag);
            if (first) {
                info.m_friction = first->friction;
                info.m_restitution = first->restitution;
            }
            auto body = std::make_unique<btRigidBody>(info);
            if (rb.isKinematic) {
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                body->setActivationState(DISABLE_DEACTIVATION);
            }
            body->setLinearFactor(freeAxes(rb.freezePosition));
            body->setAngularFactor(freeAxes(rb.freezeRotation));
            body->setLinearVelocity(toBt(velocity) * body->getLinearFactor());
            body->setAngularVelocity(toBt(spin) * body->getAngularFactor());
            if (rb.continuous && h.sweepRadius > 0) {
                body->setCcdMotionThreshold(h.sweepRadius);
                body->setCcdSweptSphereRadius(h.sweepRadius);
            }
            h.co = std::move(body);
        } else {
            h.co = std::make_unique<btCollisionObject>();
            h.co->setCollisionShape(shape);
            h.co->setWorldTransform(frame);
            if (first) {
                h.co->setFriction(first->friction);
                h.co->setRestitution(first->restitution);
            }
        }
        if (trigger) h.co->setCollisionFlags(h.co->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        h.co->setUserPointer(&h);
        addToWorld(h);
        applyIgnores(h);
    }

    void buildTerrain(Holder& h) {
        bool had = h.co != nullptr;
        btCollisionShape* before = h.shape.get();
        if (!terrainShape(h)) {
            dropObject(h);
            h.terrainRes = 0;
            return;
        }
        h.version = poseVersion(h.obj);
        if (had && h.shape.get() == before) {
            // The same grid: the copy of the heights is all Bullet needs to see.
            if (h.inWorld) world.updateSingleAabb(h.co.get());
        } else {
            dropObject(h);
            h.co = std::make_unique<btCollisionObject>();
            h.co->setCollisionShape(h.shape.get());
            h.co->setWorldTransform(terrainFrame(h));
            Collider3D* c = h.colliders.front();
            h.co->setFriction(c->friction);
            h.co->setRestitution(c->restitution);
            if (c->isTrigger) h.co->setCollisionFlags(h.co->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            h.co->setUserPointer(&h);
            addToWorld(h);
            applyIgnores(h);
        }
        // Resting bodies must notice the ground moved under them.
        for (auto& o : holders)
            if (btRigidBody* b = o->body(); b && o->inWorld) b->activate(true);
    }

    // Objects moved by code since their collision object last matched them move it
    // (a body keeps its velocity); a new scale rebuilds the shapes.
    void pushMovedPoses() {
        for (size_t i = 0; i < holders.size(); ++i) {
            Holder& h = *holders[i];
            if (!h.inWorld) continue;
            uint32_t v = poseVersion(h.obj);
            if (v == h.version) continue;
            h.version = v;
            if (h.terrain) {
                h.co->setWorldTransform(terrainFrame(h));
                world.updateSingleAabb(h.co.get());
                continue;
            }
            if (!(worldScale(h.obj) == h.scale)) {
                build(h);
                continue;
            }
            btTransform frame(toBt(h.obj->rotation()), toBt(h.obj->position()));
            if (!h.isBody) frame.setOrigin(toBt(h.obj->transformPoint(h.colliders.front()->center)));
            h.co->setWorldTransform(frame);
            h.co->setInterpolationWorldTransform(frame);
            if (btRigidBody* b = h.body()) b->activate(true);
            world.updateSingleAabb(h.co.get());
        }
    }

    // ---- Ignored pairs ----

    bool wantsIgnore(const Holder* a, const Holder* b) const {
        for (auto& [x, y] : ignored)
            if ((x->native == a && y->native == b) || (x->native == b && y->native == a)) return true;
        return false;
    }

    // Makes the two collision objects' ignore lists say what the pair list says.
    void syncIgnore(Holder& a, Holder& b) {
        if (&a == &b || !a.co || !b.co) return;
        bool want = wantsIgnore(&a, &b);
        bool have = !a.co->checkCollideWithOverride(b.co.get());
        if (want == have) return;
        a.co->setIgnoreCollisionCheck(b.co.get(), want);
        b.co->setIgnoreCollisionCheck(a.co.get(), want);
        if (want) {
            a.ignoring = b.ignoring = true;
            // The pair's contacts so far must not keep pushing.
            if (a.inWorld && b.inWorld)
                broadphase.getOverlappingPairCache()->removeOverlappingPair(a.co->getBroadphaseHandle(),
                                                                            b.co->getBroadphaseHandle(), &dispatcher);
        } else if (a.inWorld) {
            // A fresh proxy finds the pair again even if neither moves.
            removeFromWorld(a);
            addToWorld(a);
        }
    }

    void applyIgnores(Holder& h) {
        for (size_t i = 0; i < ignored.size(); ++i) {
            auto [x, y] = ignored[i];
            Holder* hx = holderOf(*x);
            Holder* hy = holderOf(*y);
            if (hx == &h && hy) syncIgnore(h, *hy);
            else if (hy == &h && hx) syncIgnore(h, *hx);
        }
    }

    void ignore(Collider3D& a, Collider3D& b, bool on) {
        if (&a == &b) return;
        auto same = [&](auto& p) { return (p.first == &a && p.second == &b) || (p.first == &b && p.second == &a); };
        bool listed = std::any_of(ignored.begin(), ignored.end(), same);
        if (on && !listed) ignored.push_back({&a, &b});
        if (!on) std::erase_if(ignored, same);
        Holder* ha = holderOf(a);
        Holder* hb = holderOf(b);
        if (ha && hb) syncIgnore(*ha, *hb);
    }

    // ---- The step ----

    void step(float dt) {
        flush();
        ++stepNo;
        if (!(owner.gravity == appliedGravity)) {
            appliedGravity = owner.gravity;
            world.setGravity(toBt(appliedGravity));
            for (auto& h : holders)
                if (h->inWorld) applyGravity(*h);
        }
        for (auto& h : holders)
            if (btRigidBody* b = h->body(); b && h->inWorld && h->rb->continuous) h->before = b->getWorldTransform().getOrigin();
        world.stepSimulation(dt, 0, dt);
        sweepFastBodiesOverTerrain();
        syncPoses();
        collectContacts();
    }

    void syncPoses() {
        for (auto& hp : holders) {
            Holder& h = *hp;
            btRigidBody* b = h.body();
            if (!b || !h.inWorld) continue;
            const btTransform& t = b->getWorldTransform();
            // Bullet takes a body whose bounds overflow out of the simulation
            // (it is no longer active): that is the same broken state.
            if (!finite(t.getOrigin()) || !finite(t.getRotation()) || !finite(b->getLinearVelocity()) ||
                !finite(b->getAngularVelocity()) || b->getActivationState() == DISABLE_SIMULATION) {
                // Nothing goes on from a state that is no number: not the pose, not the game.
                const btVector3& p = t.getOrigin();
                const btVector3& v = b->getLinearVelocity();
                Engine::get().fault(cat("physics: object '", h.obj->path(), "': its body's state is no longer a finite number (position ",
                                        p.x(), ",", p.y(), ",", p.z(), ", velocity ", v.x(), ",", v.y(), ",", v.z(),
                                        "); the run is stopped"));
                return;
            }
            if (!b->isActive() || h.rb->isKinematic) continue;
            // A body that cannot turn keeps its object's rotation exactly.
            bool turns = !(b->getAngularFactor() == btVector3(0, 0, 0));
            h.obj->syncPoseFromPhysics(fromBt(t.getOrigin()), turns ? fromBt(t.getRotation()) : h.obj->rotation());
        }
    }

    // Fast bodies are kept out of the terrain's own collision (sweeping a sphere
    // low over a heightfield costs milliseconds); a ray from where the body was
    // to where it is now stands in for it, putting the body back on the surface.
    void sweepFastBodiesOverTerrain() {
        for (auto& hp : holders) {
            Holder& h = *hp;
            btRigidBody* b = h.body();
            if (!b || !h.inWorld || !h.rb->continuous || h.rb->isKinematic || !b->isActive()) continue;
            btVector3 from = h.before, to = b->getWorldTransform().getOrigin();
            if ((to - from).length2() < 1e-12f) continue;
            for (auto& tp : holders) {
                Holder& t = *tp;
                if (!t.terrain || !t.inWorld || !b->checkCollideWithOverride(t.co.get())) continue;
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
                touched(h.collider(0), t.collider(0));
            }
        }
    }

    // ---- Contacts ----

    // A pair of objects touches in this step; a pair not touching before begins.
    void touched(Collider3D* a, Collider3D* b) {
        if (!a || !b) return;
        ObjectId ia = a->object().id(), ib = b->object().id();
        if (ia == ib) return;
        if (ib.index < ia.index || (ib.index == ia.index && ib.generation < ia.generation)) std::swap(ia, ib);
        for (auto& p : active)
            if (p.a == ia && p.b == ib) {
                p.seen = stepNo;
                return;
            }
        active.push_back({ia, ib, stepNo});
        events.push_back({a, b, ObjectRef(&a->object()), ObjectRef(&b->object()), a->serial(), b->serial()});
    }

    void collectContacts() {
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            if (m->getNumContacts() == 0) continue;
            Holder* h0 = holderOf(m->getBody0());
            Holder* h1 = holderOf(m->getBody1());
            if (!h0 || !h1) continue;
            const btManifoldPoint& p = m->getContactPoint(0);
            touched(h0->collider(p.m_index0), h1->collider(p.m_index1));
        }
        std::erase_if(active, [&](const Active& p) { return stepNo - p.seen > kDebounceSteps; });
    }

    static bool alive(const ObjectRef& o, Collider3D* c, uint64_t serial) {
        return componentAlive(o, c, serial) && c->active();
    }

    static void tell(Object& o, Collider3D& about) {
        for (size_t i = 0; i < o.components().size(); ++i) {
            Component& c = *o.components()[i];
            if (c.active()) c.onCollisionEnter3D(about);
        }
    }

    // Outside the step, so game code may change the world from its callbacks.
    void deliverEvents() {
        // Callbacks cannot add events (only a step can) but may end the colliders.
        for (size_t i = 0; i < events.size(); ++i) {
            Event e = events[i];
            if (!alive(e.objectA, e.a, e.serialA) || !alive(e.objectB, e.b, e.serialB)) continue;
            tell(e.a->object(), *e.b);
            if (alive(e.objectA, e.a, e.serialA) && alive(e.objectB, e.b, e.serialB)) tell(e.b->object(), *e.a);
        }
        events.clear();
    }

    // ---- Queries ----

    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit3D& hit) {
        flush();
        float len = dir.length();
        if (!(len > 0) || !(maxDistance > 0)) return false;
        float reach = std::min(maxDistance, kLongestRay);
        btVector3 from = toBt(origin), to = toBt(origin + dir * (reach / len));
        ClosestRay ray(from, to);
        world.rayTest(from, to, ray);
        if (!ray.hasHit()) return false;
        Holder* h = holderOf(ray.m_collisionObject);
        Collider3D* c = h ? h->collider(ray.part) : nullptr;
        if (!c) return false;
        hit.collider = c;
        hit.point = fromBt(ray.m_hitPointWorld);
        hit.normal = fromBt(ray.m_hitNormalWorld.safeNormalize());
        hit.distance = ray.m_closestHitFraction * reach;
        return true;
    }
};

btDiscreteDynamicsWorld* bulletWorld(Physics3D& physics) { return &physics.impl().world; }

btRigidBody* bulletBody(const RigidBody3D& body) {
    Holder* h = holderOf(body);
    return h && h->inWorld ? h->body() : nullptr;
}

// ---- Component callbacks -------------------------------------------------------------------

namespace {
// The world, made on first use (bodies and colliders coming into play).
Physics3DImpl& physics() { return Engine::get().physics3d().impl(); }
// The world if there is one (bodies and colliders leaving it).
Physics3DImpl* existing() {
    Physics3D* p = Engine::exists() ? Engine::get().existingPhysics3d() : nullptr;
    return p ? &p->impl() : nullptr;
}
}  // namespace

void RigidBody3D::onCreate() { physics().addBody(*this); }
void RigidBody3D::onEnable() {
    if (Holder* h = holderOf(*this)) physics().markDirty(*h);
}
void RigidBody3D::onDisable() {
    if (Holder* h = holderOf(*this))
        if (Physics3DImpl* p = existing()) p->removeFromWorld(*h);
}
void RigidBody3D::onDestroy() {
    if (Physics3DImpl* p = existing()) p->removeBody(*this);
}

Vec3 RigidBody3D::velocity() const {
    Holder* h = holderOf(*this);
    if (!h) return {};
    if (btRigidBody* b = h->body()) return fromBt(b->getLinearVelocity());
    return h->startVelocity;
}
void RigidBody3D::setVelocity(Vec3 v) {
    Holder* h = holderOf(*this);
    if (!h) return;
    if (btRigidBody* b = h->body()) {
        b->setLinearVelocity(toBt(v) * b->getLinearFactor());
        b->activate(true);
    } else {
        h->startVelocity = v;
    }
}
Vec3 RigidBody3D::angularVelocity() const {
    Holder* h = holderOf(*this);
    if (!h) return {};
    if (btRigidBody* b = h->body()) return fromBt(b->getAngularVelocity()) * kRadToDeg;
    return h->startSpin * kRadToDeg;
}
void RigidBody3D::setAngularVelocity(Vec3 degPerSec) {
    Holder* h = holderOf(*this);
    if (!h) return;
    if (btRigidBody* b = h->body()) {
        b->setAngularVelocity(toBt(degPerSec * kDegToRad) * b->getAngularFactor());
        b->activate(true);
    } else {
        h->startSpin = degPerSec * kDegToRad;
    }
}
void RigidBody3D::setUseGravity(bool on) {
    useGravity = on;
    Holder* h = holderOf(*this);
    if (!h || !h->body()) return;
    if (Physics3DImpl* p = existing(); p && h->inWorld) p->applyGravity(*h);
    h->body()->activate(true);
}
void RigidBody3D::setFreeze(Vec3 position, Vec3 rotation) {
    freezePosition = position;
    freezeRotation = rotation;
    Holder* h = holderOf(*this);
    btRigidBody* b = h ? h->body() : nullptr;
    if (!b) return;
    b->setLinearFactor(freeAxes(position));
    b->setAngularFactor(freeAxes(rotation));
    // Motion already under way stops on the frozen axes.
    b->setLinearVelocity(b->getLinearVelocity() * b->getLinearFactor());
    b->setAngularVelocity(b->getAngularVelocity() * b->getAngularFactor());
    b->activate(true);
}
void RigidBody3D::addForce(Vec3 force) {
    Holder* h = holderOf(*this);
    if (btRigidBody* b = h ? h->body() : nullptr) {
        b->applyCentralForce(toBt(force));
        b->activate(true);
    }
}
void RigidBody3D::wakeUp() {
    Holder* h = holderOf(*this);
    if (btRigidBody* b = h ? h->body() : nullptr) b->activate(true);
}

RigidBody3D* Collider3D::attachedBody() const {
    if (dynamic_cast<const TerrainCollider*>(this)) return nullptr;
    return bodyFor(&object());
}

void Collider3D::onEnable() { physics().queue(*this); }
void Collider3D::onDisable() {
    if (Physics3DImpl* p = existing()) {
        p->detach(*this);
        std::erase(p->pending, this);
    }
}
void Collider3D::onDestroy() {
    if (Physics3DImpl* p = existing()) p->forgetCollider(*this);
}

void TerrainCollider::terrainChanged() {
    Holder* h = holderOf(*this);
    if (!h) return;
    if (Physics3DImpl* p = existing()) p->markDirty(*h);
}

// ---- Physics3D -------------------------------------------------------------------------------

Physics3D::Physics3D() : impl_(std::make_unique<Physics3DImpl>(*this)) {}
Physics3D::~Physics3D() = default;

void Physics3D::ignoreCollision(Collider3D& a, Collider3D& b, bool ignore) { impl_->ignore(a, b, ignore); }
bool Physics3D::raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit3D& hit) {
    return impl_->raycast(origin, dir, maxDistance, hit);
}
void Physics3D::flush() { impl_->flush(); }
void Physics3D::step(float dt) { impl_->step(dt); }
void Physics3D::deliverEvents() {
    if (!impl_->events.empty()) impl_->deliverEvents();
}
Object* Physics3D::pick(Vec3 origin, Vec3 dir, float maxDistance) {
    RaycastHit3D hit;
    return impl_->raycast(origin, dir, maxDistance, hit) ? &hit.collider->object() : nullptr;
}
bool Physics3D::inUse() const { return !impl_->holders.empty() || !impl_->pending.empty(); }
int Physics3D::bodyCount() const {
    int n = 0;
    for (auto& h : impl_->holders) n += h->isBody;
    return n;
}

}  // namespace kb
