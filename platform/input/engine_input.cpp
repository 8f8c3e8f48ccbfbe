// The engine's input phase: where pointer presses land, presses and releases
// of buttons and objects, the interface's selection and back key, the actions
// that keys, pad buttons and fingers on action buttons hold (one route: every
// input becomes an action state, and the buttons that stand for an action
// follow it), and the sampling of each frame's queued input.
//
// Sections: pointer targets; presses; sampling; the interface's keys; pad; actions.
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/input/controls.h"
#include "platform/core/engine.h"
#include "platform/core/engine_impl.h"
#include "platform/physics/physics2d.h"
#include "platform/play/recorder.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets.h"

namespace kb {

// ---- Pointer targets ---------------------------------------------------------------------------

Object* Engine::pointerTarget(Vec2 p) const {
    // Interface first: overlays, then banners, then the scene, and within each
    // the topmost (last in order) wins.
    // A scroll view's content is reachable only inside the view it is shown in.
    Object* hit = nullptr;
    for (int pass = 0; pass < 2 && !hit; ++pass) {
        // (object, lies outside its view); kept between calls: a finger's every move asks.
        auto& stack = impl_->targetStack;
        stack.clear();
        for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
            if ((*it)->onTop_ == (pass == 0) && !(*it)->floating_) stack.push_back({*it, false});
        while (!stack.empty()) {
            auto [o, outside] = stack.back();
            stack.pop_back();
            if (!o->shown()) continue;
            const UIRect* r = o->get<UIRect>();
            if (!outside)
                if (auto* b = o->get<UIButton>(); b && b->active() && r && b->touchTarget().contains(p)) hit = o;
            const Object* cut = nullptr;
            if (auto* view = o->get<ScrollView>(); view && view->active() && r && !r->contains(p)) cut = view->content.get();
            for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back({o->child(i), outside || o->child(i) == cut});
        }
        // A shown overlay covers the whole screen: nothing under it is reachable.
        if (pass == 0 && !hit) {
            if (overlayShown()) return nullptr;
            // A banner over the scene takes the presses inside it.
            if (Object* f = floatingAt(p)) return f;
        }
    }
    if (hit) return hit;
    if (Camera* cam = Camera::main()) {
        Vec3 c = cam->object().position();
        float unit = 2.f * cam->size / kCanvasHeight;
        Vec2 w{c.x + (p.x - kCanvasWidth / 2) * unit, c.y + (p.y - kCanvasHeight / 2) * unit};
        if (Object* o = pickInWorlds({w.x, w.y, c.z}, {0, 0, 1}, std::numeric_limits<float>::infinity())) return o;
    }
    return nullptr;
}

bool Engine::overlayShown() const {
    for (const Object* r : roots_)
        if (r->onTop_ && r->shown()) return true;
    return false;
}

Object* Engine::floatingAt(Vec2 p) const {
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) {
        Object* r = *it;
        if (!r->floating_ || r->onTop_ || !r->shown()) continue;
        if (const UIRect* rect = r->get<UIRect>(); rect && rect->active() && rect->contains(p)) return r;
    }
    return nullptr;
}

// ---- Presses -----------------------------------------------------------------------------------

namespace {
bool touchPointer(int pointer) { return pointer >= Engine::kTouchPointer && pointer < Engine::kTouchPointer + kMaxTouches; }

// A button a finger holds an action with, and slides onto and off.
bool driveButton(const Object* o) {
    const UIButton* b = o ? o->get<UIButton>() : nullptr;
    return b && b->active() && b->interactable && b->actionId() != kNoAction;
}
}  // namespace

