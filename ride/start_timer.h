// The start countdown: 3, 2, 1, "GO" at one-second intervals, then it clears away.
#pragma once

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace ride {

class StartTimer : public kb::Component {
public:
    kb::Ref<kb::TextLabel> countdowns;   // the countdown label
    int timerText = 0;                   // the number last shown
    kb::ObjectRef StartTimerText;        // the countdown display, hidden at the end
    kb::ObjectRef lookatmap;             // hidden while counting, shown at the end
    kb::Ref<kb::AudioSource> startsound; // never played by the countdown

    static void declare(kb::Fields<StartTimer>& f);
    void onStart() override;

private:
    kb::Routine countdown();
};

}  // namespace ride
