// The interface's selection: one object at a time (a button, normally) that the
// keyboard works on. Enter clicks the selected button; the arrow keys move the
// selection to the nearest button in their direction; the selected button is
// drawn highlighted. Nothing is selected until the game selects something, so
// screens that never do keep their arrow keys for themselves.
#pragma once

#include "platform/math.h"
#include "platform/object.h"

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
    // An arrow key: selects the nearest shown, interactable button whose centre
    // lies in that direction (on the canvas, y up) from the selected one's.
    // False when nothing is selected or no button lies that way.
    bool moveSelection(Vec2 direction);
    // Selects the shown, interactable button whose centre lies nearest the
    // canvas point (an overlay's own when one is shown). False when there is none.
    bool selectNearest(Vec2 canvasPoint);

private:
    ObjectRef selected_;
};

}  // namespace kb
