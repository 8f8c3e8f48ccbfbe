// Scene objects and the components placed on them.
//
// Sections: object handles and weak references; Component (the callbacks the
// engine calls); Object (name, tag, show/hide, transform, hierarchy, lookup).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/routine.h"

namespace kb {

class Object;
class Component;
class Collider2D;
class Collider3D;
struct ComponentType;

// ---- Handles -------------------------------------------------------------------

// Stable id of a scene object; stays unique after the object is destroyed.
struct ObjectId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    bool operator==(const ObjectId&) const = default;
};

// Looks an id up among the living objects; null once the object is gone.
Object* findObject(ObjectId id);

// A weak reference to a scene object. Absent once the object is destroyed,
// which includes the unloading of its scene.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(Object* o);
    Object* get() const { return findObject(id_); }
    Object* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return id_ == o.id_; }

private:
    ObjectId id_;
};

// The component c still lives on the object o refers to and is the same one
// (serial) that was referred to; never reads through c unless it does.
bool componentAlive(const ObjectRef& o, const Component* c, uint64_t serial);

// A weak reference to a component; absent once the component or its object is
// gone (a component removed from a living object included).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* c);
    T* get() const { return ptr_ && componentAlive(object_, ptr_, serial_) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    ObjectRef object_;
    T* ptr_ = nullptr;
    uint64_t serial_ = 0;
};

// ---- Component -------------------------------------------------------------------

// Base of every behaviour. Override only the callbacks you need: the engine
// finds the overridden ones when the type is registered and calls nothing else,
// so a component without per-frame work costs nothing per frame.
//
// Order within a frame: physics steps (onPhysicsStep, the worlds' steps, then
// onTriggerEnter2D and onCollisionEnter3D), input sampling (onPressCompleted),
// onStart for components not yet run, onUpdate, due routines, onLateUpdate,
// onGui, render.
class Component {
public:
    virtual ~Component() = default;

    Object& object() const { return *object_; }
    const ComponentType& type() const { return *type_; }
    // Unique for the process: tells a component from a later one at the same address.
    uint64_t serial() const { return serial_; }

    // The component's own switch; it is active when enabled and its object is shown.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool active() const;
    bool started() const { return started_; }

    // Called once when the object is instantiated or its scene loads, after every
    // object of that load exists and every scene-set field is set.
    virtual void onCreate() {}
    // Called each time the component becomes active, and when it stops being active.
    virtual void onEnable() {}
    virtual void onDisable() {}
    // Called once, in the first frame in which the component is active.
    virtual void onStart() {}
    virtual void onUpdate() {}
    virtual void onLateUpdate() {}
    // Called before each fixed physics step (every 0.02 s of game time).
    virtual void onPhysicsStep() {}
    // Called after a physics step for each collider that began touching one of this
    // object's trigger colliders (or whose trigger this object's collider entered).
    virtual void onTriggerEnter2D(Collider2D& /*other*/) {}
    // Called after a physics step on every component of both objects when two
    // objects' 3D colliders begin to touch (once per begin, not per step; a fast
    // body's predicted hit counts); other is the collider of the other object.
    virtual void onCollisionEnter3D(Collider3D& /*other*/) {}
    // Called when a pointer press that began on this object is released on it.
    virtual void onPressCompleted() {}
    // Called in the immediate-mode drawing phase.
    virtual void onGui() {}
    // Called once just before the component is freed.
    virtual void onDestroy() {}
    // Called on active components when the game window loses or regains the
    // player's focus (the phone's app switch).
    virtual void onFocusChanged(bool /*focused*/) {}

    // The opacity (0 to 1) this component shows, when it shows a colour that can
    // fade: an image, a label, a sprite, the scene fade. The driver's dump reports it.
    virtual std::optional<float> opacity() const { return std::nullopt; }

    // Runs a timed routine owned by this component (see routine.h).
    void startRoutine(Routine routine, RoutineLife life = RoutineLife::WhileShown);

private:
    friend class Engine;
    friend class Object;
    Object* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    uint64_t serial_ = 0;
    bool enabled_ = true;
    bool started_ = false;
    bool activeNotified_ = false;  // onEnable delivered and onDisable not yet
};

