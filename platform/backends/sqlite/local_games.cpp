// The local games service over games.sqlite. Every answer is worked out when
// the game asks (so nothing waits on the service object later) and delivered
// at the next frame; a sign-in waits for the player's answer in the dialog.
//
// Sections: the file; profile and sign-in; scores; screens; achievements.
#include "platform/backends/sqlite/local_games.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/core/app.h"
#include "platform/backends/sqlite/sqlite_file.h"
#include "platform/core/engine.h"
#include "platform/services/games_screens.h"
#include "platform/services/service_overlay.h"
#include "platform/store/store.h"
#include "platform/ui/text_field.h"
#include "platform/core/texts.h"

namespace kb {
namespace {

// The layout of games.sqlite. Never change a table in place: players' files hold these.
// "achievements" is the first layout's list, kept for every device (before
// profiles had their own); its rows move to the first profile's list.
const std::vector<sqlitefile::Table> kTables = {
    {"profile",
     "CREATE TABLE profile(id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, signed_in INTEGER NOT NULL)"},
    {"scores",
     "CREATE TABLE scores(leaderboard TEXT NOT NULL, player TEXT NOT NULL, value INTEGER NOT NULL, "
     "time INTEGER NOT NULL, PRIMARY KEY (leaderboard, player))"},
    {"achievements", "CREATE TABLE achievements(id TEXT PRIMARY KEY NOT NULL, unlocked INTEGER NOT NULL)"},
    {"leaderboards", "CREATE TABLE leaderboards(id TEXT PRIMARY KEY NOT NULL)"},
    {"player_achievements",
     "CREATE TABLE player_achievements(player TEXT NOT NULL, id TEXT NOT NULL, steps INTEGER NOT NULL, "
     "unlocked INTEGER NOT NULL, PRIMARY KEY (player, id))",
     true},
};

// One statement, finalized when it goes out of scope.
class Stmt {
public:
    // With a null database or SQL that does not prepare, s_ stays null. bind() then does nothing,
    // row() gives false and done() logs and gives false, so callers can chain calls without
    // checking the handle first.
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
            s_ = nullptr;
            logError(cat("games: ", sqlite3_errmsg(db)));
        }
    }
    // Finalizing a null statement is a no-op, so a failed prepare needs no special case here.
    ~Stmt() { sqlite3_finalize(s_); }
    // A copy would finalize the same handle a second time.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters count from 1, matching ?1, ?2 in the SQL. SQLITE_TRANSIENT makes SQLite take its
    // own copy, so v may be a temporary that dies before the statement is stepped.
    Stmt& bind(int i, const std::string& v) {
        if (s_) sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, int64_t v) {
        if (s_) sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // Each call steps to the next row. False covers the end of the rows, a step error and a
    // missing statement alike.
    bool row() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
    // Runs a write; outside a transaction it is committed when this returns.
    bool done(const char* what) {
        // Only SQLITE_DONE counts as success, so this suits statements that yield no rows; a
        // SELECT that finds something would be reported as a failure.
        if (s_ && sqlite3_step(s_) == SQLITE_DONE) return true;
        logError(cat("games: could not ", what, " (", db_ ? sqlite3_errmsg(db_) : "no database", ")"));
        return false;
    }
    // Columns count from 0, unlike the parameters of bind(). Neither reader checks s_, so call
    // them only after row() has returned true.
    int64_t number(int c) const { return sqlite3_column_int64(s_, c); }
    std::string text(int c) const { return sqlitefile::columnText(s_, c); }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// Answers reach the game at the next frame, never inside the call that asked.
void answer(std::function<void()> fn) {
    // Without an engine there is no later frame to deliver in, so the answer is dropped with a log
    // line rather than run inside the caller.
    if (Engine::exists()) engine().post(std::move(fn));
    else logError("games: no engine is running to deliver an answer to");
}

// An empty callback is allowed and posts nothing. The callback is captured by value because the
// caller's object may be gone by the next frame.
void answer(const DoneCallback& done, bool ok) {
    if (done) answer([done, ok] { done(ok); });
}

// Uses the computer's local time zone, so the same stored second can show as a different date
// after the zone changes.
std::string dateText(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d", &tm);
    return b;
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// The colours of the lists: the player's own row, and an entry still locked.
constexpr Color kOwn{1.0f, 0.83f, 0.3f, 1}, kLockedColor{0.58f, 0.6f, 0.66f, 1};

}  // namespace

std::string millisecondsText(int64_t ms) {
    // Minutes truncate; the rest rounds half away from zero to hundredths and is
    // never carried into the minutes, exactly like the run time text.
    long long minutes = ms / 60000;
    long long rest = ms % 60000;
    // Adding 5 before dividing by 10 rounds to hundredths: 83456 ms leaves 23456, then 23461 / 10
    // = 2346, giving "1:23.46". 59999 ms gives 6000 and so "0:60.00", not "1:00.00". The sign is
    // taken off here and printed separately, so -1234 ms reads "0:-1.23".
    long long h = (rest < 0 ? -rest + 5 : rest + 5) / 10;
    char b[64];
    std::snprintf(b, sizeof b, "%lld:%s%lld.%02lld", minutes, rest < 0 ? "-" : "", h / 100, h % 100);
    return b;
}

// ---- The file, profile and sign-in ----

LocalGamesService::LocalGamesService(const std::string& path, std::vector<std::string> boards)
    : boards_(std::move(boards)) {
    // The handle is used below without a check because Stmt accepts null. Without a database the
    // service still answers, and each attempted write logs that it failed.
    sqlitefile::Opened o = sqlitefile::open(path, kTables, "games data", "sign-in, scores and achievements");
    db_ = o.db;
    path_ = o.path;
    setAside_ = o.setAside;
    Stmt read(db_, "SELECT name, signed_in FROM profile WHERE id = 1");
    if (read.row()) {
        name_ = read.text(0);
        // An empty name never counts as signed in, whatever the flag says; the row created below
        // holds just such a name.
        signedIn_ = read.number(1) != 0 && !name_.empty();
    } else {
        // Nobody has signed in here yet: the first sign-in names the profile.
        // Another copy of the game starting at the same moment may make it first.
        Stmt(db_, "INSERT OR IGNORE INTO profile(id, name, signed_in) VALUES(1, '', 0)").done("create the profile");
    }
    // Runs only when the table was added by this opening, so the old list is copied once. It must
    // follow the profile insert: the SELECT pairs each old achievement with profile row 1 and
    // would copy nothing without it. Each one arrives with 1 step and its old unlock date, and the
    // old table keeps its rows.
    if (std::find(o.added.begin(), o.added.end(), "player_achievements") != o.added.end())
        Stmt(db_,
             "INSERT OR IGNORE INTO player_achievements(player, id, steps, unlocked) "
             "SELECT p.name, a.id, 1, a.unlocked FROM achievements a, profile p WHERE p.id = 1")
            .done("give the profile the achievements of this computer");
}

// sqlite3_close refuses to close while statements are still open. Every Stmt here is a local or a
// temporary, so none outlives the call that made it; keep it that way.
LocalGamesService::~LocalGamesService() { sqlite3_close(db_); }

std::unique_ptr<GamesService> makeDefaultGamesService(const std::string& path, std::vector<std::string> boards) {
    return std::make_unique<LocalGamesService>(path, std::move(boards));
}

void LocalGamesService::debug(const std::string& line) const {
    if (debug_) logInfo("games: " + line);
}

void LocalGamesService::initialize(const GamesClientConfiguration& config) {
    GamesService::initialize(config);
    debug(cat("local service for application ", config.applicationId.empty() ? "(none)" : config.applicationId));
}

// Answers at once when offline, already signed in, silent or without an engine; otherwise the
// dialog decides. The connection is tested first, so a signed-in player who is offline gets Failed
// although signedIn_ stays set.
void LocalGamesService::authenticateWithStatus(SignInStatusCallback done, bool silent) {
    // Holds its own copy of the callback and does not touch the service, because the dialog may
    // call it long after this function has returned.
    auto tell = [done](SignInStatus status) {
        if (done) answer([done, status] { done(status); });
    };
    if (!internetReachable()) {
        debug("sign-in failed: no internet connection");
        // A silent attempt must not put anything on the screen; it only reports the failure.
        if (!silent && Engine::exists()) {
            // The player asked: the service's screen says why nothing can be signed in.
            OverlayContent c;
            c.title = gamesText(GamesText::SignIn);
            c.lines.push_back(gamesText(GamesText::NoConnection));
            c.panelSize = {640, 320};
            openServiceOverlay("GamesOverlay", c);
        }
        return tell(SignInStatus::Failed);
    }
    if (signedIn_) return tell(SignInStatus::SignedIn);
    // Neither case can show a dialog, so a player who is not signed in can only get Failed.
    if (silent || !Engine::exists()) {
        debug("silent sign-in: nobody is signed in here");
        return tell(SignInStatus::Failed);
    }
    debug(name_.empty() ? "asking a new player to sign in" : cat("asking to sign in (", name_, " offered)"));
    // The dialog can outlive the service. The weak pointer tells whether the service still exists,
    // and members may be used only after that check. The game gets its answer either way.
    askForSignIn(name_, [this, alive = std::weak_ptr<int>(alive_), tell](const std::optional<std::string>& name) {
        // No name means the player cancelled. With a name the status starts as Failed and becomes
        // SignedIn only if the service is still there and accepts it.
        SignInStatus status = name ? SignInStatus::Failed : SignInStatus::Cancelled;
        if (!alive.expired()) {
            // Testing signedIn_ first covers a sign-in completed elsewhere while this dialog was
            // open: it counts as success, and the name typed here is not used.
            if (name && (signedIn_ || signIn(*name))) status = SignInStatus::SignedIn;
            if (!name) debug("sign-in cancelled");
        }
        tell(status);
    });
}

// Trims spaces at both ends, checks what is left, then updates memory before the file. If the
// write fails it is logged and the player stays signed in for this run, but the next start will
// not know of it.
bool LocalGamesService::signIn(const std::string& name) {
    size_t a = 0, b = name.size();
    while (a < b && name[a] == ' ') ++a;
    while (b > a && name[b - 1] == ' ') --b;
    const std::string n = name.substr(a, b - a);
    // The length limit applies after trimming, so a name of spaces alone is empty here and
    // refused.
    bool fine = !n.empty() && utf8Length(n) <= static_cast<size_t>(kProfileNameLength);
    // The bytes are read as unsigned char on purpose: as signed values the bytes of non-ASCII
    // UTF-8 characters would be negative and fail the 0x20 test.
    for (unsigned char c : n) fine = fine && c >= 0x20 && c != 0x7F;
    if (!fine) {
        logError(cat("games: '", n, "' cannot be a profile name (1 to ", kProfileNameLength,
                     " characters, no control characters)"));
        return false;
    }
    name_ = n;
    signedIn_ = true;
    // There is one profile row, so a new name replaces the old one. Scores and achievements are
    // keyed by player name; those of the earlier name stay in the file and return when that name
    // signs in again.
    Stmt(db_, "INSERT OR REPLACE INTO profile(id, name, signed_in) VALUES(1, ?1, 1)").bind(1, name_).done("keep the sign-in");
    debug("signed in as " + name_);
    return true;
}

void LocalGamesService::signOut() {
    if (!signedIn_) return;
    // name_ is kept so that the next sign-in dialog can offer it. Code that looks up the player by
    // name_ must therefore check signedIn_ as well.
    signedIn_ = false;
    Stmt(db_, "UPDATE profile SET signed_in = 0 WHERE id = 1").done("keep the sign-out");
    debug("signed out");
}

// ---- Scores ----

void LocalGamesService::remember(const std::string& leaderboard) {
    if (leaderboard.empty()) return;
    // A repeated id is ignored and keeps its rowid, so the table stays in the order the boards
    // were first seen, which showLeaderboards() relies on.
    Stmt(db_, "INSERT OR IGNORE INTO leaderboards(id) VALUES(?1)").bind(1, leaderboard).done("note a leaderboard");
}

// Looks up name_ even when signed out, so callers check signedIn_ first. When there is no score,
// value is left untouched.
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
    if (!internetReachable()) {
        debug(cat("score ", score, " for ", leaderboard, " not sent: no internet connection"));
        return answer(done, false);
    }
    // Noted before the sign-in check, so a board appears in the list of leaderboards even if the
    // score itself is refused.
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
    // True means the score was accepted, not that it is a new best. With 61000 stored, reporting
    // 62000 fails the WHERE, changes nothing and still succeeds. An equal score also keeps the old
    // row and its earlier time.
    bool ok = s.bind(1, leaderboard).bind(2, name_).bind(3, score).bind(4, now()).done("store a score");
    if (ok && debug_) {
        int64_t b = score;
        best(leaderboard, b);
        debug(b == score ? cat("score ", score, " for ", leaderboard, " stands as the best")
                         : cat("score ", score, " for ", leaderboard, " is not better than ", b));
    }
    answer(done, ok);
}

// Gathers the stored scores that match, adds rivals where they apply, sorts by lowest value and
// numbers the result. loadScores() and the one-board screen both use it, so they agree on ranks.
std::vector<LeaderboardScore> LocalGamesService::ranking(const std::string& leaderboard, LeaderboardCollection collection,
                                                         LeaderboardTimeSpan span) const {
    struct Entry {
        LeaderboardScore score;
        int64_t time;  // rivals come first among equal times: theirs were set before
    };
    std::vector<Entry> all;
    // Zero lets every stored time through for the all-time span. The other spans are rolling
    // windows ending now, 86400 or 604800 seconds long, not calendar days or weeks. They test when
    // a player's best was set, since only the best is stored.
    int64_t since = 0;
    if (span == LeaderboardTimeSpan::Daily) since = now() - 24 * 3600;
    if (span == LeaderboardTimeSpan::Weekly) since = now() - 7 * 24 * 3600;
    // ?3 is 1 for the social collection, which leaves just the player's own row; otherwise it is 0
    // and the player test is skipped.
    Stmt s(db_, "SELECT value, player, time FROM scores WHERE leaderboard = ?1 AND time >= ?2 AND (?3 = 0 OR player = ?4)");
    s.bind(1, leaderboard).bind(2, since).bind(3, static_cast<int64_t>(collection == LeaderboardCollection::Social)).bind(4, name_);
    while (s.row()) {
        LeaderboardScore sc{s.number(0), millisecondsText(s.number(0)), s.text(1)};
        // Compares names only, so the mark is also set for the last player after signing out.
        // Screens must combine it with signedIn_.
        sc.own = sc.player == name_;
        all.push_back({std::move(sc), s.number(2)});
    }
    // Rivals get the made-up time -1, which fits no daily or weekly window, so they join only the
    // public all-time ranking.
    if (collection == LeaderboardCollection::Public && span == LeaderboardTimeSpan::AllTime) {
        auto at = std::find(boards_.begin(), boards_.end(), leaderboard);
        // Levels count from 1 in the order of boards_: the third board matches rivals of level 3.
        // A board that is not listed gets 0.
        const int level = at == boards_.end() ? 0 : static_cast<int>(at - boards_.begin()) + 1;
        for (const RivalTime& r : rivals_)
            if (r.level == level) all.push_back({{r.value, millisecondsText(r.value), r.player}, -1});
    }
    // Lower values come first, then earlier times. If a rival and a player both have 60000, the
    // rival's -1 puts it ahead.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        return a.score.value != b.score.value ? a.score.value < b.score.value : a.time < b.time;
    });
    std::vector<LeaderboardScore> out;
    out.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        out.push_back(std::move(all[i].score));
        // Ranks are plain positions, so equal values get consecutive ranks rather than a shared
        // one.
        out.back().rank = static_cast<int>(i) + 1;
    }
    return out;
}

