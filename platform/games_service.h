// The games service: sign-in, leaderboards and achievements.
//
// Two routes, as on the phone: calls made on the service itself (the SDK), and
// calls through the player-services interface (PlayerServices), which forwards
// to whichever service was last activated. Every completion callback is
// delivered on the game thread at a frame boundary, never inside the call.
//
// Providers: the local one keeps a local player profile and the leaderboards in
// games.sqlite in the data directory (lower scores rank higher) and shows its
// leaderboards as an in-game overlay; the scripted one is for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kb {

struct LeaderboardScore {
    int64_t value = 0;
    std::string formatted;  // the service's display text for the value
    std::string player;
};

using DoneCallback = std::function<void(bool success)>;
using ScoresCallback = std::function<void(const std::vector<LeaderboardScore>& bestFirst)>;

class GamesService {
public:
    // A service being destroyed stops being the active provider.
    virtual ~GamesService();

    // Makes this service the active provider of the player-services interface.
    void activate();
    // True exactly while a player is signed in.
    virtual bool authenticated() const = 0;
    // Signs in (interactively when silent is false); done(true) when signed in.
    virtual void authenticate(DoneCallback done, bool silent) = 0;
    virtual void signOut() = 0;
    // The signed-in player's display name ("" when signed out).
    virtual std::string userName() const = 0;
    // Sends a score (lower is better) to a leaderboard; done tells the outcome.
    virtual void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) = 0;
    // The top rows of a leaderboard, best first (empty on failure).
    virtual void loadScores(const std::string& leaderboard, int rows, ScoresCallback done) = 0;
    // Opens the service's own list of leaderboards (or one) over the game.
    virtual void showLeaderboards(const std::string& leaderboard = "") = 0;
    virtual void showAchievements() = 0;
    virtual void unlockAchievement(const std::string& id, DoneCallback done) = 0;
    // Its own diagnostic lines in the game's log.
    virtual void setDebugLog(bool on) = 0;
};

// The service the game talks to directly; a local provider unless one was installed.
GamesService& gamesService();
// Installs a provider (tests install the scripted one); null puts the default back.
void setGamesService(std::unique_ptr<GamesService> service);
// Where the local provider keeps games.sqlite; set by the app before first use.
void setGamesDataDir(const std::string& dir);
// The game's leaderboards in display order (one per level); the local provider
// lists these, then any other board it has seen, when showing all leaderboards.
void setGamesLeaderboards(std::vector<std::string> ids, std::vector<std::string> titles = {});
// The same, with titles that follow the game's language: titles(code) gives
// them, in the order of ids, for a stored "Language" code.
using LeaderboardTitles = std::function<std::vector<std::string>(const std::string& language)>;
void setGamesLeaderboards(std::vector<std::string> ids, LeaderboardTitles titles);

// The player-services interface: forwards every call to the active provider;
// without one, callbacks report failure and the rest does nothing.
namespace PlayerServices {
void authenticate(DoneCallback done);
std::string userName();
void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done);
void loadScores(const std::string& leaderboard, ScoresCallback done);
void showLeaderboardUI();
void showAchievementsUI();
GamesService* active();
}  // namespace PlayerServices

// A provider whose answers a test sets: sign-in accepted or declined, reports
// that succeed or fail, and how long each answer takes (unscaled seconds).
class ScriptedGamesService : public GamesService {
public:
    bool acceptSignIn = true;
    bool reportsSucceed = true;
    double delay = 0;
    bool signedIn = false;
    std::string name = "Tester";
    std::vector<std::pair<std::string, int64_t>> reported;  // (leaderboard, score) of each accepted report, in call order
    int leaderboardShows = 0;
    int achievementShows = 0;
    std::vector<LeaderboardScore> scores;  // what loadScores answers

    bool authenticated() const override { return signedIn; }
    void authenticate(DoneCallback done, bool silent) override;
    void signOut() override { signedIn = false; }
    std::string userName() const override { return signedIn ? name : ""; }
    void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) override;
    void loadScores(const std::string& leaderboard, int rows, ScoresCallback done) override;
    void showLeaderboards(const std::string&) override { ++leaderboardShows; }
    void showAchievements() override { ++achievementShows; }
    void unlockAchievement(const std::string& id, DoneCallback done) override;
    void setDebugLog(bool) override {}

private:
    // Answers still on their way check this before touching the service.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kb
