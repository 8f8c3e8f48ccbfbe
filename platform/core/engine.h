// The engine layer's chief header: time, scenes, objects and the frame loop.
// Game code includes this (and the other platform headers) and nothing else of
// the machine.
//
// Sections: Time; BuildList; Engine (services, scenes, objects, frame).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/event_system.h"
#include "platform/core/fields.h"
#include "platform/input/input.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/resources.h"
#include "platform/core/routine.h"

namespace kb {

class Physics2D;
class Physics3D;
class PhysicsWorld;
class World2D;
class World3D;
class RenderBackend;
class AudioBackend;
class Store;
class UIButton;
class InputRecorder;
struct ObjectSpec;
struct SceneSpec;
struct ComponentSpec;

// ---- Time ----------------------------------------------------------------------------

struct Time {
    double time = 0;           // game time: scaled, stops while paused
    double unscaledTime = 0;
    float deltaTime = 0;       // game time of this frame (the fixed step inside physics steps)
    float unscaledDeltaTime = 0;
    float timeScale = 1;       // 1 running, 0 paused
    float fixedDeltaTime = 0.02f;
    uint64_t frameCount = 0;
    uint64_t physicsSteps = 0;
};

// ---- Build list -------------------------------------------------------------------------

// Scene names in build order (assets/scenes/build.list); the index is the position.
struct BuildList {
    std::vector<std::string> names;
    // Index of a scene name; "Home" also answers the home scene. -1 if unknown.
    int indexOf(std::string_view name) const;
    // The names of the file, as they are (none when it cannot be read).
    static BuildList load(const std::string& path);
    // The game's build list, assetsDir/scenes/build.list: at least one name,
    // each a plain name (letters, digits, '_' and '-') listed once, with its
    // scenes/NAME.scene beside it. Throws AssetError "FILE:LINE: ..." otherwise.
    static BuildList loadChecked(const std::string& assetsDir);
    // "home, levelmenu, ..." for messages.
    std::string joined() const;
};

// A bad scene, template, script or command line: reported as "file:line: message",
// always on one line (a line break quoted from the file reads \n).
struct AssetError : std::runtime_error {
    explicit AssetError(const std::string& message);
};

// ---- Engine ---------------------------------------------------------------------------------

class Engine {
public:
    // assetsDir holds scenes/, prefabs/, sprites/, sounds/, levels/.
    explicit Engine(std::string assetsDir);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The one engine of the process (the most recently constructed).
    static Engine& get();
    static bool exists();

