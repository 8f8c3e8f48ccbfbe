// The engine: object storage, the lifecycle, routines, scene loading and the frame.
//
// Sections: globals; build list; construction; objects; building from scene
// files; activity (show/hide, enable); routines; contacts; the frame; scenes.
// The storage and bookkeeping live in engine_impl.h; the input phase in
// engine_input.cpp.
#include "platform/engine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine_impl.h"
#include "platform/physics2d.h"
#include "platform/physics_world.h"
#include "platform/recorder.h"
#include "platform/render.h"
#include "platform/scene_file.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/widgets.h"

namespace kb {

// ---- Globals ----------------------------------------------------------------------------

namespace {
Engine* g_engine = nullptr;
constexpr double kTimeEpsilon = 1e-6;  // absorbs rounding of summed frame times
constexpr int kMaxStepsPerFrame = 8;   // after a long stall, drop time rather than spiral
// Object ids are never reused in a process, not even by a later engine, so a
// reference kept in a class-wide field can never wake up pointing elsewhere.
uint32_t g_objectSerial = 0;
}  // namespace

double routineClock() { return g_engine ? g_engine->time().time : 0; }

// Needs a living engine: the pointer is dereferenced unchecked, so code that may run without one
// asks exists() first.
Engine& Engine::get() { return *g_engine; }
bool Engine::exists() { return g_engine != nullptr; }

// ---- Build list ----------------------------------------------------------------------------

int BuildList::indexOf(std::string_view name) const {
    // The first match wins. The second name is tried only when no scene is listed as "Home"
    // itself, and since it asks for "home" the recursion ends after one step.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    // The home scene is asked for under two names.
    if (name == "Home") return indexOf("home");
    return -1;
}

// A name's place in the file, without blank and '#' lines, is its build index: a '#' line, then
// title, then race gives title 0 and race 1. A file that cannot be opened gives an empty list.
BuildList BuildList::load(const std::string& path) {
    BuildList b;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t s = line.find_first_not_of(" \t");
        if (s == std::string::npos || line[s] == '#') continue;
        size_t e = line.find_last_not_of(" \t");
        b.names.push_back(line.substr(s, e - s + 1));
    }
    return b;
}

// ---- Construction ----------------------------------------------------------------------------

Engine::Engine(std::string assetsDir)
    : impl_(std::make_unique<Impl>()), assetsDir_(std::move(assetsDir)), resources_(assetsDir_) {
    // The engine made last is the one get() returns; the destructor clears the pointer only while
    // it still names this engine.
    g_engine = this;
    // A new game starts with the pointer free.
    setPointerCaptured(false);
    build_ = BuildList::load(assetsDir_ + "/scenes/build.list");
}

Engine::~Engine() {
    // Everything goes, kept objects too.
    std::vector<Object*> all = roots_;
    // Walks a copy, since destroyTree takes each root out of roots_. The callbacks run here while
    // the worlds and impl_ still exist.
    for (Object* o : all) destroyTree(*o);
    freeDead();
    // A coroutine handle does not free its frame on its own, so any frame still held is destroyed
    // here.
    for (auto& r : impl_->routines)
        if (r.handle) r.handle.destroy();
    worlds_.clear();
    physics2d_ = nullptr;
    physics3d_ = nullptr;
    if (g_engine == this) g_engine = nullptr;
}

std::string Engine::scenePath(std::string_view name) const {
    return assetsDir_ + "/scenes/" + std::string(name) + ".scene";
}

// ---- Objects -----------------------------------------------------------------------------------

Object* Engine::object(ObjectId id) const {
    // An id is a slot index plus the serial number its object got. If slot 5 held serial 12 and
    // was reused for serial 40, the id {5, 12} no longer matches and gives null.
    if (id.index >= impl_->slots.size()) return nullptr;
    auto& s = impl_->slots[id.index];
    return s.obj && s.generation == id.generation ? s.obj.get() : nullptr;
}

// Makes the bare object and links it last among its siblings or roots. It runs no callbacks and
// leaves created_ to the caller, because scene and prefab builds must set fields before components
// hear anything.
Object* Engine::newObject(std::string name, Object* parent) {
    uint32_t index;
    if (!impl_->freeSlots.empty()) {
        index = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(impl_->slots.size());
        impl_->slots.emplace_back();
    }
    auto& slot = impl_->slots[index];
    slot.obj.reset(new Object());
    // Incremented before use, so no living object has generation 0, the mark destroyTree leaves in
    // a freed slot.
    slot.generation = ++g_objectSerial;
    Object* o = slot.obj.get();
    o->id_ = {index, slot.generation};
    o->name_ = std::move(name);
    o->parent_ = parent;
    if (parent) {
        parent->children_.push_back(o);
        o->shownInHierarchy_ = parent->shown();
    } else {
        roots_.push_back(o);
    }
    return o;
}

Object* Engine::createObject(std::string name, Object* parent) {
    Object* o = newObject(std::move(name), parent);
    o->created_ = true;  // has no components yet; added ones are created as they come
    return o;
}