void Engine::pointerPress(Object* target, int pointer) {
    auto& presses = impl_->presses;
    for (size_t i = 0; i < presses.size(); ++i)
        if (presses[i].pointer == pointer) {
            endScreenHold(i, false);
            presses.erase(presses.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    if (!target || !target->shown()) return;
    presses.push_back({pointer, ObjectRef(target)});
    // A finger's press is in its touch line.
    if (recorder_ && !touchPointer(pointer)) recorder_->press(time_.unscaledTime, *target);
    auto* b = target->get<UIButton>();
    if (!b || !b->active() || !b->interactable) return;
    if (b->actionId() != kNoAction && b->registered_) {
        // A finger on a button that stands for an action holds the action.
        presses.back().action = b->actionId();
        input_.holdOnScreen(b->actionId(), 1);
        followActions();
        return;
    }
    b->press();
}

void Engine::endScreenHold(size_t pressIndex, bool completed) {
    auto& p = impl_->presses[pressIndex];
    if (p.action == kNoAction) return;
    input_.holdOnScreen(p.action, -1);
    p.action = kNoAction;
    followActions(completed);
}

void Engine::pointerRelease(Object* over, int pointer) {
    auto& presses = impl_->presses;
    auto it = std::find_if(presses.begin(), presses.end(), [&](auto& p) { return p.pointer == pointer; });
    if (it == presses.end()) return;
    Object* target = it->target.get();
    const bool completed = target && target == over && target->shown();
    const ActionId action = it->action;
    const size_t index = static_cast<size_t>(it - presses.begin());
    if (action != kNoAction) {
        // Taken out of the list first: the let-go's bindings may press again.
        presses.erase(presses.begin() + static_cast<std::ptrdiff_t>(index));
        input_.holdOnScreen(action, -1);
    } else {
        presses.erase(it);
    }
    if (!target) {
        if (action != kNoAction) followActions(false);
        return;
    }
    // A hidden target has already let go, and a replay could not find it.
    if (recorder_ && target->shown() && !touchPointer(pointer)) recorder_->release(time_.unscaledTime, *target);
    if (action != kNoAction) followActions(completed);
    else if (auto* b = target->get<UIButton>(); b && b->held() && b->actionId() == kNoAction)
        b->release(completed && b->active() && b->interactable);
    if (completed)
        for (size_t i = 0; i < target->components_.size(); ++i) {
            Component& c = *target->components_[i];
            if (c.active()) c.onPressCompleted();
        }
}

Object* Engine::touchTarget(const Input::Ev& e) const {
    // A recording says what was under the finger; a live finger is hit-tested.
    return e.player ? e.target.get() : pointerTarget(e.pos);
}

void Engine::touchEvent(const Input::Ev& e, bool wasDown, Object* over) {
    const int pointer = kTouchPointer + e.touchId;
    if (e.touchId < 0 || e.touchId >= kMaxTouches) return;
    const bool landing = e.phase == TouchPhase::Began && !wasDown;
    if (!landing && !wasDown) return;  // a finger that is not there
    if (recorder_) recorder_->touch(time_.unscaledTime, e.touchId, landing ? TouchPhase::Began : e.phase, e.pos, over);
    if (landing) return pointerPress(over, pointer);
    if (e.phase == TouchPhase::Ended) return pointerRelease(over, pointer);
    auto& presses = impl_->presses;
    auto it = std::find_if(presses.begin(), presses.end(), [&](auto& p) { return p.pointer == pointer; });
    if (it != presses.end()) {
        // A press on anything else stays where it began; a drive button is let go of once the finger leaves it.
        if (it->action == kNoAction || it->target.get() == over) return;
        pointerRelease(over, pointer);
    }
    // A free finger (off every button, or slid off one) presses the drive button it comes onto.
    if (driveButton(over)) pointerPress(over, pointer);
}

void Engine::pointerCancel(Object* target) {
    auto& presses = impl_->presses;
    for (size_t i = presses.size(); i-- > 0;)
        if (i < presses.size() && presses[i].target.get() == target) {
            endScreenHold(i, false);
            if (i < presses.size()) presses.erase(presses.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

void Engine::pointerReleaseOn(Object* target) {
    for (auto& p : impl_->presses)
        if (p.target.get() == target) return pointerRelease(target, p.pointer);
}

// ---- Sampling ----------------------------------------------------------------------------------

void Engine::setStore(Store* s) {
    store_ = s;
    if (s) {
        loadControls(input_.controls(), *s);
        loadAim(input_, *s);
    }
}

void Engine::sampleInput() {
    // A selection hidden or destroyed since the last frame is gone before any key can reach it.
    eventSystem_.dropHidden();
    if (recorder_) recorder_->setStep(sceneSteps());
    auto& events = input_.beginSample();
    // The bindings may have changed since the last frame (a replay's own), and
    // fingers gone with a scene: the actions stand as their inputs do now.
    followActions();
    followHeldActions();
    Vec2 motion;  // recorded as one line for the whole frame
    Vec2 wheel;   // so is the wheel
    // Axes are recorded where they end up in the frame, one line each.
    constexpr int kAxes = static_cast<int>(PadAxis::Count);
    bool axisMoved[kAxes] = {};
    for (const Input::Ev& e : events) {
        const bool keyWasHeld = e.kind == Input::Ev::KeyEv && input_.held(e.key);
        const bool touchWasDown = e.kind == Input::Ev::TouchEv && input_.touchDown(e.touchId);
        // What a finger is on, found before its landing is taken in: a finger on a button holds no "Fire1".
        Object* touched = nullptr;
        if (e.kind == Input::Ev::TouchEv && e.touchId >= 0 && e.touchId < kMaxTouches && (touchWasDown || e.phase == TouchPhase::Began)) {
            touched = touchTarget(e);
            if (!touchWasDown && touched && touched->get<UIButton>()) input_.fingerOnButton(e.touchId);
        }
        const bool fireWasHeld = input_.fireHeldByFireLines();
        bool padWasHeld[static_cast<int>(PadButton::Count)];
        const bool pad = e.kind == Input::Ev::PadEv || e.kind == Input::Ev::PadAxisEv;
        if (pad)
            for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) padWasHeld[b] = input_.padHeld(static_cast<PadButton>(b));
        // The actions follow once the interface has taken what it takes of the event.
        input_.apply(e, false);
        switch (e.kind) {
            case Input::Ev::KeyEv:
                if (recorder_) recorder_->key(time_.unscaledTime, e.key, e.down);
                if (e.down && !keyWasHeld) keyDown(e.key);
                followActions();
                break;
            case Input::Ev::FireEv:
                // "Fire1" as the game saw it, whoever held it, so a replay holds it the same
                // (Space and the pad's trigger hold it again from their own lines).
                if (recorder_ && input_.fireHeldByFireLines() != fireWasHeld)
                    recorder_->fire(time_.unscaledTime, input_.fireHeldByFireLines());
                break;
            case Input::Ev::DeltaEv: motion = motion + e.pos; break;
            case Input::Ev::WheelEv: wheel = wheel + e.pos; break;
            // The player's mouse is kept as the game took it, so a replay aims the same whatever its settings.
            case Input::Ev::PlayerDeltaEv: motion = motion + input_.playerMotion(e.pos); break;
            case Input::Ev::TextEv:
                if (recorder_ && !e.text.empty()) recorder_->text(time_.unscaledTime, e.text);
                break;
            case Input::Ev::PointerEv:
                if (e.down) pointerPress(pointerTarget(e.pos), 0);
                else pointerRelease(pointerTarget(e.pos), 0);
                break;
            case Input::Ev::TouchEv: touchEvent(e, touchWasDown, touched); break;
            case Input::Ev::ObjectEv:
                if (Object* t = e.target.get()) {
                    // Each driver press is a finger of its own.
                    if (e.down) pointerPress(t, 1000 + static_cast<int>(t->id().index));
                    else pointerReleaseOn(t);
                }
                break;
            case Input::Ev::PadEv:
            case Input::Ev::PadAxisEv:
                if (e.kind == Input::Ev::PadAxisEv && e.touchId >= 0 && e.touchId < kAxes) axisMoved[e.touchId] = true;
                for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
                    const auto button = static_cast<PadButton>(b);
                    if (input_.padHeld(button) == padWasHeld[b]) continue;
                    // What the game saw of a real button; the buttons axes hold replay from their axes.
                    if (recorder_ && button < kFirstAxisButton) recorder_->pad(time_.unscaledTime, button, input_.padHeld(button));
                    padButton(button, input_.padHeld(button));
                }
                followActions();
                break;
            default: break;
        }
    }
    if (recorder_ && (motion.x != 0 || motion.y != 0)) recorder_->mouse(time_.unscaledTime, motion);
    if (recorder_ && (wheel.x != 0 || wheel.y != 0)) recorder_->wheel(time_.unscaledTime, wheel);
    if (recorder_)
        for (int a = 0; a < kAxes; ++a)
            if (axisMoved[a]) recorder_->padAxis(time_.unscaledTime, static_cast<PadAxis>(a), input_.padAxis(static_cast<PadAxis>(a)));
    // The stick and the arrow keys aim over the frame's game time, as they now stand.
    input_.look(time_.deltaTime);
    input_.endSample();
}

// ---- The interface's keys -----------------------------------------------------------------------

// The interface's press clicks the selected button and keeps that press from
// the actions bound to its key, unless a game control on screen takes the key;
// the moves move the selection and still reach their own actions.
bool Engine::selectionKey(Key key) {
    const Controls& c = input_.controls();
    if (c.bound(kUiPressAction, key) && !actionButtonShown(key)) return eventSystem_.clickSelected();
    Vec2 dir;
    if (c.bound(kUiLeftAction, key)) dir = {-1, 0};
    else if (c.bound(kUiRightAction, key)) dir = {1, 0};
    else if (c.bound(kUiUpAction, key)) dir = {0, 1};
    else if (c.bound(kUiDownAction, key)) dir = {0, -1};
    if (dir.x != 0 || dir.y != 0) moveSelection(dir);
    return false;
}

// A move of the selection; with nothing selected, the first move picks the
// button nearest the middle of the screen, except where a game control is on
// screen: there the moves are the game's and nothing is to be picked.
void Engine::moveSelection(Vec2 dir) {
    if (eventSystem_.selected()) eventSystem_.moveSelection(dir);
    else if (!actionButtonShown(PadButton::Count)) eventSystem_.selectNearest({kCanvasWidth / 2, kCanvasHeight / 2});
}

namespace {

// Calls f on every shown, switched-on, interactable button, in tree order;
// only on the overlays' buttons when onlyOverlays.
template <class F>
void forEachShownButton(const std::vector<Object*>& roots, bool onlyOverlays, F f) {
    std::vector<Object*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (!onlyOverlays || (*it)->onTop()) stack.push_back(*it);
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->shown()) continue;
        if (auto* b = o->get<UIButton>(); b && b->active() && b->interactable) f(*b);
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
}

// The back action first goes to a shown overlay's back button; with no
// overlay shown, to the scene's back button drawn last (a level map's Close,
// the level menu's Home). That button then keeps the press to itself. True
// when one took it.
bool backButton(const std::vector<Object*>& roots) {
    bool overlay = false;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        Object* r = *it;
        if (!r->onTop() || !r->shown()) continue;
        overlay = true;
        std::vector<UIButton*> buttons;
        std::vector<Object*> stack{r};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            if (!o->shown()) continue;
            if (auto* b = o->get<UIButton>(); b && b->active() && b->interactable && b->back) buttons.push_back(b);
            for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
        }
        if (!buttons.empty()) {
            buttons.front()->click();
            return true;
        }
    }
    // Overlays without one let the press through to whoever reads the back action.
    if (overlay) return false;
    UIButton* last = nullptr;
    forEachShownButton(roots, false, [&](UIButton& b) {
        if (b.back) last = &b;
    });
    if (!last) return false;
    last->click();
    return true;
}

}  // namespace

