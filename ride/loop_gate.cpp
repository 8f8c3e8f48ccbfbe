/*
 * Switches the colliders of two track halves when the player enters.
 */
#include "ride/loop_gate.h"

namespace ride {

void LoopGate::declare(kb::Fields<LoopGate>& f) { f.add("open", &LoopGate::open).add("close", &LoopGate::close); }

void LoopGate::onTriggerEnter2D(kb::Collider2D& other) {
    if (other.object().tag() != "Player") return;
    // One half turns solid before the other lets go, so there is no moment with both off.
    if (open)
        if (auto* c = open->get<kb::Collider2D>()) c->setEnabled(true);
    if (close)
        if (auto* c = close->get<kb::Collider2D>()) c->setEnabled(false);
}

}  // namespace ride
