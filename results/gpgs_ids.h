// The twelve leaderboards, one per Ride level, and the game's application id on
// the games service. The values are build settings (CMakeLists.txt, the
// "games service" block), seen only by gpgs_ids.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace results {

struct GPGSIds {
    static const std::string leaderboard_level_one;
    static const std::string leaderboard_level_2;
    static const std::string leaderboard_level_3;
    static const std::string leaderboard_level_4;
    static const std::string leaderboard_level_5;
    static const std::string leaderboard_level_6;
    static const std::string leaderboard_level_7;
    static const std::string leaderboard_level_8;
    static const std::string leaderboard_level_9;
    static const std::string leaderboard_level_10;
    static const std::string leaderboard_level_11;
    static const std::string leaderboard_level_12;

    // What players call them, in the same order, in a language of the game
    // ("Rus", "Eng", ...; English for "" and any other code), as the service's
    // console would list them for each language.
    static std::vector<std::string> titles(const std::string& language = "Eng");

    // All twelve, level 1 first.
    static std::vector<std::string> all();
};

// The game's application id on the games service.
const std::string& gamesApplicationId();

// A leaderboard field as a scene sets it: "GPGSIds.leaderboard_level_3" names
// that constant and reads as its value; any other text is taken as it is (""
// included). An unknown constant is a FieldError.
std::string leaderboardField(std::string_view sceneValue);

}  // namespace results
