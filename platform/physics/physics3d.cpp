// 3D physics, the scene's side: the components' fields and callbacks, and
// Physics3D, which sorts colliders into world bodies (a RigidBody3D with the
// colliders of its object and descendants, or one collider fixed to the world),
// builds them in its World3D from scene objects, keeps them where code moves
// their objects, takes the bodies' poses after each step and turns the world's
// contact pairs into the contacts the engine hands out. Nothing here knows
// which library simulates the world.
//
// Sections: scene fields; helpers; Holder (one world body of ours);
// Physics3DImpl (registration, building, ignored pairs, the step, contacts,
// queries); component callbacks; Physics3D.
#include "platform/physics/physics3d.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/terrain.h"

namespace kb {

// ---- Scene fields ------------------------------------------------------------------------

namespace {

// What a scene may give the 3D physics: far beyond any level, well short of
// where the world loses its precision or overflows (metres, kilograms, seconds).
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

inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(const Quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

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

// The colliders of one object count as one in contacts.
uint64_t contactKey(const Object& o) {
    ObjectId id = o.id();
    return (static_cast<uint64_t>(id.index) << 32) | id.generation;
}

// One collider's shape at the given world scale; false when it has no size there.
bool shapeAt(const Collider3D& c, Vec3 s, ShapeDef3D& out) {
    if (auto* box = dynamic_cast<const BoxCollider3D*>(&c)) {
        Vec3 half{box->size.x * s.x * 0.5f, box->size.y * s.y * 0.5f, box->size.z * s.z * 0.5f};
        if (!(std::min({half.x, half.y, half.z}) > 0)) return false;
        out.kind = ShapeDef3D::Kind::Box;
        out.halfExtents = half;
        return true;
    }
    if (auto* sphere = dynamic_cast<const SphereCollider3D*>(&c)) {
        float r = sphere->radius * std::max({s.x, s.y, s.z});
        if (!(r > 0)) return false;
        out.kind = ShapeDef3D::Kind::Sphere;
        out.radius = r;
        return true;
    }
    if (auto* cap = dynamic_cast<const CapsuleCollider3D*>(&c)) {
        float r = cap->radius * std::max(s.x, s.z);
        if (!(r > 0)) return false;
        out.kind = ShapeDef3D::Kind::Capsule;
        out.radius = r;
        out.height = cap->height * s.y;
        return true;
    }
    return false;
}

}  // namespace

// ---- Holder ----------------------------------------------------------------------------------

// One world body of ours: a RigidBody3D with the colliders of its object and
// descendants, or one collider fixed to the world.
struct Holder {
    BodyId id;              // its body in the world, for as long as the holder lives
    bool isBody = false;
    bool terrain = false;
    bool dirty = true;      // to be (re)built at the next flush
    RigidBody3D* rb = nullptr;
    Object* obj = nullptr;  // whose pose the world body follows
    std::vector<Collider3D*> colliders;  // a shape's index in the build is the index here
    Vec3 terrainSize;       // the grid's size at its last build
    uint32_t version = 0;
    Vec3 scale{1, 1, 1};
    Vec3 startVelocity, startSpin;  // set before the body was built (spin in radians)

    Collider3D* collider(int shape) const {
        return shape >= 0 && static_cast<size_t>(shape) < colliders.size() ? colliders[static_cast<size_t>(shape)] : nullptr;
    }
};

// ---- Physics3DImpl ---------------------------------------------------------------------------

struct Physics3DImpl {
    Physics3D& owner;
    std::unique_ptr<World3D> world;

    std::vector<std::unique_ptr<Holder>> holders;  // in the order they were made
    std::vector<Holder*> byIndex;                  // by their handles' index
    std::vector<Collider3D*> pending, scratch, unbuilt;
    std::vector<std::pair<Collider3D*, Collider3D*>> ignored;
    std::vector<ShapeDef3D> shapes;
    bool anyDirty = false;
    Vec3 appliedGravity;

    Physics3DImpl(Physics3D& o, std::unique_ptr<World3D> w) : owner(o), world(std::move(w)) {
        appliedGravity = owner.gravity;
        world->setGravity(appliedGravity);
    }
    ~Physics3DImpl() {
        // Components outliving the world must not keep handles into it (a
        // later world would give the same ones out again).
        for (auto& h : holders) {
            if (h->rb) h->rb->handle_ = {};
            for (Collider3D* c : h->colliders) c->handle_ = {};
        }
        for (Collider3D* c : pending) c->handle_ = {};
    }

    static Physics3DImpl& of(Physics3D& p) { return *p.impl_; }

