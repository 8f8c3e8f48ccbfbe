// The engine's input phase: where pointer presses land, presses and releases
// of buttons and objects, buttons held by keys, the interface's selection, and
// the sampling of each frame's queued input.
//
// Sections: pointer targets; presses; sampling; keys.
#include <algorithm>
#include <limits>
#include <vector>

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
            for (Object* r : roots_)
                if (r->onTop_ && r->shown()) return nullptr;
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

void Engine::sampleInput() {
    // A selection hidden or destroyed since the last frame is gone before any key can reach it.
    eventSystem_.dropHidden();
    if (recorder_) recorder_->setStep(sceneSteps());
    auto& events = input_.beginSample();
    Vec2 motion;  // recorded as one line for the whole frame
    for (const Input::Ev& e : events) {
        const bool keyWasHeld = e.kind == Input::Ev::KeyEv && input_.held(e.key);
        const bool fireWasHeld = input_.fireHeld();
        input_.apply(e);
        switch (e.kind) {
            case Input::Ev::KeyEv:
                if (recorder_) recorder_->key(time_.unscaledTime, e.key, e.down);
                if (e.down && !keyWasHeld && selectionKey(e.key)) break;
                keyButtons(e.key, e.down);
                break;
            case Input::Ev::FireEv:
                // "Fire1" as the game saw it, whoever held it, so a replay holds it the same.
                if (recorder_ && input_.fireHeld() != fireWasHeld) recorder_->fire(time_.unscaledTime, input_.fireHeld());
                break;
            case Input::Ev::DeltaEv: motion = motion + e.pos; break;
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
            default: break;
        }
    }
    if (recorder_ && (motion.x != 0 || motion.y != 0)) recorder_->mouse(time_.unscaledTime, motion);
    input_.endSample();
}

// Enter clicks the selected button and keeps that press from the buttons bound
// to Enter; the arrows move the selection and still reach their own buttons.
bool Engine::selectionKey(Key key) {
    switch (key) {
        case Key::Enter: return eventSystem_.clickSelected();
        case Key::Left: eventSystem_.moveSelection({-1, 0}); return false;
        case Key::Right: eventSystem_.moveSelection({1, 0}); return false;
        case Key::Up: eventSystem_.moveSelection({0, 1}); return false;
        case Key::Down: eventSystem_.moveSelection({0, -1}); return false;
        default: return false;
    }
}

// ---- Keys --------------------------------------------------------------------------------------

// Buttons bound to keys are held while their key is. Escape first goes to an
// overlay's back button, which then keeps the press to itself.
void Engine::keyButtons(Key key, bool down) {
    if (key == Key::Escape && down)
        for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) {
            Object* r = *it;
            if (!r->onTop_ || !r->shown()) continue;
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
                input_.consume(Key::Escape);
                buttons.front()->press();
                buttons.front()->release(true);
                return;
            }
        }
    // A shown overlay keeps the keyboard from the scene under it, as it keeps the
    // pointer: letters typed into one of its fields must not ride the bike. A
    // key let go still lets go of whatever it holds.
    bool overlayShown = false;
    for (const Object* r : roots_) overlayShown = overlayShown || (r->onTop_ && r->shown());
    std::string_view name = keyName(key);
    std::vector<Object*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        if (!down || !overlayShown || (*it)->onTop_) stack.push_back(*it);
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->shown()) continue;
        if (auto* b = o->get<UIButton>(); b && b->active() && b->interactable &&
                                          std::find(b->keys.begin(), b->keys.end(), name) != b->keys.end()) {
            if (down && !b->held_) {
                b->keyHeld_ = true;
                b->press();
            } else if (!down && b->keyHeld_) {
                b->keyHeld_ = false;
                b->release(true);
            }
        }
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
}


}  // namespace kb