    // ---- Services (the engine does not own render, audio and store) ----
    // A renderer that draws (RenderBackend::draws) also has the engine keep what
    // drawing between physics steps needs (see Drawn poses).
    void setRenderer(RenderBackend* r);
    void setAudio(AudioBackend* a) { audio_ = a; }
    // Also reads the player's controls from it (platform/input/controls.h).
    void setStore(Store* s);
    RenderBackend* renderer() const { return renderer_; }
    AudioBackend& audio() const { return *audio_; }
    Store& store() const { return *store_; }
    // Every input sampled from the next frame on is also written to r (null
    // stops); the engine does not own it.
    void setRecorder(InputRecorder* r) { recorder_ = r; }
    InputRecorder* recorder() const { return recorder_; }
    // Called in each frame's input phase, after the frame's physics steps and
    // before its input is sampled: what it pushes takes effect from the scene's
    // next physics step (sceneSteps()). The driver replays recordings through it.
    void setInputFeed(std::function<void(Engine&)> feed) { inputFeed_ = std::move(feed); }
    bool hasInputFeed() const { return static_cast<bool>(inputFeed_); }
    // The scene's physics worlds, each made the first time a scene object needs it
    // (asking for one makes it too) and dropped on a scene load once nothing uses it.
    Physics2D& physics2d();
    Physics3D& physics3d();
    // The world if it exists now, else null (never makes one).
    Physics2D* existingPhysics2d() const { return physics2d_; }
    Physics3D* existingPhysics3d() const { return physics3d_; }
    // Every world that exists, in the order they were made (the order they step in).
    const std::vector<std::unique_ptr<PhysicsWorld>>& physicsWorlds() const { return worlds_; }
    // Hands the contacts every world found in its steps to the scene's trigger
    // and collision callbacks, world by world in that order, each world's in the
    // order they began (engine_physics.cpp). The fixed loop calls it after the
    // worlds' steps; a test that steps a world by hand calls it after.
    void dispatchContacts();
    // What worlds made from now on run on; a null maker: the backend linked in
    // (makeDefaultWorld2D, makeDefaultWorld3D). A test's stand-in goes here.
    void setPhysicsBackends(std::function<std::unique_ptr<World2D>()> make2d,
                            std::function<std::unique_ptr<World3D>()> make3d);
    Input& input() { return input_; }
    // The interface's selection: the button Enter clicks and the arrow keys move.
    EventSystem& eventSystem() { return eventSystem_; }
    // Sprites, sounds and text resources by name, read once from the assets directory.
    Resources& resources() { return resources_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    const std::string& assetsDir() const { return assetsDir_; }
    const BuildList& buildList() const { return build_; }

    // ---- Scenes ----
    // Replaces the current scene at the end of this frame.
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    // Loads at once (start-up and tests). Throws AssetError.
    void loadSceneNow(std::string_view name);
    const std::string& activeSceneName() const { return sceneName_; }
    int activeSceneIndex() const { return sceneIndex_; }
    // Physics steps run since the active scene was loaded: the clock inputs are
    // recorded and replayed on, the same at any frame rate.
    uint64_t sceneSteps() const { return time_.physicsSteps - sceneStartStep_; }
    // Scenes loaded since the engine began (the first is 1).
    uint32_t scenesLoaded() const { return scenesLoaded_; }
    // Whether a frame of this much unscaled time, coming next, would run a physics step.
    bool stepWithin(double unscaledDt) const;

    // ---- Objects ----
    Object* createObject(std::string name, Object* parent = nullptr);
    // Copies a template from assets/prefabs/NAME.prefab into the scene. Throws AssetError.
    Object* instantiatePrefab(std::string_view name, Object* parent = nullptr);
    // Copies an existing object with its components and scene-set fields.
    Object* instantiate(const Object& source, Object* parent = nullptr);
    // Destroys at the end of this frame, or once delay seconds of game time have passed.
    void destroy(Object* o, float delay = 0);
    // Removes one component (not its object) at the end of this frame; it gets no further callbacks.
    void destroyComponent(Component& c);
    // First object with this name in scene order (shown or not; shownOnly filters).
    Object* find(std::string_view nameOrPath, bool shownOnly = false) const;
    // Top-level objects in scene order.
    const std::vector<Object*>& roots() const { return roots_; }
    // A full-screen overlay (an ad, the service's screens) is shown: it keeps
    // the pointer, the keyboard and the selection from the scene under it.
    bool overlayShown() const;
    Object* object(ObjectId id) const;
    // First active component of type T in scene order.
    template <class T>
    T* findComponent() const;

    // ---- Deferred work ----
    // Runs fn on the game thread at the start of the first frame at least
    // delay seconds of unscaled time from now (platform callbacks arrive this way).
    void post(std::function<void()> fn, double delay = 0);

    // ---- Drawn poses ----
    // Physics steps at a fixed rate while frames come at the display's pace, so
    // an object whose pose was written in the frame's last physics step (by its
    // body, or by a physics-step callback such as a camera that follows a body)
    // is drawn between its pose before and after that step, by the share of a
    // step the frame's clock has run past it. Any other write (in an update, a
    // contact callback, a new parent, a copy made in the step) puts it where it
    // is at once, and so does the pause (time scale 0). Only the drawing sees
    // this: every read of a pose gives the real one. Nothing is kept for a
    // renderer that draws nothing.

    // The share of a step the clock has run past the last one, 0 to 1 (set by
    // the physics steps of each frame).
    float stepBlend() const { return stepBlend_; }
    // Where o is drawn this frame (once the frame's physics steps are done): its
    // world position with every moved object up its parent chain put between
    // its two poses; its position when nothing is.
    Vec3 drawnPosition(const Object& o) const;
    // For the draw list: every moved object holds its drawn pose until
    // showRealPoses() puts the real one back, to the bit.
    void showDrawnPoses();
    void showRealPoses();

    // ---- The frame ----
    // Advances one frame by the given unscaled time, running every phase in order.
    void frame(double unscaledDt);
    void quit() { quit_ = true; }
    // The window lost or regained the player's focus: tells every active component.
    void setFocused(bool focused);
    bool focused() const { return focused_; }
    bool quitRequested() const { return quit_; }
    // A fatal asset error met while running (the app ends with status 2).
    const std::string& fatalError() const { return fatal_; }
    // A fault met while running (a physics body whose state is no longer a
    // finite number): logs message as one error line and stops the run at once;
    // no later phase of the frame runs, and frame() does nothing from then on
    // (the app ends with status 1). Only the first fault is kept.
    void fault(const std::string& message);
    const std::string& faultError() const { return fault_; }

    // ---- For the platform's own parts ----
    // Pointer presses: one per finger (pointer id: 0 the mouse, kTouchPointer
    // plus its id a touch, 1000 and up the driver's presses); release tells
    // where it ended.
    static constexpr int kTouchPointer = 100;
    void pointerPress(Object* target, int pointer);
    void pointerRelease(Object* over, int pointer);
    // Releases the press that began on target, as if it ended on it (the driver's release).
    void pointerReleaseOn(Object* target);
    // Forgets the presses that began on target: their release completes nothing
    // (a drag has taken the touch over).
    void pointerCancel(Object* target);
    Object* pointerTarget(Vec2 canvasPoint) const;
    // The buttons that stand for actions (UIButton with action=), from their
    // creation to their end: they follow their actions (see UIButton).
    void addActionButton(UIButton& b);
    void removeActionButton(UIButton& b);
    // Such a button was hidden: the fingers on it let go of its action.
    void actionButtonHidden(UIButton& b);
    // A tap of its action, as a finger's press and release on it (the selection's click).
    void tapAction(UIButton& b);
    // The shown floating object (a banner) whose rect holds the point, or null.
    Object* floatingAt(Vec2 canvasPoint) const;
    void startRoutine(Component& owner, Routine r, RoutineLife life = RoutineLife::WhileShown);
    void componentActivityChanged(Component& c);
    void objectShownChanged(Object& o);
    void registerAttached(Component& c);
    void reparent(Object& o, Object* parent);
    // Called by an object before its local pose changes: a move in a physics
    // step, or a jump (see Drawn poses).
    void poseChanging(Object& o) {
        if (trackMotion_) notePoseChange(o);
    }
    // Where a scene lives: assets/scenes/NAME.scene.
    std::string scenePath(std::string_view name) const;
    double clock() const { return time_.time; }

private:
    struct Impl;
    // A component whose scene-set fields wait until every object of the load exists.
    struct PendingFieldsRef {
        Component* component;
        std::shared_ptr<ComponentSpec> desc;
        Object* scope;  // root of the template copy it came from, or null
        std::string file;
    };
    Object* newObject(std::string name, Object* parent);
    void destroyTree(Object& root);
    void freeDead();
    const SceneSpec& prefabSpec(std::string_view name);
    // The prefabs being copied on the way down to the object being built, and
    // how deep it sits: a prefab that uses itself, directly or not, is a cycle.
    struct BuildTrail {
        std::vector<std::string> prefabs;
        int depth = 0;
    };
    ObjectSpec expandPrefab(const ObjectSpec& inst, BuildTrail& trail);
    void applyProps(Object& o, const ObjectSpec& desc);
    Object* buildObject(const ObjectSpec& desc, Object* parent, Object* scope, BuildTrail& trail, std::vector<Object*>& made,
                        std::vector<PendingFieldsRef>& pending);
    // Sets the fields of a load; names resolve in the template copy first, then
    // among the load's own top objects, then in the rest of the scene.
    void assignFields(std::vector<PendingFieldsRef>& pending, const std::vector<Object*>& tops);
    void checkOnePerScene(const std::vector<PendingFieldsRef>& pending);
    void createAll(const std::vector<Object*>& made);
    std::vector<Object*> buildAll(const std::vector<ObjectSpec>& specs, Object* parent);
    void resumeRoutine(size_t index);
    // Ends c's routines; hiding spares those started to last until destroyed.
    void killRoutines(Component& c, bool hiding = false);
    void runRoutines();
    void sampleInput();
    // A finger's event, after the input has taken it in: it presses what it
    // lands on, lets go where it lifts, and a finger on a drive button (one
    // that stands for an action) slides from one to another. wasDown: the
    // finger was on the screen before the event; over: what is under it.
    void touchEvent(const Input::Ev& e, bool wasDown, Object* over);
    // The object under a finger's event: the recording's, or the one there.
    Object* touchTarget(const Input::Ev& e) const;
    void startPending();
    // Enter and the arrows for the interface's selection; true when the key was used up.
    bool selectionKey(Key key);
    void moveSelection(Vec2 direction);
    // A key went down (what the interface takes of it).
    void keyDown(Key key);
    // A pad button (or a button an axis holds) went down or up.
    void padButton(PadButton b, bool down);
    // Brings the actions up to date with the input and has the buttons that
    // stand for the ones that changed follow them; completed: a let-go counts
    // as a completed press (not a finger that slid off).
    void followActions(bool completed = true);
    // Gives the buttons made since the last frame the game actions already held.
    void followHeldActions();
    // Whether a shown button that stands for one of the game's actions bound to
    // input x would take it (a game control on screen, the HUD's); with x Count, whether
    // any such button is shown.
    template <class T>
    bool actionButtonShown(T x) const;
    // A finger's press on an action button ends: its hold on the action goes.
    void endScreenHold(size_t pressIndex, bool completed);
    void endOfFrame();
    void runPosted();
    // One fixed step of every world, then their contacts (engine_physics.cpp).
    void stepWorlds(float dt);
    // The object a pointer ray meets in any world, in the worlds' order.
    Object* pickInWorlds(Vec3 origin, Vec3 dir, float maxDistance) const;
    // After a scene load: worlds no object uses any more go.
    void dropUnusedWorlds();
    // Drawn poses (engine_motion.cpp): the moves of one physics step are noted
    // from its start until its contacts are handed out.
    void beginMotionStep();
    void endMotionStep() { inMotionStep_ = false; }
    void notePoseChange(Object& o);
    // o is drawn where it is: its move in the last step is forgotten.
    void forgetMotion(Object& o);
    void forgetAllMotion();

    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<Object>> deadObjects_;
    std::vector<std::unique_ptr<Component>> deadComponents_;

    std::string assetsDir_;
    Resources resources_;
    BuildList build_;
    RenderBackend* renderer_ = nullptr;
    AudioBackend* audio_ = nullptr;
    Store* store_ = nullptr;
    InputRecorder* recorder_ = nullptr;
    std::function<void(Engine&)> inputFeed_;
    std::vector<std::unique_ptr<PhysicsWorld>> worlds_;
    std::function<std::unique_ptr<World2D>()> make2d_;
    std::function<std::unique_ptr<World3D>()> make3d_;
    Physics2D* physics2d_ = nullptr;
    Physics3D* physics3d_ = nullptr;
    Input input_;
    EventSystem eventSystem_;
    Time time_;
    std::string sceneName_;
    int sceneIndex_ = -1;
    uint64_t sceneStartStep_ = 0;
    uint32_t scenesLoaded_ = 0;
    // The first frame of a scene starts its components before any physics step,
    // so a scene's steps begin the same way whatever the frame rate.
    bool sceneFresh_ = false;
    std::vector<Object*> roots_;
    std::vector<Component*> update_, late_, physicsStep_, gui_;
    bool quit_ = false;
    bool focused_ = true;
    bool trackMotion_ = false;   // the renderer draws: moves in physics steps are noted
    bool inMotionStep_ = false;  // between a step's start and its contact callbacks
    float stepBlend_ = 0;
    std::string fatal_;
    std::string fault_;
};

inline Engine& engine() { return Engine::get(); }
inline Time& gameTime() { return Engine::get().time(); }

template <class T>
T* Engine::findComponent() const {
    std::vector<const Object*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        if (o->shown())
            if (T* t = o->get<T>()) return t;
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
    return nullptr;
}

}  // namespace kb
