// The games service: sign-in, leaderboards and achievements.
//
// Two routes, as on the phone: calls made on the service itself (the SDK), and
// calls through the player-services interface (PlayerServices), which forwards
// to whichever service was last activated. Every completion callback is
// delivered on the game thread at a frame boundary, never inside the call.
//
// Providers: the local one keeps the player's profiles, their best times and
// achievements in games.sqlite in the data directory (lower scores rank higher),
// ranks them among the rival times of assets/games/rivals.txt, signs in through
// its own dialog and shows its lists as in-game overlays; while the internet
// cannot be reached (--offline) it answers like a service out of reach. The
// scripted one is for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/games_data.h"

namespace kb {

struct LeaderboardScore {
    int64_t value = 0;
    std::string formatted;  // the service's display text for the value
    std::string player;
    int rank = 0;           // 1 for the best on the board; 0 when the service does not say
    bool own = false;       // the signed-in player's row
};

// What a direct score load asks for: where the rows start, whose rows, and how far back.
enum class LeaderboardStart { TopScores, PlayerCentered };
enum class LeaderboardCollection { Public, Social };
enum class LeaderboardTimeSpan { Daily, Weekly, AllTime };

// The answer of a direct score load.
struct LeaderboardScoreData {
    bool valid = false;            // false: the service could not answer (signed out, out of reach)
    std::string leaderboard;
    std::vector<LeaderboardScore> scores;  // best first
    int64_t approximateCount = 0;  // rows of the whole board in that collection and span
};

using DoneCallback = std::function<void(bool success)>;
// How a sign-in ended: a player is signed in; the player closed the service's
// sign-in screen without signing in (a choice, not a fault); or the service
// could not sign anyone in (out of reach, a silent sign-in with nobody to sign in, an error).
enum class SignInStatus { SignedIn, Cancelled, Failed };
using SignInStatusCallback = std::function<void(SignInStatus status)>;
// The answer of an unlock or an increment: whether the service took it, and
// whether this call is the one that unlocked the achievement (false for one
// unlocked before, and for steps that have not filled it yet).
using AchievementCallback = std::function<void(bool success, bool unlockedNow)>;
using ScoresCallback = std::function<void(const std::vector<LeaderboardScore>& bestFirst)>;
using ScoreDataCallback = std::function<void(const LeaderboardScoreData& data)>;
// A listed run with its replay file's bytes (platform/play/replay_file.h):
// what the game can race as a ghost.
struct LeaderboardRun {
    LeaderboardScore score;
    std::string replay;
};
using RunsCallback = std::function<void(const std::vector<LeaderboardRun>& bestFirst)>;
// Where the replay of the run behind a board's best time lies ("" for none):
// what a provider that proves times sends beside the score. The game gives it.
using ScoreProof = std::function<std::string(const std::string& leaderboard)>;
// Keeps a listed run as the one the second ghost of its board's level rides
// (the game gives it); true when it was kept.
using RaceRun = std::function<bool(const std::string& leaderboard, const LeaderboardRun& run)>;

// The set-up's client configuration. Made with no arguments, every option has
// the service's default (the application id the app registered).
struct GamesClientConfiguration {
    GamesClientConfiguration();
    std::string applicationId;
};

// Titles of the game's leaderboards that follow the game's language: titles(code)
// gives them, in the order of the boards, for the player's language code.
using LeaderboardTitles = std::function<std::vector<std::string>(const std::string& language)>;

class GamesService {
public:
    // A service being destroyed stops being the active provider.
    virtual ~GamesService();

