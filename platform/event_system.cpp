#include "platform/event_system.h"

#include <cmath>
#include <optional>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace kb {

namespace {

// A button the keyboard can reach: shown, switched on, interactable, with a rect.
UIButton* reachable(const Object& o) {
    if (!o.shown()) return nullptr;
    UIButton* b = o.get<UIButton>();
    const UIRect* r = o.get<UIRect>();
    return b && b->active() && b->interactable && r && r->active() ? b : nullptr;
}

// A shown overlay (an ad, the service's screens) keeps the keyboard from the scene under it.
bool blockedByOverlay(const Object& o) {
    const Object* top = &o;
    while (top->parent()) top = top->parent();
    return !top->onTop() && Engine::get().overlayShown();
}

Vec2 centreOf(const Object& o) {
    if (const UIRect* r = o.get<UIRect>()) return r->center();
    return o.position().xy();
}

// The reachable button with the lowest score(button), in tree order (ties keep
// the first); only the overlay's buttons while one is shown. Null for none.
template <class Score>
Object* bestReachable(Score score) {
    const bool overlay = Engine::get().overlayShown();
    Object* best = nullptr;
    float bestScore = 0;
    std::vector<Object*> stack;
    const auto& roots = Engine::get().roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if ((*it)->onTop() == overlay) stack.push_back(*it);
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->shown()) continue;
        if (reachable(*o))
            if (std::optional<float> v = score(*o); v && (!best || *v < bestScore)) {
                best = o;
                bestScore = *v;
            }
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
    return best;
}

}  // namespace

void EventSystem::dropHidden() {
    if (Object* o = selected_.get(); o && !o->shown()) selected_ = ObjectRef();
}

bool EventSystem::clickSelected() {
    Object* o = selected_.get();
    if (!o || blockedByOverlay(*o)) return false;
    UIButton* b = reachable(*o);
    if (!b) return false;
    b->click();
    return true;
}

bool EventSystem::moveSelection(Vec2 d) {
    Object* from = selected_.get();
    if (!from || blockedByOverlay(*from)) return false;
    const float len = d.length();
    if (len <= 0) return false;
    d = d * (1 / len);
    const Vec2 start = centreOf(*from);
    Object* best = bestReachable([&](const Object& o) -> std::optional<float> {
        if (&o == from) return std::nullopt;
        Vec2 v = centreOf(o) - start;
        float along = v.x * d.x + v.y * d.y;
        float across = std::fabs(v.x * d.y - v.y * d.x);
        // Within 45 degrees of the key's direction; straight ahead counts more than aside.
        if (along > 0.5f && across <= along) return along + 2 * across;
        return std::nullopt;
    });
    if (!best) return false;
    selected_ = ObjectRef(best);
    return true;
}

bool EventSystem::selectNearest(Vec2 point) {
    Object* best = bestReachable([&](const Object& o) -> std::optional<float> {
        Vec2 v = centreOf(o) - point;
        return v.x * v.x + v.y * v.y;
    });
    if (!best) return false;
    selected_ = ObjectRef(best);
    return true;
}

}  // namespace kb
