#include "platform/input.h"

#include <algorithm>
#include <cstring>

namespace kb {

namespace {
// In Key order.
const char* const kKeyNames[] = {"escape", "left", "right", "up", "down", "space", "a", "d", "w", "s", "enter", "backspace"};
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
    if (name == "Mouse X") return mouseDelta_.x * kMouseAxisPerPixel;
    if (name == "Mouse Y") return mouseDelta_.y * kMouseAxisPerPixel;
    return 0;
}

bool Input::button(std::string_view name) const { return name == "Fire1" && fireHeld(); }
bool Input::buttonDown(std::string_view name) const { return name == "Fire1" && fireDown_; }
bool Input::buttonUp(std::string_view name) const { return name == "Fire1" && fireUp_; }

Touch* Input::findTouch(int id) {
    for (Touch& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

std::vector<Input::Ev>& Input::beginSample() {
    std::memset(down_, 0, sizeof down_);
    std::memset(up_, 0, sizeof up_);
    fireDown_ = fireUp_ = false;
    mouseDelta_ = {};
    typed_.clear();
    // Lifted last frame: gone. The rest hold still until an event says otherwise.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(), [](const Touch& t) { return t.phase == TouchPhase::Ended; }),
                   touches_.end());
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.delta = {};
    }
    for (int id : liftNext_)
        if (Touch* t = findTouch(id)) t->phase = TouchPhase::Ended;
    liftNext_.clear();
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
        case Ev::FireEv: {
            const bool was = fireHeld();
            const auto bit = static_cast<uint8_t>(1u << static_cast<unsigned>(e.source));
            fireHolders_ = e.down ? static_cast<uint8_t>(fireHolders_ | bit) : static_cast<uint8_t>(fireHolders_ & ~bit);
            if (!was && fireHeld()) fireDown_ = true;
            if (was && !fireHeld()) fireUp_ = true;
            break;
        }
        case Ev::PointerEv:
            pointerPos_ = e.pos;
            pointerHeld_ = e.down;
            break;
        case Ev::MoveEv: pointerPos_ = e.pos; break;
        case Ev::DeltaEv: mouseDelta_ = mouseDelta_ + e.pos; break;
        case Ev::ObjectEv: break;
        case Ev::TextEv: typed_ += e.text; break;
        case Ev::TouchEv: {
            Touch* t = findTouch(e.touchId);
            if (e.phase == TouchPhase::Began) {
                // A second landing under a live id is the same finger: it only moves.
                if (!t) {
                    touches_.push_back({e.touchId, TouchPhase::Began, e.pos, {}});
                    break;
                }
            }
            if (!t || t->phase == TouchPhase::Ended) break;
            const bool lifting = e.phase == TouchPhase::Ended;
            if (e.pos != t->position) {
                t->delta = t->delta + (e.pos - t->position);
                t->position = e.pos;
                if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
            }
            if (lifting) {
                if (t->phase == TouchPhase::Began) {
                    if (std::find(liftNext_.begin(), liftNext_.end(), t->id) == liftNext_.end()) liftNext_.push_back(t->id);
                } else {
                    t->phase = TouchPhase::Ended;
                }
            }
            break;
        }
    }
}

void Input::releaseAll() {
    // A new scene starts with nothing held, but keys still down stay down.
    pointerHeld_ = false;
    fireHolders_ = 0;
}

}  // namespace kb
