// The twelve leaderboards, one per Ride level. The identifiers are build
// settings (KNOBBY_LEADERBOARD_PREFIX followed by the level number in two digits).
#pragma once

#include <string>
#include <vector>

#ifndef KNOBBY_LEADERBOARD_PREFIX
#define KNOBBY_LEADERBOARD_PREFIX "KNOBBYLEADERBD00"
#endif

namespace results {

struct GPGSIds {
    static inline const std::string leaderboard_level_one = KNOBBY_LEADERBOARD_PREFIX "01";
    static inline const std::string leaderboard_level_2 = KNOBBY_LEADERBOARD_PREFIX "02";
    static inline const std::string leaderboard_level_3 = KNOBBY_LEADERBOARD_PREFIX "03";
    static inline const std::string leaderboard_level_4 = KNOBBY_LEADERBOARD_PREFIX "04";
    static inline const std::string leaderboard_level_5 = KNOBBY_LEADERBOARD_PREFIX "05";
    static inline const std::string leaderboard_level_6 = KNOBBY_LEADERBOARD_PREFIX "06";
    static inline const std::string leaderboard_level_7 = KNOBBY_LEADERBOARD_PREFIX "07";
    static inline const std::string leaderboard_level_8 = KNOBBY_LEADERBOARD_PREFIX "08";
    static inline const std::string leaderboard_level_9 = KNOBBY_LEADERBOARD_PREFIX "09";
    static inline const std::string leaderboard_level_10 = KNOBBY_LEADERBOARD_PREFIX "10";
    static inline const std::string leaderboard_level_11 = KNOBBY_LEADERBOARD_PREFIX "11";
    static inline const std::string leaderboard_level_12 = KNOBBY_LEADERBOARD_PREFIX "12";

    // What players call them, in the same order, in a language of the game
    // ("Rus", "Eng", ...; English for "" and any other code), as the service's
    // console would list them for each language.
    static std::vector<std::string> titles(const std::string& language = "Eng") {
        static const std::pair<const char*, const char*> patterns[] = {
            {"Rus", "Уровень "}, {"Jap", "レベル "}, {"Chi", "第"}, {"Kor", "레벨 "}, {"Ger", "Level "},
            {"Ita", "Livello "}, {"Spa", "Nivel "},  {"Fra", "Niveau "},
        };
        std::string before = "Level ", after;
        for (auto& [code, text] : patterns)
            if (language == code) before = text;
        if (language == "Chi") after = "关";
        std::vector<std::string> t;
        for (int i = 1; i <= 12; ++i) t.push_back(before + std::to_string(i) + after);
        return t;
    }

    // All twelve, level 1 first.
    static std::vector<std::string> all() {
        return {leaderboard_level_one, leaderboard_level_2, leaderboard_level_3, leaderboard_level_4,
                leaderboard_level_5,   leaderboard_level_6, leaderboard_level_7, leaderboard_level_8,
                leaderboard_level_9,   leaderboard_level_10, leaderboard_level_11, leaderboard_level_12};
    }
};

}  // namespace results
