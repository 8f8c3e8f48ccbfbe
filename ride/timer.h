// The run clock: starts with the "GO", keeps the run time in class-wide fields
// for the result panels and shows it on its own label.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace ride {

class timer : public kb::Component {
public:
    // Where the run of the current Ride scene stands: before its "GO", timed,
    // or over (won or lost) after its clock ran, or over before it ever started.
    // Only a run that was timed to its end has a time worth storing or reporting.
    enum class Run { Waiting, Timed, Over, OverUntimed };
    static Run run;
    // The run ends (a win or a loss): the clock stops where it stands.
    static void endRun();
    static bool finished() { return run == Run::Over || run == Run::OverUntimed; }
    static bool timedToTheEnd() { return run == Run::Over; }

    static float totaltime;              // seconds since the run started
    float starttime = 0;                 // game clock at the run start
    static kb::Ref<kb::TextLabel> timeText;  // the running timer's label; absent before the first run
    static int minutes;
    static float seconds;

    static void declare(kb::Fields<timer>& f);
    void onStart() override;
    void onUpdate() override;

private:
    kb::Routine begin();
};

}  // namespace ride