// ---- Object ----------------------------------------------------------------------

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    ObjectId id() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    // "/"-joined names from the root down.
    std::string path() const;

    // Own flag and effective flag (own flag of this object and every ancestor).
    bool shownSelf() const { return shownSelf_; }
    bool shown() const { return shownInHierarchy_; }
    void setShown(bool shown);

    // Keeps the object (and its children) alive across scene loads.
    void keepAcrossLoads();
    bool kept() const { return kept_; }
    // Marks a top-level object as an overlay: kept across loads, drawn above the
    // scene and hit first by the pointer (ads, the service's own screens).
    void setOnTop(bool on);
    bool onTop() const { return onTop_; }
    // Marks a top-level object as floating (an ad banner): kept across loads,
    // drawn above the scene and under the overlays. The pointer meets it before
    // the scene, but only inside its own rect; elsewhere the scene is untouched.
    void setFloating(bool on);
    bool floating() const { return floating_; }
    bool destroyed() const { return pendingDestroy_; }

    // ---- Transform (3D; the Ride uses x, y and the angle about z) ----
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p);
    Quat localRotation() const { return localRot_; }
    void setLocalRotation(Quat q);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    // World values, cached: worked out again only after this object or an
    // ancestor moved (the same numbers the parent chain gives, to the bit).
    Vec3 position() const;
    void setPosition(Vec3 p);
    Quat rotation() const;
    void setRotation(Quat q);
    // Local to world: the local scale, rotation and position of this object and
    // then of each ancestor in turn (cached like position()).
    const Mat4& worldMatrix() const;
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::euler(degrees)); }
    Vec3 forward() const { return rotation().rotate({0, 0, 1}); }
    // Maps a point from this object's local space into world space.
    Vec3 transformPoint(Vec3 local) const;
    // Bumped whenever the transform is set by code (physics sync does not bump it).
    uint32_t transformVersion() const { return transformVersion_; }
    // Where the object is drawn this frame: see Engine::drawnPosition.
    Vec3 drawnPosition() const;

    // ---- Hierarchy ----
    Object* parent() const { return parent_; }
    Object* root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Object* child(int i) const { return children_.at(static_cast<size_t>(i)); }
    // Finds a descendant by "/"-joined relative path of names.
    Object* find(std::string_view path) const;
    void setParent(Object* parent, bool keepWorld = true);
    // Moves this object to position i among its parent's children (drawn earlier
    // when lower); top-level objects keep their place.
    void setSiblingIndex(int i);

    // ---- Components ----
    template <class T> T* get() const;
    template <class T> T* getInChildren() const;  // this object first, then descendants
    template <class T> void getAll(std::vector<T*>& out) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Adds a component by its registered type name (null if unknown).
    Component* addComponent(std::string_view typeName);
    template <class T> T* add();

    // For engine internals: writes the world pose without bumping the version.
    void syncPoseFromPhysics(Vec3 position, Quat rotation);

private:
    friend class Engine;
    Object() = default;
    void refreshShown(bool parentShown);
    // The local transform or the parent changed: the cached world values of this
    // object and every descendant are stale. A stale object's descendants are
    // stale too, so the walk stops at one that already is.
    void markTransformDirty();
    // Tells the engine before the local pose changes (see Engine's drawn poses).
    void poseChanging();
    void updateWorldPose() const;
    void attach(std::unique_ptr<Component> c, const ComponentType& t);

    ObjectId id_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool shownSelf_ = true;
    bool shownInHierarchy_ = true;
    bool kept_ = false;
    bool onTop_ = false;
    bool floating_ = false;
    bool pendingDestroy_ = false;
    bool created_ = false;
    Vec3 localPos_;
    Quat localRot_;
    Vec3 localScale_{1, 1, 1};
    uint32_t transformVersion_ = 0;
    int motionSlot_ = -1;       // the engine's note of its move in the last physics step, or -1
    uint64_t placedInStep_ = 0;  // the physics step it was made or given a parent in: no move to draw
    mutable Vec3 worldPos_;
    mutable Quat worldRot_;
    mutable Mat4 worldMatrix_;
    mutable bool poseDirty_ = true;
    mutable bool matrixDirty_ = true;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

// ---- Template definitions ----------------------------------------------------------

template <class T>
Ref<T>::Ref(T* c) : object_(c ? &c->object() : nullptr), ptr_(c), serial_(c ? c->serial() : 0) {}

template <class T>
T* Object::get() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
T* Object::getInChildren() const {
    if (auto* t = get<T>()) return t;
    for (auto* ch : children_)
        if (auto* t = ch->getInChildren<T>()) return t;
    return nullptr;
}

template <class T>
void Object::getAll(std::vector<T*>& out) const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
}

}  // namespace kb
