// Input as the game reads it: keys, named axes and buttons, the pointer (mouse
// or a single touch) and the touches. Backends and the driver push events; the
// engine samples them once per frame, in the input phase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace kb {

enum class Key { Escape, Left, Right, Up, Down, Space, A, D, W, S, Enter, Backspace, Count };

// "escape", "left", ... as used by the driver script and UI key bindings.
bool keyFromName(std::string_view name, Key& out);
// The name of a key ("escape" for Key::Escape); "" for Key::Count.
const char* keyName(Key k);

// "Mouse X" and "Mouse Y" per pixel of pointer motion, as a desktop engine's
// mouse axes read (motion times the axis sensitivity); never clamped.
constexpr float kMouseAxisPerPixel = 0.1f;

// A touch's state in the current frame: landed, moved, held still, lifted. A
// touch that lands and lifts within one frame is Began in that frame and Ended
// in the next, so every touch shows both.
enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int id;            // the lowest number free when it landed; kept until it lifts
    TouchPhase phase;
    Vec2 position;     // canvas units (origin bottom-left)
    Vec2 delta;        // canvas units moved since the last frame
};

// Who holds "Fire1": the driver's fire (and replays), the left mouse button, the
// left Ctrl key. The button is held while any of them holds it.
enum class FireSource : uint8_t { Script, Mouse, LeftCtrl };

class Input {
public:
    // ---- Read by the game (state of the current frame) ----
    bool held(Key k) const { return held_[static_cast<int>(k)]; }
    bool pressedThisFrame(Key k) const { return down_[static_cast<int>(k)]; }
    bool releasedThisFrame(Key k) const { return up_[static_cast<int>(k)]; }
    // The Escape key or the platform's back key, pressed this frame.
    bool backPressed() const { return pressedThisFrame(Key::Escape); }
    // Raw axis value: "Horizontal", "Vertical" (arrows and WASD) -1, 0 or +1;
    // "Mouse X", "Mouse Y" the pointer motion of this frame (right and up are
    // positive) times kMouseAxisPerPixel. 0 for any other name.
    float axisRaw(std::string_view name) const;
    // The same values: keys are not smoothed here.
    float axis(std::string_view name) const { return axisRaw(name); }
    // The named button "Fire1": held now, went down this frame, went up this
    // frame (a press and release within one frame shows both). False for other names.
    bool button(std::string_view name) const;
    bool buttonDown(std::string_view name) const;
    bool buttonUp(std::string_view name) const;
    bool fireHeld() const { return fireHolders_ != 0; }
    bool pointerHeld() const { return pointerHeld_; }
    // Pointer position in canvas units (origin bottom-left).
    Vec2 pointerPosition() const { return pointerPos_; }
    // The touches of this frame, in the order they landed.
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // The text the player typed this frame (UTF-8, in order); empty in most frames.
    // Typing a letter also presses its key, if the game has one for it.
    const std::string& typed() const { return typed_; }

    // ---- Fed by backends and the driver (queued until the next sample) ----
    void pushKey(Key k, bool down) { queue_.push_back({Ev::KeyEv, k, down, {}, nullptr}); }
    void pushFire(bool down, FireSource from = FireSource::Script) {
        queue_.push_back({Ev::FireEv, Key::Count, down, {}, nullptr, 0, TouchPhase::Began, from});
    }
    void pushPointer(Vec2 canvasPos, bool down) { queue_.push_back({Ev::PointerEv, Key::Count, down, canvasPos, nullptr}); }
    void pushPointerMove(Vec2 canvasPos) { queue_.push_back({Ev::MoveEv, Key::Count, false, canvasPos, nullptr}); }
    // Pointer motion in pixels (right and up positive), summed over the frame.
    void pushMouseDelta(Vec2 pixels) { queue_.push_back({Ev::DeltaEv, Key::Count, false, pixels, nullptr}); }
    // A touch landing (Began), moving (Moved) or lifting (Ended) at a canvas point.
    void pushTouch(int id, TouchPhase phase, Vec2 canvasPos) {
        queue_.push_back({Ev::TouchEv, Key::Count, false, canvasPos, nullptr, id, phase});
    }
    // Typed text (UTF-8), as a keyboard's text input or the driver's type delivers it.
    void pushText(std::string utf8) {
        Ev e{Ev::TextEv, Key::Count, false, {}, nullptr};
        e.text = std::move(utf8);
        queue_.push_back(std::move(e));
    }
    // A pointer press or release aimed at a named object (the driver's press/release).
    void pushObjectPointer(Object* target, bool down) { queue_.push_back({Ev::ObjectEv, Key::Count, down, {}, target}); }
    // Forgets the key events queued so far, but those of keep (while a replay
    // is watched, the player's keys must not ride the bike).
    void dropQueuedKeys(Key keep) {
        std::erase_if(queue_, [keep](const Ev& e) { return e.kind == Ev::KeyEv && e.key != keep; });
    }
    void releaseAll();
    // Hides this frame's press of a key from everyone who reads it later.
    void consume(Key k) { down_[static_cast<int>(k)] = false; }

    // ---- Engine side ----
    struct Ev {
        enum Kind { KeyEv, FireEv, PointerEv, MoveEv, DeltaEv, ObjectEv, TouchEv, TextEv } kind;
        Key key;
        bool down;
        Vec2 pos;
        ObjectRef target;
        int touchId = 0;
        TouchPhase phase = TouchPhase::Began;
        FireSource source = FireSource::Script;
        std::string text = {};  // TextEv
    };
    // Starts a frame: clears per-frame edges and hands over the queued events.
    // The caller applies them one by one with apply().
    std::vector<Ev>& beginSample();
    void apply(const Ev& e);
    void endSample() { sampling_.clear(); }

private:
    Touch* findTouch(int id);

    bool held_[static_cast<int>(Key::Count)] = {};
    bool down_[static_cast<int>(Key::Count)] = {};
    bool up_[static_cast<int>(Key::Count)] = {};
    uint8_t fireHolders_ = 0;  // one bit per FireSource
    bool fireDown_ = false, fireUp_ = false;
    bool pointerHeld_ = false;
    Vec2 pointerPos_;
    Vec2 mouseDelta_;  // pixels
    std::vector<Touch> touches_;
    std::string typed_;
    std::vector<int> liftNext_;  // touches that landed and lifted in one frame: Ended in the next
    std::vector<Ev> queue_;
    std::vector<Ev> sampling_;
};

}  // namespace kb