// The object goes last among its new siblings. Its local pose is left alone, so its world pose
// follows the new parent, and the cached transform must be marked stale. Visibility is worked out
// last because it reads the new parent_.
void Engine::reparent(Object& o, Object* parent) {
    auto& from = o.parent_ ? o.parent_->children_ : roots_;
    from.erase(std::remove(from.begin(), from.end(), &o), from.end());
    o.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&o);
    o.markTransformDirty();
    objectShownChanged(o);
}

// Lists the component only under the callbacks its type declares, so a frame visits no others.
// During a scene or prefab build created_ is still unset, and onCreate and onEnable wait for
// createAll, after the fields are assigned.
void Engine::registerAttached(Component& c) {
    unsigned cb = c.type().callbacks;
    if (cb & kCbUpdate) update_.push_back(&c);
    if (cb & kCbLateUpdate) late_.push_back(&c);
    if (cb & kCbPhysicsStep) physicsStep_.push_back(&c);
    if (cb & kCbGui) gui_.push_back(&c);
    impl_->pendingStart.push_back(&c);
    // Added at run time to an object that already exists: created and enabled now.
    if (c.object().created_) {
        c.onCreate();
        // Asked after onCreate, which may have switched the component off or hidden its object.
        if (c.active()) {
            c.activeNotified_ = true;
            c.onEnable();
        }
    }
}

// Only queues; the object goes in endOfFrame. A delay counts game time, so it stands still at time
// scale 0: called at time 10 with delay 0.5, the object goes at the end of the first frame that
// reaches 10.5. Queueing one object twice does no harm, as the second entry is passed over.
void Engine::destroy(Object* o, float delay) {
    if (!o || o->pendingDestroy_) return;
    if (delay > 0) {
        impl_->delayed.push_back({ObjectRef(o), time_.time + delay});
        return;
    }
    impl_->destroyQueue.push_back(ObjectRef(o));
}

// The component stops at once but stays in its object until endOfFrame, so loops now running over
// the components keep valid pointers. setEnabled comes after killRoutines, so no idle routine of
// the component is left when it hears onDisable.
void Engine::destroyComponent(Component& c) {
    killRoutines(c);
    c.started_ = true;  // never runs its first run
    c.setEnabled(false);
    impl_->componentQueue.push_back({ObjectRef(&c.object()), &c});
}

// Takes a whole tree out at once: disable, destroy callbacks, then free.
void Engine::destroyTree(Object& root) {
    // Collected parents first, and used for each of the passes below.
    std::vector<Object*> tree;
    std::vector<Object*> stack{&root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        tree.push_back(o);
        // Set on the whole tree before any callback runs, so a destroy() call from a callback on
        // one of these objects does nothing.
        o->pendingDestroy_ = true;
        for (auto* c : o->children_) stack.push_back(c);
    }
    // The whole tree is disabled before the first onDestroy. activeNotified_ keeps onDisable to
    // components that had been told onEnable.
    for (Object* o : tree)
        for (auto& c : o->components_) {
            killRoutines(*c);
            if (c->activeNotified_) {
                c->activeNotified_ = false;
                c->onDisable();
            }
        }
    // The objects still sit in their slots here, so Engine::object finds them while the callbacks
    // run.
    for (Object* o : tree)
        for (auto& c : o->components_) c->onDestroy();
    auto& siblings = root.parent_ ? root.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &root), siblings.end());
    for (Object* o : tree) {
        for (auto& c : o->components_) impl_->deadComponents.insert(c.get());
        auto& slot = impl_->slots[o->id_.index];
        // From here the old id finds nothing and the slot can be reused, though the object itself
        // lives on in deadObjects_ until freeDead.
        slot.generation = 0;
        impl_->freeSlots.push_back(o->id_.index);
        // Freed once the callback lists no longer point at its components.
        deadObjects_.push_back(std::move(slot.obj));
    }
}

// The callback lists hold raw pointers, so they are pruned before the objects and components are
// freed. deadComponents is used only to compare addresses. Null entries go too, as the first-run
// loop in frame() leaves them in pendingStart.
void Engine::freeDead() {
    auto& dead = impl_->deadComponents;
    if (!dead.empty()) {
        auto prune = [&](std::vector<Component*>& v) {
            v.erase(std::remove_if(v.begin(), v.end(), [&](Component* c) { return !c || dead.count(c); }), v.end());
        };
        prune(update_);
        prune(late_);
        prune(physicsStep_);
        prune(gui_);
        prune(impl_->pendingStart);
        dead.clear();
    }
    deadObjects_.clear();
    deadComponents_.clear();
}

namespace {

// Engine::find over the given top-level objects only.
Object* findAmong(const std::vector<Object*>& roots, std::string_view nameOrPath, bool shownOnly) {
    // With a slash, the part before it must name one of the given top-level objects: "Car/Wheel"
    // finds nothing if Car sits deeper in the scene. Several roots of the same name are tried in
    // turn.
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        std::string_view head = nameOrPath.substr(0, slash);
        for (Object* r : roots)
            if (r->name() == head)
                if (Object* o = r->find(nameOrPath.substr(slash + 1)); o && (!shownOnly || o->shown())) return o;
        return nullptr;
    }
    // Depth first in scene order: roots and children are pushed in reverse, so the first one is
    // popped first and the first match in scene order wins.
    std::vector<Object*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o->name() == nameOrPath && (!shownOnly || o->shown())) return o;
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
    return nullptr;
}

}  // namespace

