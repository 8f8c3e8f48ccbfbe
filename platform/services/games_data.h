// What the games service knows of the game beyond its leaderboards, as data
// files under assets/games/ (the service's console, for the local provider):
//
//   achievements.txt   one block per achievement:
//                        achievement ID EVENT [ARGS...]   the event that unlocks it (the game reads it)
//                          steps N                        optional: unlocked after N steps (default 1)
//                          CODE TITLE | DESCRIPTION       one line for each of the game's languages
//   rivals.txt         named times on the local leaderboards, one per line:
//                        LEVEL TIME PLAYER                LEVEL 1 to 12, TIME m:ss.mmm, PLAYER the rest
//
// Blank lines and lines starting with '#' are comments. A bad line is an
// AssetError "FILE:LINE: message".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb {

struct AchievementDef {
    std::string id;
    std::vector<std::string> event;   // the words after the id: what unlocks it
    int steps = 1;                    // more than 1: it fills up step by step
    std::vector<std::string> title;   // in the order of the game's languages (platform/core/texts.h)
    std::vector<std::string> description;
    int line = 0;                     // where it starts in its file
};

struct RivalTime {
    int level = 0;        // 1-based: the game's leaderboards in their order
    int64_t value = 0;    // milliseconds
    std::string player;
};

// What the game says of an achievement's event: "" when it knows it, else why not.
using AchievementEventCheck = std::string (*)(const std::vector<std::string>& event);
// Reads achievements.txt (text, named file in errors), in the game's
// languages; with checkEvent, an
// event the game does not know is an error at its line. Throws AssetError.
std::vector<AchievementDef> readAchievements(const std::string& text, const std::string& file,
                                             AchievementEventCheck checkEvent = nullptr);
// Reads rivals.txt; levels runs from 1 to levels. Throws AssetError.
std::vector<RivalTime> readRivals(const std::string& text, const std::string& file, int levels);
// The whole file at path, or an AssetError "PATH:0: cannot open ...".
std::string readDataFile(const std::string& path);

}  // namespace kb
