// Input as the game reads it: keys, named axes and buttons, the pointer (mouse
// or a single touch) and the touches. Backends and the driver push events; the
// engine samples them once per frame, in the input phase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace kb {

// The keys the game knows: the ones it has always read, then the rest of the
// letters, the digits and a few more that the controls can be set to.
enum class Key {
    Escape, Left, Right, Up, Down, Space, A, D, W, S, Enter, Backspace,
    B, C, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, T, U, V, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Tab, LeftShift, RightShift, RightCtrl,
    Count
};

// "escape", "left", ... as used by the driver script and UI key bindings.
bool keyFromName(std::string_view name, Key& out);
// The name of a key ("escape" for Key::Escape); "" for Key::Count.
const char* keyName(Key k);

// A game pad's buttons, SDL game controller layout (A at the bottom). The last
// six are held while an axis is past its threshold: the triggers, and the left
// stick pushed out of its dead zone.
enum class PadButton {
    A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, LeftStick, RightStick,
    DpadUp, DpadDown, DpadLeft, DpadRight,
    LeftTrigger, RightTrigger, StickLeft, StickRight, StickUp, StickDown,
    Count
};
// The first of the buttons an axis holds.
constexpr PadButton kFirstAxisButton = PadButton::LeftTrigger;
// "a", "b", "x", "y", "back", "start", "lb", "rb", "ls", "rs", "dpup", "dpdown",
// "dpleft", "dpright", then "lt", "rt", "stickleft", "stickright", "stickup", "stickdown".
bool padButtonFromName(std::string_view name, PadButton& out);
const char* padButtonName(PadButton b);

// A pad's axes: the left stick (-1 to 1, right and up positive), the
// triggers (0 to 1) and the right stick (-1 to 1, right and up positive).
enum class PadAxis { LeftX, LeftY, LeftTrigger, RightTrigger, RightX, RightY, Count };
// "leftx", "lefty", "lefttrigger", "righttrigger", "rightx", "righty".
bool padAxisFromName(std::string_view name, PadAxis& out);
const char* padAxisName(PadAxis a);
// A stick direction holds its button beyond this, and lets go inside kStickRelease.
constexpr float kStickDeadZone = 0.35f;
constexpr float kStickRelease = 0.25f;
// A trigger holds its button from kTriggerPress, and lets go under kTriggerRelease.
constexpr float kTriggerPress = 0.5f;
constexpr float kTriggerRelease = 0.3f;

// ---- Actions ----
// What the player does, by name, each held by its keys and pad buttons and by
// the on-screen buttons that stand for it (a UIButton with action=NAME). The
// engine has the interface's own, first in every table: "back" (the platform's
// back key: Escape, the phone's back button, a pad's Start or Back), "ui_up",
// "ui_down", "ui_left", "ui_right" (move the selection) and "ui_press" (press
// it). The game declares the rest at start (declareGameAction), with the keys
// and pad buttons they have until the player sets others; those are the
// player's controls, in the order declared (the controls panel's rows). The
// game may declare "back" among them, to make it one the player sets too.
using ActionId = int;
constexpr ActionId kNoAction = -1;
constexpr ActionId kBackAction = 0, kUiUpAction = 1, kUiDownAction = 2, kUiLeftAction = 3, kUiRightAction = 4,
                   kUiPressAction = 5;
// How many actions the engine has of its own; the game's come after them.
constexpr int kEngineActions = 6;
// At most this many actions in all.
constexpr int kMaxActions = 64;

// The keys and pad buttons of one action; any of them holds it.
struct ActionBinding {
    std::vector<Key> keys;
    std::vector<PadButton> pads;
    bool operator==(const ActionBinding&) const = default;
};

// One of the game's actions: its name (in scenes, the store and recordings;
// letters, digits and _), and the keys and pad buttons it has by default.
struct ActionDecl {
    std::string name;
    ActionBinding defaults;
};
// A named axis made of two actions: -1 while only the first is held, +1 while
// only the second is, 0 otherwise.
struct AxisDecl {
    std::string name;
    std::string negative, positive;
};