Object* Engine::find(std::string_view nameOrPath, bool shownOnly) const { return findAmong(roots_, nameOrPath, shownOnly); }

// ---- Building from scene files --------------------------------------------------------------------

namespace {

[[noreturn]] void failAt(const std::string& file, int line, const std::string& msg) {
    throw AssetError(file + ":" + std::to_string(line) + ": " + msg);
}

// The path starts below root: "Body/Wheel" is root's child Body, then Body's child Wheel. An empty
// path or "." is root itself, and a missing step gives null. Among children with the same name the
// first is taken.
ObjectSpec* findSpec(ObjectSpec& root, std::string_view path) {
    if (path == "." || path.empty()) return &root;
    ObjectSpec* cur = &root;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        ObjectSpec* next = nullptr;
        for (auto& c : cur->children)
            if (c.name == head) { next = &c; break; }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return cur;
}

// Unlike a search among children only, the scope itself can match, by its plain name or as the
// first part of a path. A path that begins with the scope's name is looked up below it and nowhere
// else.
Object* findIn(Object& scope, std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        size_t slash = name.find('/');
        if (name.substr(0, slash) == scope.name()) return scope.find(name.substr(slash + 1));
        return scope.find(name);
    }
    if (scope.name() == name) return &scope;
    for (int i = 0; i < scope.childCount(); ++i)
        if (Object* o = findIn(*scope.child(i), name)) return o;
    return nullptr;
}

}  // namespace

// Parsed on first use and then kept by name. A file that is missing or does not parse throws
// before anything is stored, so a later call tries it again.
const SceneSpec& Engine::prefabSpec(std::string_view name) {
    auto it = impl_->prefabs.find(std::string(name));
    if (it != impl_->prefabs.end()) return it->second;
    std::string path = assetsDir_ + "/prefabs/" + std::string(name) + ".prefab";
    if (!std::filesystem::exists(path)) throw AssetError(path + ":0: no such prefab '" + std::string(name) + "'");
    SceneSpec desc = parseSceneFile(path);
    if (desc.roots.size() != 1) throw AssetError(path + ":1: a prefab holds exactly one top-level object");
    return impl_->prefabs.emplace(std::string(name), std::move(desc)).first->second;
}

// Replaces a prefab reference by the prefab's content with the instance's own
// properties, components, children and overrides applied on top.
ObjectSpec Engine::expandPrefab(const ObjectSpec& inst, BuildTrail& trail) {
    // The trail holds the prefabs now being expanded around this one. With a and b on it and a
    // asked for again, the message reads prefabs/a.prefab -> prefabs/b.prefab -> prefabs/a.prefab.
    auto seen = std::find(trail.prefabs.begin(), trail.prefabs.end(), inst.prefab);
    if (seen != trail.prefabs.end()) {
        std::string cycle;
        for (auto it = seen; it != trail.prefabs.end(); ++it) cycle += "prefabs/" + *it + ".prefab -> ";
        failAt(inst.file, inst.line, "prefab cycle: " + cycle + "prefabs/" + inst.prefab + ".prefab");
    }
    trail.prefabs.push_back(inst.prefab);
    // A copy, so the changes below do not reach the stored prefab that later instances start from.
    ObjectSpec out = prefabSpec(inst.prefab).roots[0];
    // A prefab whose top object is itself an instance is resolved first, so the changes of the
    // outer instance land on top.
    if (!out.prefab.empty()) out = expandPrefab(out, trail);
    out.name = inst.name;
    out.file = inst.file;
    out.line = inst.line;
    // Appending is enough to override: applyProps goes through the list in order and the last
    // value stays. Components and children are added to the prefab's own, not merged with them.
    for (auto& p : inst.props) out.props.push_back(p);
    for (auto& c : inst.components) out.components.push_back(c);
    for (auto& ch : inst.children) out.children.push_back(ch);
    for (auto& st : inst.sets) {
        ObjectSpec* target = findSpec(out, st.path);
        if (!target) failAt(inst.file, st.line, "prefab '" + inst.prefab + "' has no object '" + st.path + "'");
        for (auto& f : st.fields) {
            // A name with a dot goes to a component: "TextLabel.text" sets the field text of the
            // first TextLabel on the target. A name without one is a property of the object, such
            // as pos.
            size_t dot = f.name.find('.');
            if (dot == std::string::npos) {
                target->props.push_back(f);
                continue;
            }
            std::string type = f.name.substr(0, dot);
            ComponentSpec* comp = nullptr;
            for (auto& c : target->components)
                if (c.type == type) { comp = &c; break; }
            if (!comp) failAt(inst.file, st.line, "object '" + st.path + "' of prefab '" + inst.prefab + "' has no component " + type);
            FieldSpec fs = f;
            fs.name = f.name.substr(dot + 1);
            comp->fields.push_back(fs);
        }
    }
    out.sets.clear();
    out.prefab.clear();
    return out;
}

