#include "ride/timer.h"

#include "ride/run_time.h"

namespace ride {

float timer::totaltime = 0;
kb::Ref<kb::TextLabel> timer::timeText;
int timer::minutes = 0;
float timer::seconds = 0;

void timer::declare(kb::Fields<timer>& f) { f.add("starttime", &timer::starttime); }

void timer::onStart() { startRoutine(begin()); }

kb::Routine timer::begin() {
    for (int i = 0; i < 4; ++i) co_await kb::wait(1);
    timeText = kb::Ref<kb::TextLabel>(object().get<kb::TextLabel>());
    starttime = static_cast<float>(kb::engine().clock());
}

void timer::onUpdate() {
    kb::TextLabel* label = timeText.get();
    if (!label) return;
    // The label shows the values of the frame before they are recomputed.
    label->text = runTimeText(minutes, seconds);
    splitRunTime(totaltime, minutes, seconds);
    totaltime = static_cast<float>(kb::engine().clock()) - starttime;
}

}  // namespace ride
