// The installed games service, the player-services interface in front of the
// active one, and the scripted provider tests use.
#include "platform/services/games_service.h"

#include <algorithm>
#include <map>

#include "platform/core/engine.h"

namespace kb {
namespace {

// Keeps the process-wide state behind the games service and routes calls to providers. Two
// pointers matter: g_installed owns what gamesService() returns, made on first use, while g_active
// is a non-owning pointer that activate() sets and the PlayerServices functions forward to.
// Installing a provider therefore does not make it active. The registration setters store their
// data here and also hand boards, achievements and rivals to a default provider that already
// exists, so they work before or after its creation. The scripted provider records calls and
// settles outcomes from its public flags, answering through deliver().
GamesService* g_active = nullptr;
bool g_inactiveLogged = false;
std::string g_dataDir;
std::vector<std::string> g_boards;
LeaderboardTitles g_boardTitles;  // shown in place of the ids, same order
std::unique_ptr<GamesService> g_installed;
// Non-owning, and null while a provider passed to setGamesService() is installed, so the setters
// below push nothing into that one.
GamesService* g_local = nullptr;  // g_installed, while that is the default provider made here
std::string g_applicationId;
std::vector<AchievementDef> g_achievements;
std::vector<RivalTime> g_rivals;
ScoreProof g_proof;
RaceRun g_race;

// Answers reach the game at a frame boundary, never inside the call that asked.
void deliver(std::function<void()> fn, double delay = 0) {
    // Without an engine the answer is dropped after the log line: fn never runs, so the caller's
    // callback stays silent.
    if (Engine::exists()) engine().post(std::move(fn), delay);
    else logError("games: no engine is running to deliver an answer to");
}

// The active provider; without one, says so once until one is activated.
GamesService* activeOrNote() {
    if (!g_active && !g_inactiveLogged) {
        g_inactiveLogged = true;
        logInfo("player services: no games service is active; requests answer failure");
    }
    return g_active;
}

// The interface's score list has no row count of its own.
constexpr int kInterfaceRows = 25;

}  // namespace

// The id is copied at construction; a configuration made before setGamesApplicationId() keeps the
// earlier value.
GamesClientConfiguration::GamesClientConfiguration() : applicationId(g_applicationId) {}

GamesService::~GamesService() {
    // The comparison keeps the destruction of some other service from deactivating the current
    // one.
    if (g_active == this) g_active = nullptr;
}

void GamesService::authenticate(DoneCallback done, bool silent) {
    // Narrows three outcomes to a bool: Cancelled and Failed both become false. Callers that must
    // tell them apart use authenticateWithStatus() directly.
    authenticateWithStatus(
        [done = std::move(done)](SignInStatus status) {
            if (done) done(status == SignInStatus::SignedIn);
        },
        silent);
}

GamesService& GamesService::activate() {
    g_active = this;
    g_inactiveLogged = false;
    return *this;
}

void GamesService::loadScores(const std::string& leaderboard, int rows, ScoresCallback done) {
    // Only the rows are passed on. data.valid is dropped, so the caller cannot tell a failed load
    // from an empty board.
    loadScores(leaderboard, LeaderboardStart::TopScores, rows, LeaderboardCollection::Public, LeaderboardTimeSpan::AllTime,
               [done](const LeaderboardScoreData& data) {
                   if (done) done(data.scores);
               });
}

void GamesService::loadTopRuns(const std::string& leaderboard, int rows, RunsCallback done) {
    (void)leaderboard;
    (void)rows;
    if (done) deliver([done] { done({}); });
}

void setGamesScoreProof(ScoreProof proof) { g_proof = std::move(proof); }
// The returned function is empty until one is set, and calling an empty std::function throws, so
// test it first.
const ScoreProof& gamesScoreProof() { return g_proof; }
void setGamesRaceRun(RaceRun race) { g_race = std::move(race); }
const RaceRun& gamesRaceRun() { return g_race; }

GamesService& gamesService() {
    if (!g_installed) {
        // An empty directory means an in-memory store, the same as ":memory:"; a directory "saves"
        // gives "saves/games.sqlite".
        std::string path = g_dataDir.empty() || g_dataDir == ":memory:" ? ":memory:" : g_dataDir + "/games.sqlite";
        auto local = makeDefaultGamesService(path, g_boards);
        local->setBoards(g_boards, g_boardTitles);
        local->setDefinitions(g_achievements, g_rivals);
        // Taken before the move, which leaves local null.
        g_local = local.get();
        g_installed = std::move(local);
    }
    return *g_installed;
}

void setGamesApplicationId(std::string id) { g_applicationId = std::move(id); }

void setGamesAchievements(std::vector<AchievementDef> achievements) {
    g_achievements = std::move(achievements);
    if (g_local) g_local->setDefinitions(g_achievements, g_rivals);
}

const std::vector<AchievementDef>& gamesAchievements() { return g_achievements; }

void setGamesRivals(std::vector<RivalTime> rivals) {
    g_rivals = std::move(rivals);
    if (g_local) g_local->setDefinitions(g_achievements, g_rivals);
}

void setGamesService(std::unique_ptr<GamesService> service) {
    // Cleared first because the assignment below destroys the previous provider, and g_local may
    // point at it. References obtained earlier from gamesService() end here too. With a null
    // service, the next gamesService() call builds the default again.
    g_local = nullptr;
    g_installed = std::move(service);
}

void setGamesDataDir(const std::string& dir) {
    // An unchanged directory returns early, so the open provider and references to it survive.
    if (dir == g_dataDir) return;
    g_dataDir = dir;
    // A local provider open on the old file gives way; the next use opens the new one.
    if (g_local) setGamesService(nullptr);
}

void setGamesLeaderboards(std::vector<std::string> ids, std::vector<std::string> titles) {
    // Fixed titles become a function that ignores the language and returns the same list. An empty
    // list becomes an empty function instead, not one that returns no titles.
    setGamesLeaderboards(std::move(ids), titles.empty() ? LeaderboardTitles()
                                                        : [titles](const std::string&) { return titles; });
}

void setGamesLeaderboards(std::vector<std::string> ids, LeaderboardTitles titles) {
    g_boards = std::move(ids);
    g_boardTitles = std::move(titles);
    if (g_local) g_local->setBoards(g_boards, g_boardTitles);
}

// ---- The player-services interface ----

namespace PlayerServices {

void authenticate(DoneCallback done) {
    // A provider with a player signed in answers yes without asking anything.
    if (GamesService* s = activeOrNote()) return s->authenticate(std::move(done), false);
    // Reached only with no active provider, so done has not been moved from.
    if (done) deliver([done] { done(false); });
}

void authenticateSilently(DoneCallback done) {
    if (GamesService* s = activeOrNote()) return s->authenticate(std::move(done), true);
    if (done) deliver([done] { done(false); });
}

std::string userName() {
    GamesService* s = activeOrNote();
    return s ? s->userName() : "";
}

void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) {
    if (GamesService* s = activeOrNote()) return s->reportScore(score, leaderboard, std::move(done));
    if (done) deliver([done] { done(false); });
}

void loadScores(const std::string& leaderboard, ScoresCallback done) {
    if (GamesService* s = activeOrNote()) return s->loadScores(leaderboard, kInterfaceRows, std::move(done));
    if (done) deliver([done] { done({}); });
}

void showLeaderboardUI() {
    if (GamesService* s = activeOrNote()) s->showLeaderboards("");
}

void showAchievementsUI() {
    if (GamesService* s = activeOrNote()) s->showAchievements();
}

// Reads the pointer directly, so merely asking does not use up the one-time log notice.
GamesService* active() { return g_active; }

}  // namespace PlayerServices

