// The run time as players read it: whole minutes, ":", seconds as "0.00".
#pragma once

#include <string>

namespace ride {

// "1:5.25" for 1 minute 5.25 seconds; seconds are rounded half away from zero
// and never carried into the minutes (59.996 s reads "0:60.00").
std::string runTimeText(int minutes, float seconds);

// Whole minutes (truncated seconds / 60) and the remainder of a time in seconds.
void splitRunTime(float totalSeconds, int& minutes, float& seconds);

}  // namespace ride