    // Set-up: the configuration this service works with from now on.
    virtual void initialize(const GamesClientConfiguration& config) { config_ = config; }
    const GamesClientConfiguration& configuration() const { return config_; }
    // Makes this service the active provider of the player-services interface; returns it.
    GamesService& activate();
    // True exactly while a player is signed in.
    virtual bool authenticated() const = 0;
    // Signs in; done(true) once a player is signed in (at once when one is).
    // Silent never asks the player anything; otherwise the service may show its
    // own sign-in screen, and done answers once, with the player's choice.
    void authenticate(DoneCallback done, bool silent);
    // The same, telling a player's cancel apart from a failure.
    virtual void authenticateWithStatus(SignInStatusCallback done, bool silent) = 0;
    virtual void signOut() = 0;
    // The signed-in player's display name ("" when signed out).
    virtual std::string userName() const = 0;
    // Sends a score (lower is better) to a leaderboard; done tells the outcome.
    virtual void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) = 0;
    // Rows of a leaderboard, best first: from the top or around the player, of
    // every player or the player's own circle, over all time or the last day or week.
    virtual void loadScores(const std::string& leaderboard, LeaderboardStart start, int rows,
                            LeaderboardCollection collection, LeaderboardTimeSpan span, ScoreDataCallback done) = 0;
    // The top rows of the public all-time board, best first (empty on failure; rows <= 0: all).
    void loadScores(const std::string& leaderboard, int rows, ScoresCallback done);
    // The top runs of a board with their replays, best first (the world record
    // first); empty from a provider that keeps no replays, and on failure.
    virtual void loadTopRuns(const std::string& leaderboard, int rows, RunsCallback done);
    // Called once the game's frames run: work left from an earlier run (reports
    // that never reached the service) is picked up.
    virtual void resume() {}
    // Opens the service's own list of leaderboards (or one) over the game.
    virtual void showLeaderboards(const std::string& leaderboard = "") = 0;
    virtual void showAchievements() = 0;
    virtual void unlockAchievement(const std::string& id, AchievementCallback done) = 0;
    // Adds steps to an achievement that fills up; it unlocks when they reach its total.
    virtual void incrementAchievement(const std::string& id, int steps, AchievementCallback done) = 0;
    // Its own diagnostic lines in the game's log.
    virtual void setDebugLog(bool on) = 0;
    // The game's leaderboards (display order, with their titles) and its
    // achievements and rival times, for a provider that keeps them itself (the
    // local one); a provider whose service knows them already ignores them.
    virtual void setBoards(std::vector<std::string> boards, LeaderboardTitles titles = {}) {
        (void)boards;
        (void)titles;
    }
    virtual void setDefinitions(std::vector<AchievementDef> achievements, std::vector<RivalTime> rivals) {
        (void)achievements;
        (void)rivals;
    }

private:
    GamesClientConfiguration config_;
};

// The service the game talks to directly; a local provider unless one was installed.
GamesService& gamesService();
// The default provider, made at the first use of gamesService(): the platform's
// local one, keeping its data in the file at path (":memory:" for none). Each
// platform's backends define it.
std::unique_ptr<GamesService> makeDefaultGamesService(const std::string& path, std::vector<std::string> boards);
// Installs a provider (tests install the scripted one); null puts the default back.
void setGamesService(std::unique_ptr<GamesService> service);
// Where the local provider keeps games.sqlite; set by the app before first use.
void setGamesDataDir(const std::string& dir);
// The game's leaderboards in display order (one per level); the local provider
// lists these, then any other board it has seen, when showing all leaderboards.
void setGamesLeaderboards(std::vector<std::string> ids, std::vector<std::string> titles = {});
// The same, with titles that follow the game's language: titles(code) gives
// them, in the order of ids, for the player's language code (platform/core/texts.h).
void setGamesLeaderboards(std::vector<std::string> ids, LeaderboardTitles titles);
// The game's application id on the service: the default of every client configuration.
void setGamesApplicationId(std::string id);
// The game's achievements (assets/games/achievements.txt), which the local
// provider lists, and the rival times it ranks the player among (their level
// numbers count the leaderboards of setGamesLeaderboards from 1).
void setGamesAchievements(std::vector<AchievementDef> achievements);
const std::vector<AchievementDef>& gamesAchievements();
void setGamesRivals(std::vector<RivalTime> rivals);

