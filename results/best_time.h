// A level's best time: the settings key and the text it is shown in.
#pragma once

#include <string>

namespace results {

// "Time" followed by the level's scene name.
inline std::string bestTimeKey(const std::string& levelname) { return "Time" + levelname; }

// The time text of a time in seconds: "1:23.46" for 83.456.
std::string timeText(float seconds, int& minutes, float& remainder);

}  // namespace results
