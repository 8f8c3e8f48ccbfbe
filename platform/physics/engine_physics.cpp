// The engine's physics worlds: made on demand over their backends, stepped in
// the fixed loop, their contacts handed to the scene in one place after the
// step, dropped on a scene load once no object uses them.
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"

namespace kb {

Physics2D& Engine::physics2d() {
    if (!physics2d_) {
        auto w = std::make_unique<Physics2D>(make2d_ ? make2d_() : makeDefaultWorld2D());
        physics2d_ = w.get();
        worlds_.push_back(std::move(w));
    }
    return *physics2d_;
}

Physics3D& Engine::physics3d() {
    if (!physics3d_) {
        auto w = std::make_unique<Physics3D>(make3d_ ? make3d_() : makeDefaultWorld3D());
        physics3d_ = w.get();
        worlds_.push_back(std::move(w));
    }
    return *physics3d_;
}

void Engine::setPhysicsBackends(std::function<std::unique_ptr<World2D>()> make2d,
                                std::function<std::unique_ptr<World3D>()> make3d) {
    make2d_ = std::move(make2d);
    make3d_ = std::move(make3d);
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
    dispatchContacts();
}

namespace {

// Every active component of o hears of what it touched.
void tellTrigger(Object& o, Collider2D& about) {
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (c.active()) c.onTriggerEnter2D(about);
    }
}
void tellCollision(Object& o, Collider3D& about) {
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (c.active()) c.onCollisionEnter3D(about);
    }
}

}  // namespace

void Engine::dispatchContacts() {
    for (size_t w = 0; w < worlds_.size(); ++w) {
        PhysicsWorld& world = *worlds_[w];
        std::vector<ContactEvent>& list = world.contacts();
        // Callbacks cannot add contacts (only a step can) but may end what they
        // name: each side is asked for again before it is told.
        for (size_t i = 0; i < list.size(); ++i) {
            ContactEvent e = list[i];
            if (!world.current(e)) continue;
            switch (e.kind) {
                case ContactEvent::Kind::Trigger2D: {
                    // The trigger's object hears of the collider that entered; a solid
                    // collider's object hears of the trigger it entered. (Two triggers
                    // come as two contacts, one each way.)
                    auto& trigger = static_cast<Collider2D&>(*e.a);
                    auto& other = static_cast<Collider2D&>(*e.b);
                    tellTrigger(trigger.object(), other);
                    if (!other.isTrigger && e.objectB && other.object().shown()) tellTrigger(other.object(), trigger);
                    break;
                }
                case ContactEvent::Kind::Collision3D: {
                    auto& a = static_cast<Collider3D&>(*e.a);
                    auto& b = static_cast<Collider3D&>(*e.b);
                    tellCollision(a.object(), b);
                    if (world.current(e)) tellCollision(b.object(), a);
                    break;
                }
            }
        }
        list.clear();
    }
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
