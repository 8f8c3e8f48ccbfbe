// The local games service over games.sqlite. Every answer is worked out when
// the game asks (so nothing waits on the service object later) and delivered
// at the next frame.
#include "platform/backends/sqlite/local_games.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/backends/sqlite/sqlite_file.h"
#include "platform/engine.h"
#include "platform/service_overlay.h"
#include "platform/store.h"

namespace kb {
namespace {

// The layout of games.sqlite. Never change a table in place: players' files hold these.
const std::vector<sqlitefile::Table> kTables = {
    {"profile",
     "CREATE TABLE profile(id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, signed_in INTEGER NOT NULL)"},
    {"scores",
     "CREATE TABLE scores(leaderboard TEXT NOT NULL, player TEXT NOT NULL, value INTEGER NOT NULL, "
     "time INTEGER NOT NULL, PRIMARY KEY (leaderboard, player))"},
    {"achievements", "CREATE TABLE achievements(id TEXT PRIMARY KEY NOT NULL, unlocked INTEGER NOT NULL)"},
    {"leaderboards", "CREATE TABLE leaderboards(id TEXT PRIMARY KEY NOT NULL)"},
};

// One statement, finalized when it goes out of scope.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
            s_ = nullptr;
            logError(cat("games: ", sqlite3_errmsg(db)));
        }
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, const std::string& v) {
        if (s_) sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, int64_t v) {
        if (s_) sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    bool row() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
    // Runs a write; outside a transaction it is committed when this returns.
    bool done(const char* what) {
        if (s_ && sqlite3_step(s_) == SQLITE_DONE) return true;
        logError(cat("games: could not ", what, " (", db_ ? sqlite3_errmsg(db_) : "no database", ")"));
        return false;
    }
    int64_t number(int c) const { return sqlite3_column_int64(s_, c); }
    std::string text(int c) const { return sqlitefile::columnText(s_, c); }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// Answers reach the game at the next frame, never inside the call that asked.
void answer(std::function<void()> fn) {
    if (Engine::exists()) engine().post(std::move(fn));
    else logError("games: no engine is running to deliver an answer to");
}

void answer(const DoneCallback& done, bool ok) {
    if (done) answer([done, ok] { done(ok); });
}

std::string defaultPlayerName() {
    const char* user = std::getenv("USER");
    return user && *user ? user : "Player";
}

std::string dateText(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d", &tm);
    return b;
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

std::string millisecondsText(int64_t ms) {
    // Minutes truncate; the rest rounds half away from zero to hundredths and is
    // never carried into the minutes, exactly like the run time text.
    long long minutes = ms / 60000;
    long long rest = ms % 60000;
    long long h = (rest < 0 ? -rest + 5 : rest + 5) / 10;
    char b[64];
    std::snprintf(b, sizeof b, "%lld:%s%lld.%02lld", minutes, rest < 0 ? "-" : "", h / 100, h % 100);
    return b;
}

LocalGamesService::LocalGamesService(const std::string& path, std::vector<std::string> boards)
    : boards_(std::move(boards)) {
    sqlitefile::Opened o = sqlitefile::open(path, kTables, "games data", "sign-in, scores and achievements");
    db_ = o.db;
    path_ = o.path;
    setAside_ = o.setAside;
    Stmt read(db_, "SELECT name, signed_in FROM profile WHERE id = 1");
    if (read.row()) {
        name_ = read.text(0);
        signedIn_ = read.number(1) != 0;
    } else {
        name_ = defaultPlayerName();
        Stmt(db_, "INSERT INTO profile(id, name, signed_in) VALUES(1, ?1, 0)").bind(1, name_).done("create the profile");
    }
}

LocalGamesService::~LocalGamesService() { sqlite3_close(db_); }

void LocalGamesService::debug(const std::string& line) const {
    if (debug_) logInfo("games: " + line);
}

void LocalGamesService::authenticate(DoneCallback done, bool silent) {
    if (!signedIn_) {
        signedIn_ = true;
        Stmt(db_, "UPDATE profile SET signed_in = 1 WHERE id = 1").done("keep the sign-in");
        debug(cat("signed in as ", name_, silent ? " (silent)" : ""));
    }
    answer(done, true);
}

void LocalGamesService::signOut() {
    if (!signedIn_) return;
    signedIn_ = false;
    Stmt(db_, "UPDATE profile SET signed_in = 0 WHERE id = 1").done("keep the sign-out");
    debug("signed out");
}

void LocalGamesService::remember(const std::string& leaderboard) {
    if (leaderboard.empty()) return;
    Stmt(db_, "INSERT OR IGNORE INTO leaderboards(id) VALUES(?1)").bind(1, leaderboard).done("note a leaderboard");
}

bool LocalGamesService::best(const std::string& leaderboard, int64_t& value) const {
    Stmt s(db_, "SELECT value FROM scores WHERE leaderboard = ?1 AND player = ?2");
    s.bind(1, leaderboard).bind(2, name_);
    if (!s.row()) return false;
    value = s.number(0);
    return true;
}

void LocalGamesService::reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) {
    if (leaderboard.empty()) {
        logError("games: a score was reported without a leaderboard id");
        return answer(done, false);
    }
    remember(leaderboard);
    if (!signedIn_) {
        debug(cat("score ", score, " for ", leaderboard, " refused: not signed in"));
        return answer(done, false);
    }
    // Lower is better: a worse time leaves the stored best alone.
    Stmt s(db_,
           "INSERT INTO scores(leaderboard, player, value, time) VALUES(?1, ?2, ?3, ?4) "
           "ON CONFLICT(leaderboard, player) DO UPDATE SET value = excluded.value, time = excluded.time "
           "WHERE excluded.value < scores.value");
    bool ok = s.bind(1, leaderboard).bind(2, name_).bind(3, score).bind(4, now()).done("store a score");
    if (ok && debug_) {
        int64_t b = score;
        best(leaderboard, b);
        debug(b == score ? cat("score ", score, " for ", leaderboard, " stands as the best")
                         : cat("score ", score, " for ", leaderboard, " is not better than ", b));
    }
    answer(done, ok);
}

void LocalGamesService::loadScores(const std::string& leaderboard, int rows, ScoresCallback done) {
    std::vector<LeaderboardScore> out;
    if (signedIn_) {
        Stmt s(db_, "SELECT value, player FROM scores WHERE leaderboard = ?1 ORDER BY value, time LIMIT ?2");
        s.bind(1, leaderboard).bind(2, static_cast<int64_t>(rows > 0 ? rows : -1));
        while (s.row()) out.push_back({s.number(0), millisecondsText(s.number(0)), s.text(1)});
    }
    debug(cat("loaded ", out.size(), " scores of ", leaderboard, signedIn_ ? "" : " (not signed in)"));
    if (done) answer([done, out = std::move(out)] { done(out); });
}

void LocalGamesService::showLeaderboards(const std::string& leaderboard) {
    if (!Engine::exists()) return;
    // One board when asked for one; otherwise the game's boards, then any other ever seen.
    std::vector<std::string> ids;
    if (!leaderboard.empty()) {
        remember(leaderboard);
        ids.push_back(leaderboard);
    } else {
        ids = boards_;
        Stmt seen(db_, "SELECT id FROM leaderboards ORDER BY rowid");
        while (seen.row()) {
            std::string id = seen.text(0);
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
    }
    OverlayContent c;
    c.title = overlayText(OverlayText::Leaderboards);
    std::vector<std::string> titles;
    if (titles_) titles = titles_(Engine::get().store().getString("Language"));
    for (const auto& id : ids) {
        int64_t v = 0;
        auto at = std::find(boards_.begin(), boards_.end(), id);
        size_t i = static_cast<size_t>(at - boards_.begin());
        const std::string& title = at != boards_.end() && i < titles.size() ? titles[i] : id;
        c.rows.push_back({title, best(id, v) ? millisecondsText(v) : "\xE2\x80\x94"});
    }
    if (ids.empty()) c.lines.push_back(overlayText(OverlayText::NoLeaderboards));
    c.footnote = signedIn_ ? overlayText(OverlayText::BestTimesOf, name_) : overlayText(OverlayText::NotSignedIn);
    openServiceOverlay("GamesOverlay", c);
    debug(cat("showing ", ids.size(), " leaderboards"));
}

void LocalGamesService::showAchievements() {
    if (!Engine::exists()) return;
    OverlayContent c;
    c.title = overlayText(OverlayText::Achievements);
    Stmt s(db_, "SELECT id, unlocked FROM achievements ORDER BY unlocked, id");
    while (s.row()) c.rows.push_back({s.text(0), dateText(s.number(1))});
    if (c.rows.empty()) c.lines.push_back(overlayText(OverlayText::NoAchievements));
    openServiceOverlay("GamesOverlay", c);
    debug(cat("showing ", c.rows.size(), " achievements"));
}

void LocalGamesService::unlockAchievement(const std::string& id, DoneCallback done) {
    if (!signedIn_ || id.empty()) {
        debug(cat("achievement ", id, " refused: ", signedIn_ ? "no id" : "not signed in"));
        return answer(done, false);
    }
    bool ok = Stmt(db_, "INSERT OR IGNORE INTO achievements(id, unlocked) VALUES(?1, ?2)")
                  .bind(1, id)
                  .bind(2, now())
                  .done("store an achievement");
    if (ok) debug(cat("achievement ", id, " unlocked"));
    answer(done, ok);
}

}  // namespace kb
