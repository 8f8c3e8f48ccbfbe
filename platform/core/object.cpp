/*
 * Keeps a tree of objects with their poses and components, and tells the engine of changes. The
 * local position, rotation and scale are the stored truth; world pose and world matrix are
 * separate caches, marked stale down the tree and rebuilt when next read. World setters convert
 * into the parent's space and end in the local setters, which do the notifying, version counting
 * and marking.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace kb {

// ---- Handles ----

ObjectRef::ObjectRef(Object* o) : id_(o ? o->id() : ObjectId{}) {}

Object* findObject(ObjectId id) {
    if (id.index == UINT32_MAX || !Engine::exists()) return nullptr;
    return Engine::get().object(id);
}

// A new component can land at a freed one's address; its serial then differs, so the old reference
// still reads as dead.
bool componentAlive(const ObjectRef& ref, const Component* c, uint64_t serial) {
    Object* o = ref.get();
    if (!o) return false;
    // Compared by address first, so a freed component is never read.
    for (auto& have : o->components())
        if (have.get() == c) return have->serial() == serial;
    return false;
}

// ---- Component ----

bool Component::active() const { return enabled_ && object_->shown() && !object_->destroyed(); }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    Engine::get().componentActivityChanged(*this);
}

void Component::startRoutine(Routine routine, RoutineLife life) { Engine::get().startRoutine(*this, std::move(routine), life); }

// ---- Object ----

Object::~Object() = default;

std::string Object::path() const {
    std::string p = name_;
    for (const Object* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

void Object::setShown(bool shown) {
    if (shownSelf_ == shown) return;
    shownSelf_ = shown;
    Engine::get().objectShownChanged(*this);
}

void Object::keepAcrossLoads() {
    // Only whole trees survive: keeping a child keeps its root.
    Object* r = root();
    r->kept_ = true;
}

void Object::setOnTop(bool on) {
    Object* r = root();
    r->onTop_ = on;
    // Turning the flag off does not undo this: the tree stays kept. The same holds for
    // setFloating.
    if (on) r->kept_ = true;
}

void Object::setFloating(bool on) {
    Object* r = root();
    r->floating_ = on;
    if (on) r->kept_ = true;
}

Object* Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

void Object::poseChanging() { Engine::get().poseChanging(*this); }

Vec3 Object::drawnPosition() const { return Engine::get().drawnPosition(*this); }

void Object::setLocalPosition(Vec3 p) {
    // Comes before the write, while the object still holds its old pose.
    poseChanging();
    localPos_ = p;
    ++transformVersion_;
    markTransformDirty();
}
void Object::setLocalRotation(Quat q) {
    poseChanging();
    localRot_ = q;
    ++transformVersion_;
    markTransformDirty();
}
void Object::setLocalScale(Vec3 s) {
    poseChanging();
    localScale_ = s;
    ++transformVersion_;
    markTransformDirty();
}

void Object::markTransformDirty() {
    // Stopping here is sound because rebuilding a cache rebuilds the same one in each ancestor:
    // when both are stale here, both are stale below. With only one stale, the walk must go on.
    if (poseDirty_ && matrixDirty_) return;
    poseDirty_ = matrixDirty_ = true;
    for (Object* c : children_) c->markTransformDirty();
}

Vec3 Object::transformPoint(Vec3 local) const {
    // Scale, then rotation, then translation, at each level: with scale 2 at (10, 0, 0) and no
    // parent, (3, 0, 0) gives (16, 0, 0).
    Vec3 p = localPos_ + localRot_.rotate(localScale_.scaled(local));
    return parent_ ? parent_->transformPoint(p) : p;
}

// The cache holds exactly what the walk up the parent chain gives: the point
// mapped through each ancestor in turn, and the rotations multiplied from the
// root down. Runs of the Ride depend on those numbers to the last bit.
void Object::updateWorldPose() const {
    if (parent_) {
        worldPos_ = parent_->transformPoint(localPos_);
        worldRot_ = parent_->rotation() * localRot_;
    } else {
        worldPos_ = localPos_;
        worldRot_ = localRot_;
    }
    poseDirty_ = false;
}

Vec3 Object::position() const {
    if (poseDirty_) updateWorldPose();
    return worldPos_;
}

Quat Object::rotation() const {
    if (poseDirty_) updateWorldPose();
    return worldRot_;
}

const Mat4& Object::worldMatrix() const {
    if (matrixDirty_) {
        Mat4 local = Mat4::trs(localPos_, localRot_, localScale_);
        worldMatrix_ = parent_ ? parent_->worldMatrix() * local : local;
        matrixDirty_ = false;
    }
    return worldMatrix_;
}

static Vec3 inverseScale(Vec3 v, Vec3 s) {
    // An axis scaled to zero has no inverse; it gives 0 rather than an infinity or NaN.
    return {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0};
}

// World scale of an object as the product of local scales up the tree.
static Vec3 worldScale(const Object* o) {
    Vec3 s{1, 1, 1};
    for (; o; o = o->parent()) s = s.scaled(o->localScale());
    return s;
}

void Object::setPosition(Vec3 p) {
    if (!parent_) return setLocalPosition(p);
    // Undoes the parent's translation, then its rotation, then its scale: under an unrotated root
    // at (10, 0, 0) with scale 2, world (14, 0, 0) becomes local (2, 0, 0).
    Vec3 rel = parent_->rotation().conjugate().rotate(p - parent_->position());
    setLocalPosition(inverseScale(rel, worldScale(parent_)));
}

void Object::setRotation(Quat q) {
    setLocalRotation(parent_ ? parent_->rotation().conjugate() * q : q);
}

void Object::syncPoseFromPhysics(Vec3 p, Quat q) {
    // Both setters raise the version; putting it back keeps a physics move from counting as a
    // transform change, while the caches still go stale.
    uint32_t v = transformVersion_;
    setPosition(p);
    setRotation(q);
    transformVersion_ = v;
}

Object* Object::find(std::string_view path) const {
    const Object* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        const Object* next = nullptr;
        // The first child of that name is taken, with no turning back if the rest of the path
        // fails under it. An empty path gives the object itself.
        for (auto* c : cur->children_)
            if (c->name_ == head) { next = c; break; }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Object*>(cur);
}

void Object::setParent(Object* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    // Read before the parent changes, since both depend on the old chain. Scale is not carried
    // over.
    Vec3 wp = position();
    Quat wr = rotation();
    Engine::get().reparent(*this, parent);
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
    }
}

void Object::setSiblingIndex(int i) {
    if (!parent_) return;
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Counted without this object: in A, B, C, moving A to 1 gives B, A, C.
    i = std::max(0, std::min(i, static_cast<int>(list.size())));
    list.insert(list.begin() + i, this);
}

Component* Object::addComponent(std::string_view typeName) {
    const ComponentType* t = Registry::get().find(typeName);
    if (!t) return nullptr;
    auto c = t->make();
    Component* raw = c.get();
    // Owner, type and serial must be set before the engine is handed the component.
    attach(std::move(c), *t);
    Engine::get().registerAttached(*raw);
    return raw;
}

void Object::attach(std::unique_ptr<Component> c, const ComponentType& t) {
    static uint64_t serials = 0;
    c->object_ = this;
    c->type_ = &t;
    c->serial_ = ++serials;
    components_.push_back(std::move(c));
}

}  // namespace kb