// ---- Scripted provider ----
// Outcomes are decided when the call is made; the state a sign-in changes
// follows when its answer arrives, as with a real service.

void ScriptedGamesService::initialize(const GamesClientConfiguration& config) {
    calls.push_back("initialize");
    GamesService::initialize(config);
}

void ScriptedGamesService::authenticateWithStatus(SignInStatusCallback done, bool silent) {
    calls.push_back(silent ? "authenticate silent" : "authenticate interactive");
    // The order of the tests decides. An existing sign-in wins over every flag, and a cancel beats
    // acceptSignIn but applies only to interactive calls. With cancelSignIn set and the other
    // flags at their defaults, a silent call skips the cancel branch and still ends as SignedIn.
    SignInStatus status = SignInStatus::Failed;
    if (signedIn) status = SignInStatus::SignedIn;
    else if (!silent && cancelSignIn) status = SignInStatus::Cancelled;
    else if (acceptSignIn && (!silent || silentSignIn)) status = SignInStatus::SignedIn;
    // If the service is destroyed before the answer arrives, alive has expired: signedIn is left
    // alone, but done still gets the status. Otherwise signedIn is set before done runs, so the
    // callback already sees authenticated() as true.
    deliver(
        [this, alive = std::weak_ptr<int>(alive_), status, done] {
            if (!alive.expired() && status == SignInStatus::SignedIn) signedIn = true;
            if (done) done(status);
        },
        delay);
}

