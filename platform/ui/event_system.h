// The interface's selection: one object at a time (a button, normally) that the
// keyboard and a pad work on. Enter (A) clicks the selected button; the arrow
// keys (the D-pad) move the selection to the nearest button in their
// direction; the selected button is drawn highlighted. Screens select their
// main button when they show (FirstSelected); where nothing is selected, the
// first move picks the button nearest the middle of the screen, except while a
// button for one of the game's actions is on screen (a ride's HUD), whose
// arrow keys are the game's. The selection reaches only the
// buttons the player can see: an on-top screen's while one is shown, and those
// of the topmost panel drawn over the whole screen (a pause panel, a level map).
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace kb {

class EventSystem {
public:
    // The selected object; null when nothing is, or once it was hidden or destroyed.
    Object* selected() const { return selected_.get(); }
    // Selects o (null clears). A hidden object may be selected, but the
    // selection clears at the next input phase unless o is shown by then.
    void setSelected(Object* o) { selected_ = ObjectRef(o); }

    // ---- Called by the engine's input phase ----
    // Clears a selection whose object is hidden or gone.
    void dropHidden();
    // Enter: a completed press of the selected button (press, release and click
    // bindings, then the object's completed-press callbacks). False when nothing
    // selected could take it: no button, not interactable, or under an overlay.
    bool clickSelected();
    // An arrow key: selects the nearest reachable button whose centre lies in
    // that direction (on the canvas, y up) from the selected one's. False when
    // nothing is selected or no button lies that way.
    bool moveSelection(Vec2 direction);
    // Selects the reachable button whose centre lies nearest the canvas point.
    // False when there is none.
    bool selectNearest(Vec2 canvasPoint);

private:
    ObjectRef selected_;
};

}  // namespace kb
