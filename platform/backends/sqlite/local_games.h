// The local games service: the player's profiles on this machine, each one's
// best time per leaderboard and achievements, kept in games.sqlite; rival
// times from the game's data rank beside them. Signing in asks for a profile
// name in the service's own dialog (the last one offered); the sign-in lasts
// across runs until the player signs out. Its lists open as in-game screens.
// While the internet cannot be reached (--offline) it answers as a service out
// of reach: sign-in, reports, loads and unlocks fail.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/games_service.h"

struct sqlite3;

namespace kb {

class LocalGamesService final : public GamesService {
public:
    // Opens (or creates) the file at path; ":memory:" keeps everything in memory.
    // A damaged file is kept aside as PATH.corrupt-STAMP and a fresh one started.
    // boards are the game's own leaderboards, listed first when showing them all.
    LocalGamesService(const std::string& path, std::vector<std::string> boards);
    ~LocalGamesService() override;

    void initialize(const GamesClientConfiguration& config) override;
    bool authenticated() const override { return signedIn_; }
    // Silent: succeeds only while signed in. Interactive: the sign-in dialog,
    // unless a player is signed in already (its Cancel answers Cancelled).
    // Out of reach both fail; an interactive one also says so on screen.
    void authenticateWithStatus(SignInStatusCallback done, bool silent) override;
    void signOut() override;
    std::string userName() const override { return signedIn_ ? name_ : ""; }
    // Fails while signed out; keeps the lower of the stored and the new value.
    void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) override;
    // Invalid (and empty) while signed out. Public: every profile here and the
    // rivals; Social: the player's own row. Rivals have no date: all-time only.
    using GamesService::loadScores;
    void loadScores(const std::string& leaderboard, LeaderboardStart start, int rows, LeaderboardCollection collection,
                    LeaderboardTimeSpan span, ScoreDataCallback done) override;
    // All boards: the player's best on each. One board: its ranking, the player's row marked.
    void showLeaderboards(const std::string& leaderboard = "") override;
    // Every defined achievement, unlocked or locked (with its progress), then any other unlocked one.
    void showAchievements() override;
    void unlockAchievement(const std::string& id, AchievementCallback done) override;
    void incrementAchievement(const std::string& id, int steps, AchievementCallback done) override;
    void setDebugLog(bool on) override { debug_ = on; }

    // What the sign-in dialog does when the player confirms: signs in as name
    // (blanks at the ends dropped; at most kProfileNameLength characters, no
    // control characters). False, changing nothing, for a name it cannot take.
    bool signIn(const std::string& name);
    // The profile name offered for the next sign-in ("" before the first).
    const std::string& lastName() const { return name_; }

    // Replaces the game's own leaderboards (display order) and the titles shown for them.
    void setBoards(std::vector<std::string> boards, LeaderboardTitles titles = {}) override {
        boards_ = std::move(boards);
        titles_ = std::move(titles);
    }
    // The achievements it knows and the rival times on the game's boards.
    void setDefinitions(std::vector<AchievementDef> achievements, std::vector<RivalTime> rivals) override {
        achievements_ = std::move(achievements);
        rivals_ = std::move(rivals);
    }
    // Where the data lives (":memory:" after a fallback) and where a damaged file went ("" if none).
    const std::string& path() const { return path_; }
    const std::string& setAside() const { return setAside_; }

private:
    void remember(const std::string& leaderboard);
    bool best(const std::string& leaderboard, int64_t& value) const;
    void debug(const std::string& line) const;
    // Every row of a board in that collection and span, ranked, best first.
    std::vector<LeaderboardScore> ranking(const std::string& leaderboard, LeaderboardCollection collection,
                                          LeaderboardTimeSpan span) const;
    const AchievementDef* definition(const std::string& id) const;
    bool addSteps(const std::string& id, int steps, const char* what, bool& unlockedNow);

    sqlite3* db_ = nullptr;
    std::string path_, setAside_;
    std::string name_;
    bool signedIn_ = false;
    bool debug_ = false;
    std::vector<std::string> boards_;
    LeaderboardTitles titles_;  // titles_(language)[i] names boards_[i]
    std::vector<AchievementDef> achievements_;
    std::vector<RivalTime> rivals_;
    // Answers of the sign-in dialog check this before touching the service.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// A leaderboard value (milliseconds) as the game shows run times: 83456 -> "1:23.46".
std::string millisecondsText(int64_t ms);

}  // namespace kb
