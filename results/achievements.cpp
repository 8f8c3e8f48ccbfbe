#include "results/achievements.h"

#include <charconv>
#include <set>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/number_chars.h"
#include "platform/services/games_service.h"
#include "platform/store/store.h"
#include "results/achievement_notice.h"
#include "results/best_time.h"

namespace results::achievements {

namespace {

bool number(const std::string& s, double& out) {
    auto r = kb::fromChars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// An event this file cannot read is said once per run, not at every win.
void sayUnknown(const kb::AchievementDef& a, const std::string& why) {
    static std::set<std::string> said;
    if (said.insert(a.id).second)
        kb::logError(kb::cat("achievements.txt:", a.line, ": achievement ", a.id, ": ", why, "; it cannot be earned"));
}

// Ride levels that have a best time (level1 to level12), the one just won
// among them: its time is stored with its replay at the end of the frame.
int levelsWon(const std::string& justWon) {
    kb::Store& store = kb::engine().store();
    int won = 0;
    for (int i = 1; i <= 12; ++i) {
        const std::string level = "level" + std::to_string(i);
        won += level == justWon || store.getFloat(bestTimeKey(level)) >= 1.0f;
    }
    return won;
}

// The service's answer: an achievement this call unlocked gets its notice.
kb::AchievementCallback announceWhenNew(const std::string& id) {
    return [id](bool success, bool unlockedNow) {
        if (success && unlockedNow) AchievementNotice::announce(id);
    };
}

}  // namespace

std::string checkEvent(const std::vector<std::string>& e) {
    double v = 0;
    if (e.empty()) return "no event";
    if (e[0] == "wins")
        return e.size() == 2 && number(e[1], v) && v >= 1 && v <= 12 && v == static_cast<int>(v) ? "" : "expected 'wins N', N from 1 to 12";
    if (e[0] == "droids") return e.size() == 1 ? "" : "expected 'droids' alone (its steps say how many)";
    if (e[0] == "under") {
        if (e.size() != 3 || !number(e[2], v) || !(v > 0) || v > 3600) return "expected 'under LEVEL SECONDS', SECONDS above 0 up to 3600";
        // A Ride level: those are the runs with a time.
        for (int i = 1; i <= 12; ++i)
            if (e[1] == "level" + std::to_string(i)) return "";
        return "'" + e[1] + "' is not a Ride level (level1 to level12)";
    }
    return "unknown event '" + e[0] + "'";
}

void levelWon(const std::string& levelname, float seconds) {
    kb::GamesService& games = kb::gamesService();
    if (!games.authenticated()) return;
    const int won = levelsWon(levelname);
    for (const kb::AchievementDef& a : kb::gamesAchievements()) {
        if (std::string why = checkEvent(a.event); !why.empty()) {
            sayUnknown(a, why);
            continue;
        }
        double v = 0;
        const std::string& kind = a.event[0];
        if (kind == "wins" && number(a.event[1], v) && won >= v) games.unlockAchievement(a.id, announceWhenNew(a.id));
        if (kind == "under" && a.event[1] == levelname && number(a.event[2], v) && seconds < v)
            games.unlockAchievement(a.id, announceWhenNew(a.id));
    }
}

void droidDowned() {
    kb::GamesService& games = kb::gamesService();
    if (!games.authenticated()) return;
    for (const kb::AchievementDef& a : kb::gamesAchievements())
        if (checkEvent(a.event).empty() && a.event[0] == "droids") games.incrementAchievement(a.id, 1, announceWhenNew(a.id));
}

}  // namespace results::achievements