void Engine::keyDown(Key key) {
    if (input_.capturing()) {
        // A key being set for an action reaches nothing else.
        input_.capture(key, PadButton::Count);
        input_.consume(key);
        input_.take(key, Input::Taken::All);
        return;
    }
    if (selectionKey(key)) {
        input_.take(key, Input::Taken::All);
        return;
    }
    // A back button keeps the back key's press to itself.
    if (input_.controls().bound(kBackAction, key) && backButton(roots_)) {
        input_.consume(key);
        input_.take(key, Input::Taken::All);
        return;
    }
    // A shown overlay keeps the keyboard from the scene under it, as it keeps
    // the pointer: letters typed into one of its fields must not play the game.
    // A key let go still lets go of whatever it holds.
    if (overlayShown()) input_.take(key, Input::Taken::FromGame);
}

// ---- Pad ---------------------------------------------------------------------------------------

void Engine::padButton(PadButton b, bool down) {
    if (!down) return;
    if (input_.capturing()) {
        // A pad button being set for an action reaches nothing else.
        input_.capture(Key::Count, b);
        input_.consume(b);
        input_.take(b, Input::Taken::All);
        return;
    }
    const Controls& c = input_.controls();
    if (c.bound(kBackAction, b) && backButton(roots_)) {
        input_.consume(b);
        input_.take(b, Input::Taken::All);
        return;
    }
    // A press goes to the selection only where no game control on screen takes the button.
    if (c.bound(kUiPressAction, b) && !actionButtonShown(b) && eventSystem_.clickSelected()) {
        input_.consume(b);
        input_.take(b, Input::Taken::All);
        return;
    }
    Vec2 dir;
    if (c.bound(kUiLeftAction, b)) dir = {-1, 0};
    else if (c.bound(kUiRightAction, b)) dir = {1, 0};
    else if (c.bound(kUiUpAction, b)) dir = {0, 1};
    else if (c.bound(kUiDownAction, b)) dir = {0, -1};
    if (dir.x != 0 || dir.y != 0) moveSelection(dir);
    // As with keys: a shown overlay keeps new presses from the scene under it.
    if (overlayShown()) input_.take(b, Input::Taken::FromGame);
}