// Writes the members directly, without the show and hide callbacks; the caller works out
// shownInHierarchy_ afterwards. When a property comes twice, the later one wins.
void Engine::applyProps(Object& o, const ObjectSpec& desc) {
    FieldContext none;
    for (auto& p : desc.props) {
        try {
            if (p.name == "tag") o.tag_ = p.value;
            else if (p.name == "pos") o.localPos_ = FieldCodec<Vec3>::parse(p.value, none);
            else if (p.name == "rot") {
                // A single number is a turn about z, the usual case in 2D; with commas the value
                // holds angles for all axes.
                if (p.value.find(',') == std::string::npos) o.localRot_ = Quat::euler(0, 0, FieldCodec<float>::parse(p.value, none));
                else o.localRot_ = Quat::euler(FieldCodec<Vec3>::parse(p.value, none));
            } else if (p.name == "scale") {
                if (p.value.find(',') == std::string::npos) {
                    float s = FieldCodec<float>::parse(p.value, none);
                    o.localScale_ = {s, s, s};
                } else {
                    Vec3 s = FieldCodec<Vec3>::parse(p.value, none);
                    // Two numbers leave z at 1: "2,3" gives 2, 3, 1, while "2" alone scales all
                    // three axes by 2.
                    if (std::count(p.value.begin(), p.value.end(), ',') == 1) s.z = 1;
                    o.localScale_ = s;
                }
            } else if (p.name == "shown") o.shownSelf_ = FieldCodec<bool>::parse(p.value, none);
            else if (p.name == "keep") o.kept_ = FieldCodec<bool>::parse(p.value, none);
            else throw FieldError("unknown object property '" + p.name + "' (tag, pos, rot, scale, shown, keep)");
        } catch (const FieldError& e) {
            // The parse error knows neither file nor object, so both are added here, where they
            // are known.
            failAt(desc.file, p.line, "object '" + o.path() + "': " + e.what());
        }
    }
    o.markTransformDirty();
}

// Builds one object with its components, then its children. Field values are not set yet but
// queued in pending, since a reference may name an object that comes later. Each object goes into
// made as soon as it exists, so buildAll can take out a half-built tree after an error.
Object* Engine::buildObject(const ObjectSpec& given, Object* parent, Object* scope, BuildTrail& trail,
                            std::vector<Object*>& made, std::vector<PendingFieldsRef>& pending) {
    if (trail.depth >= kMaxObjectDepth)
        failAt(given.file, given.line, "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep (through prefabs)");
    ObjectSpec expanded;
    const ObjectSpec* desc = &given;
    size_t prefabsBefore = trail.prefabs.size();
    if (!given.prefab.empty()) {
        expanded = expandPrefab(given, trail);
        desc = &expanded;
    }
    Object* o = newObject(desc->name, parent);
    made.push_back(o);
    applyProps(*o, *desc);
    // Replaces what newObject took from the parent alone, now that applyProps has read the
    // object's own "shown".
    o->shownInHierarchy_ = o->shownSelf_ && (!parent || parent->shown());
    // A template copy resolves its own references first.
    Object* myScope = given.prefab.empty() ? scope : o;
    for (auto& cs : desc->components) {
        const ComponentType* t = Registry::get().find(cs.type);
        if (!t) failAt(desc->file, cs.line, "object '" + o->path() + "': unknown component type '" + cs.type + "'");
        // Compares type records by address, the same ones the registry hands out.
        if (t->onePerObject)
            for (auto& had : o->components_)
                if (&had->type() == t) failAt(desc->file, cs.line, "object '" + o->path() + "': a second " + cs.type + " (one per object)");
        auto c = t->make();
        Component* raw = c.get();
        // Attached first, because registerAttached asks the component for its object and type.
        o->attach(std::move(c), *t);
        registerAttached(*raw);
        // A template's expanded description lives only during this call: copy the fields.
        pending.push_back({raw, std::make_shared<ComponentSpec>(cs), myScope, desc->file});
    }
    ++trail.depth;
    for (auto& ch : desc->children) buildObject(ch, o, myScope, trail, made, pending);
    --trail.depth;
    // Drops the prefabs this object entered. Without it a sibling using the same prefab would be
    // taken for a cycle.
    trail.prefabs.resize(prefabsBefore);
    return o;
}

// Runs once every object of the load exists, so a reference can point forwards as well as back. A
// name is looked for in the prefab instance the component belongs to, then among the new top-level
// objects, then in the whole scene.
void Engine::assignFields(std::vector<PendingFieldsRef>& pending, const std::vector<Object*>& tops) {
    for (auto& p : pending) {
        Component& c = *p.component;
        FieldContext ctx;
        ctx.self = &c.object();
        Object* scope = p.scope;
        ctx.resolve = [this, scope, &tops](std::string_view name) -> Object* {
            if (scope)
                if (Object* o = findIn(*scope, name)) return o;
            // A scene's names are its own: an object kept from an earlier scene
            // (listed first) must not take a reference meant for one of the new scene's.
            if (Object* o = findAmong(tops, name, false)) return o;
            return find(name);
        };
        for (auto& f : p.desc->fields) {
            // Every component can start switched off.
            if (f.name == "enabled") {
                try {
                    // Set directly rather than through setEnabled, so no callback runs here;
                    // createAll reads the result when it decides whom to enable.
                    c.enabled_ = FieldCodec<bool>::parse(f.value, ctx);
                } catch (const FieldError& e) {
                    failAt(p.file, f.line, "object '" + c.object().path() + "' component " + c.type().name + " field 'enabled': " + e.what());
                }
                continue;
            }
            const FieldInfo* info = c.type().field(f.name);
            std::string where = "object '" + c.object().path() + "' component " + c.type().name + " field '" + f.name + "': ";
            if (!info) failAt(p.file, f.line, where + "no such field");
            try {
                info->set(c, f.value, ctx);
            } catch (const FieldError& e) {
                failAt(p.file, f.line, where + e.what());
            }
        }
    }
}

