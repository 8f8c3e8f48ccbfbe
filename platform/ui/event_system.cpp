#include "platform/ui/event_system.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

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

// Half a button's extent across a move in direction d (a unit vector).
float halfAcross(const Object& o, Vec2 d) {
    const UIRect* r = o.get<UIRect>();
    if (!r) return 0;
    const Vec2 size = r->worldSize();
    return 0.5f * (std::fabs(size.x * d.y) + std::fabs(size.y * d.x));
}

// A panel over the whole screen: an image that fills the canvas (the dimmed
// backdrop of a pause panel, a level map, the language panel).
bool coversScreen(const Object& o) {
    const UIRect* r = o.get<UIRect>();
    const Image* img = o.get<Image>();
    if (!r || !r->active() || !img || !img->active() || img->color.a <= 0) return false;
    const Vec2 size = r->worldSize(), c = r->center();
    return std::fabs(size.x) >= kCanvasWidth - 1 && std::fabs(size.y) >= kCanvasHeight - 1 &&
           std::fabs(c.x - kCanvasWidth / 2) < 1 && std::fabs(c.y - kCanvasHeight / 2) < 1;
}

// Adds the reachable buttons of o's tree in drawing order. A panel over the
// whole screen that holds buttons of its own hides every button drawn before
// it: top becomes the index of its first (a panel inside another hides the
// outer one's earlier buttons too).
void collect(Object& o, std::vector<Object*>& out, size_t& top) {
    if (!o.shown()) return;
    const size_t first = out.size();
    if (reachable(o)) out.push_back(&o);
    for (int i = 0; i < o.childCount(); ++i) collect(*o.child(i), out, top);
    if (out.size() > first && coversScreen(o)) top = std::max(top, first);
}

// The reachable button with the lowest score(button), in drawing order (ties
// keep the first), among the buttons the player can see: only the overlay's
// while one is shown, and only those of the topmost panel over the whole
// screen and what is drawn after it. Null for none.
template <class Score>
Object* bestReachable(Score score) {
    const bool overlay = Engine::get().overlayShown();
    std::vector<Object*> buttons;
    size_t top = 0;
    for (Object* r : Engine::get().roots())
        if (r->onTop() == overlay) collect(*r, buttons, top);
    Object* best = nullptr;
    float bestScore = 0;
    for (size_t i = top; i < buttons.size(); ++i)
        if (std::optional<float> v = score(*buttons[i]); v && (!best || *v < bestScore)) {
            best = buttons[i];
            bestScore = *v;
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
    const float fromHalf = halfAcross(*from, d);
    Object* best = bestReachable([&](const Object& o) -> std::optional<float> {
        if (&o == from) return std::nullopt;
        Vec2 v = centreOf(o) - start;
        float along = v.x * d.x + v.y * d.y;
        const float centresAside = std::fabs(v.x * d.y - v.y * d.x);
        // Aside is measured between the two buttons' edges: a wide button
        // right under a small one is straight below it, wherever its centre is.
        const float across = std::max(0.f, centresAside - fromHalf - halfAcross(o, d));
        // Straight ahead (the two overlap across the move), or with its centre
        // within 45 degrees of the key's direction; nearer ahead counts more than aside.
        if (along > 0.5f && (across == 0 || centresAside <= along)) return along + 2 * across;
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