void ScriptedGamesService::signOut() {
    calls.push_back("signOut");
    signedIn = false;
}

void ScriptedGamesService::reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) {
    calls.push_back("reportScore");
    bool ok = signedIn && reportsSucceed;
    // Recorded during the call, so a test can see the report before done has run.
    if (ok) reported.emplace_back(leaderboard, score);
    deliver([done, ok] { if (done) done(ok); }, delay);
}

void ScriptedGamesService::loadScores(const std::string& leaderboard, LeaderboardStart start, int rows,
                                      LeaderboardCollection collection, LeaderboardTimeSpan span, ScoreDataCallback done) {
    calls.push_back("loadScores");
    loadBoard = leaderboard;
    loadStart = start;
    loadRows = rows;
    loadCollection = collection;
    loadSpan = span;
    LeaderboardScoreData data;
    data.valid = loadsSucceed;
    data.leaderboard = leaderboard;
    if (loadsSucceed) data.scores = scores;
    // Counts the whole scripted list before the cut below: 30 scores with rows 25 answer 25 rows
    // and a count of 30.
    data.approximateCount = static_cast<int64_t>(scores.size());
    // The rows > 0 test makes zero or a negative number mean all rows; without it, 0 would empty
    // the list.
    if (rows > 0 && data.scores.size() > static_cast<size_t>(rows)) data.scores.resize(static_cast<size_t>(rows));
    deliver([done, data = std::move(data)] { if (done) done(data); }, delay);
}

void ScriptedGamesService::showLeaderboards(const std::string& leaderboard) {
    calls.push_back("showLeaderboards");
    ++leaderboardShows;
    leaderboardsShown.push_back(leaderboard);
}

void ScriptedGamesService::showAchievements() {
    calls.push_back("showAchievements");
    ++achievementShows;
}

void ScriptedGamesService::unlockAchievement(const std::string& id, AchievementCallback done) {
    calls.push_back("unlockAchievement");
    bool ok = signedIn, now = false;
    if (ok) {
        // Added on each accepted call, even for an achievement already full; only now tells
        // whether this call filled it.
        unlocked.push_back(id);
        now = addSteps(id, -1);
    }
    deliver([done, ok, now] { if (done) done(ok, now); }, delay);
}

void ScriptedGamesService::incrementAchievement(const std::string& id, int steps, AchievementCallback done) {
    calls.push_back("incrementAchievement");
    bool ok = signedIn && steps > 0, now = false;
    // Short-circuiting leaves steps_ untouched when the call is refused. The steps > 0 condition
    // also matters because addSteps() reads a negative count as "fill it completely".
    if (ok && (now = addSteps(id, steps))) unlocked.push_back(id);
    deliver([done, ok, now] { if (done) done(ok, now); }, delay);
}

// Steps toward an achievement (-1: all of them); true when they fill it now.
bool ScriptedGamesService::addSteps(const std::string& id, int steps) {
    // An id missing from the registered achievements counts as a single-step one.
    int total = 1;
    for (const AchievementDef& a : g_achievements)
        if (a.id == id) total = a.steps;
    int& have = steps_[id];
    // Worked out before have changes, so filling is reported once. With total 5 and have 3, adding
    // 2 gives true and stores 5; one more step fails 5 < 5, gives false, and the minimum holds
    // have at 5.
    const bool now = have < total && (steps < 0 || have + steps >= total);
    have = steps < 0 ? total : std::min(total, have + steps);
    return now;
}

void ScriptedGamesService::setDebugLog(bool on) {
    calls.push_back(on ? "debugLog on" : "debugLog off");
    debugLog = on;
}

}  // namespace kb
