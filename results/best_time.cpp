/*
 * Formats a time by passing the caller's minutes and remainder through the split and then the
 * formatter.
 */
#include "results/best_time.h"

#include "ride/run_time.h"

namespace results {

std::string timeText(float seconds, int& minutes, float& remainder) {
    ride::splitRunTime(seconds, minutes, remainder);
    return ride::runTimeText(minutes, remainder);
}

}  // namespace results
