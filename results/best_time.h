// A level's best time in the settings store, and the text it is shown in.
#pragma once

#include <string>

#include "ride/best_run.h"

namespace results {

// "Time" followed by the level's scene name (kept with its replay: ride/best_run.h).
inline std::string bestTimeKey(const std::string& levelname) { return ride::bestTimeKey(levelname); }

// The time text of a time in seconds: "1:23.46" for 83.456.
std::string timeText(float seconds, int& minutes, float& remainder);

}  // namespace results