// The game's actions and axes for every engine of the process, declared once at
// start (a second declaration of a name takes the place of the first). Tables
// made afterwards have them.
void declareGameAction(ActionDecl action);
void declareGameAxis(AxisDecl axis);

// The action table: every action's name and binding, the defaults until the
// player sets others (platform/input/controls.h reads and writes them in the settings
// store).
class Controls {
public:
    // The engine's actions and the game's, each at its defaults.
    Controls();
    int count() const { return static_cast<int>(entries_.size()); }
    // The action of that name, or kNoAction.
    ActionId find(std::string_view name) const;
    // Its name ("" for none).
    const std::string& name(ActionId a) const;
    const ActionBinding& defaults(ActionId a) const { return entries_[static_cast<size_t>(a)].defaults; }
    const ActionBinding& binding(ActionId a) const { return entries_[static_cast<size_t>(a)].binding; }
    void set(ActionId a, ActionBinding b) { entries_[static_cast<size_t>(a)].binding = std::move(b); }
    void reset();
    bool bound(ActionId a, Key k) const;
    bool bound(ActionId a, PadButton p) const;
    // The actions the player sets, in the game's order: the controls panel's
    // rows, the store's keys, a recording's controls line.
    const std::vector<ActionId>& settable() const { return settable_; }
    bool isSettable(ActionId a) const;
    // One of the game's own actions, not one of the interface's (of which "back" is one).
    static bool isGameAction(ActionId a) { return a >= kEngineActions; }
    // Gives a settable action this one key (pad: button) in place of its keys;
    // the back action keeps Escape (the platform's back key) beside it, and no
    // other action can take Escape (nothing changes). A settable action that
    // had the key gives it up and takes the first of a's old keys instead, so
    // the two swap. Returns that other action, or kNoAction.
    ActionId assignKey(ActionId a, Key k);
    ActionId assignPad(ActionId a, PadButton p);
    // Another action of the player's on this table alone (one the game declares
    // after start, or a test's), at its defaults; its id. A name it has already
    // is that one, given these defaults. kNoAction for a name that is not
    // letters, digits and _ (at most 32), or a table already full.
    ActionId declare(const ActionDecl& d);
    void declareAxis(const AxisDecl& d);
    // The named axis's two actions; false for a name that is none.
    bool axis(std::string_view name, ActionId& negative, ActionId& positive) const;

private:
    struct Entry {
        std::string name;
        ActionBinding defaults, binding;
    };
    struct Axis {
        std::string name;
        ActionId negative, positive;
    };
    std::vector<Entry> entries_;
    std::vector<ActionId> settable_;
    std::vector<Axis> axes_;
};

// "Mouse X" and "Mouse Y" per pixel of pointer motion, as a desktop engine's
// mouse axes read (motion times the axis sensitivity); never clamped. This is
// the axes' own scale: a driver script's motion, and a finger's drag, count
// whole pixels; the player's mouse counts through the aim settings first.
constexpr float kMouseAxisPerPixel = 0.1f;

// Aiming without a pointer: the right stick and the arrow keys move the mouse
// axes as this many pixels a second of motion would (at the axes' own scale).
// The stick does nothing inside its dead zone and, past it, follows the square
// of how far out it is (fine aim near the middle, full speed at the edge).
constexpr float kLookDeadZone = 0.2f;
constexpr float kStickLookPixelsPerSecond = 240;
constexpr float kKeyLookPixelsPerSecond = 180;
// How much of the stick's reach past the dead zone a value is, squared, signed.
float lookStickCurve(float v);

// A touch's state in the current frame: landed, moved, held still, lifted. A
// touch that lands and lifts within one frame is Began in that frame and Ended
// in the next, so every touch shows both.
enum class TouchPhase { Began, Moved, Stationary, Ended };