    Holder* lookup(BodyId id) const {
        Holder* h = id.index < byIndex.size() ? byIndex[id.index] : nullptr;
        return h && h->id == id ? h : nullptr;
    }
    Holder* holderOf(const RigidBody3D& rb) const { return lookup(rb.handle_); }
    Holder* holderOf(const Collider3D& c) const { return lookup(c.handle_); }

    void markDirty(Holder& h) {
        h.dirty = true;
        anyDirty = true;
    }

    // ---- Registration ----

    Holder* newHolder(BodyKind3D kind, Object& obj) {
        auto made = std::make_unique<Holder>();
        made->id = world->createBody(kind);
        made->obj = &obj;
        Holder* h = made.get();
        if (byIndex.size() <= h->id.index) byIndex.resize(h->id.index + 1, nullptr);
        byIndex[h->id.index] = h;
        holders.push_back(std::move(made));
        return h;
    }

    void addBody(RigidBody3D& rb) {
        Holder* h = newHolder(BodyKind3D::Moving, rb.object());
        h->isBody = true;
        h->rb = &rb;
        rb.handle_ = h->id;
        anyDirty = true;
        rehome(rb.object());
    }

    void removeBody(RigidBody3D& rb) {
        Holder* h = holderOf(rb);
        if (!h) return;
        std::vector<Collider3D*> orphans = h->colliders;
        for (Collider3D* c : orphans) c->handle_ = {};
        h->colliders.clear();
        rb.handle_ = {};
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

    // Takes the collider out of its world body (a fixed one goes with it).
    void detach(Collider3D& c) {
        Holder* h = holderOf(c);
        if (!h) return;
        c.handle_ = {};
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
        world->destroyBody(h->id);
        byIndex[h->id.index] = nullptr;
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
                h = newHolder(isTerrain ? BodyKind3D::Terrain : BodyKind3D::Fixed, c->object());
                h->terrain = isTerrain;
            }
            h->colliders.push_back(c);
            c->handle_ = h->id;
            markDirty(*h);
        }
        scratch.clear();
    }

    void build(Holder& h) {
        h.dirty = false;
        if (h.isBody && !h.rb->active()) {
            world->removeFromWorld(h.id);
            return;
        }
        if (h.terrain) return buildTerrain(h);

        Vec3 pos = h.obj->position();
        Quat rot = h.obj->rotation();
        h.scale = worldScale(h.obj);
        h.version = poseVersion(h.obj);
        BodyDef3D def;
        def.position = pos;
        def.rotation = rot;
        shapes.clear();
        unbuilt.clear();
        if (!h.isBody) {
            // A fixed collider: its centre moves the world body.
            Collider3D& c = *h.colliders.front();
            ShapeDef3D s;
            if (!shapeAt(c, h.scale, s)) {
                s.kind = ShapeDef3D::Kind::None;
                unbuilt.push_back(&c);
            }
            s.contactKey = contactKey(c.object());
            shapes.push_back(s);
            def.position = h.obj->transformPoint(c.center);
        } else {
            Quat back = rot.conjugate();
            for (Collider3D* c : h.colliders) {
                ShapeDef3D s;
                if (!shapeAt(*c, worldScale(&c->object()), s)) {
                    s.kind = ShapeDef3D::Kind::None;
                    unbuilt.push_back(c);
                }
                s.at = back.rotate(c->object().transformPoint(c->center) - pos);
                s.turn = back * c->object().rotation();
                s.contactKey = contactKey(c->object());
                shapes.push_back(s);
            }
        }
        for (Collider3D* c : unbuilt)
            logError(cat("physics: object '", c->object().path(), "': ", c->type().name,
                         " has no size at its scale; it does not touch anything"));

        if (h.isBody || unbuilt.empty()) {
            Collider3D* first = h.colliders.empty() ? nullptr : h.colliders.front();
            bool trigger = !h.colliders.empty() &&
                           std::all_of(h.colliders.begin(), h.colliders.end(), [](Collider3D* c) { return c->isTrigger; });
            if (!trigger && std::any_of(h.colliders.begin(), h.colliders.end(), [](Collider3D* c) { return c->isTrigger; }))
                logError(cat("physics: object '", h.obj->path(),
                             "': a trigger collider shares a body with solid ones; it touches like them"));
            def.isTrigger = trigger;
            if (first) {
                def.friction = first->friction;
                def.restitution = first->restitution;
            }
        }
        if (h.isBody) {
            RigidBody3D& rb = *h.rb;
            def.mass = rb.mass;
            def.kinematic = rb.isKinematic;
            def.useGravity = rb.useGravity;
            def.drag = rb.drag;
            def.angularDrag = rb.angularDrag;
            def.continuous = rb.continuous;
            def.freezePosition = rb.freezePosition;
            def.freezeRotation = rb.freezeRotation;
            def.velocity = h.startVelocity;
            def.spin = h.startSpin;
        }
        world->buildBody(h.id, def, shapes);
        applyIgnores(h);
    }