// Runs created, then enabled, for every component of a finished load.
void Engine::createAll(const std::vector<Object*>& made) {
    // Marked on every object before the first callback, because componentActivityChanged ignores
    // objects without the mark.
    for (Object* o : made) o->created_ = true;
    try {
        for (Object* o : made)
            for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->onCreate();
    } catch (const FieldError& e) {
        // A component found its asset unreadable (a sprite file, say): a bad asset.
        throw AssetError(e.what());
    }
    // A separate pass, so each component of the load has had onCreate before this loop enables the
    // first one. Those already told through a change made in onCreate are skipped by
    // activeNotified_.
    for (Object* o : made)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.active() && !c.activeNotified_) {
                c.activeNotified_ = true;
                c.onEnable();
            }
        }
}

// A type that must be alone in a scene (the drive of the one vehicle) may not
// come twice, counting what the scene already holds.
void Engine::checkOnePerScene(const std::vector<PendingFieldsRef>& pending) {
    // Called after the objects are built and linked, so the walk over roots_ counts old and new
    // ones together.
    std::vector<const ComponentType*> types;
    for (auto& p : pending)
        if (p.component->type().onePerScene) types.push_back(&p.component->type());
    if (types.empty()) return;
    for (const ComponentType* t : types) {
        int count = 0;
        std::vector<Object*> stack(roots_.begin(), roots_.end());
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            // Objects on their way out do not count, nor do their children.
            if (o->pendingDestroy_) continue;
            for (auto& c : o->components_) count += &c->type() == t;
            for (Object* ch : o->children_) stack.push_back(ch);
        }
        if (count < 2) continue;
        // Makes the message point at the new component that is one too many. With one in the scene
        // and one loaded, count is 2 and seen starts at 1, so the loaded one is named. With both
        // loaded, seen starts at 0 and the second is named.
        int seen = count;  // those already in the scene come first
        for (auto& p : pending) seen -= &p.component->type() == t;
        for (auto& p : pending)
            if (&p.component->type() == t)
                if (++seen == 2)
                    failAt(p.file, p.desc->line, "object '" + p.component->object().path() + "': a second " + t->name +
                                                     " in the scene (one per scene)");
    }
}

// Builds objects from specs; on an error, whatever was built is taken out again.
std::vector<Object*> Engine::buildAll(const std::vector<ObjectSpec>& specs, Object* parent) {
    std::vector<Object*> made;
    std::vector<PendingFieldsRef> pending;
    std::vector<Object*> tops;
    try {
        BuildTrail trail;
        // Counts the parent and everything above it, so the depth limit holds for the scene as a
        // whole: a prefab put under a root starts at depth 1.
        for (Object* p = parent; p; p = p->parent()) ++trail.depth;
        for (auto& s : specs) tops.push_back(buildObject(s, parent, nullptr, trail, made, pending));
        // The order matters: the check reads the built objects, the fields need all objects to
        // exist, and the callbacks in createAll need all fields set.
        checkOnePerScene(pending);
        assignFields(pending, tops);
        createAll(made);
    } catch (...) {
        // made lists parents before children, and destroying a parent marks its children too, so
        // each tree goes once. The marks can still be read because the memory is kept until
        // freeDead.
        for (Object* o : made)
            if (!o->pendingDestroy_) destroyTree(*o);
        freeDead();
        throw;
    }
    return tops;
}

// Goes through the same path as a scene file, with a spec made up to look like an instance line.
// The object gets the prefab's name, and errors found in the build are reported against the
// prefab's file.
Object* Engine::instantiatePrefab(std::string_view name, Object* parent) {
    ObjectSpec inst;
    inst.name = std::string(name);
    inst.prefab = std::string(name);
    inst.file = assetsDir_ + "/prefabs/" + std::string(name) + ".prefab";
    inst.line = 1;
    return buildAll({inst}, parent).front();
}

