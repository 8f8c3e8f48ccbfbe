// The local games service: the player's profile on this machine, the best time
// per leaderboard and the unlocked achievements, kept in games.sqlite; its lists
// open as in-game screens. The profile can always sign in.
#pragma once

#include <string>
#include <vector>

#include "platform/games_service.h"

struct sqlite3;

namespace kb {

class LocalGamesService final : public GamesService {
public:
    // Opens (or creates) the file at path; ":memory:" keeps everything in memory.
    // A damaged file is kept aside as PATH.corrupt-STAMP and a fresh one started.
    // boards are the game's own leaderboards, listed first when showing them all.
    LocalGamesService(const std::string& path, std::vector<std::string> boards);
    ~LocalGamesService() override;

    bool authenticated() const override { return signedIn_; }
    void authenticate(DoneCallback done, bool silent) override;
    void signOut() override;
    std::string userName() const override { return signedIn_ ? name_ : ""; }
    // Fails while signed out; keeps the lower of the stored and the new value.
    void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) override;
    // Empty while signed out; rows <= 0 means every row.
    void loadScores(const std::string& leaderboard, int rows, ScoresCallback done) override;
    void showLeaderboards(const std::string& leaderboard = "") override;
    void showAchievements() override;
    void unlockAchievement(const std::string& id, DoneCallback done) override;
    void setDebugLog(bool on) override { debug_ = on; }

    // Replaces the game's own leaderboards (display order) and the titles shown for them.
    void setBoards(std::vector<std::string> boards, LeaderboardTitles titles = {}) {
        boards_ = std::move(boards);
        titles_ = std::move(titles);
    }
    // Where the data lives (":memory:" after a fallback) and where a damaged file went ("" if none).
    const std::string& path() const { return path_; }
    const std::string& setAside() const { return setAside_; }

private:
    void remember(const std::string& leaderboard);
    bool best(const std::string& leaderboard, int64_t& value) const;
    void debug(const std::string& line) const;

    sqlite3* db_ = nullptr;
    std::string path_, setAside_;
    std::string name_;
    bool signedIn_ = false;
    bool debug_ = false;
    std::vector<std::string> boards_;
    LeaderboardTitles titles_;  // titles_(language)[i] names boards_[i]
};

// A leaderboard value (milliseconds) as the game shows run times: 83456 -> "1:23.46".
std::string millisecondsText(int64_t ms);

}  // namespace kb
