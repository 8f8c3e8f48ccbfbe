/*
 * Loads leaderboard scores at a component's start and writes them into text labels. Both
 * components give up at once when the player is not signed in, and neither tries again later.
 * Scores arrive in a callback, which first checks that the component still exists. WorldRecord
 * passes the top score through show to worldRecordText; WorldRecordVantor lists the formatted
 * scores it receives.
 */
#include "results/world_record.h"

#include "platform/services/games_service.h"
#include "results/gpgs_ids.h"

namespace results {

std::optional<std::string> worldRecordText(int64_t ms) {
    // Also guards the cutting below: "999" would leave no digits for the seconds, and std::stoll
    // throws on an empty string. 1000 is the first value to pass, as "0:1,000".
    if (ms < 1000) return std::nullopt;
    const std::string str = std::to_string(ms);
    // The whole seconds are all but the last three digits, which are the
    // milliseconds: every score keeps three digits after the comma.
    const int64_t S = std::stoll(str.substr(0, str.size() - 3));
    // 605007 splits into 605 and "007": 605 / 60 is 10 and 605 % 60 is 5, giving "10:5,007".
    return std::to_string(S / 60) + ":" + std::to_string(S % 60) + "," + str.substr(str.size() - 3);
}

// ---- WorldRecord ----

void WorldRecord::declare(kb::Fields<WorldRecord>& f) {
    f.add("WorldRecordText", &WorldRecord::WorldRecordText).add("LeaderboardID", &WorldRecord::LeaderboardID, &leaderboardField);
    f.add("LookAtLBNoAuth", &WorldRecord::LookAtLBNoAuth);
}

void WorldRecord::onStart() {
    kb::GamesService& games = kb::gamesService();
    if (!games.authenticated()) return;
    games.loadScores(LeaderboardID, kb::LeaderboardStart::TopScores, 1, kb::LeaderboardCollection::Public,
                     kb::LeaderboardTimeSpan::AllTime, [this, alive = std::weak_ptr<int>(alive_)](const kb::LeaderboardScoreData& data) {
                         if (alive.expired() || !data.valid || data.scores.empty()) return;
                         show(data.scores.front().value);
                     });
}

void WorldRecord::show(int64_t score) {
    topScore = score;
    str = std::to_string(topScore);
    std::optional<std::string> text = worldRecordText(topScore);
    // Leaves the label as it was, and keeps size() - 3 below from wrapping round on a short
    // string.
    if (!text) return;
    min = str.substr(0, str.size() - 3);
    aftersec = str.substr(str.size() - 3);
    if (WorldRecordText) WorldRecordText->text = *text;
}

// ---- WorldRecordVantor ----

void WorldRecordVantor::declare(kb::Fields<WorldRecordVantor>& f) { f.add("BestScore", &WorldRecordVantor::BestScore); }

void WorldRecordVantor::onStart() {
    if (!kb::gamesService().authenticated()) return;
    kb::PlayerServices::loadScores(GPGSIds::leaderboard_level_2, [this, alive = std::weak_ptr<int>(alive_)](
                                                                     const std::vector<kb::LeaderboardScore>& scores) {
        if (alive.expired()) return;
        if (scores.empty()) {
            kb::logInfo("No scores loaded");
            return;
        }
        kb::logInfo(kb::cat("Got ", scores.size(), " scores"));
        std::string text = "Leaderboard:\n";
        for (const kb::LeaderboardScore& s : scores) text += "\t" + s.formatted + "\n";
        // A log line stays one line: its breaks and tabs are written as \n and \t.
        std::string line;
        for (char c : text) line += c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
        kb::logInfo(line);
        // The label gets the real breaks and tabs; only the log line has them escaped.
        if (BestScore) BestScore->text = text;
    });
}

}  // namespace results
