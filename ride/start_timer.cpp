/*
 * Starts a coroutine that counts down on the label once a second, then hides the countdown display
 * and shows lookatmap.
 */
#include "ride/start_timer.h"

#include <string>

namespace ride {

void StartTimer::declare(kb::Fields<StartTimer>& f) {
    f.add("countdowns", &StartTimer::countdowns).add("timerText", &StartTimer::timerText);
    f.add("StartTimerText", &StartTimer::StartTimerText).add("lookatmap", &StartTimer::lookatmap);
    f.add("startsound", &StartTimer::startsound);
}

void StartTimer::onStart() {
    if (lookatmap) lookatmap->setShown(false);
    startRoutine(countdown());
}

kb::Routine StartTimer::countdown() {
    int count = 5;
    co_await kb::wait(1);
    for (;;) {
        --count;
        kb::logError(std::to_string(count));
        // The label runs one behind count: 4, 3, 2 show 3, 2, 1. Count 1 shows GO, four seconds
        // in, as timer::begin starts the clock.
        timerText = count - 1;
        if (countdowns) countdowns->text = std::to_string(timerText);
        if (count == 1 && countdowns) countdowns->text = "GO";
        if (count <= 0) {
            if (StartTimerText) StartTimerText->setShown(false);
            if (lookatmap) lookatmap->setShown(true);
            co_return;
        }
        co_await kb::wait(1);
    }
}

}  // namespace ride
