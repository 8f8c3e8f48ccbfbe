// A loop-the-loop crosses its own way in: its track comes in two halves, and
// gates switch which half the bike rides on. The gate at the top hands the
// bike from the climb to the descent; the gate past the exit puts it back.
#pragma once

#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"

namespace ride {

class LoopGate : public kb::Component {
public:
    kb::ObjectRef open;   // the half of the track that becomes solid
    kb::ObjectRef close;  // the half that lets the bike through
    static void declare(kb::Fields<LoopGate>& f);
    void onTriggerEnter2D(kb::Collider2D& other) override;
};

}  // namespace ride
