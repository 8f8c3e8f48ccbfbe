// The engine's private bookkeeping, shared by the files that implement the
// engine (engine.cpp, engine_scenes.cpp, engine_routines.cpp, engine_input.cpp, engine_physics.cpp). Nothing outside platform/ includes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_file.h"

namespace kb {

// Absorbs the rounding of summed frame times when comparing game times.
inline constexpr double kTimeEpsilon = 1e-6;

// Engine::find over the given top-level objects only (and their children).
Object* findAmong(const std::vector<Object*>& roots, std::string_view nameOrPath, bool shownOnly);

struct Engine::Impl {
    struct Slot {
        std::unique_ptr<Object> obj;
        uint32_t generation = 0;
    };
    struct RoutineEntry {
        Routine::Handle handle;
        Component* owner;
        bool lasting = false;  // survives its object being hidden
        bool running = false;
        bool dead = false;
    };
    struct Press {
        int pointer;
        ObjectRef target;
        ActionId action = kNoAction;  // the action a finger on a button holds, while it does
    };
    struct Delayed {
        ObjectRef target;
        double at;
    };

    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<RoutineEntry> routines;
    std::vector<Component*> pendingStart;
    std::vector<ObjectRef> destroyQueue;
    std::vector<std::pair<ObjectRef, Component*>> componentQueue;
    std::vector<Delayed> delayed;
    std::vector<Press> presses;
    std::vector<std::pair<Object*, bool>> targetStack;  // pointerTarget's walk
    std::vector<UIButton*> actionButtons;  // in the order they were made
    std::vector<UIButton*> joiningButtons;  // made since the last frame's input: they take the hold of their action as it stands
    std::unordered_set<Component*> deadComponents;
    std::unordered_map<std::string, SceneSpec> prefabs;
    std::string pendingScene;
    int pendingIndex = -1;
    bool loadPending = false;
    double accumulator = 0;
    struct Posted {
        double at;
        uint64_t order;
        std::function<void()> fn;
    };
    std::vector<Posted> posted;
    uint64_t postedCount = 0;

    // An object moved in the last physics step: its local pose before the step,
    // and the real one while the drawn pose stands in for it.
    struct Motion {
        Object* object;
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        Vec3 realPosition;
        Quat realRotation;
        Vec3 realScale;
    };
    std::vector<Motion> motion;  // an object's motionSlot_ is its index here
    uint64_t motionStep = 0;     // counts the steps whose moves were noted
    bool drawnShown = false;     // the moved objects hold their drawn poses
};

}  // namespace kb
