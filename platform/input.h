// Input as the game reads it: keys, raw named axes, the pointer (mouse or a
// single touch) and the "Fire1" button. Backends and the driver push events;
// the engine samples them once per frame, in the input phase.
#pragma once

#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace kb {

enum class Key { Escape, Left, Right, Up, Down, Space, A, D, W, S, Enter, Count };

// "escape", "left", ... as used by the driver script and UI key bindings.
bool keyFromName(std::string_view name, Key& out);
// The name of a key ("escape" for Key::Escape); "" for Key::Count.
const char* keyName(Key k);

class Input {
public:
    // ---- Read by the game (state of the current frame) ----
    bool held(Key k) const { return held_[static_cast<int>(k)]; }
    bool pressedThisFrame(Key k) const { return down_[static_cast<int>(k)]; }
    bool releasedThisFrame(Key k) const { return up_[static_cast<int>(k)]; }
    // The Escape key or the platform's back key, pressed this frame.
    bool backPressed() const { return pressedThisFrame(Key::Escape); }
    // Raw axis value -1, 0 or +1: "Horizontal", "Vertical" (arrows and WASD),
    // or the pointer motion "Mouse X", "Mouse Y" of this frame.
    float axisRaw(std::string_view name) const;
    bool fireHeld() const { return fire_; }
    bool pointerHeld() const { return pointerHeld_; }
    // Pointer position in canvas units (origin bottom-left).
    Vec2 pointerPosition() const { return pointerPos_; }
    int touchCount() const { return pointerHeld_ ? 1 : 0; }

    // ---- Fed by backends and the driver (queued until the next sample) ----
    void pushKey(Key k, bool down) { queue_.push_back({Ev::KeyEv, k, down, {}, nullptr}); }
    void pushFire(bool down) { queue_.push_back({Ev::FireEv, Key::Count, down, {}, nullptr}); }
    void pushPointer(Vec2 canvasPos, bool down) { queue_.push_back({Ev::PointerEv, Key::Count, down, canvasPos, nullptr}); }
    void pushPointerMove(Vec2 canvasPos) { queue_.push_back({Ev::MoveEv, Key::Count, false, canvasPos, nullptr}); }
    void pushMouseDelta(Vec2 d) { queue_.push_back({Ev::DeltaEv, Key::Count, false, d, nullptr}); }
    // A pointer press or release aimed at a named object (the driver's press/release).
    void pushObjectPointer(Object* target, bool down) { queue_.push_back({Ev::ObjectEv, Key::Count, down, {}, target}); }
    void releaseAll();
    // Hides this frame's press of a key from everyone who reads it later.
    void consume(Key k) { down_[static_cast<int>(k)] = false; }

    // ---- Engine side ----
    struct Ev {
        enum Kind { KeyEv, FireEv, PointerEv, MoveEv, DeltaEv, ObjectEv } kind;
        Key key;
        bool down;
        Vec2 pos;
        ObjectRef target;
    };
    // Starts a frame: clears per-frame edges and hands over the queued events.
    // The caller applies them one by one with apply().
    std::vector<Ev>& beginSample();
    void apply(const Ev& e);
    void endSample() { sampling_.clear(); }

private:
    bool held_[static_cast<int>(Key::Count)] = {};
    bool down_[static_cast<int>(Key::Count)] = {};
    bool up_[static_cast<int>(Key::Count)] = {};
    bool fire_ = false;
    bool pointerHeld_ = false;
    Vec2 pointerPos_;
    Vec2 mouseDelta_;
    std::vector<Ev> queue_;
    std::vector<Ev> sampling_;
};

}  // namespace kb
