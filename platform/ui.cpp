#include "platform/ui.h"

namespace kb {

void UIButton::declare(Fields<UIButton>& f) {
    f.add("onPress", &UIButton::onPress)
        .add("onRelease", &UIButton::onRelease)
        .add("onClick", &UIButton::onClick)
        .add("keys", &UIButton::keys)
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
    for (auto& b : onRelease) b.invoke();
    if (completed)
        for (auto& b : onClick) b.invoke();
}

void UIButton::onDisable() {
    // A hidden button lets go silently: its release binding does not fire.
    held_ = false;
    keyHeld_ = false;
}

}  // namespace kb
