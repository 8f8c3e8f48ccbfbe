/*
 * Turns queued key, pointer, touch and pad events into the state a game polls each frame, and
 * keeps the table that ties actions to keys and pad buttons. A frame starts with beginSample,
 * which clears the last frame's edges and movement and hands back the queued events; apply then
 * folds each one in, and look adds the turning from held keys and the right stick. Sticks,
 * triggers and Space feed the same setPad and setFire as plain buttons, so edges are worked out in
 * one place. Action queries go through the binding table, so a reassigned input takes effect at
 * the next query.
 */
#include "platform/input.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kb {

namespace {
// In Key order.
const char* const kKeyNames[] = {"escape", "left", "right", "up", "down", "space", "a", "d", "w", "s", "enter", "backspace",
                                 "b", "c", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "t",
                                 "u", "v", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                 "tab", "lshift", "rshift", "rctrl"};
// Checks the number of names only. A new key must also get its name at the same position as in
// Key, or every name after it shifts.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == static_cast<size_t>(Key::Count));

// In PadButton order.
const char* const kPadNames[] = {"a", "b", "x", "y", "back", "start", "lb", "rb", "ls", "rs",
                                 "dpup", "dpdown", "dpleft", "dpright",
                                 "lt", "rt", "stickleft", "stickright", "stickup", "stickdown"};
static_assert(sizeof kPadNames / sizeof kPadNames[0] == static_cast<size_t>(PadButton::Count));

// In PadAxis order.
const char* const kAxisNames[] = {"leftx", "lefty", "lefttrigger", "righttrigger", "rightx", "righty"};
static_assert(sizeof kAxisNames / sizeof kAxisNames[0] == static_cast<size_t>(PadAxis::Count));

// In Action order, the same order as the rows of Controls::defaults.
const char* const kActionNames[] = {"gas", "brake", "swap", "leanleft", "leanright", "back",
                                    "ui_up", "ui_down", "ui_left", "ui_right", "ui_press"};
static_assert(sizeof kActionNames / sizeof kActionNames[0] == static_cast<size_t>(Action::Count));

// Exact, case-sensitive match; the index of the name is the enum value. out is left untouched when
// nothing matches.
template <class E, size_t N>
bool fromName(const char* const (&names)[N], std::string_view name, E& out) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

// Count gives "", and so does a negative value, which turns into a huge index.
template <class E, size_t N>
const char* toName(const char* const (&names)[N], E e) {
    auto i = static_cast<size_t>(e);
    return i < N ? names[i] : "";
}

template <class T>
bool contains(const std::vector<T>& v, T x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

bool padButtonFromName(std::string_view name, PadButton& out) { return fromName(kPadNames, name, out); }
const char* padButtonName(PadButton b) { return toName(kPadNames, b); }
bool padAxisFromName(std::string_view name, PadAxis& out) { return fromName(kAxisNames, name, out); }
const char* padAxisName(PadAxis a) { return toName(kAxisNames, a); }
bool actionFromName(std::string_view name, Action& out) { return fromName(kActionNames, name, out); }
const char* actionName(Action a) { return toName(kActionNames, a); }

// ---- The action table ----

const ActionBinding& Controls::defaults(Action a) {
    using K = Key;
    using P = PadButton;
    // Indexed by Action, so the rows must keep the enum's order. Being static, the table outlives
    // the call and the returned reference stays good. An input may stand in two rows: Up is both
    // gas and ui_up.
    static const ActionBinding table[] = {
        {{K::Up, K::W}, {P::RightTrigger, P::A}},          // gas
        {{K::Down, K::S}, {P::LeftTrigger, P::B}},         // brake
        {{K::Space}, {P::X}},                              // swap
        {{K::Left, K::A}, {P::StickLeft}},                 // lean left
        {{K::Right, K::D}, {P::StickRight}},               // lean right
        {{K::Escape}, {P::Start, P::Back}},                // back
        {{K::Up}, {P::DpadUp}},        {{K::Down}, {P::DpadDown}},
        {{K::Left}, {P::DpadLeft}},    {{K::Right}, {P::DpadRight}},
        {{K::Enter}, {P::A}},                              // press the selection
    };
    static_assert(sizeof table / sizeof table[0] == static_cast<size_t>(Action::Count));
    return table[static_cast<int>(a)];
}

void Controls::reset() {
    for (int i = 0; i < static_cast<int>(Action::Count); ++i) table_[i] = defaults(static_cast<Action>(i));
}

bool Controls::bound(Action a, Key k) const { return contains(binding(a).keys, k); }
bool Controls::bound(Action a, PadButton p) const { return contains(binding(a).pads, p); }

namespace {

// One input in place of an action's own, handed over from whichever settable action had it.
// fixed is an input no other action may take from a (the back action's Escape).
template <class T>
Action assignOne(ActionBinding (&table)[static_cast<int>(Action::Count)], Action a, T x,
                 std::vector<T> ActionBinding::*list, T fixed) {
    // A reference into the table, so old has to be copied before mine is overwritten below.
    std::vector<T>& mine = table[static_cast<int>(a)].*list;
    std::vector<T> old = mine;
    // The fixed input is never among those handed over to another action.
    old.erase(std::remove(old.begin(), old.end(), fixed), old.end());
    Action other = Action::Count;
    // Only settable actions give up an input. Those after them are not searched, so they may go on
    // sharing x with this one.
    for (int i = 0; i < kSettableActions; ++i) {
        std::vector<T>& theirs = table[i].*list;
        if (i == static_cast<int>(a) || !contains(theirs, x)) continue;
        other = static_cast<Action>(i);
        // With the defaults, giving Down to gas makes old {Up, W}. Brake's Down is replaced by Up,
        // leaving brake {Up, S} and gas {Down}; W is dropped, and Brake is returned.
        auto it = std::find(theirs.begin(), theirs.end(), x);
        // The other action takes what this one gives up, unless it holds that already.
        if (!old.empty() && old.front() != x && !contains(theirs, old.front())) *it = old.front();
        else theirs.erase(it);
    }
    // Read before mine is replaced. Assigning the fixed input itself leaves just that one, not a
    // pair.
    const bool keepsFixed = contains(mine, fixed) && x != fixed;
    mine = {x};
    // For back, {Escape} given B becomes {Escape, B}; given P next, it becomes {Escape, P}, as
    // only the added key is replaced.
    if (keepsFixed) mine.insert(mine.begin(), fixed);
    return other;
}

}  // namespace

// Returns the action that lost k. Count means that no other settable action had it, or that Escape
// was refused and nothing changed.
Action Controls::assignKey(Action a, Key k) {
    // Escape stays the back key: it is the phone's back button too.
    if (k == Key::Escape && a != Action::Back) return Action::Count;
    // Key::Count stands for no fixed key, since no binding holds it.
    return assignOne(table_, a, k, &ActionBinding::keys, a == Action::Back ? Key::Escape : Key::Count);
}
Action Controls::assignPad(Action a, PadButton p) { return assignOne(table_, a, p, &ActionBinding::pads, PadButton::Count); }

bool Input::actionHeld(Action a) const {
    const ActionBinding& b = controls_.binding(a);
    for (Key k : b.keys)
        if (held(k)) return true;
    for (PadButton p : b.pads)
        if (padHeld(p)) return true;
    return false;
}

// True on the frame the action goes from not held to held. If Up was held already and W goes down,
// gas reports no press; if both go down in the same frame, it reports one.
bool Input::actionPressed(Action a) const {
    const ActionBinding& b = controls_.binding(a);
    // A second input of the action going down while another holds it is no new press.
    bool went = false;
    for (Key k : b.keys) {
        if (held(k) && !pressedThisFrame(k)) return false;
        went = went || pressedThisFrame(k);
    }
    for (PadButton p : b.pads) {
        if (padHeld(p) && !padPressedThisFrame(p)) return false;
        went = went || padPressedThisFrame(p);
    }
    return went;
}

// Takes the press away from every action that shares the input: by default pad A serves both gas
// and ui_press. For pad buttons only the press edge is cleared, so they still count as held.
void Input::consume(Action a) {
    const ActionBinding& b = controls_.binding(a);
    for (Key k : b.keys) consume(k);
    for (PadButton p : b.pads) padDown_[static_cast<int>(p)] = false;
}

void Input::setPad(PadButton b, bool down) {
    int i = static_cast<int>(b);
    // An edge is set only on a change, so a repeated down adds none. It lasts until beginSample,
    // so a press and release within one frame leave both edges set.
    if (down && !padHeld_[i]) padDown_[i] = true;
    if (!down && padHeld_[i]) padUp_[i] = true;
    // The trigger fires as it holds its button: past kTriggerPress, let go under kTriggerRelease.
    if (b == PadButton::RightTrigger && down != padHeld_[i]) setFire(FireSource::PadTrigger, down);
    // Written last, because the comparisons above need the state before this event.
    padHeld_[i] = down;
}

// Each source owns one bit of fireHolders_, and fire is held while any bit is set. If Space goes
// down and then the trigger, only the first sets fireDown_; letting go of Space leaves the
// trigger's bit, so fireUp_ waits for the trigger.
void Input::setFire(FireSource s, bool down) {
    const bool was = fireHeld();
    const auto bit = static_cast<uint8_t>(1u << static_cast<unsigned>(s));
    fireHolders_ = down ? static_cast<uint8_t>(fireHolders_ | bit) : static_cast<uint8_t>(fireHolders_ & ~bit);
    if (!was && fireHeld()) fireDown_ = true;
    if (was && !fireHeld()) fireUp_ = true;
}

// Rescales the travel outside the dead zone to 0..1 and squares it, keeping the sign. Output
// starts from 0 at the zone's edge without a jump and is fine near the centre: halfway along gives
// 0.25, full travel 1.
float lookStickCurve(float v) {
    const float out = std::fabs(v);
    if (out <= kLookDeadZone) return 0;
    const float reach = std::min(1.f, (out - kLookDeadZone) / (1 - kLookDeadZone));
    return v < 0 ? -reach * reach : reach * reach;
}

// Must run after the frame's events are applied, as it reads held keys and stick positions, and
// after beginSample, which zeroes lookDelta_. Opposite keys cancel out; keys and stick add up. The
// speeds are per second, so dt turns them into this frame's pixels.
void Input::look(float dt) {
    const float keysX = (held(Key::Right) ? 1.f : 0.f) - (held(Key::Left) ? 1.f : 0.f);
    const float keysY = (held(Key::Up) ? 1.f : 0.f) - (held(Key::Down) ? 1.f : 0.f);
    const float stickX = lookStickCurve(padAxis(PadAxis::RightX)), stickY = lookStickCurve(padAxis(PadAxis::RightY));
    lookDelta_ = Vec2{stickX * kStickLookPixelsPerSecond + keysX * kKeyLookPixelsPerSecond,
                      stickY * kStickLookPixelsPerSecond + keysY * kKeyLookPixelsPerSecond} *
                 dt;
}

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

// Horizontal and Vertical are -1, 0 or 1 and follow the player's bindings; holding both directions
// gives 0. The mouse axes are this frame's movement, with the look keys and stick added in as if
// they were mouse pixels. An unknown name reads 0.
float Input::axisRaw(std::string_view name) const {
    auto actions = [&](Action neg, Action pos) {
        return (actionHeld(pos) ? 1.f : 0.f) - (actionHeld(neg) ? 1.f : 0.f);
    };
    if (name == "Horizontal") return actions(Action::LeanLeft, Action::LeanRight);
    if (name == "Vertical") return actions(Action::Brake, Action::Gas);
    if (name == "Mouse X") return (mouseDelta_.x + lookDelta_.x) * kMouseAxisPerPixel;
    if (name == "Mouse Y") return (mouseDelta_.y + lookDelta_.y) * kMouseAxisPerPixel;
    return 0;
}

bool Input::button(std::string_view name) const { return name == "Fire1" && fireHeld(); }
bool Input::buttonDown(std::string_view name) const { return name == "Fire1" && fireDown_; }
bool Input::buttonUp(std::string_view name) const { return name == "Fire1" && fireUp_; }

// The pointer goes into touches_, so adding or erasing a touch invalidates it.
Touch* Input::findTouch(int id) {
    for (Touch& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

// Clears edges and movement but keeps what is held: keys, pad buttons, axes and fire carry over.
// The touch steps depend on their order: ended ones are erased first, the rest reset to
// Stationary, and only then are postponed lifts marked Ended, so each of those is seen for one
// frame.
std::vector<Input::Ev>& Input::beginSample() {
    std::memset(down_, 0, sizeof down_);
    std::memset(up_, 0, sizeof up_);
    std::memset(padDown_, 0, sizeof padDown_);
    std::memset(padUp_, 0, sizeof padUp_);
    fireDown_ = fireUp_ = false;
    mouseDelta_ = {};
    wheel_ = {};
    lookDelta_ = {};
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
    // The queue takes over the previous batch's storage and is cleared, so old events are not
    // replayed. The returned batch holds until the next call.
    sampling_.swap(queue_);
    queue_.clear();
    return sampling_;
}

// Pad events carry their button or axis number in touchId, and an axis event its value in pos.x.
void Input::apply(const Ev& e) {
    switch (e.kind) {
        case Ev::KeyEv: {
            int k = static_cast<int>(e.key);
            if (e.down && !held_[k]) down_[k] = true;
            if (!e.down && held_[k]) up_[k] = true;
            // Space is the keyboard's fire button too (the Ride's swap reads the key itself).
            if (e.key == Key::Space && e.down != held_[k]) setFire(FireSource::Space, e.down);
            // Set after the edge and fire checks, which compare against the earlier state. A
            // repeated down therefore makes no new press.
            held_[k] = e.down;
            if (e.down) lastDevice_ = InputDevice::Keyboard;
            break;
        }
        case Ev::FireEv: setFire(e.source, e.down); break;
        case Ev::PointerEv:
            pointerPos_ = e.pos;
            pointerHeld_ = e.down;
            break;
        case Ev::MoveEv: pointerPos_ = e.pos; break;
        case Ev::DeltaEv: mouseDelta_ = mouseDelta_ + e.pos; break;
        case Ev::PlayerDeltaEv: mouseDelta_ = mouseDelta_ + playerMotion(e.pos); break;
        case Ev::WheelEv: wheel_ = wheel_ + e.pos; break;
        case Ev::ObjectEv:
            // The driver's presses are fingers.
            if (e.down) lastDevice_ = InputDevice::Touch;
            break;
        case Ev::TextEv:
            typed_ += e.text;
            lastDevice_ = InputDevice::Keyboard;
            break;
        case Ev::PadEv:
            // The buttons an axis holds follow the axis alone.
            if (e.touchId >= 0 && e.touchId < static_cast<int>(kFirstAxisButton)) {
                setPad(static_cast<PadButton>(e.touchId), e.down);
                if (e.down) lastDevice_ = InputDevice::Pad;
            }
            break;
        case Ev::PadAxisEv: {
            // Dropped before the number is used as an index into padAxis_.
            if (e.touchId < 0 || e.touchId >= static_cast<int>(PadAxis::Count)) break;
            float v = std::clamp(e.pos.x, -1.f, 1.f);
            // The player's right stick as the game reads it: turned over with the aim.
            if (e.player && aimInvertY_ && static_cast<PadAxis>(e.touchId) == PadAxis::RightY) v = -v;
            padAxis_[e.touchId] = v;
            // Past the press threshold holds, inside the release one lets go, in between stays.
            auto follow = [&](PadButton b, float amount, float press, float release) {
                if (amount >= press) {
                    setPad(b, true);
                    // A stick resting off centre is no use of the pad; one pushed is.
                    lastDevice_ = InputDevice::Pad;
                } else if (amount < release) {
                    setPad(b, false);
                }
            };
            switch (static_cast<PadAxis>(e.touchId)) {
                case PadAxis::LeftX:
                    // The two directions get opposite amounts, so one event that throws the stick
                    // from right to left lets go of one button and presses the other.
                    follow(PadButton::StickLeft, -v, kStickDeadZone, kStickRelease);
                    follow(PadButton::StickRight, v, kStickDeadZone, kStickRelease);
                    break;
                case PadAxis::LeftY:
                    follow(PadButton::StickDown, -v, kStickDeadZone, kStickRelease);
                    follow(PadButton::StickUp, v, kStickDeadZone, kStickRelease);
                    break;
                case PadAxis::LeftTrigger: follow(PadButton::LeftTrigger, v, kTriggerPress, kTriggerRelease); break;
                case PadAxis::RightTrigger: follow(PadButton::RightTrigger, v, kTriggerPress, kTriggerRelease); break;
                // The right stick holds no buttons; look reads its stored value.
                default: break;
            }
            break;
        }
        case Ev::TouchEv: {
            Touch* t = findTouch(e.touchId);
            if (e.phase == TouchPhase::Began) {
                // A second landing under a live id is the same finger: it only moves.
                if (!t) {
                    touches_.push_back({e.touchId, TouchPhase::Began, e.pos, {}});
                    break;
                }
            }
            // A move or lift for an unlisted finger, or for one that already ended this frame, is
            // ignored.
            if (!t || t->phase == TouchPhase::Ended) break;
            const bool lifting = e.phase == TouchPhase::Ended;
            if (e.pos != t->position) {
                // Adds up over the frame: moves from x 10 to 14 and back to 11 leave a delta of 1.
                t->delta = t->delta + (e.pos - t->position);
                t->position = e.pos;
                // A touch that landed this frame stays Began even if it moves, so its landing is
                // not hidden.
                if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
            }
            if (lifting) {
                // A finger that lands and lifts within one frame shows Began now; beginSample
                // turns it to Ended in the next frame and erases it in the one after. Ending it
                // here would hide the landing.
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
    // Cleared directly and not through setFire, so no fireUp_ is raised. held_ is untouched, so a
    // Space still down does not fire again until it is let go and pressed anew.
    fireHolders_ = 0;
}

}  // namespace kb