    void buildTerrain(Holder& h) {
        Terrain* t = h.obj->get<Terrain>();
        if (!t) {
            logError(cat("physics: object '", h.obj->path(), "': TerrainCollider needs a Terrain on its object; collider left out"));
            world->unbuild(h.id);
            return;
        }
        Collider3D& c = *h.colliders.front();
        TerrainDef3D def;
        def.heights = t->samples();
        def.size = t->size;
        // The middle of the grid's bounds: the terrain's corner is at its object's position.
        def.center = h.obj->position() + t->size * 0.5f;
        def.friction = c.friction;
        def.restitution = c.restitution;
        def.isTrigger = c.isTrigger;
        def.contactKey = contactKey(c.object());
        h.terrainSize = t->size;
        h.version = poseVersion(h.obj);
        if (world->buildTerrain(h.id, def)) applyIgnores(h);
        // Resting bodies must notice the ground moved under them.
        world->wakeAll();
    }

    // Objects moved by code since their world body last matched them move it
    // (a body keeps its velocity); a new scale builds the shapes again.
    void pushMovedPoses() {
        for (size_t i = 0; i < holders.size(); ++i) {
            Holder& h = *holders[i];
            if (!world->inWorld(h.id)) continue;
            uint32_t v = poseVersion(h.obj);
            if (v == h.version) continue;
            h.version = v;
            if (h.terrain) {
                world->setPose(h.id, h.obj->position() + h.terrainSize * 0.5f, Quat::identity());
                continue;
            }
            if (!(worldScale(h.obj) == h.scale)) {
                build(h);
                continue;
            }
            Vec3 at = h.isBody ? h.obj->position() : h.obj->transformPoint(h.colliders.front()->center);
            world->setPose(h.id, at, h.obj->rotation());
        }
    }

    // ---- Ignored pairs ----

    bool wantsIgnore(const Holder* a, const Holder* b) const {
        for (auto& [x, y] : ignored) {
            Holder* hx = holderOf(*x);
            Holder* hy = holderOf(*y);
            if ((hx == a && hy == b) || (hx == b && hy == a)) return true;
        }
        return false;
    }

    // Makes the two world bodies ignore each other as the pair list says.
    void syncIgnore(Holder& a, Holder& b) {
        if (&a == &b) return;
        world->setIgnored(a.id, b.id, wantsIgnore(&a, &b));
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
        if (!(owner.gravity == appliedGravity)) {
            appliedGravity = owner.gravity;
            world->setGravity(appliedGravity);
        }
        world->step(dt);
        takeContacts();
        syncPoses();
    }

    void syncPoses() {
        for (auto& hp : holders) {
            Holder& h = *hp;
            if (!h.isBody) continue;
            BodyState3D s = world->state(h.id);
            if (!s.built || !s.inWorld) continue;
            // The world gives up a body whose bounds overflow: that is the same broken state.
            if (!finite(s.position) || !finite(s.rotation) || !finite(s.velocity) || !finite(s.spin) || s.lost) {
                // Nothing goes on from a state that is no number: not the pose, not the game.
                const Vec3& p = s.position;
                const Vec3& v = s.velocity;
                Engine::get().fault(cat("physics: object '", h.obj->path(), "': its body's state is no longer a finite number (position ",
                                        p.x, ",", p.y, ",", p.z, ", velocity ", v.x, ",", v.y, ",", v.z,
                                        "); the run is stopped"));
                return;
            }
            if (!s.active || h.rb->isKinematic) continue;
            // A body that cannot turn keeps its object's rotation exactly.
            h.obj->syncPoseFromPhysics(s.position, s.turns ? s.rotation : h.obj->rotation());
        }
    }

    // ---- Contacts ----

    // The pairs that began touching in the step, as contacts for the engine.
    void takeContacts() {
        for (const ContactPair3D& pair : world->contactBegins()) {
            Holder* ha = lookup(pair.bodyA);
            Holder* hb = lookup(pair.bodyB);
            Collider3D* a = ha ? ha->collider(pair.shapeA) : nullptr;
            Collider3D* b = hb ? hb->collider(pair.shapeB) : nullptr;
            if (!a || !b) continue;
            ContactEvent e;
            e.kind = ContactEvent::Kind::Collision3D;
            e.a = a;
            e.b = b;
            e.objectA = ObjectRef(&a->object());
            e.objectB = ObjectRef(&b->object());
            e.serialA = a->serial();
            e.serialB = b->serial();
            owner.contacts().push_back(e);
        }
        world->clearEvents();
    }

