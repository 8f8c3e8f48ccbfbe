/*
 * Registers the player's actions with their default keys and pad buttons, then builds two axes
 * from those action names.
 */
#include "ride/controls.h"

#include "platform/input/input.h"

namespace ride {

void declareControls() {
    using K = kb::Key;
    using P = kb::PadButton;
    kb::declareGameAction({"gas", {{K::Up, K::W}, {P::RightTrigger, P::A}}});
    kb::declareGameAction({"brake", {{K::Down, K::S}, {P::LeftTrigger, P::B}}});
    kb::declareGameAction({"swap", {{K::Space}, {P::X}}});
    kb::declareGameAction({"leanleft", {{K::Left, K::A}, {P::StickLeft}}});
    kb::declareGameAction({"leanright", {{K::Right, K::D}, {P::StickRight}}});
    kb::declareGameAction({"back", {{K::Escape}, {P::Start, P::Back}}});
    kb::declareGameAxis({"Horizontal", "leanleft", "leanright"});
    // Order matters: the first action is the negative end, and the keyboard drive reverses on a
    // negative "Vertical".
    kb::declareGameAxis({"Vertical", "brake", "gas"});
}

}  // namespace ride
