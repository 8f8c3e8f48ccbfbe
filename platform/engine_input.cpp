// The engine's input phase: where pointer presses land, presses and releases
// of buttons and objects, buttons held by keys, the interface's selection, and
// the sampling of each frame's queued input.
//
// Sections: pointer targets; presses; sampling; keys; pad and actions.
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/controls.h"
#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/physics2d.h"
#include "platform/recorder.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/widgets.h"

namespace kb {

// ---- Pointer targets ---------------------------------------------------------------------------

Object* Engine::pointerTarget(Vec2 p) const {
    // Interface first: overlays, then banners, then the scene, and within each
    // the topmost (last in order) wins.
    // A scroll view's content is reachable only inside the view it is shown in.
    Object* hit = nullptr;
    for (int pass = 0; pass < 2 && !hit; ++pass) {
        std::vector<std::pair<Object*, bool>> stack;  // (object, lies outside its view)
        for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
            if ((*it)->onTop_ == (pass == 0) && !(*it)->floating_) stack.push_back({*it, false});
        while (!stack.empty()) {
            auto [o, outside] = stack.back();
            stack.pop_back();
            if (!o->shown()) continue;
            const UIRect* r = o->get<UIRect>();
            if (!outside)
                if (auto* b = o->get<UIButton>(); b && b->active() && r && r->contains(p)) hit = o;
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

void Engine::pointerPress(Object* target, int pointer) {
    auto& presses = impl_->presses;
    presses.erase(std::remove_if(presses.begin(), presses.end(), [&](auto& p) { return p.pointer == pointer; }), presses.end());
    if (!target || !target->shown()) return;
    presses.push_back({pointer, ObjectRef(target)});
    if (recorder_) recorder_->press(time_.unscaledTime, *target);
    if (auto* b = target->get<UIButton>(); b && b->active() && b->interactable) b->press();
}

void Engine::pointerRelease(Object* over, int pointer) {
    auto& presses = impl_->presses;
    auto it = std::find_if(presses.begin(), presses.end(), [&](auto& p) { return p.pointer == pointer; });
    if (it == presses.end()) return;
    Object* target = it->target.get();
    presses.erase(it);
    if (!target) return;
    // A hidden target has already let go, and a replay could not find it.
    if (recorder_ && target->shown()) recorder_->release(time_.unscaledTime, *target);
    bool completed = target == over && target->shown();
    if (auto* b = target->get<UIButton>(); b && b->held()) b->release(completed && b->active() && b->interactable);
    if (completed)
        for (size_t i = 0; i < target->components_.size(); ++i) {
            Component& c = *target->components_[i];
            if (c.active()) c.onPressCompleted();
        }
}

void Engine::pointerCancel(Object* target) {
    auto& presses = impl_->presses;
    presses.erase(std::remove_if(presses.begin(), presses.end(), [&](auto& p) { return p.target.get() == target; }),
                  presses.end());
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
    Vec2 motion;  // recorded as one line for the whole frame
    Vec2 wheel;   // so is the wheel
    // Axes are recorded where they end up in the frame, one line each.
    constexpr int kAxes = static_cast<int>(PadAxis::Count);
    bool axisMoved[kAxes] = {};
    for (const Input::Ev& e : events) {
        const bool keyWasHeld = e.kind == Input::Ev::KeyEv && input_.held(e.key);
        const bool fireWasHeld = input_.fireHeldByFireLines();
        bool padWasHeld[static_cast<int>(PadButton::Count)];
        const bool pad = e.kind == Input::Ev::PadEv || e.kind == Input::Ev::PadAxisEv;
        if (pad)
            for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) padWasHeld[b] = input_.padHeld(static_cast<PadButton>(b));
        input_.apply(e);
        switch (e.kind) {
            case Input::Ev::KeyEv:
                if (recorder_) recorder_->key(time_.unscaledTime, e.key, e.down);
                if (e.down && !keyWasHeld && input_.capturing()) {
                    // A key being set for an action reaches nothing else.
                    input_.capture(e.key, PadButton::Count);
                    input_.consume(e.key);
                    break;
                }
                if (e.down && !keyWasHeld && selectionKey(e.key)) break;
                keyButtons(e.key, e.down);
                for (int a = 0; a < static_cast<int>(Action::Count); ++a)
                    if (input_.controls().bound(static_cast<Action>(a), e.key)) actionButtons(static_cast<Action>(a));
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

// The interface's press clicks the selected button and keeps that press from
// the buttons bound to its key, unless a ride control on screen takes the key;
// the moves move the selection and still reach their own buttons.
bool Engine::selectionKey(Key key) {
    const Controls& c = input_.controls();
    if (c.bound(Action::UiPress, key) && !actionButtonShown(key)) return eventSystem_.clickSelected();
    Vec2 dir;
    if (c.bound(Action::UiLeft, key)) dir = {-1, 0};
    else if (c.bound(Action::UiRight, key)) dir = {1, 0};
    else if (c.bound(Action::UiUp, key)) dir = {0, 1};
    else if (c.bound(Action::UiDown, key)) dir = {0, -1};
    if (dir.x != 0 || dir.y != 0) moveSelection(dir);
    return false;
}

// A move of the selection; with nothing selected, the first move picks the
// button nearest the middle of the screen, except in a ride, where the moves
// are the drive's and nothing is to be picked.
void Engine::moveSelection(Vec2 dir) {
    if (eventSystem_.selected()) eventSystem_.moveSelection(dir);
    else if (!actionButtonShown(PadButton::Count)) eventSystem_.selectNearest({kCanvasWidth / 2, kCanvasHeight / 2});
}

// ---- Keys --------------------------------------------------------------------------------------

namespace {

// Presses b for an input going down (flag: which kind of input holds it), or
// lets go of it when that kind held it and goes up.
void holdBy(UIButton& b, bool down, bool UIButton::*flag) {
    if (down && !b.held()) {
        b.*flag = true;
        b.press();
    } else if (!down && b.*flag) {
        b.*flag = false;
        b.release(true);
    }
}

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
bool backButton(const std::vector<Object*>& roots, Input& input) {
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
            input.consume(Action::Back);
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
    input.consume(Action::Back);
    last->click();
    return true;
}

}  // namespace

// Buttons bound to keys are held while their key is.
void Engine::keyButtons(Key key, bool down) {
    if (down && input_.controls().bound(Action::Back, key) && backButton(roots_, input_)) return;
    // A shown overlay keeps the keyboard from the scene under it, as it keeps the
    // pointer: letters typed into one of its fields must not ride the bike. A
    // key let go still lets go of whatever it holds.
    const bool overlay = overlayShown();
    std::string_view name = keyName(key);
    forEachShownButton(roots_, down && overlay, [&](UIButton& b) {
        if (std::find(b.keys.begin(), b.keys.end(), name) != b.keys.end()) holdBy(b, down, &UIButton::keyHeld_);
    });
}


// ---- Pad and actions ----------------------------------------------------------------------------

void Engine::padButton(PadButton b, bool down) {
    if (down && input_.capturing()) {
        // A pad button being set for an action reaches nothing else.
        input_.capture(Key::Count, b);
        input_.consume(b);
        return;
    }
    const Controls& c = input_.controls();
    if (down) {
        if (c.bound(Action::Back, b) && backButton(roots_, input_)) return;
        // A press goes to the selection only where no ride control takes the button.
        if (c.bound(Action::UiPress, b) && !actionButtonShown(b) && eventSystem_.clickSelected()) {
            input_.consume(b);
            return;
        }
        Vec2 dir;
        if (c.bound(Action::UiLeft, b)) dir = {-1, 0};
        else if (c.bound(Action::UiRight, b)) dir = {1, 0};
        else if (c.bound(Action::UiUp, b)) dir = {0, 1};
        else if (c.bound(Action::UiDown, b)) dir = {0, -1};
        if (dir.x != 0 || dir.y != 0) moveSelection(dir);
    }
    for (int a = 0; a < static_cast<int>(Action::Count); ++a)
        if (c.bound(static_cast<Action>(a), b)) actionButtons(static_cast<Action>(a));
}

void Engine::actionButtons(Action a) {
    const bool held = input_.actionHeld(a);
    const std::string_view name = actionName(a);
    // As with keys: a shown overlay keeps new presses from the scene under it.
    const bool overlay = overlayShown();
    forEachShownButton(roots_, held && overlay, [&](UIButton& b) {
        if (b.action == name) holdBy(b, held, &UIButton::actionHeld_);
    });
}

template <class T>
bool Engine::actionButtonShown(T x) const {
    std::vector<const Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        if (!o->shown()) continue;
        if (auto* b = o->get<UIButton>(); b && b->active() && b->interactable && !b->action.empty()) {
            Action a;
            // Count asks for any such button at all.
            if (actionFromName(b->action, a) && (x == T::Count || input_.controls().bound(a, x))) return true;
        }
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
    return false;
}

template bool Engine::actionButtonShown<Key>(Key) const;
template bool Engine::actionButtonShown<PadButton>(PadButton) const;

}  // namespace kb
