// The engine: object storage, the lifecycle, routines, scene loading and the frame.
//
// Sections: globals; build list; construction; objects; activity (show/hide,
// enable); the frame. The storage and bookkeeping live in
// engine_impl.h; building objects from scene files and loading scenes in
// engine_scenes.cpp; timed routines in engine_routines.cpp; the input phase in
// engine_input.cpp; the physics worlds and their contacts in engine_physics.cpp.
#include "platform/core/engine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/app.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_impl.h"
#include "platform/physics/physics_world.h"
#include "platform/play/recorder.h"
#include "platform/render/render.h"
#include "platform/core/scene_file.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets.h"

namespace kb {

// ---- Globals ----------------------------------------------------------------------------

namespace {
// The most recently constructed engine; its destructor clears this only while it still points to
// that engine, so destroying an older one leaves a newer one reachable.
Engine* g_engine = nullptr;
constexpr int kMaxStepsPerFrame = 8;   // the most game time a frame can take: 0.16 s
// Object ids are never reused in a process, not even by a later engine, so a
// reference kept in a class-wide field can never wake up pointing elsewhere.
uint32_t g_objectSerial = 0;
}  // namespace

// Game time, so it stands still while timeScale is 0; reads 0 when no engine exists.
double routineClock() { return g_engine ? g_engine->time().time : 0; }

// Dereferences without a check: code that may run before an engine is made or after it is gone
// must ask exists() first.
Engine& Engine::get() { return *g_engine; }
bool Engine::exists() { return g_engine != nullptr; }

// ---- Build list ----------------------------------------------------------------------------

int BuildList::indexOf(std::string_view name) const {
    // An exact match is tried before the alias below, so a scene really listed as "Home" wins. The
    // alias recurses only once, since "home" does not match it again.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    // The home scene is asked for under two names.
    if (name == "Home") return indexOf("home");
    return -1;
}

// The lenient reader: it never rejects a name, and a file that cannot be opened gives an empty
// list.
BuildList BuildList::load(const std::string& path) {
    BuildList b;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        // getline strips only the \n, so a file with Windows line ends would leave a \r on each
        // name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t s = line.find_first_not_of(" \t");
        // Skipped lines take no index: a comment, "home", a blank line and "levelmenu" give home 0
        // and levelmenu 1.
        if (s == std::string::npos || line[s] == '#') continue;
        // Cannot fail here, as s already found a character. For "  home " s is 2 and e is 5, so
        // the name is the 4 characters from 2.
        size_t e = line.find_last_not_of(" \t");
        b.names.push_back(line.substr(s, e - s + 1));
    }
    return b;
}

