// The engine's physics worlds: made on demand, stepped in the fixed loop,
// dropped on a scene load once no object uses them.
#include <cmath>

#include "platform/engine.h"
#include "platform/physics2d.h"
#include "platform/physics3d.h"

namespace kb {

Physics2D& Engine::physics2d() {
    if (!physics2d_) {
        auto w = std::make_unique<Physics2D>();
        physics2d_ = w.get();
        worlds_.push_back(std::move(w));
    }
    return *physics2d_;
}

Physics3D& Engine::physics3d() {
    if (!physics3d_) {
        auto w = std::make_unique<Physics3D>();
        physics3d_ = w.get();
        worlds_.push_back(std::move(w));
    }
    return *physics3d_;
}

void Engine::stepWorlds(float dt) {
    // Every world steps before any hears of its contacts, so a callback sees
    // all worlds at the same moment.
    for (size_t i = 0; i < worlds_.size(); ++i) {
        worlds_[i]->step(dt);
        // A body gone non-finite ends the run; its contacts are not handed out.
        if (!fault_.empty()) return;
    }
    // What contact callbacks move jumps there (a run sent back to its start):
    // it is not drawn sliding over the step.
    endMotionStep();
    for (size_t i = 0; i < worlds_.size(); ++i) worlds_[i]->deliverEvents();
}

Object* Engine::pickInWorlds(Vec3 origin, Vec3 dir, float maxDistance) const {
    for (size_t i = 0; i < worlds_.size(); ++i)
        if (Object* o = worlds_[i]->pick(origin, dir, maxDistance)) return o;
    return nullptr;
}

void Engine::dropUnusedWorlds() {
    for (size_t i = 0; i < worlds_.size();) {
        PhysicsWorld* w = worlds_[i].get();
        if (w->inUse()) {
            ++i;
            continue;
        }
        if (w == physics2d_) physics2d_ = nullptr;
        if (w == physics3d_) physics3d_ = nullptr;
        worlds_.erase(worlds_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace kb