// ---- Actions ------------------------------------------------------------------------------------

void Engine::addActionButton(UIButton& b) {
    impl_->actionButtons.push_back(&b);
    impl_->joiningButtons.push_back(&b);
}

void Engine::removeActionButton(UIButton& b) {
    for (auto* v : {&impl_->actionButtons, &impl_->joiningButtons}) v->erase(std::remove(v->begin(), v->end(), &b), v->end());
}

void Engine::followHeldActions() {
    // A key held through a scene load (the gas on the loading screen) holds its
    // game action before the new scene's buttons exist; they take that hold
    // when they come, as they would have taken its press. The interface's own
    // actions (back) only ever act on a fresh press.
    auto& joining = impl_->joiningButtons;
    for (size_t i = 0; i < joining.size(); ++i) {
        UIButton& b = *joining[i];
        const ActionId a = b.actionId();
        if (a < 0 || !Controls::isGameAction(a) || !input_.actionHeld(a)) continue;
        if (!b.enabled() || !b.interactable || !b.active()) continue;
        b.followAction(true, false);
    }
    joining.clear();
}

void Engine::followActions(bool completed) {
    const uint64_t changed = input_.updateActions();
    if (!changed) return;
    // A binding may add or remove buttons: the list is walked by index, and
    // each button checked against the action's state as it stands then.
    auto& buttons = impl_->actionButtons;
    for (size_t i = 0; i < buttons.size(); ++i) {
        UIButton& b = *buttons[i];
        const ActionId a = b.actionId();
        if (a < 0 || a >= kMaxActions || !(changed >> a & 1)) continue;
        const bool held = input_.actionHeld(a);
        // A new press reaches a button that is on screen, or any while game
        // time runs; while the game is paused the hidden ones wait.
        if (held && (!b.enabled() || !b.interactable || (!b.active() && time_.timeScale == 0))) continue;
        b.followAction(held, completed);
    }
}

