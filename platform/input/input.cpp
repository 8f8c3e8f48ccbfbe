/*
 * Turns queued key, pad, touch, mouse and wheel events into per-frame input state, and maps keys
 * and pad buttons to named actions that can be rebound. Controls holds the action table: the six
 * engine actions come first, then what the game declared, and an ActionId is an index into it.
 * Input keeps what is held plus the edges of the current sample. beginSample clears the old edges
 * and hands over the queue, apply takes its events one by one, and updateActions derives the
 * action states. Fire is tracked apart from actions, as a set of sources holding it.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace kb {

namespace {
// In Key order.
const char* const kKeyNames[] = {"escape", "left", "right", "up", "down", "space", "a", "d", "w", "s", "enter", "backspace",
                                 "b", "c", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "t",
                                 "u", "v", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                 "tab", "lshift", "rshift", "rctrl"};
// Checks the count only, not the order. It does catch a lost comma, which would join two names
// into one.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == static_cast<size_t>(Key::Count));

// In PadButton order.
const char* const kPadNames[] = {"a", "b", "x", "y", "back", "start", "lb", "rb", "ls", "rs",
                                 "dpup", "dpdown", "dpleft", "dpright",
                                 "lt", "rt", "stickleft", "stickright", "stickup", "stickdown"};
static_assert(sizeof kPadNames / sizeof kPadNames[0] == static_cast<size_t>(PadButton::Count));

const char* const kAxisNames[] = {"leftx", "lefty", "lefttrigger", "righttrigger", "rightx", "righty"};
static_assert(sizeof kAxisNames / sizeof kAxisNames[0] == static_cast<size_t>(PadAxis::Count));

// Scans the table and turns the index into the enum value, so table order is the mapping. On
// failure out keeps its old value.
template <class E, size_t N>
bool fromName(const char* const (&names)[N], std::string_view name, E& out) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

template <class E, size_t N>
const char* toName(const char* const (&names)[N], E e) {
    // A negative value turns into a huge size_t here, so the one comparison below rejects both
    // ends. Count itself gives "".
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

// ---- The action table ----

namespace {

// The engine's own actions, in ActionId order, with their defaults.
struct EngineAction {
    const char* name;
    ActionBinding defaults;
};
const std::vector<EngineAction>& engineActions() {
    using K = Key;
    using P = PadButton;
    // Built on first call, so a Controls constructed during static initialisation still finds it
    // filled.
    static const std::vector<EngineAction> table = {
        {"back", {{K::Escape}, {P::Start, P::Back}}},
        {"ui_up", {{K::Up}, {P::DpadUp}}},
        {"ui_down", {{K::Down}, {P::DpadDown}}},
        {"ui_left", {{K::Left}, {P::DpadLeft}}},
        {"ui_right", {{K::Right}, {P::DpadRight}}},
        {"ui_press", {{K::Enter}, {P::A}}},
    };
    return table;
}

// What the game declared, in its order.
std::vector<ActionDecl>& gameActions() {
    // Local to the function so that declarations made during static initialisation, in whatever
    // order, find a constructed vector.
    static std::vector<ActionDecl> v;
    return v;
}
std::vector<AxisDecl>& gameAxes() {
    static std::vector<AxisDecl> v;
    return v;
}

// A repeated name replaces the earlier entry in its old place, so the order, and with it the ids
// later given out, does not shift.
template <class D>
void replaceOrAdd(std::vector<D>& v, D d) {
    for (D& x : v)
        if (x.name == d.name) {
            x = std::move(d);
            return;
        }
    v.push_back(std::move(d));
}

}  // namespace

void declareGameAction(ActionDecl action) { replaceOrAdd(gameActions(), std::move(action)); }
void declareGameAxis(AxisDecl axis) { replaceOrAdd(gameAxes(), std::move(axis)); }

// Engine actions are pushed directly rather than through declare, so they are not settable unless
// the game declares the same name. Actions go in before axes because declareAxis looks its two
// actions up by name. A declaration made after this runs does not reach this table.
Controls::Controls() {
    static_assert(kEngineActions == 6);
    for (const EngineAction& e : engineActions()) entries_.push_back({e.name, e.defaults, e.defaults});
    for (const ActionDecl& d : gameActions()) declare(d);
    for (const AxisDecl& d : gameAxes()) declareAxis(d);
}

namespace {
// A name that reads back from the store's keys and a recording's controls line.
bool plainName(const std::string& n) {
    if (n.empty() || n.size() > 32) return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte of non-ASCII text
    // can be.
    for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}
}  // namespace

// Adds an action or takes over one of the same name, keeping its id. Both the defaults and the
// current binding are overwritten, so a rebinding made earlier is lost. Returns kNoAction for a
// name that is not plain or when the table is full.
ActionId Controls::declare(const ActionDecl& d) {
    if (!plainName(d.name)) return kNoAction;
    ActionId a = find(d.name);
    if (a == kNoAction) {
        // updateActions gives each action one bit of a uint64_t, so kMaxActions must not go above
        // 64.
        if (count() >= kMaxActions) return kNoAction;
        a = count();
        entries_.push_back({d.name, {}, {}});
    }
    // Taken only after the push_back, which may move the entries.
    Entry& e = entries_[static_cast<size_t>(a)];
    e.defaults = e.binding = d.defaults;
    if (!isSettable(a)) settable_.push_back(a);
    return a;
}

void Controls::declareAxis(const AxisDecl& d) {
    // The names are resolved once, here. An action declared later is not picked up, and an unknown
    // name leaves kNoAction on that side.
    Axis x{d.name, find(d.negative), find(d.positive)};
    for (Axis& y : axes_)
        if (y.name == d.name) {
            y = x;
            return;
        }
    axes_.push_back(x);
}

bool Controls::axis(std::string_view name, ActionId& negative, ActionId& positive) const {
    for (const Axis& x : axes_)
        if (x.name == name) {
            negative = x.negative;
            positive = x.positive;
            return true;
        }
    return false;
}

// The position is the id, so entries must not be removed or reordered while ids are in use.
ActionId Controls::find(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<ActionId>(i);
    return kNoAction;
}

const std::string& Controls::name(ActionId a) const {
    // Static because a reference is returned: it must outlive the call for an id out of range.
    static const std::string none;
    return a >= 0 && a < count() ? entries_[static_cast<size_t>(a)].name : none;
}

bool Controls::isSettable(ActionId a) const { return std::find(settable_.begin(), settable_.end(), a) != settable_.end(); }

void Controls::reset() {
    for (Entry& e : entries_) e.binding = e.defaults;
}

// The range is tested first, so kNoAction or a stale id answers false and never reaches binding.
bool Controls::bound(ActionId a, Key k) const { return a >= 0 && a < count() && contains(binding(a).keys, k); }
bool Controls::bound(ActionId a, PadButton p) const { return a >= 0 && a < count() && contains(binding(a).pads, p); }

namespace {

// One input in place of an action's own, handed over from whichever settable action had it.
// fixed is an input no other action may take from a (the back action's Escape).
template <class T>
ActionId assignOne(Controls& table, ActionId a, T x, std::vector<T> ActionBinding::*list, T fixed) {
    ActionBinding mineB = table.binding(a);
    std::vector<T>& mine = mineB.*list;
    std::vector<T> old = mine;
    // The fixed input is not offered in the swap. Back on {Escape} alone has nothing to give, so
    // the other action simply loses x.
    old.erase(std::remove(old.begin(), old.end(), fixed), old.end());
    ActionId other = kNoAction;
    for (ActionId i : table.settable()) {
        if (i == a || !contains(table.binding(i).*list, x)) continue;
        ActionBinding theirsB = table.binding(i);
        std::vector<T>& theirs = theirsB.*list;
        other = i;
        auto it = std::find(theirs.begin(), theirs.end(), x);
        // The other action takes what this one gives up, unless it holds that already.
        if (!old.empty() && old.front() != x && !contains(theirs, old.front())) *it = old.front();
        else theirs.erase(it);
        table.set(i, std::move(theirsB));
    }
    // Back on {Escape} given B ends as {Escape, B}. Given Escape itself it ends as {Escape},
    // without a duplicate.
    const bool keepsFixed = contains(mine, fixed) && x != fixed;
    mine = {x};
    if (keepsFixed) mine.insert(mine.begin(), fixed);
    table.set(a, std::move(mineB));
    return other;
}

}  // namespace

ActionId Controls::assignKey(ActionId a, Key k) {
    if (!isSettable(a)) return kNoAction;
    // Escape stays the back key: it is the phone's back button too.
    if (k == Key::Escape && a != kBackAction) return kNoAction;
    // Key::Count stands for no fixed key, as it names no real one.
    return assignOne(*this, a, k, &ActionBinding::keys, a == kBackAction ? Key::Escape : Key::Count);
}
ActionId Controls::assignPad(ActionId a, PadButton p) {
    if (!isSettable(a)) return kNoAction;
    return assignOne(*this, a, p, &ActionBinding::pads, PadButton::Count);
}

// ---- Action states ----

bool Input::inputsHold(ActionId a) const {
    const ActionBinding& b = controls_.binding(a);
    const bool game = Controls::isGameAction(a);
    auto free = [game](Taken t) { return t == Taken::No || (t == Taken::FromGame && !game); };
    for (Key k : b.keys)
        if (held(k) && free(takenKey_[static_cast<int>(k)])) return true;
    for (PadButton p : b.pads)
        if (padHeld(p) && free(takenPad_[static_cast<int>(p)])) return true;
    return false;
}

// Compares each action with its last state and returns a mask with bit i set for action i if it
// changed: actions 0 and 3 changing give 9. The pressed and released flags are only set here, so a
// press and release between two samples leave both set, provided this runs after each event.
uint64_t Input::updateActions() {
    const auto n = static_cast<size_t>(controls_.count());
    if (actions_.size() != n) actions_.resize(n);
    uint64_t changed = 0;
    for (size_t i = 0; i < n; ++i) {
        ActionState& s = actions_[i];
        // A screen button and a key count as one hold. Letting go of one while the other stays
        // gives no release.
        const bool now = s.screen > 0 || inputsHold(static_cast<ActionId>(i));
        if (now == s.held) continue;
        s.held = now;
        if (now) s.pressed = true;
        else s.released = true;
        changed |= uint64_t{1} << i;
    }
    return changed;
}

// A count, not a flag: two fingers on one button make 2, and lifting one leaves 1, still held. The
// action itself changes at the next updateActions.
void Input::holdOnScreen(ActionId a, int by) {
    if (a < 0 || a >= controls_.count()) return;
    if (actions_.size() != static_cast<size_t>(controls_.count())) actions_.resize(static_cast<size_t>(controls_.count()));
    int& n = actions_[static_cast<size_t>(a)].screen;
    // Stops at zero so that a lift arriving after releaseAll cleared the count cannot go negative
    // and swallow the next press.
    n = std::max(0, n + by);
}

// Drops the press edge but leaves the action held, so it is not seen as pressed again until it has
// been let go and pressed anew.
void Input::consume(ActionId a) {
    if (a >= 0 && static_cast<size_t>(a) < actions_.size()) actions_[static_cast<size_t>(a)].pressed = false;
}

// The edges come from comparing with padHeld_, so it is updated only after them. Repeating the
// same state adds no edge.
void Input::setPad(PadButton b, bool down) {
    int i = static_cast<int>(b);
    if (down && !padHeld_[i]) padDown_[i] = true;
    if (!down && padHeld_[i]) padUp_[i] = true;
    // The trigger fires as it holds its button: past kTriggerPress, let go under kTriggerRelease.
    if (b == PadButton::RightTrigger && down != padHeld_[i]) setFire(FireSource::PadTrigger, down);
    padHeld_[i] = down;
    // Let go, it is free again.
    if (!down) takenPad_[i] = Taken::No;
}

// Each source owns one bit, and the edges follow the whole set. With Space held, pulling the
// trigger gives no second fireDown_, and fireUp_ waits until both are let go.
void Input::setFire(FireSource s, bool down) {
    const bool was = fireHeld();
    const auto bit = static_cast<uint8_t>(1u << static_cast<unsigned>(s));
    fireHolders_ = down ? static_cast<uint8_t>(fireHolders_ | bit) : static_cast<uint8_t>(fireHolders_ & ~bit);
    if (!was && fireHeld()) fireDown_ = true;
    if (was && !fireHeld()) fireUp_ = true;
}

// Rescales what lies beyond the dead zone to 0..1 and squares it, so there is no jump at its edge
// and small pushes aim finely. Halfway from the dead zone to full gives 0.25, or -0.25 on the
// negative side.
float lookStickCurve(float v) {
    const float out = std::fabs(v);
    if (out <= kLookDeadZone) return 0;
    const float reach = std::min(1.f, (out - kLookDeadZone) / (1 - kLookDeadZone));
    return v < 0 ? -reach * reach : reach * reach;
}

// Turns held arrows and the right stick into pixels for dt seconds. It replaces lookDelta_ and
// beginSample clears that, so it belongs after beginSample and after the events whose state it
// reads. Opposite arrows cancel out.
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

float Input::axisRaw(std::string_view name) const {
    // Declared axes are tried first, so one named like a built-in axis wins. Both actions held
    // give 0.
    if (ActionId neg, pos; controls_.axis(name, neg, pos))
        return (actionHeld(pos) ? 1.f : 0.f) - (actionHeld(neg) ? 1.f : 0.f);
    if (name == "Mouse X") return (mouseDelta_.x + lookDelta_.x) * kMouseAxisPerPixel;
    if (name == "Mouse Y") return (mouseDelta_.y + lookDelta_.y) * kMouseAxisPerPixel;
    return 0;
}

bool Input::button(std::string_view name) const { return name == "Fire1" && fireHeld(); }
bool Input::buttonDown(std::string_view name) const { return name == "Fire1" && fireDown_; }
bool Input::buttonUp(std::string_view name) const { return name == "Fire1" && fireUp_; }

// The pointer goes into touches_, so it is good only until a touch is added or erased.
Touch* Input::findTouch(int id) {
    for (Touch& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

// Events that arrive while a sample is worked through collect in queue_ for the next one. The
// returned list is reused and stays valid until the next call.
std::vector<Input::Ev>& Input::beginSample() {
    std::memset(down_, 0, sizeof down_);
    std::memset(up_, 0, sizeof up_);
    std::memset(padDown_, 0, sizeof padDown_);
    std::memset(padUp_, 0, sizeof padUp_);
    fireDown_ = fireUp_ = false;
    for (ActionState& a : actions_) a.pressed = a.released = false;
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
    // Comes after the two steps above on purpose: earlier, the Ended phase would be erased unseen
    // or overwritten with Stationary. A tap within one sample thus shows as Began, then Ended,
    // then is gone.
    for (int id : liftNext_)
        if (Touch* t = findTouch(id)) t->phase = TouchPhase::Ended;
    liftNext_.clear();
    // After the swap queue_ holds the previous sample's events, so it is cleared, keeping its
    // memory for reuse.
    sampling_.swap(queue_);
    queue_.clear();
    return sampling_;
}

// Updating actions after each event lets a key pressed and released in one sample still count as a
// press. With actions false their states stay put until updateActions is called.
void Input::apply(const Ev& e, bool actions) {
    applyRaw(e);
    if (actions) updateActions();
}

void Input::applyRaw(const Ev& e) {
    switch (e.kind) {
        case Ev::KeyEv: {
            int k = static_cast<int>(e.key);
            // Key repeat sends more downs for a held key. Comparing with held_ keeps them from
            // adding edges, which is why held_ is set last.
            if (e.down && !held_[k]) down_[k] = true;
            if (!e.down && held_[k]) up_[k] = true;
            // Space is the keyboard's fire button too (whatever action it holds besides).
            if (e.key == Key::Space && e.down != held_[k]) setFire(FireSource::Space, e.down);
            held_[k] = e.down;
            if (e.down) lastDevice_ = InputDevice::Keyboard;
            else takenKey_[k] = Taken::No;  // let go, it is free again
            break;
        }
        case Ev::FireEv: setFire(e.source, e.down); break;
        case Ev::PointerEv:
            pointerPos_ = e.pos;
            pointerHeld_ = e.down;
            break;
        case Ev::MoveEv: pointerPos_ = e.pos; break;
        // Deltas add up over the sample, while positions keep only the latest.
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
                    follow(PadButton::StickLeft, -v, kStickDeadZone, kStickRelease);
                    follow(PadButton::StickRight, v, kStickDeadZone, kStickRelease);
                    break;
                case PadAxis::LeftY:
                    follow(PadButton::StickDown, -v, kStickDeadZone, kStickRelease);
                    follow(PadButton::StickUp, v, kStickDeadZone, kStickRelease);
                    break;
                case PadAxis::LeftTrigger: follow(PadButton::LeftTrigger, v, kTriggerPress, kTriggerRelease); break;
                case PadAxis::RightTrigger: follow(PadButton::RightTrigger, v, kTriggerPress, kTriggerRelease); break;
                // The right stick holds no button, so moving it alone does not change lastDevice_.
                default: break;
            }
            break;
        }
        case Ev::TouchEv: {
            // Ids index the bits of uint16_t masks, so kMaxTouches must not exceed 16.
            if (e.touchId < 0 || e.touchId >= kMaxTouches) break;
            Touch* t = findTouch(e.touchId);
            if (e.phase == TouchPhase::Began) {
                // A second landing under a live id is the same finger: it only moves.
                if (!t) {
                    touches_.push_back({e.touchId, TouchPhase::Began, e.pos, {}});
                    lastDevice_ = InputDevice::Touch;
                    // The first finger down becomes the pointer, unless something else already
                    // holds it.
                    if (!pointerHeld_) {
                        pointerFinger_ = e.touchId;
                        pointerHeld_ = true;
                        pointerPos_ = e.pos;
                    }
                    const auto bit = static_cast<uint16_t>(1u << e.touchId);
                    // A finger marked by fingerOnButton does not fire. The mark serves one landing
                    // and is then cleared, so the same id can fire next time.
                    if (!(onButton_ & bit)) setFingerFire(e.touchId, true);
                    onButton_ = static_cast<uint16_t>(onButton_ & ~bit);
                    break;
                }
            }
            // Leaves out moves and lifts for an id that never landed, has ended or is waiting in
            // liftNext_.
            if (!t || !touchDown(t->id)) break;
            const bool lifting = e.phase == TouchPhase::Ended;
            // Runs before the lift, so the last movement of an Ended event still counts for
            // pointer and aim. A touch that moves in its first sample stays Began.
            if (e.pos != t->position) {
                const Vec2 moved = e.pos - t->position;
                t->delta = t->delta + moved;
                t->position = e.pos;
                if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
                // The pointer's finger drags the pointer; the aiming one aims as the mouse does.
                if (t->id == pointerFinger_) pointerPos_ = e.pos;
                if (t->id == aimingFinger()) mouseDelta_ = mouseDelta_ + moved;
            }
            if (lifting) {
                // Landed in this same sample: keep Began visible and leave Ended to the next
                // beginSample. Pointer and fire are let go at once all the same.
                if (t->phase == TouchPhase::Began) {
                    if (std::find(liftNext_.begin(), liftNext_.end(), t->id) == liftNext_.end()) liftNext_.push_back(t->id);
                } else {
                    t->phase = TouchPhase::Ended;
                }
                // Another finger still down does not inherit the pointer; the next one to land
                // takes it.
                if (t->id == pointerFinger_) {
                    pointerFinger_ = -1;
                    pointerHeld_ = false;
                }
                setFingerFire(t->id, false);
            }
            break;
        }
    }
}

// All fingers share one fire source, held while the mask is not empty. Fingers 0 and 2 make 5;
// lifting 0 leaves 4 and fire goes on, lifting 2 ends it.
void Input::setFingerFire(int id, bool down) {
    const auto bit = static_cast<uint16_t>(1u << id);
    firingFingers_ = down ? static_cast<uint16_t>(firingFingers_ | bit) : static_cast<uint16_t>(firingFingers_ & ~bit);
    setFire(FireSource::Touch, firingFingers_ != 0);
}

// touches_ keeps landing order, so the firing finger that has been down longest aims, and when it
// lifts the next one takes over. -1 means none.
int Input::aimingFinger() const {
    for (const Touch& t : touches_)
        if ((firingFingers_ >> t.id & 1) && touchDown(t.id)) return t.id;
    return -1;
}

// Must be called before the finger's Began event is applied, since that is when the mark is read.
void Input::fingerOnButton(int id) {
    if (id >= 0 && id < kMaxTouches) onButton_ = static_cast<uint16_t>(onButton_ | (1u << id));
}

// A finger waiting in liftNext_ counts as up although its phase still reads Began.
bool Input::touchDown(int id) const {
    for (const Touch& t : touches_)
        if (t.id == id)
            return t.phase != TouchPhase::Ended && std::find(liftNext_.begin(), liftNext_.end(), id) == liftNext_.end();
    return false;
}

// Fire is dropped without a fireUp_ edge. Held keys and pad buttons are kept, but Space or the
// trigger must be let go and pressed again to fire, and a finger still down must land again to
// fire or aim.
void Input::releaseAll() {
    // A new scene starts with nothing held, but keys still down stay down.
    pointerHeld_ = false;
    pointerFinger_ = -1;
    firingFingers_ = 0;
    fireHolders_ = 0;
    // The fingers on the last scene's buttons are gone with them.
    for (ActionState& a : actions_) a.screen = 0;
}

}  // namespace kb
