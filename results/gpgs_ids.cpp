/*
 * Turns the ids given by the build into strings and serves them by level order, by display title
 * and by the constant name a scene field holds. The build stops if the application id or the first
 * or last leaderboard id is undefined. Titles and boards run in the same order, so entry i of both
 * belongs to level i + 1.
 */
#include "results/gpgs_ids.h"

#include <utility>

#include "platform/core/fields.h"

// The build gives this file every games-service id; nothing else holds one.
#if !defined(KNOBBY_GAMES_APP_ID) || !defined(KNOBBY_LEADERBOARD_1) || !defined(KNOBBY_LEADERBOARD_12)
#error "the games service's ids are build settings: configure with CMake (the \"games service\" block of CMakeLists.txt)"
#endif

namespace results {

// These are set during static initialization, so a static initializer in another source file
// cannot count on them being filled yet.
const std::string GPGSIds::leaderboard_level_one = KNOBBY_LEADERBOARD_1;
const std::string GPGSIds::leaderboard_level_2 = KNOBBY_LEADERBOARD_2;
const std::string GPGSIds::leaderboard_level_3 = KNOBBY_LEADERBOARD_3;
const std::string GPGSIds::leaderboard_level_4 = KNOBBY_LEADERBOARD_4;
const std::string GPGSIds::leaderboard_level_5 = KNOBBY_LEADERBOARD_5;
const std::string GPGSIds::leaderboard_level_6 = KNOBBY_LEADERBOARD_6;
const std::string GPGSIds::leaderboard_level_7 = KNOBBY_LEADERBOARD_7;
const std::string GPGSIds::leaderboard_level_8 = KNOBBY_LEADERBOARD_8;
const std::string GPGSIds::leaderboard_level_9 = KNOBBY_LEADERBOARD_9;
const std::string GPGSIds::leaderboard_level_10 = KNOBBY_LEADERBOARD_10;
const std::string GPGSIds::leaderboard_level_11 = KNOBBY_LEADERBOARD_11;
const std::string GPGSIds::leaderboard_level_12 = KNOBBY_LEADERBOARD_12;

const std::string& gamesApplicationId() {
    // Built on the first call, so unlike the constants above it is ready even for a caller that
    // runs during static initialization.
    static const std::string id = KNOBBY_GAMES_APP_ID;
    return id;
}

std::vector<std::string> GPGSIds::titles(const std::string& language) {
    static const std::pair<const char*, const char*> patterns[] = {
        {"Rus", "Уровень "}, {"Jap", "レベル "}, {"Chi", "第"}, {"Kor", "레벨 "}, {"Ger", "Level "},
        {"Ita", "Livello "}, {"Spa", "Nivel "},  {"Fra", "Niveau "},
    };
    // English stands until a code matches, so "Eng" and "", which have no row, both give "Level
    // 1".
    std::string before = "Level ", after;
    for (auto& [code, text] : patterns)
        if (language == code) before = text;
    // Chinese puts the number between two characters: level 3 reads "第3关".
    if (language == "Chi") after = "关";
    std::vector<std::string> t;
    for (int i = 1; i <= 12; ++i) t.push_back(before + std::to_string(i) + after);
    return t;
}

// The order is a rule, not a convenience: boardOfLevel and levelOfBoard turn positions into level
// numbers, so a board moved here would be tied to another level.
std::vector<std::string> GPGSIds::all() {
    return {leaderboard_level_one, leaderboard_level_2, leaderboard_level_3, leaderboard_level_4,
            leaderboard_level_5,   leaderboard_level_6, leaderboard_level_7, leaderboard_level_8,
            leaderboard_level_9,   leaderboard_level_10, leaderboard_level_11, leaderboard_level_12};
}

std::string leaderboardField(std::string_view v) {
    constexpr std::string_view prefix = "GPGSIds.";
    // substr stops at the end of the text, so "" or anything shorter than the prefix compares
    // unequal and comes back unchanged.
    if (v.substr(0, prefix.size()) != prefix) return std::string(v);
    static const std::pair<const char*, const std::string*> constants[] = {
        {"leaderboard_level_one", &GPGSIds::leaderboard_level_one}, {"leaderboard_level_2", &GPGSIds::leaderboard_level_2},
        {"leaderboard_level_3", &GPGSIds::leaderboard_level_3},     {"leaderboard_level_4", &GPGSIds::leaderboard_level_4},
        {"leaderboard_level_5", &GPGSIds::leaderboard_level_5},     {"leaderboard_level_6", &GPGSIds::leaderboard_level_6},
        {"leaderboard_level_7", &GPGSIds::leaderboard_level_7},     {"leaderboard_level_8", &GPGSIds::leaderboard_level_8},
        {"leaderboard_level_9", &GPGSIds::leaderboard_level_9},     {"leaderboard_level_10", &GPGSIds::leaderboard_level_10},
        {"leaderboard_level_11", &GPGSIds::leaderboard_level_11},   {"leaderboard_level_12", &GPGSIds::leaderboard_level_12},
    };
    std::string_view name = v.substr(prefix.size());
    for (auto& [n, value] : constants)
        if (name == n) return *value;
    // Reached by a name that has the prefix but no row, such as "GPGSIds.leaderboard_level_1" (the
    // first is spelled leaderboard_level_one), so a misspelling is not taken for a board's id.
    throw kb::FieldError("'" + std::string(v) +
                         "' is not a leaderboard of GPGSIds (leaderboard_level_one, leaderboard_level_2 ... leaderboard_level_12)");
}

}  // namespace results
