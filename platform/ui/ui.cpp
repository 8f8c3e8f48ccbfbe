#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace kb {

namespace {
// A scene's action= names an action of the game's or the interface's.
std::string knownAction(std::string_view name) {
    if (!name.empty() && Engine::exists() && Engine::get().input().controls().find(name) == kNoAction) {
        std::string list;
        const Controls& c = Engine::get().input().controls();
        for (ActionId a = 0; a < c.count(); ++a) list += (list.empty() ? "" : ", ") + c.name(a);
        throw FieldError("'" + std::string(name) + "' is not one of " + list);
    }
    return std::string(name);
}
}  // namespace

void UIButton::declare(Fields<UIButton>& f) {
    f.add("onPress", &UIButton::onPress)
        .add("onRelease", &UIButton::onRelease)
        .add("onClick", &UIButton::onClick)
        .add("action", &UIButton::action, &knownAction)
        .add("interactable", &UIButton::interactable)
        .add("back", &UIButton::back);
}

void UIButton::onCreate() {
    if (action.empty() || !Engine::exists()) return;
    actionId_ = Engine::get().input().controls().find(action);
    if (actionId_ == kNoAction) return;
    Engine::get().addActionButton(*this);
    registered_ = true;
}

void UIButton::onDestroy() {
    if (registered_ && Engine::exists()) Engine::get().removeActionButton(*this);
    registered_ = false;
}

void UIButton::followAction(bool actionHeld, bool completed) {
    if (actionHeld && !held_) {
        held_ = true;
        for (auto& b : onPress) b.invoke();
    } else if (!actionHeld && held_) {
        held_ = false;
        for (auto& b : onRelease) b.invoke();
        if (completed)
            for (auto& b : onClick) b.invoke();
    }
}

UIButton::Target UIButton::touchTarget() const {
    const UIRect* r = object().get<UIRect>();
    if (!r) return {};
    const Vec2 size = r->worldSize();
    return {r->center(), {std::max(std::fabs(size.x), kMinTouchTarget), std::max(std::fabs(size.y), kMinTouchTarget)}};
}

bool UIButton::Target::contains(Vec2 p) const {
    return std::fabs(p.x - center.x) * 2 <= size.x && std::fabs(p.y - center.y) * 2 <= size.y;
}

void UIButton::press() {
    held_ = true;
    for (auto& b : onPress) b.invoke();
}

void UIButton::release(bool completed) {
    held_ = false;
    for (auto& b : onRelease) b.invoke();
    if (completed)
        for (auto& b : onClick) b.invoke();
}

void UIButton::click() {
    ObjectRef keep(&object());
    if (registered_) {
        Engine::get().tapAction(*this);
        return;
    }
    press();
    // A binding may have hidden or destroyed the button; it still lets go as clicked.
    release(true);
    if (Object* still = keep.get(); still && still->shown())
        for (size_t i = 0; i < still->components().size(); ++i) {
            Component& c = *still->components()[i];
            if (c.active()) c.onPressCompleted();
        }
}

void UIButton::onDisable() {
    // A hidden button with an action lets go of the fingers on it, and lets go
    // itself (its release binding firing) only once nothing else holds the action.
    if (registered_) {
        Engine::get().actionButtonHidden(*this);
        return;
    }
    // Any other lets go silently: its release binding does not fire.
    held_ = false;
}

}  // namespace kb