// Copies in two passes: the objects and components first, then the field values, and only then the
// callbacks. Siblings and components are made in the source's order.
Object* Engine::instantiate(const Object& source, Object* parent) {
    std::vector<Object*> made;
    std::vector<std::pair<const Object*, Object*>> pairs;
    // Structure first, so references inside the copy can find their targets.
    std::function<Object*(const Object&, Object*)> copy = [&](const Object& src, Object* p) {
        Object* o = newObject(src.name_, p);
        made.push_back(o);
        pairs.push_back({&src, o});
        o->tag_ = src.tag_;
        o->shownSelf_ = src.shownSelf_;
        o->shownInHierarchy_ = o->shownSelf_ && (!p || p->shown());
        o->localPos_ = src.localPos_;
        o->localRot_ = src.localRot_;
        o->localScale_ = src.localScale_;
        o->markTransformDirty();
        for (auto& c : src.components_) {
            auto nc = c->type().make();
            Component* raw = nc.get();
            o->attach(std::move(nc), c->type());
            registerAttached(*raw);
        }
        for (auto* ch : src.children_) copy(*ch, o);
        return o;
    };
    Object* top = copy(source, parent);
    for (auto& [src, dst] : pairs) {
        FieldContext ctx;
        ctx.self = dst;
        // Example: copying an object with path "Car", the reference "Car/Wheel" becomes the copy's
        // own Wheel and "Car" the copy itself. A reference outside the source's path is looked up
        // in the scene and stays shared with the original.
        ctx.resolve = [this, top, &source](std::string_view name) -> Object* {
            // A reference into the original's own tree points into the copy.
            std::string rel(name);
            std::string prefix = source.path();
            if (rel.rfind(prefix, 0) == 0) {
                rel = rel.substr(prefix.size());
                if (!rel.empty() && rel[0] == '/') rel = rel.substr(1);
                return rel.empty() ? top : top->find(rel);
            }
            return find(name);
        };
        // Components were attached in the source's order, so the same index names the same
        // component on both sides.
        for (size_t i = 0; i < src->components_.size(); ++i) {
            Component& from = *src->components_[i];
            Component& to = *dst->components_[i];
            for (auto& f : from.type().fields) {
                try {
                    // Values travel as text, so a field type's show must write what its set can
                    // read back.
                    f.set(to, f.show(from), ctx);
                } catch (const FieldError&) {
                    // A reference whose target is gone stays empty in the copy.
                }
            }
        }
    }
    createAll(made);
    return top;
}

// ---- Activity ------------------------------------------------------------------------------------

void Engine::objectShownChanged(Object& root) {
    // Walks parents before children, since each child's state is read from its parent's
    // shownInHierarchy_. Objects still being built only get the flag; createAll tells their
    // components later.
    std::vector<Object*> stack{&root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        bool now = o->shownSelf_ && (!o->parent_ || o->parent_->shownInHierarchy_);
        bool was = o->shownInHierarchy_;
        o->shownInHierarchy_ = now;
        if (was != now && o->created_) {
            // Goes by index and asks for the size each time, because a callback may add
            // components.
            for (size_t i = 0; i < o->components_.size(); ++i) {
                Component& c = *o->components_[i];
                // Routines go before onDisable is heard; those started to last until the object is
                // destroyed keep running.
                if (!now) killRoutines(c, true);
                componentActivityChanged(c);
            }
        }
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
}

// activeNotified_ holds what the component was last told, so onEnable and onDisable alternate
// however often the state is checked. It is set before the call, so a change made inside the
// callback is paired correctly.
void Engine::componentActivityChanged(Component& c) {
    if (!c.object().created_) return;
    bool act = c.active();
    if (act && !c.activeNotified_) {
        c.activeNotified_ = true;
        c.onEnable();
    } else if (!act && c.activeNotified_) {
        c.activeNotified_ = false;
        c.onDisable();
    }
}

void Engine::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    // Rare, so a walk of the whole scene; a component may hide objects as it answers.
    std::vector<ObjectRef> all;
    std::vector<Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        all.emplace_back(o);
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
    for (const ObjectRef& ref : all) {
        Object* o = ref.get();
        if (!o) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            // Components that have not had onStart yet are left out.
            if (c.started_ && c.active()) c.onFocusChanged(focused);
        }
    }
}

// ---- Routines ------------------------------------------------------------------------------------

void Engine::startRoutine(Component& owner, Routine r, RoutineLife life) {
    // Takes the coroutine frame over from r; from here on the engine must destroy it on every
    // path.
    Routine::Handle h = r.release();
    if (!h) return;
    bool lasting = life == RoutineLife::UntilDestroyed;
    // A routine of a destroyed object never runs, nor one of a hidden object unless it is meant to last.
    if ((!lasting && !owner.object().shown()) || owner.object().destroyed()) {
        h.destroy();
        return;
    }
    impl_->routines.push_back({h, &owner, lasting});
    // Runs up to its first wait inside this call, not in the next runRoutines. A routine that
    // never waits is finished before startRoutine returns.
    resumeRoutine(impl_->routines.size() - 1);
}

void Engine::resumeRoutine(size_t i) {
    auto& list = impl_->routines;
    // While this is set, killRoutines may only mark the entry, because the frame is on the call
    // stack.
    list[i].running = true;
    Routine::Handle h = list[i].handle;
    h.resume();
    // The list may have grown (a routine started another): index again.
    list[i].running = false;
    if (h.done() || list[i].dead) {
        // Taken out before the frame that holds it is destroyed. The entry is emptied before the
        // rethrow as well, so the list stays valid when the exception leaves.
        std::exception_ptr error = h.promise().error;
        h.destroy();
        list[i].handle = {};
        if (error) std::rethrow_exception(error);
    }
}