BuildList BuildList::loadChecked(const std::string& assetsDir) {
    const std::string path = assetsDir + "/scenes/build.list";
    auto bad = [&](int line, const std::string& msg) { throw AssetError(path + ":" + std::to_string(line) + ": " + msg); };
    std::error_code ec;
    // Tested first because on some systems a folder opens as a stream without an error. The
    // error_code overload keeps the library from throwing its own exception in place of an
    // AssetError.
    if (std::filesystem::is_directory(path, ec)) bad(0, "is a folder, not the build list");
    std::ifstream f(path);
    if (!f) bad(0, "cannot open the build list");
    BuildList b;
    std::vector<int> lines;
    std::string line;
    for (int n = 1; std::getline(f, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Drops a UTF-8 byte order mark, which would otherwise become part of the first name and
        // fail the character test. rfind with position 0 tests only the start of the line.
        if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        size_t s = line.find_first_not_of(" \t");
        if (s == std::string::npos || line[s] == '#') continue;
        std::string name = line.substr(s, line.find_last_not_of(" \t") - s + 1);
        bool plain = name.size() <= 64;
        // Explicit ranges rather than isalnum, so the result does not depend on the locale. With
        // no '/' or '.' allowed, a name cannot lead out of the scenes folder when the path is
        // built from it.
        for (char c : name)
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
        if (!plain) bad(n, "'" + name + "' is not a scene name (letters, digits, _ and -, at most 64)");
        // lines runs parallel to names, so entry i gives the line where that name was first seen;
        // both must be pushed together.
        for (size_t i = 0; i < b.names.size(); ++i)
            if (b.names[i] == name) bad(n, "scene '" + name + "' is listed twice (first on line " + std::to_string(lines[i]) + ")");
        std::string scene = assetsDir + "/scenes/" + name + ".scene";
        // Asked before the regular-file test, which a folder would also fail, so that the message
        // tells the two cases apart.
        if (std::filesystem::is_directory(scene, ec)) bad(n, "scene '" + name + "' is a folder, not a file: " + scene);
        if (!std::filesystem::is_regular_file(scene, ec)) bad(n, "scene '" + name + "' has no file " + scene);
        b.names.push_back(name);
        lines.push_back(n);
    }
    if (b.names.empty()) bad(0, "the build list names no scene");
    return b;
}

std::string BuildList::joined() const {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

namespace {
// A line break quoted from a file reads \n, so that the message stays one line.
std::string oneLine(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}
}  // namespace

AssetError::AssetError(const std::string& message) : std::runtime_error(oneLine(message)) {}

// ---- Construction ----------------------------------------------------------------------------

Engine::Engine(std::string assetsDir)
    : impl_(std::make_unique<Impl>()), assetsDir_(std::move(assetsDir)), resources_(assetsDir_) {
    // Set before the rest of the body runs, but after the members are built: their constructors
    // cannot use Engine::get() to reach this engine.
    g_engine = this;
    // A new game starts with the pointer free.
    setPointerCaptured(false);
    build_ = BuildList::load(assetsDir_ + "/scenes/build.list");
}

// Objects go first, while the worlds and g_engine still stand, because their onDisable and
// onDestroy callbacks may still use both.
Engine::~Engine() {
    // Everything goes, kept objects too.
    std::vector<Object*> all = roots_;
    // Walks a copy, since destroyTree erases each root from roots_ as it goes.
    for (Object* o : all) destroyTree(*o);
    freeDead();
    // A coroutine handle does not own its frame, so any frame still held must be destroyed by
    // hand.
    for (auto& r : impl_->routines)
        if (r.handle) r.handle.destroy();
    worlds_.clear();
    physics2d_ = nullptr;
    physics3d_ = nullptr;
    if (g_engine == this) g_engine = nullptr;
}

// Null is allowed and means no renderer. Turning tracking off also drops the moves already noted,
// which nothing would draw.
void Engine::setRenderer(RenderBackend* r) {
    renderer_ = r;
    trackMotion_ = r && r->draws();
    if (!trackMotion_) forgetAllMotion();
}

std::string Engine::scenePath(std::string_view name) const {
    return assetsDir_ + "/scenes/" + std::string(name) + ".scene";
}

// ---- Objects -----------------------------------------------------------------------------------

Object* Engine::object(ObjectId id) const {
    // An id is good only while its slot holds the same generation. If slot 5 held generation 17
    // and was refilled as 42, the id {5, 17} gives null instead of the new object.
    if (id.index >= impl_->slots.size()) return nullptr;
    auto& s = impl_->slots[id.index];
    return s.obj && s.generation == id.generation ? s.obj.get() : nullptr;
}

// Builds and links an object but leaves created_ unset, and while it is unset registerAttached and
// the activity functions hold back every component callback.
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
    // Incremented before use, so the first object gets 1 and 0 stays free to mark an empty slot.
    slot.generation = ++g_objectSerial;
    Object* o = slot.obj.get();
    o->id_ = {index, slot.generation};
    o->name_ = std::move(name);
    o->parent_ = parent;
    // Made during a physics step: its first pose is where it starts, not a move.
    if (inMotionStep_) o->placedInStep_ = impl_->motionStep;
    // Only the parent's state is copied, without callbacks: the new object has no components yet
    // to tell.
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

// Keeps the local pose, so the object moves in the world if the parents' poses differ, and it
// becomes the last of its new siblings. The parent must not be o or lie below it: the walk in
// objectShownChanged would then never end.
void Engine::reparent(Object& o, Object* parent) {
    auto& from = o.parent_ ? o.parent_->children_ : roots_;
    from.erase(std::remove(from.begin(), from.end(), &o), from.end());
    o.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&o);
    // Its local pose now means something else: drawn where it is, this step included.
    forgetMotion(o);
    if (inMotionStep_) o.placedInStep_ = impl_->motionStep;
    o.markTransformDirty();
    objectShownChanged(o);
}

// Files a component under the callbacks its type declares, so the frame loops visit just those
// that need a call, in the order they were attached. Each one also waits in pendingStart for its
// onStart.
void Engine::registerAttached(Component& c) {
    unsigned cb = c.type().callbacks;
    if (cb & kCbUpdate) update_.push_back(&c);
    if (cb & kCbLateUpdate) late_.push_back(&c);
    if (cb & kCbPhysicsStep) physicsStep_.push_back(&c);
    if (cb & kCbGui) gui_.push_back(&c);
    impl_->pendingStart.push_back(&c);
    // Added at run time to an object that already exists: created and enabled now.
    if (c.object().created_) {
        // onCreate comes first and may switch the component off, so active() is read after it.
        // activeNotified_ is set before onEnable, so a change made inside that callback is not
        // announced twice.
        c.onCreate();
        if (c.active()) {
            c.activeNotified_ = true;
            c.onEnable();
        }
    }
}

// Null and objects already being destroyed are ignored. The same object may be queued twice in a
// frame, as endOfFrame skips a reference that is dead by then. The delay runs on game time:
// destroy(o, 2) at time 10 falls due at 12, later in real time if the game pauses.
void Engine::destroy(Object* o, float delay) {
    if (!o || o->pendingDestroy_) return;
    if (delay > 0) {
        impl_->delayed.push_back({ObjectRef(o), time_.time + delay});
        return;
    }
    impl_->destroyQueue.push_back(ObjectRef(o));
}

void Engine::destroyComponent(Component& c) {
    killRoutines(c);
    c.started_ = true;  // never runs its first run
    // Needed because started_ is now true: from here only active() keeps the frame's loops from
    // calling it.
    c.setEnabled(false);
    // The raw pointer is only compared against the object's list in endOfFrame, not followed, so a
    // component that has gone by then does no harm.
    impl_->componentQueue.push_back({ObjectRef(&c.object()), &c});
}

// Takes a whole tree out at once: disable, destroy callbacks, then free.
void Engine::destroyTree(Object& root) {
    // The whole tree is marked before any callback runs, so a destroy() on one of its objects from
    // a callback is ignored. Then all onDisable calls come before the first onDestroy, and every
    // onDestroy before any object leaves its slot, so callbacks can still reach the rest of the
    // tree.
    std::vector<Object*> tree;
    std::vector<Object*> stack{&root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        tree.push_back(o);
        o->pendingDestroy_ = true;
        for (auto* c : o->children_) stack.push_back(c);
    }
    for (Object* o : tree)
        for (auto& c : o->components_) {
            killRoutines(*c);
            // Only a component that was told it is enabled gets onDisable, which keeps the two
            // calls paired.
            if (c->activeNotified_) {
                c->activeNotified_ = false;
                c->onDisable();
            }
        }
    for (Object* o : tree)
        for (auto& c : o->components_) c->onDestroy();
    // Only the root is unlinked; the links inside the tree go with its objects.
    auto& siblings = root.parent_ ? root.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &root), siblings.end());
    for (Object* o : tree) {
        forgetMotion(*o);
        for (auto& c : o->components_) impl_->deadComponents.insert(c.get());
        auto& slot = impl_->slots[o->id_.index];
        // From here object() gives null for the old id, though the memory lives on until freeDead.
        // The slot can be reused at once, because the next object in it gets a new generation.
        slot.generation = 0;
        impl_->freeSlots.push_back(o->id_.index);
        // Freed once the callback lists no longer point at its components.
        deadObjects_.push_back(std::move(slot.obj));
    }
}