// How many fingers the game follows at once.
constexpr int kMaxTouches = 10;

struct Touch {
    int id;            // the lowest number free when it landed; kept until it lifts
    TouchPhase phase;
    Vec2 position;     // canvas units (origin bottom-left)
    Vec2 delta;        // canvas units moved since the last frame
};

// What the player used last: the loading screen's tips speak of the controls
// in hand. A mouse counts as the desktop's, with the keyboard.
enum class InputDevice : uint8_t { Keyboard, Pad, Mouse, Touch };

// Who holds "Fire1": the driver's fire (and replays), the left mouse button, the
// left Ctrl key, the Space key, a pad's right trigger (held past kTriggerPress)
// and the fingers on the screen but those on a button (from the first landing
// to the last lifting: drag to aim, lift to fire). The button is held while any
// of them holds it.
enum class FireSource : uint8_t { Script, Mouse, LeftCtrl, Space, PadTrigger, Touch };

class Input {
public:
    // ---- Read by the game (state of the current frame) ----
    bool held(Key k) const { return held_[static_cast<int>(k)]; }
    bool pressedThisFrame(Key k) const { return down_[static_cast<int>(k)]; }
    bool releasedThisFrame(Key k) const { return up_[static_cast<int>(k)]; }
    // The back action (Escape, the platform's back key, a pad's Start or Back) pressed this frame.
    bool backPressed() const { return actionPressed(kBackAction); }
    // A pad button held now, gone down or up this frame (any pad; the triggers
    // and the stick's directions too).
    bool padHeld(PadButton b) const { return padHeld_[static_cast<int>(b)]; }
    bool padPressedThisFrame(PadButton b) const { return padDown_[static_cast<int>(b)]; }
    bool padReleasedThisFrame(PadButton b) const { return padUp_[static_cast<int>(b)]; }
    // A pad axis as it stands now.
    float padAxis(PadAxis a) const { return padAxis_[static_cast<int>(a)]; }
    // An action held now: by one of its keys or pad buttons (one the interface
    // has not taken, below) or by a finger on an on-screen button that stands for
    // it. Went down this frame (from nobody holding it), went up this frame; a
    // press and release within one frame shows both. False for kNoAction.
    bool actionHeld(ActionId a) const { return state(a).held; }
    bool actionPressed(ActionId a) const { return state(a).pressed; }
    bool actionReleased(ActionId a) const { return state(a).released; }
    // The same by name; false for a name that is no action.
    bool actionHeld(std::string_view name) const { return actionHeld(controls_.find(name)); }
    bool actionPressed(std::string_view name) const { return actionPressed(controls_.find(name)); }
    // The bindings in force; the engine reads them from the settings store at start.
    Controls& controls() { return controls_; }
    const Controls& controls() const { return controls_; }
    // Raw axis value: an axis the game declares (declareGameAxis) -1, 0 or +1,
    // as its two actions stand; "Mouse X", "Mouse Y" the pointer motion of this
    // frame (right and up are positive), with the right stick's and the arrow
    // keys' share of it (look()), times kMouseAxisPerPixel. 0 for any other name.
    float axisRaw(std::string_view name) const;
    // The same values: keys are not smoothed here.
    float axis(std::string_view name) const { return axisRaw(name); }
    // The named button "Fire1": held now, went down this frame, went up this
    // frame (a press and release within one frame shows both). False for other names.
    bool button(std::string_view name) const;
    bool buttonDown(std::string_view name) const;
    bool buttonUp(std::string_view name) const;
    bool fireHeld() const { return fireHolders_ != 0; }
    // Held by what a script's fire line stands for: the script, the mouse or
    // left Ctrl. Space and the trigger replay from their own key and pad lines.
    bool fireHeldByFireLines() const { return (fireHolders_ & kFireLineHolders) != 0; }
    bool pointerHeld() const { return pointerHeld_; }
    // Pointer position in canvas units (origin bottom-left).
    Vec2 pointerPosition() const { return pointerPos_; }
    // The touches of this frame, in the order they landed.
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // The finger with that id is on the screen now (landed, not lifted yet).
    bool touchDown(int id) const;
    // The finger that drives the pointer (the first to land while the pointer
    // was free, until it lifts), or -1.
    int pointerFinger() const { return pointerFinger_; }
    // The finger that aims, or -1: the first down of those not on a button.
    // Its drag moves "Mouse X" and "Mouse Y" as a driver script's mouse lines do.
    int aimingFinger() const;
    // Called by the engine just before a finger's landing is taken in, when it
    // lands on a button of the interface: it presses the button and holds no
    // "Fire1" (a tap on a button shoots nothing).
    void fingerOnButton(int id);
    // Mouse wheel notches of this frame (x right, y away from the player).
    Vec2 wheel() const { return wheel_; }
    // The kind of input the player used last: a key or typed text, a pad's
    // button or axis pushed past its threshold, the mouse, a finger. The
    // keyboard until anything else is used.
    InputDevice lastDevice() const { return lastDevice_; }
    // Said by backends (and the driver) for what comes without an event of its
    // own kind: the mouse and fingers both move the pointer.
    void usedDevice(InputDevice d) { lastDevice_ = d; }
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
    // Pointer motion in pixels (right and up positive), summed over the frame,
    // at the axes' own scale: a driver script's, a finger's drag.
    void pushMouseDelta(Vec2 pixels) { queue_.push_back({Ev::DeltaEv, Key::Count, false, pixels, nullptr}); }
    // Mouse wheel notches (x right, y away from the player), summed over the frame.
    void pushWheel(Vec2 notches) { queue_.push_back({Ev::WheelEv, Key::Count, false, notches, nullptr}); }
    // The player's mouse: its pixels count through the aim settings.
    void pushPlayerMouseDelta(Vec2 pixels) { queue_.push_back({Ev::PlayerDeltaEv, Key::Count, false, pixels, nullptr}); }
    // A touch landing (Began), moving (Moved) or lifting (Ended) at a canvas
    // point; ids from 0 to kMaxTouches - 1 (others are ignored). Each finger
    // is a pointer of its own to the engine: it presses what it lands on. With
    // on set (a recording's touch lines), the object under the finger is that
    // one (or nothing, for null) wherever it is drawn now.
    void pushTouch(int id, TouchPhase phase, Vec2 canvasPos) {
        queue_.push_back({Ev::TouchEv, Key::Count, false, canvasPos, nullptr, id, phase});
    }
    // A finger taken away by the system (the window lost the player, the app
    // went to the background): it lifts, completing no press.
    void pushTouchCancel(int id, Vec2 canvasPos) { pushTouchOn(id, TouchPhase::Ended, canvasPos, nullptr); }
    void pushTouchOn(int id, TouchPhase phase, Vec2 canvasPos, Object* on) {
        Ev e{Ev::TouchEv, Key::Count, false, canvasPos, on, id, phase};
        e.player = true;  // the target is given
        queue_.push_back(e);
    }
    // Typed text (UTF-8), as a keyboard's text input or the driver's type delivers it.
    void pushText(std::string utf8) {
        Ev e{Ev::TextEv, Key::Count, false, {}, nullptr};
        e.text = std::move(utf8);
        queue_.push_back(std::move(e));
    }
    // A pointer press or release aimed at a named object (the driver's press/release).
    void pushObjectPointer(Object* target, bool down) { queue_.push_back({Ev::ObjectEv, Key::Count, down, {}, target}); }
    // Forgets the key and pad events queued so far, but those of keep and of a
    // pad's Start and Back (while a replay is watched, the player's keys and
    // pad must not play the run; the back key still leaves).
    void dropQueuedKeys(Key keep) {
        std::erase_if(queue_, [keep](const Ev& e) {
            if (e.kind == Ev::KeyEv) return e.key != keep;
            if (e.kind == Ev::PadAxisEv) return true;
            if (e.kind == Ev::PadEv)
                return e.touchId != static_cast<int>(PadButton::Start) && e.touchId != static_cast<int>(PadButton::Back);
            return false;
        });
    }
    void releaseAll();
    // A pad button going down or up (any pad), and an axis moving to a value.
    void pushPadButton(PadButton b, bool down) {
        queue_.push_back({Ev::PadEv, Key::Count, down, {}, nullptr, static_cast<int>(b)});
    }
    // player: from the player's own pad, whose right stick's up and down the
    // aim settings may turn over (a script's and a replay's axes stand as written).
    void pushPadAxis(PadAxis a, float value, bool player = false) {
        Ev e{Ev::PadAxisEv, Key::Count, false, {value, 0}, nullptr, static_cast<int>(a)};
        e.player = player;
        queue_.push_back(e);
    }

