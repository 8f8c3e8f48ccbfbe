/*
 * Splits a time in seconds into minutes and a remainder, and formats such a pair from a whole
 * number of hundredths.
 */
#include "ride/run_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ride {

std::string runTimeText(int minutes, float seconds) {
    double hundredths = std::round(static_cast<double>(seconds) * 100.0);  // half away from zero
    long long h = static_cast<long long>(hundredths);
    char buf[64];
    // The sign is written apart because -0.50 gives h / 100 == 0, which would lose it.
    std::snprintf(buf, sizeof buf, "%d:%s%lld.%02lld", minutes, h < 0 ? "-" : "", std::llabs(h) / 100, std::llabs(h) % 100);
    return buf;
}

void splitRunTime(float totalSeconds, int& minutes, float& seconds) {
    minutes = static_cast<int>(totalSeconds) / 60;
    seconds = std::fmod(totalSeconds, 60.f);
}

}  // namespace ride