void Engine::actionButtonHidden(UIButton& b) {
    auto& presses = impl_->presses;
    for (size_t i = 0; i < presses.size(); ++i)
        if (presses[i].action != kNoAction && presses[i].target.get() == &b.object()) {
            input_.holdOnScreen(presses[i].action, -1);
            presses[i].action = kNoAction;
        }
    // Hidden in the middle of a frame: the action lets go now if nothing else holds it.
    followActions(false);
}

void Engine::tapAction(UIButton& b) {
    const ActionId a = b.actionId();
    ObjectRef keep(&b.object());
    input_.holdOnScreen(a, 1);
    followActions();
    input_.holdOnScreen(a, -1);
    followActions();
    if (Object* still = keep.get(); still && still->shown())
        for (size_t i = 0; i < still->components_.size(); ++i) {
            Component& c = *still->components_[i];
            if (c.active()) c.onPressCompleted();
        }
}

template <class T>
bool Engine::actionButtonShown(T x) const {
    for (const UIButton* b : impl_->actionButtons) {
        if (!b->active() || !b->interactable || !Controls::isGameAction(b->actionId())) continue;
        // Count asks for any such button at all.
        if (x == T::Count || input_.controls().bound(b->actionId(), x)) return true;
    }
    return false;
}

template bool Engine::actionButtonShown<Key>(Key) const;
template bool Engine::actionButtonShown<PadButton>(PadButton) const;

}  // namespace kb