    // ---- The player's aim settings (the engine reads them from the settings store) ----
    // The player's mouse motion is scaled by pixelScale (1: the axes' own
    // scale), and its up and down, and the right stick's, are turned over with invertY.
    void setPlayerAim(float pixelScale, bool invertY) {
        aimScale_ = pixelScale;
        aimInvertY_ = invertY;
    }
    float playerAimScale() const { return aimScale_; }
    bool playerAimInvertY() const { return aimInvertY_; }
    // The motion the game takes from the player's mouse moving by pixels.
    Vec2 playerMotion(Vec2 pixels) const { return {pixels.x * aimScale_, (aimInvertY_ ? -pixels.y : pixels.y) * aimScale_}; }
    // Called by the engine once a frame's events are in: the right stick's and
    // the arrow keys' share of this frame's motion, over dt seconds of game time.
    void look(float dt);
    // Hides this frame's press of a key from everyone who reads it later.
    void consume(Key k) { down_[static_cast<int>(k)] = false; }
    void consume(PadButton b) { padDown_[static_cast<int>(b)] = false; }
    // Hides this frame's press of an action from everyone who reads it later.
    void consume(ActionId a);

    // ---- Inputs the interface takes (the engine's input phase) ----
    // The press of a key or pad button now held that something of the interface
    // used (the selection's press, a back button, a binding being set) holds no
    // action until it is let go; one that went down while an on-top screen
    // showed holds only the interface's (the screen keeps it from the game).
    enum class Taken : uint8_t { No, FromGame, All };
    void take(Key k, Taken how) { takenKey_[static_cast<int>(k)] = how; }
    void take(PadButton b, Taken how) { takenPad_[static_cast<int>(b)] = how; }
    // A finger on an on-screen button that stands for the action holds it
    // (+1) or lets go (-1); the action holds while any finger does.
    void holdOnScreen(ActionId a, int by);
    // Brings every action up to date with its inputs (after the inputs or the
    // bindings changed); a bit per action whose held state changed since the
    // last call (bit a for action a).
    uint64_t updateActions();

