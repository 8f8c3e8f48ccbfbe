#include "ride/timer.h"

#include "ride/run_time.h"

namespace ride {

float timer::totaltime = 0;
kb::Ref<kb::TextLabel> timer::timeText;
int timer::minutes = 0;
float timer::seconds = 0;
timer::Run timer::run = timer::Run::Waiting;

void timer::declare(kb::Fields<timer>& f) { f.add("starttime", &timer::starttime); }

void timer::onStart() {
    run = Run::Waiting;
    startRoutine(begin());
}

kb::Routine timer::begin() {
    for (int i = 0; i < 4; ++i) co_await kb::wait(1);
    // A run that ended before its "GO" never starts its clock.
    if (run != Run::Waiting) co_return;
    timeText = kb::Ref<kb::TextLabel>(object().get<kb::TextLabel>());
    starttime = static_cast<float>(kb::engine().clock());
    run = Run::Timed;
}

void timer::endRun() {
    if (finished()) return;
    run = run == Run::Timed ? Run::Over : Run::OverUntimed;
}

void timer::onUpdate() {
    kb::TextLabel* label = timeText.get();
    if (!label) return;
    // A finished run keeps the time it ended with, whatever is shown again later.
    if (run != Run::Timed) return;
    // The label shows the values of the frame before they are recomputed.
    label->text = runTimeText(minutes, seconds);
    splitRunTime(totaltime, minutes, seconds);
    totaltime = static_cast<float>(kb::engine().clock()) - starttime;
}

}  // namespace ride