    // ---- Queries ----

    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit3D& hit) {
        flush();
        RayHit3D r;
        if (!world->raycast(origin, dir, maxDistance, r)) return false;
        Holder* h = lookup(r.body);
        Collider3D* c = h ? h->collider(r.shape) : nullptr;
        if (!c) return false;
        hit.collider = c;
        hit.point = r.point;
        hit.normal = r.normal;
        hit.distance = r.distance;
        return true;
    }
};

// ---- Component callbacks -------------------------------------------------------------------

namespace {
// The world, made on first use (bodies and colliders coming into play).
Physics3DImpl& physics() { return Physics3DImpl::of(Engine::get().physics3d()); }
// The world if there is one (bodies and colliders leaving it).
Physics3DImpl* existing() {
    Physics3D* p = Engine::exists() ? Engine::get().existingPhysics3d() : nullptr;
    return p ? &Physics3DImpl::of(*p) : nullptr;
}
}  // namespace

void RigidBody3D::onCreate() { physics().addBody(*this); }
void RigidBody3D::onEnable() {
    if (Physics3DImpl* p = existing())
        if (Holder* h = p->holderOf(*this)) p->markDirty(*h);
}
void RigidBody3D::onDisable() {
    if (Physics3DImpl* p = existing())
        if (Holder* h = p->holderOf(*this)) p->world->removeFromWorld(h->id);
}
void RigidBody3D::onDestroy() {
    if (Physics3DImpl* p = existing()) p->removeBody(*this);
}

Vec3 RigidBody3D::velocity() const {
    Physics3DImpl* p = existing();
    Holder* h = p ? p->holderOf(*this) : nullptr;
    if (!h) return {};
    BodyState3D s = p->world->state(h->id);
    return s.built ? s.velocity : h->startVelocity;
}
void RigidBody3D::setVelocity(Vec3 v) {
    Physics3DImpl* p = existing();
    Holder* h = p ? p->holderOf(*this) : nullptr;
    if (!h) return;
    if (!p->world->setVelocity(h->id, v)) h->startVelocity = v;
}
Vec3 RigidBody3D::angularVelocity() const {
    Physics3DImpl* p = existing();
    Holder* h = p ? p->holderOf(*this) : nullptr;
    if (!h) return {};
    BodyState3D s = p->world->state(h->id);
    return (s.built ? s.spin : h->startSpin) * kRadToDeg;
}
void RigidBody3D::setAngularVelocity(Vec3 degPerSec) {
    Physics3DImpl* p = existing();
    Holder* h = p ? p->holderOf(*this) : nullptr;
    if (!h) return;
    if (!p->world->setSpin(h->id, degPerSec * kDegToRad)) h->startSpin = degPerSec * kDegToRad;
}
void RigidBody3D::setUseGravity(bool on) {
    useGravity = on;
    Physics3DImpl* p = existing();
    if (Holder* h = p ? p->holderOf(*this) : nullptr) p->world->setUseGravity(h->id, on);
}
void RigidBody3D::setFreeze(Vec3 position, Vec3 rotation) {
    freezePosition = position;
    freezeRotation = rotation;
    Physics3DImpl* p = existing();
    if (Holder* h = p ? p->holderOf(*this) : nullptr) p->world->setFreeze(h->id, position, rotation);
}
void RigidBody3D::addForce(Vec3 force) {
    Physics3DImpl* p = existing();
    if (Holder* h = p ? p->holderOf(*this) : nullptr) p->world->addForce(h->id, force);
}
void RigidBody3D::wakeUp() {
    Physics3DImpl* p = existing();
    if (Holder* h = p ? p->holderOf(*this) : nullptr) p->world->wake(h->id);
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
    Physics3DImpl* p = existing();
    if (Holder* h = p ? p->holderOf(*this) : nullptr) p->markDirty(*h);
}

// ---- Physics3D -------------------------------------------------------------------------------

Physics3D::Physics3D(std::unique_ptr<World3D> backend) : impl_(std::make_unique<Physics3DImpl>(*this, std::move(backend))) {}
Physics3D::~Physics3D() = default;

void Physics3D::ignoreCollision(Collider3D& a, Collider3D& b, bool ignore) { impl_->ignore(a, b, ignore); }
bool Physics3D::raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit3D& hit) {
    return impl_->raycast(origin, dir, maxDistance, hit);
}
void Physics3D::flush() { impl_->flush(); }
void Physics3D::step(float dt) { impl_->step(dt); }
bool Physics3D::current(const ContactEvent& e) const {
    return componentAlive(e.objectA, e.a, e.serialA) && e.a->active() && componentAlive(e.objectB, e.b, e.serialB) &&
           e.b->active();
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
World3D& Physics3D::backend() { return *impl_->world; }

}  // namespace kb
