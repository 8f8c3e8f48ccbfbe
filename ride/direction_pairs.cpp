/*
 * Copies the shared Buttons::swap flag every frame and shows or hides children of the component's
 * own object by index, so the order of the children in the scene matters.
 */
#include "ride/direction_pairs.h"

#include "ride/buttons.h"

namespace ride {

namespace {
// An index past the last child is ignored, so an object with fewer children is left as it is.
void showChild(kb::Object& o, int i, bool shown) {
    if (i < o.childCount()) o.child(i)->setShown(shown);
}
}  // namespace

void swap::declare(kb::Fields<swap>& f) {
    f.add("leg2", &swap::leg2).add("leg", &swap::leg).add("body", &swap::body).add("head", &swap::head).add("arm", &swap::arm);
    f.add("s_wap", &swap::s_wap);
}

void swap::onStart() { s_wap = Buttons::swap; }

void swap::onUpdate() {
    s_wap = Buttons::swap;
    if (s_wap) {
        showChild(object(), 1, true);
        showChild(object(), 0, false);
    } else {
        showChild(object(), 0, true);
        showChild(object(), 1, false);
    }
}

void Bodyswap::declare(kb::Fields<Bodyswap>& f) { f.add("s_wap", &Bodyswap::s_wap); }

void Bodyswap::onStart() { s_wap = Buttons::swap; }

void Bodyswap::onUpdate() {
    s_wap = Buttons::swap;
    // There is no other branch: after a swap, child 0 stays shown and child 1 hidden even when the
    // flag clears.
    if (s_wap) {
        showChild(object(), 0, true);
        showChild(object(), 1, false);
    }
}

void WHEEL_SOUND::declare(kb::Fields<WHEEL_SOUND>& f) {
    f.add("target", &WHEEL_SOUND::target).add("newposition", &WHEEL_SOUND::newposition);
}

void WHEEL_SOUND::onUpdate() {
    if (target) (void)target->position();
}

}  // namespace ride