    // ---- Listening for a new binding (the controls panel) ----
    // The next key or pad button to go down is kept for takeCaptured() and
    // reaches nothing else: no button, no selection, no action.
    void startCapture() { capturing_ = true; captured_ = {}; }
    void stopCapture() { capturing_ = false; }
    bool capturing() const { return capturing_; }
    struct Captured {
        Key key = Key::Count;               // a key, or Count
        PadButton pad = PadButton::Count;   // a pad button, or Count
    };
    // The captured input once there is one (capturing then ends), else false.
    bool takeCaptured(Captured& out) {
        if (captured_.key == Key::Count && captured_.pad == PadButton::Count) return false;
        out = captured_;
        captured_ = {};
        return true;
    }
    // Called by the engine: an input went down while capturing.
    void capture(Key k, PadButton p) {
        capturing_ = false;
        captured_ = {k, p};
    }

    // ---- Engine side ----
    struct Ev {
        enum Kind { KeyEv, FireEv, PointerEv, MoveEv, DeltaEv, PlayerDeltaEv, ObjectEv, TouchEv, TextEv, PadEv, PadAxisEv, WheelEv } kind;
        Key key;
        bool down;
        Vec2 pos;
        ObjectRef target;
        int touchId = 0;  // TouchEv; the button or axis of PadEv and PadAxisEv
        TouchPhase phase = TouchPhase::Began;
        FireSource source = FireSource::Script;
        std::string text = {};  // TextEv
        bool player = false;    // PadAxisEv: from the player's own pad; TouchEv: target given
    };
    // Starts a frame: clears per-frame edges and hands over the queued events.
    // The caller applies them one by one with apply().
    std::vector<Ev>& beginSample();
    // Applies one event; with actions, the actions follow at once (the engine
    // updates them itself once it has seen what the interface takes).
    void apply(const Ev& e, bool actions = true);
    void endSample() { sampling_.clear(); }

private:
    struct ActionState {
        bool held = false, pressed = false, released = false;
        int screen = 0;  // fingers on its on-screen buttons
    };
    const ActionState& state(ActionId a) const {
        static const ActionState none;
        return a >= 0 && static_cast<size_t>(a) < actions_.size() ? actions_[static_cast<size_t>(a)] : none;
    }
    // Whether the action's inputs hold it now, its fingers aside.
    bool inputsHold(ActionId a) const;
    void applyRaw(const Ev& e);
    Touch* findTouch(int id);
    void setPad(PadButton b, bool down);
    void setFire(FireSource s, bool down);
    static constexpr uint8_t kFireLineHolders = (1u << static_cast<unsigned>(FireSource::Script)) |
                                                (1u << static_cast<unsigned>(FireSource::Mouse)) |
                                                (1u << static_cast<unsigned>(FireSource::LeftCtrl));