// Lists are pruned before the memory goes, or they would hold dangling pointers. It shortens the
// lists the frame loops index, so it must not run inside one of those loops.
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

// With a slash, the part before it must name one of the roots and the rest is looked up below it;
// if that fails, the next root of the same name is tried. Without one, the whole forest is
// searched.
Object* findAmong(const std::vector<Object*>& roots, std::string_view nameOrPath, bool shownOnly) {
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        std::string_view head = nameOrPath.substr(0, slash);
        for (Object* r : roots)
            if (r->name() == head)
                if (Object* o = r->find(nameOrPath.substr(slash + 1)); o && (!shownOnly || o->shown())) return o;
        return nullptr;
    }
    // Pushed in reverse so that the first root is popped first. For roots A (children A1, A2) and
    // B the visit order is A, A1, A2, B: scene order, each parent before its children.
    std::vector<Object*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o->name() == nameOrPath && (!shownOnly || o->shown())) return o;
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
    return nullptr;
}

Object* Engine::find(std::string_view nameOrPath, bool shownOnly) const { return findAmong(roots_, nameOrPath, shownOnly); }

// ---- Activity ------------------------------------------------------------------------------------

void Engine::objectShownChanged(Object& root) {
    // Parents are popped before their children, so the parent's shownInHierarchy_ is already up to
    // date when a child reads it.
    std::vector<Object*> stack{&root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        bool now = o->shownSelf_ && (!o->parent_ || o->parent_->shownInHierarchy_);
        bool was = o->shownInHierarchy_;
        o->shownInHierarchy_ = now;
        if (was != now && o->created_) {
            // By index, with the size read anew each time: a callback may add a component and make
            // the list reallocate.
            for (size_t i = 0; i < o->components_.size(); ++i) {
                Component& c = *o->components_[i];
                // Routines end before onDisable runs; the true marks this as hiding, which spares
                // those meant to last until destroyed.
                if (!now) killRoutines(c, true);
                componentActivityChanged(c);
            }
        }
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
}

// Compares the present state with what the component was last told, so repeated calls do nothing
// and onEnable and onDisable strictly alternate.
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
    // References are gathered before any callback runs, so an object destroyed by an earlier
    // answer reads as null below and is skipped.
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
            if (c.started_ && c.active()) c.onFocusChanged(focused);
        }
    }
}

