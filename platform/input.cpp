#include "platform/input.h"

#include <cstring>

namespace kb {

namespace {
// In Key order.
const char* const kKeyNames[] = {"escape", "left", "right", "up", "down", "space", "a", "d", "w", "s", "enter"};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == static_cast<size_t>(Key::Count));
}  // namespace

const char* keyName(Key k) {
    int i = static_cast<int>(k);
    return i >= 0 && i < static_cast<int>(Key::Count) ? kKeyNames[i] : "";
}

bool keyFromName(std::string_view name, Key& out) {
    for (int i = 0; i < static_cast<int>(Key::Count); ++i)
        if (name == kKeyNames[i]) {
            out = static_cast<Key>(i);
            return true;
        }
    return false;
}

float Input::axisRaw(std::string_view name) const {
    auto axis = [&](Key neg1, Key neg2, Key pos1, Key pos2) {
        float v = 0;
        if (held(pos1) || held(pos2)) v += 1;
        if (held(neg1) || held(neg2)) v -= 1;
        return v;
    };
    if (name == "Horizontal") return axis(Key::Left, Key::A, Key::Right, Key::D);
    if (name == "Vertical") return axis(Key::Down, Key::S, Key::Up, Key::W);
    if (name == "Mouse X") return mouseDelta_.x;
    if (name == "Mouse Y") return mouseDelta_.y;
    return 0;
}

std::vector<Input::Ev>& Input::beginSample() {
    std::memset(down_, 0, sizeof down_);
    std::memset(up_, 0, sizeof up_);
    mouseDelta_ = {};
    sampling_.swap(queue_);
    queue_.clear();
    return sampling_;
}

void Input::apply(const Ev& e) {
    switch (e.kind) {
        case Ev::KeyEv: {
            int k = static_cast<int>(e.key);
            if (e.down && !held_[k]) down_[k] = true;
            if (!e.down && held_[k]) up_[k] = true;
            held_[k] = e.down;
            break;
        }
        case Ev::FireEv: fire_ = e.down; break;
        case Ev::PointerEv:
            pointerPos_ = e.pos;
            pointerHeld_ = e.down;
            break;
        case Ev::MoveEv: pointerPos_ = e.pos; break;
        case Ev::DeltaEv: mouseDelta_ = mouseDelta_ + e.pos; break;
        case Ev::ObjectEv: break;
    }
}

void Input::releaseAll() {
    // A new scene starts with nothing held, but keys still down stay down.
    pointerHeld_ = false;
    fire_ = false;
}

}  // namespace kb
