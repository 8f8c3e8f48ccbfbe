#include "platform/ui.h"

namespace kb {

namespace {
std::vector<std::string> actionNames() {
    std::vector<std::string> names;
    for (int i = 0; i < static_cast<int>(Action::Count); ++i) names.push_back(actionName(static_cast<Action>(i)));
    return names;
}
}  // namespace

void UIButton::declare(Fields<UIButton>& f) {
    f.add("onPress", &UIButton::onPress)
        .add("onRelease", &UIButton::onRelease)
        .add("onClick", &UIButton::onClick)
        .add("keys", &UIButton::keys)
        .add("action", &UIButton::action, actionNames())
        .add("interactable", &UIButton::interactable)
        .add("back", &UIButton::back);
}

void UIButton::press() {
    held_ = true;
    for (auto& b : onPress) b.invoke();
}

void UIButton::release(bool completed) {
    held_ = false;
    keyHeld_ = false;
    actionHeld_ = false;
    for (auto& b : onRelease) b.invoke();
    if (completed)
        for (auto& b : onClick) b.invoke();
}

void UIButton::click() {
    ObjectRef keep(&object());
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
    // A hidden button lets go silently: its release binding does not fire.
    held_ = false;
    keyHeld_ = false;
    actionHeld_ = false;
}

}  // namespace kb