// ---- The frame -------------------------------------------------------------------------------------------

void Engine::post(std::function<void()> fn, double delay) {
    // The running count records the posting order, which runPosted uses for callbacks that fall
    // due in the same frame.
    impl_->posted.push_back({time_.unscaledTime + delay, impl_->postedCount++, std::move(fn)});
}

// Platform callbacks due by now, in the order they were posted.
void Engine::runPosted() {
    auto& list = impl_->posted;
    if (list.empty()) return;
    // Due entries are moved out before any runs, so a callback that posts again cannot disturb
    // this loop, and its new entry waits for a later frame even with no delay. Order is by
    // posting, not by due time: one posted first with 0.5 s runs before one posted second with 0.1
    // s if both are due now.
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

bool Engine::stepWithin(double unscaledDt) const {
    // The same test as the loop in frame(). The cap on a frame's time can be left out, since it
    // allows several steps and so never changes whether there is a first one. With 0.015 s left
    // over and 0.02 s steps, 0.008 s more runs a step and 0.004 s does not.
    return impl_->accumulator + static_cast<float>(unscaledDt * time_.timeScale) + kTimeEpsilon >= time_.fixedDeltaTime;
}

void Engine::fault(const std::string& message) {
    // Later faults are often results of the first, so they are neither kept nor logged.
    if (!fault_.empty()) return;
    fault_ = message;
    logError(message);
    quit_ = true;
}

void Engine::frame(double unscaledDt) {
    // A fault stops the run where it happened: nothing after it runs on a broken state.
    if (!fault_.empty()) return;
    Time& t = time_;
    t.unscaledDeltaTime = static_cast<float>(unscaledDt);
    t.unscaledTime += unscaledDt;
    Log::get().setClock(t.unscaledTime);
    runPosted();
    // Game time goes no faster than physics can follow: a frame longer than the
    // steps it may run (a stall, a very slow machine) slows the game down rather
    // than letting the clock, waits and routines run ahead of the bodies.
    float frameDt = std::min(static_cast<float>(unscaledDt * t.timeScale), kMaxStepsPerFrame * t.fixedDeltaTime);
    t.deltaTime = frameDt;
    t.time += frameDt;
    ++t.frameCount;

    // Later components start after input is sampled, so without this a new scene's first physics
    // steps would pass over all of its components.
    if (sceneFresh_) {
        sceneFresh_ = false;
        startPending();
    }

    // Fixed physics steps on game time.
    impl_->accumulator += frameDt;
    int steps = 0;
    // Whole steps are taken and the rest is carried over: 0.015 s left plus a 0.03 s frame makes
    // 0.045 s, so two steps run and 0.005 s stays. The epsilon keeps rounding from putting off a
    // step that is exactly due.
    while (impl_->accumulator + kTimeEpsilon >= t.fixedDeltaTime) {
        if (steps == kMaxStepsPerFrame) {
            impl_->accumulator = 0;
            break;
        }
        // Physics callbacks read deltaTime as the step's length; the frame's own value is put back
        // after the loop.
        t.deltaTime = t.fixedDeltaTime;
        beginMotionStep();
        // The count is fixed beforehand, so a component added by a callback waits for the next
        // round. Destroyed ones stay in the list until the end of the frame, which keeps the
        // indices steady.
        size_t n = physicsStep_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = physicsStep_[i];
            if (c->started_ && c->active()) c->onPhysicsStep();
        }
        stepWorlds(t.fixedDeltaTime);
        if (!fault_.empty()) return;
        impl_->accumulator -= t.fixedDeltaTime;
        ++t.physicsSteps;
        ++steps;
    }
    t.deltaTime = frameDt;
    // In the example above, 0.005 of 0.02 gives 0.25. The clamp matters because the epsilon can
    // let a step run slightly early and leave the accumulator just below 0.
    stepBlend_ = clamp(static_cast<float>(impl_->accumulator / t.fixedDeltaTime), 0.f, 1.f);

    if (inputFeed_) inputFeed_(*this);
    sampleInput();
    // After the physics steps and before the updates, so a component made in a step or by the
    // input has had its onStart before its first onUpdate.
    startPending();

    size_t n = update_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = update_[i];
        if (c->started_ && c->active()) c->onUpdate();
    }
    // Between the two update passes: routines see what this frame's onUpdate did, and onLateUpdate
    // sees what the routines did.
    runRoutines();
    n = late_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = late_[i];
        if (c->started_ && c->active()) c->onLateUpdate();
    }
    // Emptied before the onGui pass, so that what was drawn last frame does not pile up.
    if (renderer_) renderer_->overlay.clear();
    n = gui_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = gui_[i];
        if (c->started_ && c->active()) c->onGui();
    }
    if (renderer_) renderer_->render(*this);
    if (audio_) audio_->update();

    // After rendering, so an object destroyed during this frame is still there to be drawn in it.
    endOfFrame();
    if (store_) store_->retryPending();
}