// How a provider finds the replay of a board's best run (ride/best_run.h).
void setGamesScoreProof(ScoreProof proof);
const ScoreProof& gamesScoreProof();
// What a board's screen does with a run the player picks to race.
void setGamesRaceRun(RaceRun race);
const RaceRun& gamesRaceRun();

// The player-services interface: forwards every call to the active provider;
// without one, callbacks report failure and the rest does nothing.
namespace PlayerServices {
// Signs the local user in, signing in first if needed: with nobody signed in,
// the provider asks the player (its own sign-in screen). done(true) once a
// player is signed in; false when the player cancels or the sign-in fails.
void authenticate(DoneCallback done);
// The same without asking the player anything (the sign-in at a screen's start):
// true only when a player is signed in or the provider signs one in on its own.
void authenticateSilently(DoneCallback done);
std::string userName();
void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done);
void loadScores(const std::string& leaderboard, ScoresCallback done);
void showLeaderboardUI();
void showAchievementsUI();
GamesService* active();
}  // namespace PlayerServices

// A provider whose answers a test sets: sign-in accepted, failed or cancelled
// by the player, silent or only interactive; reports that succeed or fail; and
// how long each answer takes (unscaled seconds).
class ScriptedGamesService : public GamesService {
public:
    bool acceptSignIn = true;       // an interactive sign-in (and a silent one, with silentSignIn) succeeds; false: it fails
    bool silentSignIn = true;       // a silent sign-in may succeed while nobody is signed in; false: only an interactive one can
    bool cancelSignIn = false;      // the player cancels an interactive sign-in (answers Cancelled, not Failed)
    bool reportsSucceed = true;
    bool loadsSucceed = true;       // false: every score load answers invalid and empty
    double delay = 0;
    bool signedIn = false;
    bool debugLog = false;
    std::string name = "Tester";
    std::vector<std::pair<std::string, int64_t>> reported;  // (leaderboard, score) of each accepted report, in call order
    int leaderboardShows = 0;
    std::vector<std::string> leaderboardsShown;  // the id of each show ("" for all of them)
    int achievementShows = 0;
    std::vector<LeaderboardScore> scores;  // what loadScores answers
    std::vector<std::string> unlocked;     // ids of accepted unlocks and completed increments, in call order
    // Every call a test may want to see, in order: "initialize", "authenticate silent",
    // "authenticate interactive", "signOut", "reportScore", "loadScores",
    // "showLeaderboards", "showAchievements", "unlockAchievement", "incrementAchievement", "debugLog on|off".
    std::vector<std::string> calls;
    // The last direct load's request.
    LeaderboardStart loadStart = LeaderboardStart::TopScores;
    int loadRows = 0;
    LeaderboardCollection loadCollection = LeaderboardCollection::Social;
    LeaderboardTimeSpan loadSpan = LeaderboardTimeSpan::Daily;
    std::string loadBoard;

    void initialize(const GamesClientConfiguration& config) override;
    bool authenticated() const override { return signedIn; }
    void authenticateWithStatus(SignInStatusCallback done, bool silent) override;
    void signOut() override;
    std::string userName() const override { return signedIn ? name : ""; }
    void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) override;
    using GamesService::loadScores;
    void loadScores(const std::string& leaderboard, LeaderboardStart start, int rows, LeaderboardCollection collection,
                    LeaderboardTimeSpan span, ScoreDataCallback done) override;
    void showLeaderboards(const std::string& leaderboard = "") override;
    void showAchievements() override;
    void unlockAchievement(const std::string& id, AchievementCallback done) override;
    void incrementAchievement(const std::string& id, int steps, AchievementCallback done) override;
    void setDebugLog(bool on) override;

    // Steps each achievement has reached (an unlocked one: its total).
    std::map<std::string, int> steps_;

private:
    bool addSteps(const std::string& id, int steps);
    // Answers still on their way check this before touching the service.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kb