    Controls controls_;
    std::vector<ActionState> actions_;  // by ActionId, as many as controls_ has
    Taken takenKey_[static_cast<int>(Key::Count)] = {};
    Taken takenPad_[static_cast<int>(PadButton::Count)] = {};
    bool padHeld_[static_cast<int>(PadButton::Count)] = {};
    bool padDown_[static_cast<int>(PadButton::Count)] = {};
    bool padUp_[static_cast<int>(PadButton::Count)] = {};
    float padAxis_[static_cast<int>(PadAxis::Count)] = {};
    bool capturing_ = false;
    Captured captured_;

    bool held_[static_cast<int>(Key::Count)] = {};
    bool down_[static_cast<int>(Key::Count)] = {};
    bool up_[static_cast<int>(Key::Count)] = {};
    uint8_t fireHolders_ = 0;  // one bit per FireSource
    bool fireDown_ = false, fireUp_ = false;
    bool pointerHeld_ = false;
    Vec2 pointerPos_;
    Vec2 mouseDelta_;  // pixels at the axes' own scale
    Vec2 lookDelta_;   // the stick's and the arrow keys' share, the same
    Vec2 wheel_;       // notches
    InputDevice lastDevice_ = InputDevice::Keyboard;
    float aimScale_ = 1;
    bool aimInvertY_ = false;
    std::vector<Touch> touches_;
    int pointerFinger_ = -1;
    uint16_t firingFingers_ = 0;  // a bit per finger holding "Fire1"
    uint16_t onButton_ = 0;       // a bit per finger about to land on a button
    void setFingerFire(int id, bool down);
    std::string typed_;
    std::vector<int> liftNext_;  // touches that landed and lifted in one frame: Ended in the next
    std::vector<Ev> queue_;
    std::vector<Ev> sampling_;
};

}  // namespace kb