// First run.
void Engine::startPending() {
    auto& pending = impl_->pendingStart;
    // The size is read anew, so components added by an onStart are started in this same pass.
    // Inactive ones keep their place and start once they are shown and enabled.
    for (size_t i = 0; i < pending.size(); ++i) {
        Component* c = pending[i];
        if (c && !c->started_ && c->active()) {
            c->started_ = true;
            // Cleared before the call, since onStart may grow the list; the empty entries are
            // removed together after the loop.
            pending[i] = nullptr;
            c->onStart();
        }
    }
    pending.erase(std::remove(pending.begin(), pending.end(), nullptr), pending.end());
}

void Engine::endOfFrame() {
    auto& delayed = impl_->delayed;
    for (size_t i = 0; i < delayed.size();) {
        if (delayed[i].at <= time_.time + kTimeEpsilon || !delayed[i].target) {
            if (Object* o = delayed[i].target.get()) impl_->destroyQueue.push_back(ObjectRef(o));
            // The last entry fills the gap and i stays put, so the moved entry is tested next. An
            // entry whose target is already gone is dropped early too.
            delayed[i] = delayed.back();
            delayed.pop_back();
        } else {
            ++i;
        }
    }
    for (auto& [ref, comp] : impl_->componentQueue) {
        Object* o = ref.get();
        // A component whose object is already going is left to destroyTree, which gives it its
        // onDestroy, so it does not get two.
        if (!o || o->pendingDestroy_) continue;
        auto& list = o->components_;
        auto it = std::find_if(list.begin(), list.end(), [c = comp](auto& p) { return p.get() == c; });
        if (it == list.end()) continue;
        (*it)->onDestroy();
        impl_->deadComponents.insert(comp);
        // Ownership moves to deadComponents_ so that the memory outlasts the pointers in the
        // callback lists until freeDead has pruned them.
        deadComponents_.push_back(std::move(*it));
        list.erase(it);
    }
    impl_->componentQueue.clear();
    // By index, because an onDestroy may queue further objects; those go in this same pass.
    for (size_t i = 0; i < impl_->destroyQueue.size(); ++i)
        if (Object* o = impl_->destroyQueue[i].get(); o && !o->pendingDestroy_) destroyTree(*o);
    impl_->destroyQueue.clear();
    freeDead();

    if (impl_->loadPending) {
        // Cleared before loading, so a load asked for by the new scene's own callbacks stays
        // pending for the next frame.
        impl_->loadPending = false;
        // A valid build index takes precedence over the name. An index outside the list falls back
        // to pendingScene, and if that is empty the error below names the index.
        std::string name = impl_->pendingIndex >= 0 && impl_->pendingIndex < static_cast<int>(build_.names.size())
                               ? build_.names[static_cast<size_t>(impl_->pendingIndex)]
                               : impl_->pendingScene;
        try {
            if (name.empty()) throw AssetError("build index " + std::to_string(impl_->pendingIndex) + " has no scene");
            loadSceneNow(name);
        } catch (const AssetError& e) {
            // Caught here so that a bad scene ends the run through fatalError() and quit_ instead
            // of an exception leaving frame().
            fatal_ = e.what();
            logError(fatal_);
            quit_ = true;
        }
    }
}

}  // namespace kb