// Frees idle routines at once but keeps their emptied entries, so indexes into the list stay
// valid; runRoutines sweeps them out. With hiding set, lasting routines are spared.
void Engine::killRoutines(Component& c, bool hiding) {
    for (auto& r : impl_->routines) {
        if (r.owner != &c || !r.handle || (hiding && r.lasting)) continue;
        if (r.running) {
            r.dead = true;  // ends at its next wait; a frame cannot free itself
        } else {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

void Engine::runRoutines() {
    auto& list = impl_->routines;
    // Routines started during this pass lie beyond n. They have already run to their first wait
    // and are next looked at in the following frame.
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        if (!list[i].handle || list[i].dead) continue;
        if (list[i].handle.promise().resumeAt <= time_.time + kTimeEpsilon) resumeRoutine(i);
    }
    // Entries are removed only here, after the pass, because resumeRoutine works with indexes.
    list.erase(std::remove_if(list.begin(), list.end(), [](const Impl::RoutineEntry& r) { return !r.handle; }), list.end());
}

// ---- Contacts ------------------------------------------------------------------------------------------

// The trigger's object hears of the collider that entered; a solid collider's
// object hears of the trigger it entered. (Two triggers are reported both ways
// by the physics world, one side at a time.)
void Engine::notifyTrigger(Collider2D& trigger, Collider2D& other) {
    auto tell = [](Object& o, Collider2D& about) {
        for (size_t i = 0; i < o.components_.size(); ++i) {
            Component& c = *o.components_[i];
            if (c.active()) c.onTriggerEnter2D(about);
        }
    };
    ObjectRef otherObject(&other.object());
    tell(trigger.object(), other);
    // The other side is checked again after the first side's callbacks, which may have hidden it.
    // A second trigger is left to its own report from the physics world.
    if (!other.isTrigger && otherObject && other.object().shown()) tell(other.object(), trigger);
}

// ---- The frame -------------------------------------------------------------------------------------------

void Engine::post(std::function<void()> fn, double delay) {
    // The delay runs on unscaled time, so a paused game does not hold it up. The running number
    // keeps the posting order for runPosted.
    impl_->posted.push_back({time_.unscaledTime + delay, impl_->postedCount++, std::move(fn)});
}

// Platform callbacks due by now, in the order they were posted.
void Engine::runPosted() {
    auto& list = impl_->posted;
    if (list.empty()) return;
    // Moved out before the first one runs, because a callback may post again and grow the list.
    // Such a post waits for the next frame, even with no delay.
    std::vector<Impl::Posted> due;
    for (size_t i = 0; i < list.size();) {
        if (list[i].at <= time_.unscaledTime + kTimeEpsilon) {
            due.push_back(std::move(list[i]));
            list.erase(list.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    std::sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (auto& d : due) d.fn();
}

// One frame in fixed order: posted callbacks, physics steps, input, onStart, onUpdate, routines,
// onLateUpdate, onGui, drawing, sound, then removals and a pending scene load. Components rely on
// this order, so moving a phase changes what they see.
void Engine::frame(double unscaledDt) {
    Time& t = time_;
    t.unscaledDeltaTime = static_cast<float>(unscaledDt);
    t.unscaledTime += unscaledDt;
    Log::get().setClock(t.unscaledTime);
    runPosted();
    // At time scale 0 this is 0: game time stands still and no physics step falls due, while
    // onUpdate and onGui still run.
    float frameDt = static_cast<float>(unscaledDt * t.timeScale);
    t.deltaTime = frameDt;
    t.time += frameDt;
    ++t.frameCount;

    // Fixed physics steps on game time.
    impl_->accumulator += frameDt;
    int steps = 0;
    // Steps have a fixed length and the remainder carries over: with a step of 0.02, a frame of
    // 0.05 runs two steps and leaves 0.01 for the next.
    while (impl_->accumulator + kTimeEpsilon >= t.fixedDeltaTime) {
        if (steps == kMaxStepsPerFrame) {
            // Example: with a step of 0.02, a frame of 0.5 runs 8 steps and the remaining 0.34 is
            // dropped.
            impl_->accumulator = 0;
            break;
        }
        // Code in onPhysicsStep reads deltaTime as the length of the step; the frame's own value
        // is put back after the loop.
        t.deltaTime = t.fixedDeltaTime;
        size_t n = physicsStep_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = physicsStep_[i];
            if (c->started_ && c->active()) c->onPhysicsStep();
        }
        stepWorlds(t.fixedDeltaTime);
        impl_->accumulator -= t.fixedDeltaTime;
        ++t.physicsSteps;
        ++steps;
    }
    t.deltaTime = frameDt;

    sampleInput();

    // First run.
    auto& pending = impl_->pendingStart;
    // The size is read anew each time, so a component added in an onStart gets its first run in
    // this same frame. Inactive ones stay in the list and start in the first frame that finds them
    // active.
    for (size_t i = 0; i < pending.size(); ++i) {
        Component* c = pending[i];
        if (c && !c->started_ && c->active()) {
            c->started_ = true;
            // Cleared before the call and swept out after the loop, so the indexes hold while
            // onStart adds more.
            pending[i] = nullptr;
            c->onStart();
        }
    }
    pending.erase(std::remove(pending.begin(), pending.end(), nullptr), pending.end());

    // The size is taken once: components added by an onUpdate have had no onStart yet and join in
    // a later frame. The loops below do the same.
    size_t n = update_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = update_[i];
        if (c->started_ && c->active()) c->onUpdate();
    }
    runRoutines();
    n = late_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = late_[i];
        if (c->started_ && c->active()) c->onLateUpdate();
    }
    // Emptied just before onGui fills it again, so the quads drawn are this frame's.
    if (renderer_) renderer_->overlay.clear();
    n = gui_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = gui_[i];
        if (c->started_ && c->active()) c->onGui();
    }
    if (renderer_) renderer_->render(*this);
    if (audio_) audio_->update();

    // Objects destroyed during the frame stay in place until here, so the loops above never meet
    // freed memory from a plain destroy().
    endOfFrame();
    if (store_) store_->retryPending();
}

void Engine::endOfFrame() {
    auto& delayed = impl_->delayed;
    for (size_t i = 0; i < delayed.size();) {
        if (delayed[i].at <= time_.time + kTimeEpsilon || !delayed[i].target) {
            if (Object* o = delayed[i].target.get()) impl_->destroyQueue.push_back(ObjectRef(o));
            // Fills the gap with the last entry, so i must not move on: the entry now at i has not
            // been looked at. Entries whose target is already gone are dropped without being
            // queued.
            delayed[i] = delayed.back();
            delayed.pop_back();
        } else {
            ++i;
        }
    }
    for (auto& [ref, comp] : impl_->componentQueue) {
        Object* o = ref.get();
        if (!o || o->pendingDestroy_) continue;
        auto& list = o->components_;
        // Looked up by address in its object's list; a component queued twice is not found the
        // second time and is skipped.
        auto it = std::find_if(list.begin(), list.end(), [c = comp](auto& p) { return p.get() == c; });
        if (it == list.end()) continue;
        (*it)->onDestroy();
        impl_->deadComponents.insert(comp);
        // Ownership moves here so that the address stays valid until freeDead has cleared it from
        // the callback lists.
        deadComponents_.push_back(std::move(*it));
        list.erase(it);
    }
    impl_->componentQueue.clear();
    // The size is read anew each time, so objects destroyed by an onDestroy callback also go in
    // this frame.
    for (size_t i = 0; i < impl_->destroyQueue.size(); ++i)
        if (Object* o = impl_->destroyQueue[i].get(); o && !o->pendingDestroy_) destroyTree(*o);
    impl_->destroyQueue.clear();
    freeDead();

    if (impl_->loadPending) {
        // Cleared before loading, so a loadScene call made while the new scene is being created is
        // kept for the end of the next frame.
        impl_->loadPending = false;
        // An index within the build list gives its name. Any other leaves pendingScene, which
        // loadScene(int) has emptied, and that ends in the error below.
        std::string name = impl_->pendingIndex >= 0 && impl_->pendingIndex < static_cast<int>(build_.names.size())
                               ? build_.names[static_cast<size_t>(impl_->pendingIndex)]
                               : impl_->pendingScene;
        try {
            if (name.empty()) throw AssetError("build index " + std::to_string(impl_->pendingIndex) + " has no scene");
            loadSceneNow(name);
        } catch (const AssetError& e) {
            // A scene that cannot be loaded ends the run: the message is kept and logged, and
            // quit_ is set.
            fatal_ = e.what();
            logError(fatal_);
            quit_ = true;
        }
    }
}

// ---- Scenes ----------------------------------------------------------------------------------------------

void Engine::loadScene(std::string_view name) {
    // Only notes the request; the current scene plays the frame to its end. When called several
    // times in one frame, the last call wins.
    impl_->loadPending = true;
    impl_->pendingScene = std::string(name);
    impl_->pendingIndex = -1;
}

void Engine::loadScene(int buildIndex) {
    impl_->loadPending = true;
    impl_->pendingScene.clear();
    impl_->pendingIndex = buildIndex;
}

void Engine::loadSceneNow(std::string_view requested) {
    int index = build_.indexOf(requested);
    // Uses the name as the build list spells it, so a request for "Home" can end up as "home". A
    // scene not in the list can still be loaded if its file exists, and its index is then -1.
    std::string name = index >= 0 ? build_.names[static_cast<size_t>(index)] : std::string(requested);
    std::string path = scenePath(name);
    if (index < 0 && !std::filesystem::exists(path))
        throw AssetError(assetsDir_ + "/scenes/build.list:0: no scene named '" + std::string(requested) + "'");
    // Read the whole file before anything of the current scene goes.
    SceneSpec desc = parseSceneFile(path);

    // Collected first, as destroyTree changes roots_. Only the top-level object's kept_ counts;
    // its children stay or go with it.
    std::vector<Object*> old;
    for (Object* r : roots_)
        if (!r->kept_) old.push_back(r);
    for (Object* r : old) destroyTree(*r);
    freeDead();
    dropUnusedWorlds();
    impl_->presses.clear();
    input_.releaseAll();

    // Set before the build, so callbacks in createAll already see the new scene's name and index.
    sceneName_ = name;
    sceneIndex_ = index;
    buildAll(desc.roots, nullptr);
    logInfo(cat("scene ", name, " index ", index));
}

}  // namespace kb
