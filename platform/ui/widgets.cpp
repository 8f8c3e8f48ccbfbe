/*
 * Turns pointer movement into slider values, scrollbar values and scrolled content, and works out
 * where fills, knobs and handles lie. Each widget polls the pointer every update and compares it
 * with wasHeld_, so a drag starts with a fresh press on the widget, not with a finger sliding onto
 * it. A ScrollView moves its content in onUpdate while dragged; onLateUpdate then obeys a
 * scrollbar the player moved, applies spring-back or fling, and sets the bars silently. It
 * remembers the values it set, to tell the player's moves from its own.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace kb {

// ---- Field values ------------------------------------------------------------------------------

Axis FieldCodec<Axis>::parse(std::string_view s, const FieldContext&) {
    // Matching is exact, case included. The words must stay those show returns, so that a shown
    // value parses back.
    if (s == "horizontal") return Axis::Horizontal;
    if (s == "vertical") return Axis::Vertical;
    throw FieldError("'" + std::string(s) + "' is not a direction (horizontal, vertical)");
}
std::string FieldCodec<Axis>::show(const Axis& v) { return v == Axis::Horizontal ? "horizontal" : "vertical"; }

MovementType FieldCodec<MovementType>::parse(std::string_view s, const FieldContext&) {
    if (s == "elastic") return MovementType::Elastic;
    if (s == "clamped") return MovementType::Clamped;
    if (s == "unrestricted") return MovementType::Unrestricted;
    throw FieldError("'" + std::string(s) + "' is not a movement type (elastic, clamped, unrestricted)");
}
std::string FieldCodec<MovementType>::show(const MovementType& v) {
    return v == MovementType::Elastic ? "elastic" : v == MovementType::Clamped ? "clamped" : "unrestricted";
}

bool UiBox::contains(Vec2 p) const {
    return std::fabs(p.x - center.x) <= std::fabs(size.x) / 2 && std::fabs(p.y - center.y) <= std::fabs(size.y) / 2;
}

// ---- Shared pointer helpers ----------------------------------------------------------------------

namespace {

// along and across split a vector by the widget's direction and fromAxes joins it again, so one
// formula serves both directions.
float along(Vec2 v, Axis a) { return a == Axis::Horizontal ? v.x : v.y; }
float across(Vec2 v, Axis a) { return a == Axis::Horizontal ? v.y : v.x; }
Vec2 fromAxes(float alongV, float acrossV, Axis a) {
    return a == Axis::Horizontal ? Vec2{alongV, acrossV} : Vec2{acrossV, alongV};
}

const UIRect* rectOf(const Component& c) {
    const UIRect* r = c.object().get<UIRect>();
    return r && r->active() ? r : nullptr;
}

// A shown overlay (an ad, the service's screens) takes every press meant for
// the scene under it, and a banner the presses inside it.
bool underOverlay(const Object& o, Vec2 p) {
    // onTop is read from the root of the object's tree, so a widget anywhere inside an overlay
    // keeps its presses.
    const Object* top = &o;
    while (top->parent()) top = top->parent();
    if (top->onTop()) return false;
    for (const Object* r : Engine::get().roots())
        if (r->onTop() && r->shown()) return true;
    const Object* banner = Engine::get().floatingAt(p);
    return banner && banner != top;
}

bool isWithin(const Object* o, const Object& ancestor) {
    for (; o; o = o->parent())
        if (o == &ancestor) return true;
    return false;
}

// A press on a slider or scrollbar drags that widget, not the scroll view around it.
bool widgetTakesPress(const Object& o, Vec2 p) {
    // A hidden object ends the search for its whole subtree.
    if (!o.shown()) return false;
    const UIRect* r = o.get<UIRect>();
    if (r && r->active()) {
        UiBox bar{r->center(), r->size};
        if (const Slider* s = o.get<Slider>(); s && s->active() && s->interactable)
            if (bar.contains(p) || (s->handle && s->knobBox(bar.center, bar.size).contains(p))) return true;
        if (const Scrollbar* b = o.get<Scrollbar>(); b && b->active() && b->interactable && bar.contains(p)) return true;
    }
    for (int i = 0; i < o.childCount(); ++i)
        if (widgetTakesPress(*o.child(i), p)) return true;
    return false;
}

void fire(const Bindings& bindings) {
    for (const Binding& b : bindings) b.invoke();
}

}  // namespace

// ---- Slider ----------------------------------------------------------------------------------------

void Slider::declare(Fields<Slider>& f) {
    // The scene's value goes to value_ directly, with no limits applied and no bindings fired;
    // onCreate brings it into range.
    f.add("minValue", &Slider::minValue)
        .add("maxValue", &Slider::maxValue)
        .add("value", &Slider::value_)
        .add("wholeNumbers", &Slider::wholeNumbers)
        .add("interactable", &Slider::interactable)
        .add("fillColor", &Slider::fillColor)
        .add("backColor", &Slider::backColor)
        .add("handleColor", &Slider::handleColor)
        .add("handle", &Slider::handle)
        .add("direction", &Slider::direction)
        .add("onValueChanged", &Slider::onValueChanged);
}

float Slider::clamped(float v) const {
    // The limits are sorted because minValue may be the larger. Rounding comes first, so whole
    // results need whole limits: 3.5 in 0 to 10 becomes 4, but 2.6 with an upper limit of 2.5 ends
    // at 2.5.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (wholeNumbers) v = std::round(v);
    return clamp(v, lo, hi);
}

// NaN equals nothing and would get past the unchanged test, so it is dropped first. The value is
// stored before the bindings run: they read the new one, and setting it again from a binding fires
// nothing more.
void Slider::setValue(float v) {
    if (std::isnan(v)) return;
    float next = clamped(v);
    if (next == value_) return;
    value_ = next;
    fire(onValueChanged);
}

void Slider::setValueWithoutNotify(float v) {
    if (!std::isnan(v)) value_ = clamped(v);
}

// A reversed range works too: 7.5 between 10 and 0 gives -2.5 / -10 = 0.25. Equal limits give 0
// instead of a division by zero.
float Slider::normalizedValue() const {
    float span = maxValue - minValue;
    return span == 0 ? 0.f : clamp((value_ - minValue) / span, 0.f, 1.f);
}

// The fill starts at the left or bottom end. A bar 200 long centred at 100 with a normalized value
// of 0.25 fills 50, centred at 100 - 100 + 25 = 25.
UiBox Slider::fillBox(Vec2 center, Vec2 size) const {
    float len = std::fabs(along(size, direction)), thick = std::fabs(across(size, direction));
    float filled = len * normalizedValue();
    float mid = along(center, direction) - len / 2 + filled / 2;
    return {fromAxes(mid, across(center, direction), direction), fromAxes(filled, thick, direction)};
}

// The knob is 1.5 times the bar's shorter side, 30 for a bar 20 thick. Its centre travels the full
// length, so at either end half of it sticks out, and presses are tested against this box as well
// as the bar.
UiBox Slider::knobBox(Vec2 center, Vec2 size) const {
    float len = std::fabs(along(size, direction));
    float d = std::min(std::fabs(size.x), std::fabs(size.y)) * 1.5f;
    float at = along(center, direction) - len / 2 + len * normalizedValue();
    return {fromAxes(at, across(center, direction), direction), {d, d}};
}

void Slider::onCreate() { value_ = clamped(value_); }

void Slider::onEnable() {
    // A finger already down when the slider appears is not a press on it.
    wasHeld_ = Engine::get().input().pointerHeld();
    dragging_ = false;
}

void Slider::onDisable() { dragging_ = false; }

void Slider::onUpdate() {
    const Input& in = Engine::get().input();
    const bool held = in.pointerHeld();
    const Vec2 p = in.pointerPosition();
    const UIRect* r = rectOf(*this);
    if (held && !wasHeld_ && interactable && r) {
        UiBox bar{r->center(), r->size};
        if ((bar.contains(p) || (handle && knobBox(bar.center, bar.size).contains(p))) && !underOverlay(object(), p))
            dragging_ = true;
    }
    // Stored before the early returns: were a release not recorded, the next press would not look
    // new.
    wasHeld_ = held;
    if (!held || !interactable || !r) {
        dragging_ = false;
        return;
    }
    if (!dragging_) return;
    float len = std::fabs(along(r->size, direction));
    if (len <= 0) return;
    // The fraction of the way from the bar's low end: centre 100, length 200 and a pointer at 150
    // give 0.75, or 7.5 in a range of 0 to 10. Beyond the bar, the clamp below holds the end
    // value.
    float t = (along(p, direction) - (along(r->center(), direction) - len / 2)) / len;
    setValue(minValue + clamp(t, 0.f, 1.f) * (maxValue - minValue));
}

// ---- Scrollbar -------------------------------------------------------------------------------------

void Scrollbar::declare(Fields<Scrollbar>& f) {
    f.add("value", &Scrollbar::value_)
        .add("size", &Scrollbar::size)
        .add("direction", &Scrollbar::direction)
        .add("interactable", &Scrollbar::interactable)
        .add("handleColor", &Scrollbar::handleColor)
        .add("backColor", &Scrollbar::backColor)
        .add("onValueChanged", &Scrollbar::onValueChanged);
}

void Scrollbar::setValue(float v) {
    if (std::isnan(v)) return;
    float next = clamp(v, 0.f, 1.f);
    if (next == value_) return;
    value_ = next;
    fire(onValueChanged);
}

void Scrollbar::setValueWithoutNotify(float v) {
    if (!std::isnan(v)) value_ = clamp(v, 0.f, 1.f);
}

UiBox Scrollbar::handleBox(Vec2 center, Vec2 trackSize) const {
    float len = std::fabs(along(trackSize, direction)), thick = std::fabs(across(trackSize, direction));
    // Never thinner than the track is thick, so a long list still leaves something to grab.
    float handleLen = std::max(clamp(size, 0.f, 1.f) * len, std::min(thick, len));
    // value_ shares out the length the handle leaves free. Track 200 centred at 100, handle 50,
    // value 0.5: 100 - 100 + 25 + 0.5 * 150 = 100, the middle; at 0 and 1 the handle lies flush
    // with an end.
    float at = along(center, direction) - len / 2 + handleLen / 2 + value_ * (len - handleLen);
    return {fromAxes(at, across(center, direction), direction), fromAxes(handleLen, thick, direction)};
}

void Scrollbar::onCreate() { value_ = clamp(value_, 0.f, 1.f); }

void Scrollbar::onEnable() {
    wasHeld_ = Engine::get().input().pointerHeld();
    dragging_ = false;
}

void Scrollbar::onDisable() { dragging_ = false; }

void Scrollbar::onUpdate() {
    const Input& in = Engine::get().input();
    const bool held = in.pointerHeld();
    const Vec2 p = in.pointerPosition();
    const UIRect* r = rectOf(*this);
    if (held && !wasHeld_ && interactable && r && UiBox{r->center(), r->size}.contains(p) && !underOverlay(object(), p)) {
        dragging_ = true;
        // Grabbing the handle keeps it under the finger where it was taken; a press on
        // the bare track brings the handle's middle to the finger.
        UiBox h = handleBox(r->center(), r->size);
        grab_ = h.contains(p) ? along(p, direction) - along(h.center, direction) : 0.f;
    }
    wasHeld_ = held;
    if (!held || !interactable || !r) {
        dragging_ = false;
        return;
    }
    if (!dragging_) return;
    float len = std::fabs(along(r->size, direction));
    // Measured anew each update, because a ScrollView may change size while its bar is being
    // dragged.
    float handleLen = std::fabs(along(handleBox(r->center(), r->size).size, direction));
    float travel = len - handleLen;
    if (travel <= 0) return;
    float start = along(r->center(), direction) - len / 2 + handleLen / 2;
    // The inverse of handleBox. With start 25, travel 150 and a handle centred at 100 taken at
    // 110, grab_ is 10 and (110 - 10 - 25) / 150 = 0.5, so taking hold changes nothing by itself.
    setValue((along(p, direction) - grab_ - start) / travel);
}

// ---- ScrollView ------------------------------------------------------------------------------------

namespace {

// How far content dragged past an edge shows: less and less the further it goes.
float rubber(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    // The result keeps the sign of over and stays below viewSize: 100 past the edge of a view of
    // 400 shows as (1 - 1 / 1.1375) * 400, about 48.
    return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.f : 1.f);
}

float& axisOf(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float axisOf(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

}  // namespace

void ScrollView::declare(Fields<ScrollView>& f) {
    f.add("content", &ScrollView::content)
        .add("horizontal", &ScrollView::horizontal)
        .add("vertical", &ScrollView::vertical)
        .add("inertia", &ScrollView::inertia)
        .add("decelerationRate", &ScrollView::decelerationRate)
        .add("elasticity", &ScrollView::elasticity)
        .add("movementType", &ScrollView::movementType)
        .add("horizontalScrollbar", &ScrollView::horizontalScrollbar)
        .add("verticalScrollbar", &ScrollView::verticalScrollbar)
        .add("onBeginDrag", &ScrollView::onBeginDrag)
        .add("onEndDrag", &ScrollView::onEndDrag);
}

Vec2 ScrollView::contentPosition() const {
    const Object* c = content.get();
    return c ? c->localPosition().xy() : Vec2{};
}

void ScrollView::setContentPosition(Vec2 p) {
    Object* c = content.get();
    if (!c) return;
    Vec3 lp = c->localPosition();
    if (lp.x != p.x || lp.y != p.y) c->setLocalPosition({p.x, p.y, lp.z});
}

// Measures view and content as min and max corners. Returns false, writing neither, when the view
// has no active UIRect, or the content is missing or has no UIRect.
bool ScrollView::bounds(Bounds& view, Bounds& cont) const {
    const UIRect* v = rectOf(*this);
    const Object* c = content.get();
    const UIRect* cr = c ? c->get<UIRect>() : nullptr;
    if (!v || !cr) return false;
    Vec2 vh{std::fabs(v->size.x) / 2, std::fabs(v->size.y) / 2}, ch{std::fabs(cr->size.x) / 2, std::fabs(cr->size.y) / 2};
    view = {v->center() - vh, v->center() + vh};
    cont = {cr->center() - ch, cr->center() + ch};
    // Content smaller than the view rests against its left and top edges.
    if (cont.max.x - cont.min.x < view.max.x - view.min.x) cont.max.x = cont.min.x + (view.max.x - view.min.x);
    // With y up the top edge is max.y, so the padding goes below: content 100 high with its top at
    // 300, in a view 300 high, counts as 0 to 300.
    if (cont.max.y - cont.min.y < view.max.y - view.min.y) cont.min.y = cont.max.y - (view.max.y - view.min.y);
    return true;
}

// Returns what must be added, after moving by delta, to close a gap at the view's edges. View 0 to
// 300, content -100 to 400, delta 150: the low edge would be at 50, so the offset is -50. A locked
// axis gets 0.
Vec2 ScrollView::edgeOffset(Vec2 delta, const Bounds& view, const Bounds& cont) const {
    Vec2 off;
    if (movementType == MovementType::Unrestricted) return off;
    // Absorbs rounding, so content resting on an edge does not count as past it.
    const float slack = 1e-3f;
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) continue;
        float lo = axisOf(cont.min, axis) + axisOf(delta, axis), hi = axisOf(cont.max, axis) + axisOf(delta, axis);
        float vlo = axisOf(view.min, axis), vhi = axisOf(view.max, axis);
        if (lo > vlo + slack) axisOf(off, axis) = vlo - lo;
        else if (hi < vhi - slack) axisOf(off, axis) = vhi - hi;
    }
    return off;
}

// How far the view has moved through the content: 0 with the low edges together, 1 with the high
// ones, which vertically is the top. View 0 to 300 and content -100 to 400 give 100 / 200 = 0.5.
// Content stretched past an edge gives values outside 0 to 1.
float ScrollView::normalized(int axis, const Bounds& view, const Bounds& cont) const {
    float vlo = axisOf(view.min, axis), clo = axisOf(cont.min, axis);
    float spare = (axisOf(cont.max, axis) - clo) - (axisOf(view.max, axis) - vlo);
    if (spare <= 1e-4f) return vlo > clo ? 1.f : 0.f;
    return (vlo - clo) / spare;
}

Vec2 ScrollView::normalizedPosition() const {
    Bounds view, cont;
    if (!bounds(view, cont)) return {};
    return {normalized(0, view, cont), normalized(1, view, cont)};
}

// Solves normalized for the content's low edge: in its example, v = 1 needs that edge at 0 - 1 *
// 200 = -200, so the content moves by -100. v is not clamped here.
void ScrollView::setNormalized(int axis, float v) {
    Bounds view, cont;
    if (!bounds(view, cont) || std::isnan(v)) return;
    float vlo = axisOf(view.min, axis), clo = axisOf(cont.min, axis);
    float spare = (axisOf(cont.max, axis) - clo) - (axisOf(view.max, axis) - vlo);
    float delta = (vlo - v * spare) - clo;
    if (std::fabs(delta) <= 0.01f) return;
    Vec2 p = contentPosition();
    axisOf(p, axis) += delta;
    setContentPosition(p);
}

void ScrollView::setNormalizedPosition(Vec2 p) {
    setNormalized(0, p.x);
    setNormalized(1, p.y);
}

void ScrollView::onEnable() {
    wasHeld_ = Engine::get().input().pointerHeld();
    pressed_ = dragging_ = false;
    // Moves made while disabled must not count as drag speed.
    prevPosition_ = contentPosition();
}

void ScrollView::onDisable() {
    // Hidden mid-drag: the drag is dropped without its end bindings.
    pressed_ = dragging_ = false;
    velocity_ = {};
}

// A press has two stages: pressed_ once it lands in the view unclaimed, dragging_ once it has
// moved past the threshold. Until then a button under it can still click.
void ScrollView::onUpdate() {
    Engine& eng = Engine::get();
    const Input& in = eng.input();
    const bool held = in.pointerHeld();
    const Vec2 p = in.pointerPosition();

    if (held && !wasHeld_) {
        const UIRect* r = rectOf(*this);
        if (r && r->contains(p) && !underOverlay(object(), p) && !pressClaimed(p)) {
            pressed_ = true;
            pressPointer_ = p;
            velocity_ = {};  // a touch stops a fling
            // The button the engine just pressed for this touch, if it lies in this view.
            Object* target = eng.pointerTarget(p);
            pressedButton_ = isWithin(target, object()) ? target : nullptr;
        }
    }
    wasHeld_ = held;

    if (!held) {
        // Flags are cleared before the bindings run, so they find the drag over. velocity_ stays,
        // and onLateUpdate turns it into the fling.
        if (pressed_ && dragging_) {
            dragging_ = false;
            pressed_ = false;
            fire(onEndDrag);
        }
        pressed_ = false;
        return;
    }
    if (!pressed_ || !content) return;

    if (!dragging_) {
        if ((p - pressPointer_).length() <= kDragThreshold) return;
        dragging_ = true;
        // Anchored where the threshold was passed, not at the press, so the content does not jump
        // by that distance.
        dragPointer_ = p;
        dragContent_ = contentPosition();
        // The drag takes the touch over: the button under it lets go without a click.
        if (Object* b = pressedButton_.get()) {
            // (One that stands for an action lets go of it as its finger goes.)
            if (UIButton* button = b->get<UIButton>(); button && button->held() && button->actionId() == kNoAction)
                button->release(false);
            Engine::get().pointerCancel(b);  // nor does the object's completed press fire
        }
        fire(onBeginDrag);
        if (!dragging_ || !content) return;  // a binding may have hidden the view
    }

    Vec2 cur = contentPosition();
    // Worked out from the start of the drag rather than step by step, so after an overshoot the
    // content meets the finger again at the same spot.
    Vec2 target = dragContent_ + (p - dragPointer_);
    if (!horizontal) target.x = cur.x;
    if (!vertical) target.y = cur.y;
    Bounds view, cont;
    if (movementType != MovementType::Unrestricted && bounds(view, cont)) {
        Vec2 off = edgeOffset(target - cur, view, cont);
        // First back to the edge, then for Elastic part of the overshoot is returned: 100 too far
        // in a view of 400 gives off -100, rubber about -48, and content some 48 past the edge.
        target = target + off;
        if (movementType == MovementType::Elastic) {
            if (off.x != 0) target.x -= rubber(off.x, view.max.x - view.min.x);
            if (off.y != 0) target.y -= rubber(off.y, view.max.y - view.min.y);
        }
    }
    setContentPosition(target);
}

void ScrollView::onLateUpdate() {
    if (!content) return;
    const float dt = Engine::get().time().unscaledDeltaTime;
    if (dt <= 0) return;
    // Has to come before the bounds are measured, as it may move the content, and before
    // syncScrollbars, which would overwrite the player's value.
    readScrollbars();

    Bounds view, cont;
    const bool bounded = bounds(view, cont);
    const Vec2 offset = bounded ? edgeOffset({}, view, cont) : Vec2{};
    Vec2 pos = contentPosition();
    if (!dragging_ && (offset != Vec2{} || velocity_ != Vec2{})) {
        for (int axis = 0; axis < 2; ++axis) {
            float& v = axisOf(velocity_, axis);
            if (!(axis == 0 ? horizontal : vertical)) {
                v = 0;
            } else if (movementType == MovementType::Elastic && axisOf(offset, axis) != 0) {
                float& at = axisOf(pos, axis);
                at = smoothDamp(at, at + axisOf(offset, axis), v, elasticity, dt);
                if (std::fabs(v) < 1) v = 0;
            } else if (inertia) {
                // decelerationRate is the share of speed left after one second, whatever the frame
                // rate: at 0.25, half a second leaves 0.5 and the next half 0.25.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                axisOf(pos, axis) += v * dt;
            } else {
                v = 0;
            }
        }
        if (movementType == MovementType::Clamped && bounded) {
            // pos is not written yet, so its difference from contentPosition() is this frame's
            // move, measured against the bounds taken before it.
            Vec2 fix = edgeOffset(pos - contentPosition(), view, cont);
            pos = pos + fix;
            // Stopped by an edge: the fling is spent along that axis.
            if (fix.x != 0) velocity_.x = 0;
            if (fix.y != 0) velocity_.y = 0;
        }
        setContentPosition(pos);
    }
    // While dragging, the fling speed follows the content's recent motion.
    if (dragging_ && inertia) {
        Vec2 now = (pos - prevPosition_) * (1 / dt);
        // At 60 frames a second this goes a sixth of the way to the new speed, from 0.1 s on all
        // of it. A finger that rests before lifting lets the speed die down, so little fling is
        // left.
        float k = std::min(dt * 10, 1.f);
        velocity_ = velocity_ + (now - velocity_) * k;
    }
    prevPosition_ = pos;
    syncScrollbars();
}

bool ScrollView::pressClaimed(Vec2 p) const {
    if (widgetTakesPress(object(), p)) return true;
    // The linked bars are asked separately, since they need not be children of the view.
    for (const Scrollbar* bar : {horizontalScrollbar.get(), verticalScrollbar.get()})
        if (bar && widgetTakesPress(bar->object(), p)) return true;
    return false;
}

// Compares each bar with the value syncScrollbars remembered; a remembered value below 0 switches
// the test off. The speed is cleared so that a fling does not pull against the player.
void ScrollView::readScrollbars() {
    // A scrollbar the player moved since we last set it scrolls the content.
    if (Scrollbar* bar = horizontalScrollbar.get(); bar && hbarValue_ >= 0 && bar->value() != hbarValue_) {
        setNormalized(0, bar->value());
        velocity_.x = 0;
    }
    if (Scrollbar* bar = verticalScrollbar.get(); bar && vbarValue_ >= 0 && bar->value() != vbarValue_) {
        setNormalized(1, bar->value());
        velocity_.y = 0;
    }
}

void ScrollView::syncScrollbars() {
    Scrollbar* hbar = horizontalScrollbar.get();
    Scrollbar* vbar = verticalScrollbar.get();
    if (!hbar && !vbar) return;
    Bounds view, cont;
    if (!bounds(view, cont)) return;
    const Vec2 off = edgeOffset({}, view, cont);
    auto sync = [&](Scrollbar* bar, int axis, float& last) {
        if (!bar) return;
        // View 300 over content 500 gives a handle size of 0.6; stretched 50 past an edge, 250 /
        // 500 = 0.5.
        float cs = axisOf(cont.max, axis) - axisOf(cont.min, axis), vs = axisOf(view.max, axis) - axisOf(view.min, axis);
        // The handle shrinks while the content is stretched past an edge.
        bar->size = cs > 0 ? clamp((vs - std::fabs(axisOf(off, axis))) / cs, 0.f, 1.f) : 1.f;
        bar->setValueWithoutNotify(normalized(axis, view, cont));
        // Read back because the setter clamps: 1.2 is stored as 1, and remembering 1.2 would make
        // readScrollbars take the bar as moved by the player.
        last = bar->value();
    };
    sync(hbar, 0, hbarValue_);
    sync(vbar, 1, vbarValue_);
}

}  // namespace kb
