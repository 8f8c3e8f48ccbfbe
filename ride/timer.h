// The run clock: starts with the "GO", keeps the run time in class-wide fields
// for the result panels and shows it on its own label.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace ride {

class timer : public kb::Component {
public:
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