void LocalGamesService::loadScores(const std::string& leaderboard, LeaderboardStart start, int rows,
                                   LeaderboardCollection collection, LeaderboardTimeSpan span, ScoreDataCallback done) {
    LeaderboardScoreData data;
    data.leaderboard = leaderboard;
    if (!internetReachable()) {
        debug("scores of " + leaderboard + " not loaded: no internet connection");
    } else if (!signedIn_) {
        debug("scores of " + leaderboard + " not loaded: not signed in");
    } else {
        // Set only on this path, which lets the game tell an empty leaderboard from a request that
        // was refused.
        data.valid = true;
        std::vector<LeaderboardScore> all = ranking(leaderboard, collection, span);
        data.approximateCount = static_cast<int64_t>(all.size());
        // Zero or negative rows asks for the whole ranking.
        size_t first = 0, count = rows > 0 ? static_cast<size_t>(rows) : all.size();
        // If the player has no score in this ranking, first stays 0 and the top of the list is
        // returned instead.
        if (start == LeaderboardStart::PlayerCentered) {
            auto own = std::find_if(all.begin(), all.end(), [](const LeaderboardScore& x) { return x.own; });
            if (own != all.end()) {
                size_t at = static_cast<size_t>(own - all.begin());
                // Puts the player in the middle, then shifts the window to stay inside the list.
                // With 10 rows of 30, index 24 gives first = 19; index 28 gives 23, which would
                // run past the end and becomes 20; index 3 gives 0.
                first = at > count / 2 ? at - count / 2 : 0;
                if (first + count > all.size()) first = all.size() > count ? all.size() - count : 0;
            }
        }
        // Checking the list's size as well covers rankings shorter than the rows asked for.
        for (size_t i = first; i < all.size() && i < first + count; ++i) data.scores.push_back(all[i]);
        debug(cat("loaded ", data.scores.size(), " of ", all.size(), " scores of ", leaderboard));
    }
    if (done) answer([done, data = std::move(data)] { done(data); });
}

