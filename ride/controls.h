// The Ride's controls: the actions the player drives with, their default keys
// and pad buttons, and the axes made of them. Declared to the engine once at
// start; the player sets them on the controls panel (in this order), the
// HUD's buttons stand for the first three (action=gas, brake, swap) and the
// keyboard drive reads the axes.
//
//   gas        Up, W          right trigger, A
//   brake      Down, S        left trigger, B
//   swap       Space          X
//   leanleft   Left, A        the left stick pushed left
//   leanright  Right, D       the left stick pushed right
//   back       Escape         Start, Back      (the engine's back key, set here too)
//
//   "Horizontal"  leanleft -1, leanright +1
//   "Vertical"    brake -1, gas +1
#pragma once

namespace ride {

// Safe to call more than once.
void declareControls();

}  // namespace ride