// ---- Screens ----

void LocalGamesService::showLeaderboards(const std::string& leaderboard) {
    // An empty id lists every board with the player's best; any other id shows that board's
    // ranking. Both need an engine, since the overlay is drawn by it.
    if (!Engine::exists()) return;
    OverlayContent c;
    c.title = overlayText(OverlayText::Leaderboards);
    std::vector<std::string> titles;
    if (titles_) titles = titles_(storedLanguage());
    // Titles match boards_ by position. A board outside that list, or one without a title, shows
    // its id.
    auto titleOf = [&](const std::string& id) -> std::string {
        auto at = std::find(boards_.begin(), boards_.end(), id);
        size_t i = static_cast<size_t>(at - boards_.begin());
        return at != boards_.end() && i < titles.size() ? titles[i] : id;
    };
    if (!internetReachable()) {
        c.lines.push_back(gamesText(GamesText::NoConnection));
        openServiceOverlay("GamesOverlay", c);
        debug("leaderboards not shown: no internet connection");
        return;
    }
    if (!leaderboard.empty()) {
        // One board: its ranking, the top ten and the player's own row wherever it is.
        remember(leaderboard);
        c.title = titleOf(leaderboard);
        std::vector<LeaderboardScore> all = ranking(leaderboard, LeaderboardCollection::Public, LeaderboardTimeSpan::AllTime);
        constexpr size_t kTop = 10;
        for (size_t i = 0; i < all.size(); ++i) {
            const bool own = signedIn_ && all[i].own;
            // Skips rather than stops: a player ranked 14th is still reached and shown after the
            // tenth row.
            if (i >= kTop && !own) continue;
            OverlayContent::Row row{cat(all[i].rank, ".  ", all[i].player), all[i].formatted};
            if (own) row.color = kOwn;
            c.rows.push_back(std::move(row));
        }
        if (all.empty()) c.lines.push_back("\xE2\x80\x94");
        c.footnote = signedIn_ ? overlayText(OverlayText::BestTimesOf, name_) : overlayText(OverlayText::NotSignedIn);
        openServiceOverlay("GamesOverlay", c);
        debug(cat("showing ", leaderboard, " (", all.size(), " rows)"));
        return;
    }
    // Every board: the game's boards, then any other ever seen, each with the player's best.
    std::vector<std::string> ids = boards_;
    Stmt seen(db_, "SELECT id FROM leaderboards ORDER BY rowid");
    while (seen.row()) {
        std::string id = seen.text(0);
        // The game's own boards are usually noted in the file too, so ids already listed are left
        // out.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    for (const auto& id : ids) {
        int64_t v = 0;
        // best() runs only when signed in, and v is read only after it succeeded.
        c.rows.push_back({titleOf(id), signedIn_ && best(id, v) ? millisecondsText(v) : "\xE2\x80\x94"});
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
    c.rowStep = 48;
    if (!internetReachable()) {
        c.lines.push_back(gamesText(GamesText::NoConnection));
        openServiceOverlay("GamesOverlay", c);
        debug("achievements not shown: no internet connection");
        return;
    }
    const int language = languageColumn();
    // The player's list: steps so far and when each was unlocked (0: not yet).
    struct Have {
        std::string id;
        int64_t steps, unlocked;
    };
    std::vector<Have> have;
    // The order matters only for the extra rows at the end, which therefore run from the oldest
    // unlock to the newest; defined achievements follow the order of their definitions.
    Stmt s(db_, "SELECT id, steps, unlocked FROM player_achievements WHERE player = ?1 ORDER BY unlocked, id");
    s.bind(1, name_);
    while (signedIn_ && s.row()) have.push_back({s.text(0), s.number(1), s.number(2)});
    auto find = [&](const std::string& id) -> const Have* {
        for (const Have& h : have)
            if (h.id == id) return &h;
        return nullptr;
    };
    // Walks the definitions rather than the stored rows, so an achievement without any progress is
    // listed too.
    for (const AchievementDef& a : achievements_) {
        const Have* h = find(a.id);
        OverlayContent::Row row;
        row.label = a.title[static_cast<size_t>(language)];
        row.detail = a.description[static_cast<size_t>(language)];
        if (h && h->unlocked > 0) {
            row.value = gamesText(GamesText::UnlockedOn, dateText(h->unlocked));
        } else {
            // Achievements of several steps show progress such as "3 / 10", or "0 / 10" without a
            // stored row; those of one step just show as locked.
            row.value = a.steps > 1 ? cat(h ? h->steps : 0, " / ", a.steps) : gamesText(GamesText::Locked);
            row.color = kLockedColor;
        }
        c.rows.push_back(std::move(row));
    }
    // Unlocked under an id the game no longer defines: still the player's.
    for (const Have& h : have)
        if (h.unlocked > 0 && !definition(h.id)) c.rows.push_back({h.id, gamesText(GamesText::UnlockedOn, dateText(h.unlocked))});
    if (c.rows.empty()) c.lines.push_back(overlayText(OverlayText::NoAchievements));
    c.footnote = signedIn_ ? name_ : overlayText(OverlayText::NotSignedIn);
    openServiceOverlay("GamesOverlay", c);
    debug(cat("showing ", c.rows.size(), " achievements"));
}

// ---- Achievements ----

const AchievementDef* LocalGamesService::definition(const std::string& id) const {
    // The result points into achievements_ and holds only while that list is unchanged. Null means
    // the game does not define the id.
    for (const AchievementDef& a : achievements_)
        if (a.id == id) return &a;
    return nullptr;
}

// Adds steps toward an achievement, keeping the date it was first completed.
// False when the service refuses them; unlockedNow says whether they completed it.
bool LocalGamesService::addSteps(const std::string& id, int steps, const char* what, bool& unlockedNow) {
    // Cleared first so that every early return leaves it false.
    unlockedNow = false;
    if (!internetReachable() || !signedIn_ || id.empty() || steps <= 0) {
        debug(cat("achievement ", id, " ", what, " refused: ",
                  !internetReachable() ? "no internet connection" : !signedIn_ ? "not signed in" : "no id or steps"));
        return false;
    }
    const AchievementDef* def = definition(id);
    // An id without a definition counts as one step, so any accepted step unlocks it.
    const int64_t total = def ? def->steps : 1;
    int64_t had = 0, unlocked = 0;
    {
        // The enclosing block finalizes this read before the write below starts.
        Stmt r(db_, "SELECT steps, unlocked FROM player_achievements WHERE player = ?1 AND id = ?2");
        r.bind(1, name_).bind(2, id);
        if (r.row()) {
            had = r.number(0);
            unlocked = r.number(1);
        }
    }
    // Already complete: reported as success, but not as newly unlocked, and the stored date stays.
    if (unlocked > 0) return true;
    // Progress is capped at the total. With 8 of 10 and 5 more steps, reached is 10 and the time
    // is now; with 3 and 4 more it is 7 and the time stays 0, meaning locked.
    const int64_t reached = std::min(total, had + steps);
    const int64_t when = reached >= total ? now() : 0;
    // REPLACE rewrites the whole row, so the steps already held must be included in reached.
    bool ok = Stmt(db_, "INSERT OR REPLACE INTO player_achievements(player, id, steps, unlocked) VALUES(?1, ?2, ?3, ?4)")
                  .bind(1, name_)
                  .bind(2, id)
                  .bind(3, reached)
                  .bind(4, when)
                  .done("store an achievement");
    if (ok) debug(when ? cat("achievement ", id, " unlocked") : cat("achievement ", id, ": ", reached, " of ", total));
    // An unlock is announced only once it is stored; after a failed write the row is unchanged and
    // a later call can still complete it.
    unlockedNow = ok && when > 0;
    return ok;
}

namespace {

// Both flags reach the game: whether the steps were accepted, and whether this call completed the
// achievement.
void answer(const AchievementCallback& done, bool ok, bool unlockedNow) {
    if (done) answer([done, ok, unlockedNow] { done(ok, unlockedNow); });
}

}  // namespace

void LocalGamesService::unlockAchievement(const std::string& id, AchievementCallback done) {
    const AchievementDef* def = definition(id);
    bool now = false;
    // Adds the full number of steps and lets addSteps() cap the sum, so partial progress does no
    // harm: 4 of 10 plus 10 still stores 10.
    const bool ok = addSteps(id, def ? def->steps : 1, "unlock", now);
    answer(done, ok, now);
}

void LocalGamesService::incrementAchievement(const std::string& id, int steps, AchievementCallback done) {
    bool now = false;
    // The step count goes through as given; addSteps() refuses zero and negative values, and the
    // callback then gets false for both flags.
    const bool ok = addSteps(id, steps, "increment", now);
    answer(done, ok, now);
}

}  // namespace kb
