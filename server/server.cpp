/*
 * Serves player accounts, score boards with their replays, and achievements over HTTP. Requests
 * other than the health check pass through the wrapper made by call, which turns exceptions into
 * JSON answers, to a handler in Impl that borrows PostgreSQL and Redis connections for the length
 * of a scope. PostgreSQL holds the record; the Redis sorted sets are a rank cache, rebuilt from it
 * at start and kept up by report under a lock. A reported run is played in the CheckPool before
 * anything of it is stored. The constructor prepares data and routes, start binds and listens on a
 * thread, and stop ends and joins it.
 */
#include "server/server.h"

#include <hiredis/hiredis.h>
#include <httplib.h>
#include <signal.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "app/session.h"
#include "platform/play/replay_file.h"
#include "platform/services/games_data.h"
#include "results/gpgs_ids.h"
#include "server/accounts.h"
#include "server/checks.h"

namespace server {

using nlohmann::json;

namespace {

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Writes the stamp (in UTC) and the text with one fprintf call, so lines from different HTTP
// threads do not mix within a line. gmtime_r fills a local tm, where gmtime would share one
// between threads.
void logLine(const std::string& line) {
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(stderr, "%s knobby-server: %s\n", stamp, line.c_str());
}

// An answer the API gives when a call cannot be done: the status and a JSON body.
struct ApiError : std::runtime_error {
    // Handlers throw this at any depth and call turns it into the answer. what() is sent to the
    // client as the error text, so it must hold nothing private; code is the short word a program
    // can test.
    int status;
    std::string code;
    ApiError(int s, std::string c, const std::string& message) : std::runtime_error(message), status(s), code(std::move(c)) {}
};

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Codes for answers the HTTP library makes by itself, such as an unknown path or a body over the
// limit. Handlers give their own codes through ApiError, and these fill in only where an error has
// no body yet.
const char* codeFor(int status) {
    switch (status) {
        case 400: return "bad_request";
        case 401: return "bad_session";
        case 404: return "not_found";
        case 405: return "not_allowed";
        case 413: return "too_large";
        case 429: return "slow_down";
        case 503: return "unavailable";
        default: return status >= 500 ? "internal" : "error";
    }
}

const char* messageFor(int status) {
    switch (status) {
        case 400: return "the request does not read";
        case 404: return "no such call";
        case 413: return "the request is too large";
        case 503: return "the server cannot answer now";
        default: return status >= 500 ? "the server failed on this request" : "the request was refused";
    }
}

// ---- Connection pools: one connection per call in flight ----

class PgPool {
public:
    explicit PgPool(std::string conninfo) : conninfo_(std::move(conninfo)) {}
    struct Lease {
        PgPool* pool;
        std::unique_ptr<pqxx::connection> c;
        bool broken = false;
        // Gives the connection back when the handler's scope ends, by return or by exception. A
        // transaction on it must be declared after the lease: locals are destroyed in reverse
        // order, so the transaction is then closed before another thread can be handed the
        // connection.
        ~Lease() {
            if (c && !broken && c->is_open()) pool->give(std::move(c));
        }
        pqxx::connection& operator*() { return *c; }
    };
    // Takes the connection given back last, or opens a new one when none is idle. The inner scope
    // drops the mutex before connecting, so a slow connect does not hold up threads that find an
    // idle one. pqxx throws if the connect fails. The lease cannot be copied, as it owns a
    // unique_ptr; it is built directly in the caller's variable.
    Lease take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                auto c = std::move(free_.back());
                free_.pop_back();
                return Lease{this, std::move(c)};
            }
        }
        return Lease{this, std::make_unique<pqxx::connection>(conninfo_)};
    }

private:
    // The 64 limits idle connections, not those in use: with 70 calls in flight, 70 are open, and
    // as they end the first 64 are kept and the other 6 close when c goes out of scope.
    void give(std::unique_ptr<pqxx::connection> c) {
        std::lock_guard lock(mutex_);
        if (free_.size() < 64) free_.push_back(std::move(c));
    }
    std::string conninfo_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<pqxx::connection>> free_;
};

struct RedisReply {
    redisReply* r = nullptr;
    ~RedisReply() {
        if (r) freeReplyObject(r);
    }
    redisReply* operator->() const { return r; }
};

class RedisPool {
public:
    RedisPool(std::string host, int port) : host_(std::move(host)), port_(port) {}
    // Frees the idle contexts only. One still leased would come back to a pool that is gone, so
    // leases must end first; Impl declares http after the pools, so the HTTP server is destroyed
    // before them.
    ~RedisPool() {
        for (redisContext* c : free_) redisFree(c);
    }
    struct Lease {
        RedisPool* pool;
        redisContext* c;
        ~Lease() {
            // After a timeout or a broken link hiredis sets err and the context cannot be used
            // again, so it is freed instead of pooled. An error reply from Redis leaves err clear,
            // and that context goes back for the next caller.
            if (!c) return;
            if (c->err) redisFree(c);
            else pool->give(c);
        }
        // One command; throws when Redis does not answer or answers an error.
        template <typename... Args>
        RedisReply command(const char* format, Args... args) {
            // The arguments go through hiredis's printf-like format as C varargs, so each must
            // match its specifier exactly: %lld needs a long long and %s a char pointer, not a
            // std::string. Each %s is sent as part of one argument, so spaces inside a value do
            // not split it.
            RedisReply reply{static_cast<redisReply*>(redisCommand(c, format, args...))};
            if (!reply.r) throw std::runtime_error(std::string("redis: ") + (c->err ? c->errstr : "no answer"));
            if (reply->type == REDIS_REPLY_ERROR) throw std::runtime_error(std::string("redis: ") + reply->str);
            return reply;
        }
    };
    Lease take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                redisContext* c = free_.back();
                free_.pop_back();
                return Lease{this, c};
            }
        }
        // Two seconds to connect, and through redisSetTimeout below two seconds for each read or
        // write as well, so a Redis that hangs does not hold an HTTP thread without end.
        timeval tv{2, 0};
        redisContext* c = redisConnectWithTimeout(host_.c_str(), port_, tv);
        if (!c || c->err) {
            std::string why = c ? c->errstr : "cannot allocate";
            if (c) redisFree(c);
            throw std::runtime_error("redis at " + host_ + ":" + std::to_string(port_) + ": " + why);
        }
        redisSetTimeout(c, tv);
        return Lease{this, c};
    }

private:
    void give(redisContext* c) {
        std::lock_guard lock(mutex_);
        if (free_.size() < 64) free_.push_back(c);
        else redisFree(c);
    }
    std::string host_;
    int port_;
    std::mutex mutex_;
    std::vector<redisContext*> free_;
};

// ---- Reports per minute ----

class RateLimit {
public:
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // Counts one for key; false (with the seconds to wait) when the minute's
    // are used up. A key's minute starts with its first report.
    bool take(const std::string& key, int& retryAfter) {
        // A fixed window per key. With 12 a minute and a first report at second 100, the
        // thirteenth at second 130 is refused with retryAfter 60 - 30 = 30, and at second 160 a
        // new minute starts. Refused calls are not counted, so trying early does not lengthen the
        // wait.
        const int64_t now = nowSeconds();
        std::lock_guard lock(mutex_);
        // Keeps memory bounded, as keys are not removed one by one. Dropping the whole table
        // starts everyone's minute afresh, which errs on the side of letting reports through.
        if (counts_.size() > 100000) counts_.clear();
        auto& [start, n] = counts_[key];
        // A key seen for the first time has a value-initialised pair, so n is 0 and its minute
        // starts here.
        if (n == 0 || now - start >= 60) start = now, n = 0;
        if (n >= perMinute_) {
            // At least 1, so that the Retry-After header does not ask for an immediate retry.
            retryAfter = static_cast<int>(std::max<int64_t>(1, 60 - (now - start)));
            return false;
        }
        ++n;
        return true;
    }

private:
    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::pair<int64_t, int>> counts_;
};

// Run at each start, so each statement must do nothing when its table or index is there already; a
// change to a column here does not reach an existing table. runs keeps one row per player, board
// and version: the best. Replays are stored once per content hash, and the reference from runs
// stops a replay in use from being deleted. reports.status 0 marks an id taken but not yet
// answered. sessions.expires is in Unix seconds, to compare with nowSeconds, while the other times
// are PostgreSQL timestamps.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players (
    id BIGSERIAL PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    password TEXT NOT NULL,
    created TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE TABLE IF NOT EXISTS sessions (
    token_hash BYTEA PRIMARY KEY,
    player BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    expires BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_expires ON sessions(expires);
CREATE TABLE IF NOT EXISTS replays (
    hash BYTEA PRIMARY KEY,
    bytes BYTEA NOT NULL);
CREATE TABLE IF NOT EXISTS runs (
    board TEXT NOT NULL,
    version TEXT NOT NULL,
    player BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ms BIGINT NOT NULL,
    step BIGINT NOT NULL,
    replay BYTEA NOT NULL REFERENCES replays(hash),
    at TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (board, version, player));
CREATE INDEX IF NOT EXISTS runs_board ON runs(board, version, ms);
CREATE TABLE IF NOT EXISTS achievements (
    player BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    id TEXT NOT NULL,
    unlocked BOOLEAN NOT NULL DEFAULT false,
    steps INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (player, id));
CREATE TABLE IF NOT EXISTS reports (
    player BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    id TEXT NOT NULL,
    status INTEGER NOT NULL DEFAULT 0,
    answer TEXT NOT NULL DEFAULT '',
    at TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (player, id));
CREATE INDEX IF NOT EXISTS reports_at ON reports(at);
)";

struct Player {
    // 0 means nobody is signed in. BIGSERIAL counts from 1, so no stored player has it.
    int64_t id = 0;
    std::string name;
    json toJson() const { return {{"id", id}, {"name", name}}; }
};

struct Board {
    // version is the level's physics version. It is part of the Redis key and of the key of runs,
    // so when a level's physics change its board starts empty, and rows of the earlier version
    // stay in PostgreSQL unread.
    std::string id, level, version;
};

// A PostgreSQL array of ids, "{1,2,3}", passed as one parameter.
std::string idArray(const std::vector<int64_t>& ids) {
    // The text holds digits, signs, commas and braces only, so no quoting is needed. The query
    // casts it with $n::bigint[]; an empty list gives "{}", a valid array that matches no row.
    std::string list(1, '{');
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) list.push_back(',');
        list.append(std::to_string(ids[i]));
    }
    list.push_back('}');
    return list;
}

std::string base64Encode(const std::string& bytes) {
    // The encoded length counts a closing NUL: 3 bytes need 5 characters here, of which 4 are
    // text. The resize to strlen below takes the NUL and any slack off.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool base64Decode(const std::string& text, std::string& out, size_t max) {
    // Room for 3 bytes from each 4 characters, plus 3 for a last group that is not full: 10
    // characters give 10 / 4 * 3 + 3 = 9, and at most 7 bytes can come of them.
    out.assign(text.size() / 4 * 3 + 3, '\0');
    size_t n = 0;
    // No characters are skipped, so a space or a line break in the text fails it. With no end
    // pointer asked for, libsodium also fails on text left over after the data, so a prefix that
    // decodes is not enough.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &n,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(n);
    // Text that decodes but is too long also gives false, yet leaves out at its decoded size.
    // report reads that size to answer 413 instead of 400.
    return n <= max;
}

json parseBody(const httplib::Request& req) {
    try {
        json body = json::parse(req.body);
        // This passes the catch below untouched, as ApiError is not a json::exception. Later code
        // can call find on the body without checking its type again.
        if (!body.is_object()) throw ApiError(400, "bad_json", "the request's body is not a JSON object");
        return body;
    } catch (const json::exception&) {
        throw ApiError(400, "bad_json", "the request's body is not JSON");
    }
}

// The report id a call carries, its hex digits in lower case: "" when it has
// none (an older game); 400 when it is not 32 hex digits.
std::string reportIdOf(const json& body) {
    auto it = body.find("report_id");
    if (it == body.end()) return "";
    // A report_id that is not text becomes "" here and then fails the length test, so it is
    // refused and not taken for a call without an id.
    std::string id = it->is_string() ? it->get<std::string>() : "";
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw ApiError(400, "bad_request", "\"report_id\" is not 32 hex digits");
    // The id is compared as text in the reports key, so "AB..." and "ab..." must become one
    // spelling to count as the same report.
    for (char& ch : id) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return id;
}

std::string stringField(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) throw ApiError(400, "bad_request", std::string("\"") + name + "\" is missing or not text");
    return it->get<std::string>();
}

}  // namespace

// ---- The server ----

struct GamesServer::Impl {
    // Declared first because members are initialised in this order: the constructor moves its
    // argument into config, then builds the pools and the limits from config.
    Config config;
    PgPool pg;
    RedisPool redis;
    std::unique_ptr<CheckPool> checks;
    RateLimit perPlayer, perAddress;
    std::vector<Board> boards;
    std::vector<kb::AchievementDef> achievements;
    httplib::Server http;
    // In Unix seconds. 0 makes the sweep in prepare due at once. It is atomic because any HTTP
    // thread may run sweepReportsNow.
    std::atomic<int64_t> nextSweep{0};  // when report ids past their time go next

    explicit Impl(Config c)
        : config(std::move(c)), pg(config.postgres), redis(config.redisHost, config.redisPort),
          perPlayer(config.reportsPerMinutePlayer), perAddress(config.reportsPerMinuteAddress) {}

    // The pointer stays good for the server's life: boards is filled in prepare, before any
    // request, and not changed after. For the same reason threads read it without a lock.
    const Board* board(const std::string& id) const {
        for (const Board& b : boards)
            if (b.id == id) return &b;
        return nullptr;
    }
    std::string boardKey(const Board& b) const { return config.redisPrefix + "board:" + b.id + ":" + b.version; }

    // ---- Start ----

    void prepare() {
        // Runs once, before routes and before the port is bound. Whatever is missing (libsodium, a
        // scene, the achievements, a database) throws here and stops the start, so requests meet
        // complete tables. The check pool comes last, once everything it could serve is known to
        // be there.
        if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
        const auto levels = results::GPGSIds::all();
        for (size_t i = 0; i < levels.size(); ++i) {
            // The position in the id list picks the level, the first id being "level1", so the
            // order of GPGSIds::all() matters. Reordering it would attach stored runs to other
            // levels.
            Board b{levels[i], "level" + std::to_string(i + 1), ""};
            b.version = kb::physicsVersion(config.assetsDir, b.level);
            if (b.version.empty()) throw std::runtime_error("no scene " + b.level + " in " + config.assetsDir + "/scenes");
            boards.push_back(b);
        }
        // The game's languages and components: its achievements file reads in them.
        knobby::registerAllComponents();
        const std::string file = config.assetsDir + "/games/achievements.txt";
        achievements = kb::readAchievements(kb::readDataFile(file), file);
        try {
            auto c = pg.take();
            pqxx::work w(*c);
            w.exec(kSchema);
            w.commit();
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("PostgreSQL: ") + e.what());
        }
        rebuildBoards();
        sweepReports();
        checks = std::make_unique<CheckPool>(config.program, config.assetsDir, config.workers, config.maxWaitingChecks);
    }

    // Each board's sorted set again from the record: Redis holds nothing PostgreSQL does not.
    void rebuildBoards() {
        auto c = pg.take();
        auto r = redis.take();
        size_t runs = 0;
        for (const Board& b : boards) {
            const std::string key = boardKey(b);
            // Deleted first because Redis may hold entries the record does not, such as one
            // written just before a crash that stopped the commit, or times of a database since
            // replaced.
            r.command("DEL %s", key.c_str());
            pqxx::read_transaction t(*c);
            pqxx::result rows = t.exec_params("SELECT player, ms FROM runs WHERE board = $1 AND version = $2", b.id, b.version);
            for (const auto& row : rows) {
                const std::string player = row[0].c_str();
                const long long ms = row[1].as<long long>();
                // Queued, not sent one by one: a board of 5000 runs then costs a few large writes
                // instead of 5000 round trips. hiredis copies the arguments into its buffer here,
                // so the strings may go out of scope before the send.
                redisAppendCommand(r.c, "ZADD %s LT %lld %s", key.c_str(), ms, player.c_str());
            }
            // Reads exactly one reply per queued ZADD; the first call also sends the buffer. A
            // reply left unread would be taken as the answer to the next board's DEL, and each
            // later command would be one behind.
            for (size_t i = 0; i < rows.size(); ++i) {
                void* reply = nullptr;
                if (redisGetReply(r.c, &reply) != REDIS_OK) throw std::runtime_error(std::string("redis: ") + r.c->errstr);
                freeReplyObject(reply);
            }
            runs += rows.size();
        }
        logLine("boards rebuilt from PostgreSQL: " + std::to_string(runs) + " runs on " + std::to_string(boards.size()) + " boards");
    }

    // ---- Sessions ----

    static std::string tokenHash(const std::string& token) {
        // A 32-byte BLAKE2b hash without a key or salt, so equal tokens give equal bytes and a
        // session is found by its primary key. The table holds this hash only, so its rows do not
        // give usable tokens.
        unsigned char h[32];
        crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
        return std::string(reinterpret_cast<char*>(h), sizeof h);
    }

    // Writes within the caller's transaction and leaves the commit to it, so signup stores the
    // player and the session together or not at all. The token itself leaves in this answer and is
    // not kept.
    json newSession(pqxx::work& w, const Player& p) {
        const std::string token = newToken();
        const int64_t expires = nowSeconds() + config.sessionSeconds;
        w.exec_params("INSERT INTO sessions (token_hash, player, expires) VALUES ($1, $2, $3)",
                      pqxx::binarystring(tokenHash(token)), p.id, expires);
        // Now and then the expired ones go.
        if (randombytes_uniform(100) == 0) w.exec_params("DELETE FROM sessions WHERE expires <= $1", nowSeconds());
        return {{"token", token}, {"expires", expires}, {"player", p.toJson()}};
    }

    // The player whose token the call carries; none (id 0) without one. A token
    // that is bad, unknown or expired is refused when required or when given.
    Player authenticate(const httplib::Request& req, bool required) {
        const std::string header = req.get_header_value("Authorization");
        // Without a header, a call that does not require sign-in goes on as player 0. A header
        // that is there must hold, even on such a call, so a game with an expired session is told
        // so and not served as a stranger.
        if (header.empty()) {
            if (required) throw ApiError(401, "bad_session", "sign in first");
            return {};
        }
        const std::string prefix = "Bearer ";
        // A header of another scheme gives "", which goes to validToken like any other token,
        // before the database is asked.
        const std::string token = header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : "";
        if (!validToken(token)) throw ApiError(401, "bad_session", "the session is not known; sign in again");
        auto c = pg.take();
        pqxx::read_transaction t(*c);
        pqxx::result r = t.exec_params(
            "SELECT p.id, p.name FROM sessions s JOIN players p ON p.id = s.player WHERE s.token_hash = $1 AND s.expires > $2",
            pqxx::binarystring(tokenHash(token)), nowSeconds());
        if (r.empty()) throw ApiError(401, "bad_session", "the session is not known or has expired; sign in again");
        return {r[0][0].as<int64_t>(), r[0][1].as<std::string>()};
    }

    // ---- Reports sent again ----
    //
    // A report id is taken once per player: its row in `reports` holds the
    // answer the report was given, sent again to every copy of it. The row is
    // made at the start of the transaction that does the report's work and
    // filled in before its commit, so a copy arriving meanwhile waits on the
    // key until that commit, then reads the answer.

    struct Answer {
        int status = 0;
        std::string body;
    };

    static void send(httplib::Response& res, const Answer& a) {
        res.status = a.status;
        res.set_content(a.body, "application/json");
    }

    // The answer the player's report id was given, if it has been taken.
    std::optional<Answer> answered(pqxx::transaction_base& t, int64_t player, const std::string& id) {
        // The transaction decides what this can see. Inside take each statement gets a fresh
        // snapshot (PostgreSQL's default, read committed), so a copy committed while take waited
        // is found.
        pqxx::result r = t.exec_params("SELECT status, answer FROM reports WHERE player = $1 AND id = $2", player, id);
        if (r.empty()) return std::nullopt;
        Answer a{r[0][0].as<int>(), r[0][1].as<std::string>()};
        // Handlers call keep before they commit, so a committed row should have its status. One
        // that does not is reported as a server error, not sent out as an empty answer.
        if (a.status == 0) throw std::runtime_error("report " + id + " of player " + std::to_string(player) + " has no answer");
        return a;
    }

    // A quick look in a short transaction of its own, used by report before it spends a check.
    // Finding nothing does not reserve the id: a copy may take it meanwhile, so the handler must
    // still call take when it stores.
    std::optional<Answer> answered(int64_t player, const std::string& id) {
        auto c = pg.take();
        pqxx::read_transaction t(*c);
        return answered(t, player, id);
    }

    // Takes the player's report id in w: nothing when the call is this
    // report's first, else the answer the first was given.
    std::optional<Answer> take(pqxx::work& w, int64_t player, const std::string& id) {
        sweepReportsNow(w);
        // Swept between the two statements (past its time), it is taken anew.
        for (int tries = 0; tries < 3; ++tries) {
            // If another transaction has inserted the same id and not yet ended, this waits for
            // it. Should that one commit, the conflict gives no row and the loop reads its answer;
            // should it roll back, the insert succeeds and this call does the work.
            if (w.exec_params("INSERT INTO reports (player, id) VALUES ($1, $2) ON CONFLICT DO NOTHING RETURNING 1", player, id)
                    .size() == 1)
                return std::nullopt;
            if (auto a = answered(w, player, id)) return a;
        }
        throw std::runtime_error("report " + id + " of player " + std::to_string(player) + " neither taken nor answered");
    }

    // The answer of the report taken in w, kept with it.
    void keep(pqxx::work& w, int64_t player, const std::string& id, int status, const json& body) {
        // Must run in the transaction that took the id, before its commit. The body is stored as
        // the text that is sent, so a copy gets the same answer, rank included, even if the board
        // has moved since.
        w.exec_params("UPDATE reports SET status = $3, answer = $4 WHERE player = $1 AND id = $2", player, id, status, body.dump());
    }

    // Report ids past their time go: at start, then now and then.
    void sweepReports() {
        auto c = pg.take();
        pqxx::work w(*c);
        sweepReportsNow(w);
        w.commit();
    }
    void sweepReportsNow(pqxx::work& w) {
        const int64_t now = nowSeconds();
        int64_t due = nextSweep.load();
        // Many threads may find the sweep due, but the exchange succeeds for one, which moves the
        // time on and does the delete; the others return. The step is an hour or the id lifetime
        // if that is shorter: ids kept 600 s are swept at most every 600 s.
        if (now < due || !nextSweep.compare_exchange_strong(due, now + std::min<int64_t>(3600, config.reportIdSeconds))) return;
        w.exec_params("DELETE FROM reports WHERE at < now() - $1 * interval '1 second'", config.reportIdSeconds);
    }

    // ---- Calls ----

    void signup(const httplib::Request& req, httplib::Response& res) {
        json body = parseBody(req);
        const std::string name = stringField(body, "name"), password = stringField(body, "password");
        if (std::string why = nameProblem(name); !why.empty()) throw ApiError(400, "bad_name", why);
        if (std::string why = passwordProblem(password); !why.empty()) throw ApiError(400, "bad_password", why);
        // Hashed before a connection is taken, as password hashing is slow by design and would
        // keep a pooled connection idle.
        const std::string stored = hashPassword(password);
        auto c = pg.take();
        pqxx::work w(*c);
        // The unique name_key decides, not a SELECT beforehand: of two sign-ups for one name at
        // once, the second waits for the first and then gets no row back, which is the sign that
        // the name is taken.
        pqxx::result r = w.exec_params(
            "INSERT INTO players (name, name_key, password) VALUES ($1, $2, $3) ON CONFLICT (name_key) DO NOTHING RETURNING id",
            name, nameKey(name), stored);
        if (r.empty()) throw ApiError(409, "name_taken", "the name " + name + " is taken");
        Player p{r[0][0].as<int64_t>(), name};
        json out = newSession(w, p);
        w.commit();
        if (!config.quiet) logLine("player " + std::to_string(p.id) + " signed up");
        answer(res, 201, out);
    }

    void signin(const httplib::Request& req, httplib::Response& res) {
        json body = parseBody(req);
        const std::string name = stringField(body, "name"), password = stringField(body, "password");
        auto c = pg.take();
        pqxx::work w(*c);
        pqxx::result r = w.exec_params("SELECT id, name, password FROM players WHERE name_key = $1", nameKey(name));
        // An unknown name costs a hash too: the answer's time tells nothing.
        const bool known = !r.empty();
        // The comma expression runs the hash for its cost alone and gives false, so an unknown
        // name ends in the same 401 as a wrong password.
        const bool ok = known ? checkPassword(r[0][2].as<std::string>(), password) : (hashPassword(password), false);
        if (!ok || password.size() > 128) throw ApiError(401, "bad_login", "the name or the password is wrong");
        // The name as stored at sign-up is sent back, which may be spelled differently from the
        // one typed, since the lookup goes by nameKey.
        Player p{r[0][0].as<int64_t>(), r[0][1].as<std::string>()};
        json out = newSession(w, p);
        w.commit();
        answer(res, 200, out);
    }

    void signout(const httplib::Request& req, httplib::Response& res) {
        authenticate(req, true);
        // 7 is the length of "Bearer ". authenticate has just refused any header without it, so
        // the cut is within the text. Only this session ends; the player's others stay.
        const std::string token = req.get_header_value("Authorization").substr(7);
        auto c = pg.take();
        pqxx::work w(*c);
        w.exec_params("DELETE FROM sessions WHERE token_hash = $1", pqxx::binarystring(tokenHash(token)));
        w.commit();
        res.status = 204;
    }

    void me(const httplib::Request& req, httplib::Response& res) {
        Player p = authenticate(req, true);
        answer(res, 200, {{"player", p.toJson()}});
    }

    void report(const httplib::Request& req, httplib::Response& res) {
        Player p = authenticate(req, true);
        int retry = 0;
        // Counted before the body is parsed, so malformed reports and copies use up the allowance
        // too. When the player's limit refuses, the address is not counted, and retry holds the
        // wait of the limit that refused.
        if (!perPlayer.take("player " + std::to_string(p.id), retry) || !perAddress.take("address " + req.remote_addr, retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            throw ApiError(429, "slow_down", "too many reports; try again in " + std::to_string(retry) + " s");
        }
        json body = parseBody(req);
        const std::string reportId = reportIdOf(body);
        // A report sent again after its answer was lost: no second check.
        if (!reportId.empty())
            if (auto a = answered(p.id, reportId)) return sendAgain(res, p, reportId, *a);
        const Board* b = board(stringField(body, "board"));
        if (!b) throw ApiError(404, "no_board", "no such board");
        // Refusals from here to the busy answer are thrown before the report id is taken, so the
        // game may correct the call or wait and send it again under the same id.
        auto msField = body.find("ms");
        if (msField == body.end() || !msField->is_number_integer()) throw ApiError(400, "bad_request", "\"ms\" is missing or not a whole number");
        const int64_t claimed = msField->get<int64_t>();
        std::string bytes;
        const std::string text = stringField(body, "replay");
        // Judged from the length alone, before memory is set aside for decoding. The slack of 3
        // lets through a replay just at the limit whose padding rounds the estimate up;
        // base64Decode then applies the exact limit.
        if (text.size() / 4 * 3 > config.maxReplayBytes + 3) throw ApiError(413, "too_large", "the replay is too large");
        if (!base64Decode(text, bytes, config.maxReplayBytes)) {
            if (bytes.size() > config.maxReplayBytes) throw ApiError(413, "too_large", "the replay is too large");
            throw ApiError(400, "bad_replay", "the replay is not base64");
        }
        bool busy = false;
        // Blocks this HTTP thread until a worker is free and has played the run. No database or
        // Redis connection is held meanwhile, so waiting reports do not use up connections.
        CheckResult check = checks->check(b->level, bytes, busy);
        if (busy) {
            res.set_header("Retry-After", "5");
            throw ApiError(503, "busy", "the server is checking too many runs; try again soon");
        }
        std::string refusal = check.ok ? "" : check.reason;
        // The claim must lie within the allowance on either side, both ends included: for a replay
        // of 61000 ms with 33 allowed, 60967 to 61033 pass. What is stored is the replay's own
        // time, not the claim.
        if (check.ok && (claimed < check.ms - check.allowanceMs || claimed > check.ms + check.allowanceMs))
            refusal = "the claimed time (" + std::to_string(claimed) + " ms) disagrees with the replay's (" + std::to_string(check.ms) + " ms)";
        if (!refusal.empty()) {
            const json out = {{"error", refusal}, {"code", "replay_refused"}};
            if (!reportId.empty()) {
                auto c = pg.take();
                pqxx::work w(*c);
                // Taken again although answered found nothing above: a copy may have been checked
                // and stored during this check, and its answer then stands. Refusals are kept too,
                // so a copy of a refused report costs no second check.
                if (auto a = take(w, p.id, reportId)) return sendAgain(res, p, reportId, *a);
                keep(w, p.id, reportId, 422, out);
                w.commit();
            }
            if (!config.quiet) logLine("report of player " + std::to_string(p.id) + " on " + b->level + " refused: " + refusal);
            return answer(res, 422, out);
        }

        unsigned char hash[32];
        // The replay's identity is its content: two players who send the same bytes share one row
        // in replays.
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
        const pqxx::binarystring replayHash(hash, sizeof hash);
        const std::string key = boardKey(*b), member = std::to_string(p.id);
        int64_t best = check.ms;
        bool newBest = false;
        json out;
        // Set before the command goes out, since a ZADD that times out may still have been carried
        // out.
        bool cached = false;  // Redis has been given the best and the record is not yet committed
        std::string beaten;   // the replay of the run a new best replaced
        try {
            auto c = pg.take();
            pqxx::work w(*c);
            if (!reportId.empty())
                if (auto a = take(w, p.id, reportId)) return sendAgain(res, p, reportId, *a);
            // One player's reports on one board are stored one at a time: two
            // at once never leave the slower standing or a replay behind.
            lockRun(w, *b, p.id);
            pqxx::result old = w.exec_params("SELECT ms, replay FROM runs WHERE board = $1 AND version = $2 AND player = $3",
                                             b->id, b->version, p.id);
            // Strictly faster: an equal time keeps the stored run with its date and replay. With
            // 61000 stored, 61000 is no new best and 60999 is.
            newBest = old.empty() || old[0][0].as<int64_t>() > check.ms;
            if (newBest) {
                // Before the run, because runs.replay refers to this row. DO NOTHING covers a file
                // that another run has stored already.
                w.exec_params("INSERT INTO replays (hash, bytes) VALUES ($1, $2) ON CONFLICT (hash) DO NOTHING", replayHash,
                              pqxx::binarystring(bytes));
                w.exec_params(
                    "INSERT INTO runs (board, version, player, ms, step, replay) VALUES ($1, $2, $3, $4, $5, $6) "
                    "ON CONFLICT (board, version, player) DO UPDATE SET ms = EXCLUDED.ms, step = EXCLUDED.step, "
                    "replay = EXCLUDED.replay, at = now()",
                    b->id, b->version, p.id, check.ms, static_cast<int64_t>(check.step), replayHash);
                // The replay of the time beaten goes once this is stored (below).
                if (!old.empty()) beaten = pqxx::binarystring(old[0][1]).str();
            } else {
                best = old[0][0].as<int64_t>();
            }
            // The rank goes into the answer kept with the report, so the rank
            // cache is given the best under the run's lock, just before the
            // commit. A crash between the two is put right at the next start;
            // a commit that fails puts the player's entry back from the record.
            auto r = redis.take();
            cached = true;
            // LT lowers a score or adds a missing member but does not raise a score. Sent even
            // when this run is no best, so that ZRANK finds the player if the cache had lost the
            // entry.
            r.command("ZADD %s LT %lld %s", key.c_str(), static_cast<long long>(best), member.c_str());
            RedisReply rank = r.command("ZRANK %s %s", key.c_str(), member.c_str());
            // ZRANK counts from 0 at the fastest time, so the first place, 0, is answered as rank
            // 1. ms is this run's time and best the player's standing one; they differ when the
            // run was slower.
            out = {{"ms", check.ms}, {"step", check.step}, {"best", best}, {"rank", rank->integer + 1}, {"new_best", newBest}};
            if (!reportId.empty()) keep(w, p.id, reportId, 200, out);
            w.commit();
            if (!beaten.empty()) dropUnusedReplay(*c, beaten);
        } catch (...) {
            // By now the try block's locals are gone, so the failed transaction is rolled back and
            // its lock released. That matters: restoreEntry takes the same lock on another
            // connection and would otherwise wait for this thread.
            if (cached) restoreEntry(*b, p.id);
            throw;
        }
        if (!config.quiet)
            logLine("player " + std::to_string(p.id) + " on " + b->level + ": " + std::to_string(check.ms) + " ms" +
                    (newBest ? " (a best)" : ""));
        answer(res, 200, out);
    }

    void sendAgain(httplib::Response& res, const Player& p, const std::string& reportId, const Answer& a) {
        if (!config.quiet) logLine("report " + reportId + " of player " + std::to_string(p.id) + " sent again: answered as before");
        send(res, a);
    }

    // Deletes a replay no run names any more, in a transaction of its own after
    // the report's: another player's report of the same file may be storing it
    // at this moment, unseen until it commits, and then the file stays. The
    // report is stored either way, so a failure here only leaves a file behind.
    static void dropUnusedReplay(pqxx::connection& c, const std::string& hash) {
        try {
            pqxx::work w(c);
            // The condition keeps a replay that another player's run still names. If such a run
            // commits between this test and the delete, the foreign key makes the delete fail with
            // an sql_error, which the catch lets pass.
            w.exec_params("DELETE FROM replays WHERE hash = $1 AND NOT EXISTS (SELECT 1 FROM runs WHERE replay = $1)",
                          pqxx::binarystring(hash));
            w.commit();
        } catch (const pqxx::sql_error&) {
        }
    }

    static void lockRun(pqxx::work& w, const Board& b, int64_t player) {
        // Held until the transaction ends, with nothing to unlock by hand. The two-key form takes
        // 32-bit integers, so the board text is hashed and the player id reduced: 2147483650
        // becomes 3. Two runs that fall on the same pair only wait for each other. A row lock
        // would not do, as a first run has no row yet.
        w.exec_params("SELECT pg_advisory_xact_lock(hashtext($1), ($2::bigint % 2147483647)::int)", b.id + " " + b.version, player);
    }

    // The player's entry in a board's rank cache made again from the record.
    void restoreEntry(const Board& b, int64_t player) {
        try {
            auto c = pg.take();
            pqxx::work w(*c);
            // Waits for any report that is storing this run, and keeps new ones out until the
            // commit below, so the time read from runs is still the standing one when it reaches
            // Redis.
            lockRun(w, b, player);
            pqxx::result run = w.exec_params("SELECT ms FROM runs WHERE board = $1 AND version = $2 AND player = $3", b.id,
                                             b.version, player);
            auto r = redis.take();
            const std::string key = boardKey(b), member = std::to_string(player);
            // Removed first, as the failed report may have put in a time that was not recorded. A
            // player without a stored run then has no entry at all.
            r.command("ZREM %s %s", key.c_str(), member.c_str());
            if (!run.empty()) r.command("ZADD %s %lld %s", key.c_str(), run[0][0].as<long long>(), member.c_str());
            w.commit();
        } catch (const std::exception& e) {
            // Not thrown on: the caller is already passing on the first error, which is the one to
            // report. rebuildBoards mends the entry at the next start.
            logLine("the rank of player " + std::to_string(player) + " on " + b.level + " waits for the next start: " + e.what());
        }
    }

    std::map<int64_t, std::string> names(const std::vector<int64_t>& ids) {
        std::map<int64_t, std::string> out;
        // An empty page needs no query, so no connection is taken for it.
        if (ids.empty()) return out;
        const std::string list = idArray(ids);
        auto c = pg.take();
        pqxx::read_transaction t(*c);
        for (const auto& row : t.exec_params("SELECT id, name FROM players WHERE id = ANY($1::bigint[])", list))
            out[row[0].as<int64_t>()] = row[1].as<std::string>();
        return out;
    }

    static int limitOf(const httplib::Request& req, int fallback, int most) {
        if (!req.has_param("limit")) return fallback;
        const std::string v = req.get_param_value("limit");
        // At most 4 digits, so stoi cannot overflow; a sign is refused with the other characters.
        // The result is then brought into range: "0" gives 1, and "9999" gives the caller's most.
        if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos)
            throw ApiError(400, "bad_request", "\"limit\" is not a whole number");
        return std::max(1, std::min(most, std::stoi(v)));
    }

    void boardCall(const httplib::Request& req, httplib::Response& res, bool top) {
        const Board* b = board(req.matches[1]);
        if (!b) throw ApiError(404, "no_board", "no such board");
        if (req.has_param("span") && req.get_param_value("span") != "all")
            throw ApiError(400, "bad_request", "the server keeps all-time boards only (span=all)");
        const bool withReplays = top && req.get_param_value("replays") == "1";
        // A page of top runs is smaller, 25 against 100, since each entry may carry a whole
        // replay.
        const int limit = limitOf(req, 10, top ? 25 : 100);
        const bool around = !top && req.get_param_value("around") == "me";
        // A page around the player needs to know who asks. The other pages are open to anyone, and
        // a signed-in caller also gets their own standing in "me".
        Player p = authenticate(req, around);
        const std::string key = boardKey(*b);
        auto r = redis.take();
        // Stays JSON null for a caller who is not signed in or has no run on this board. In the
        // latter case ZRANK answers nil, which is not an integer reply.
        json me = nullptr;
        long long from = 0;
        if (p.id) {
            const std::string member = std::to_string(p.id);
            RedisReply rank = r.command("ZRANK %s %s", key.c_str(), member.c_str());
            if (rank->type == REDIS_REPLY_INTEGER) {
                RedisReply score = r.command("ZSCORE %s %s", key.c_str(), member.c_str());
                me = {{"rank", rank->integer + 1}, {"ms", std::stoll(score->str)}};
                // Puts the player near the middle. At index 42 (rank 43) with a limit of 10, from
                // is 37 and the page shows ranks 38 to 47. Near the top it stops at 0, and a
                // player without a run gets the page from the top.
                if (around) from = std::max(0LL, rank->integer - limit / 2);
            }
        }
        // Both ends are included, hence the -1: from 37 with a limit of 10 asks for 37 to 46.
        // Redis cuts a range that runs past the end, so a short board gives fewer entries.
        RedisReply range = r.command("ZRANGE %s %lld %lld WITHSCORES", key.c_str(), from, from + limit - 1);
        RedisReply count = r.command("ZCARD %s", key.c_str());
        std::vector<int64_t> ids;
        std::vector<int64_t> times;
        // WITHSCORES answers one flat list of member, score, member, score, so the loop goes by
        // twos. ids and times keep the board's order, which the entries below rely on.
        for (size_t i = 0; i + 1 < range->elements; i += 2) {
            ids.push_back(std::stoll(range->element[i]->str));
            times.push_back(std::stoll(range->element[i + 1]->str));
        }
        auto named = names(ids);
        std::map<int64_t, std::string> replays;
        if (withReplays && !ids.empty()) {
            auto c = pg.take();
            pqxx::read_transaction t(*c);
            const std::string list = idArray(ids);
            // The rows come in no set order, so they are gathered by player id and placed by the
            // loop over ids.
            for (const auto& row : t.exec_params("SELECT r.player, p.bytes FROM runs r JOIN replays p ON p.hash = r.replay "
                                                 "WHERE r.board = $1 AND r.version = $2 AND r.player = ANY($3::bigint[])",
                                                 b->id, b->version, list)) {
                pqxx::binarystring bytes(row[1]);
                replays[row[0].as<int64_t>()] = base64Encode(bytes.str());
            }
        }
        json entries = json::array();
        for (size_t i = 0; i < ids.size(); ++i) {
            // Ranks count on from the page's start: from 37, the first entry has rank 38. A player
            // id without a row in players gets an empty name, as the map makes a blank entry.
            json e = {{"rank", from + static_cast<long long>(i) + 1}, {"player", Player{ids[i], named[ids[i]]}.toJson()}, {"ms", times[i]}};
            if (withReplays) e["replay"] = replays[ids[i]];
            entries.push_back(std::move(e));
        }
        answer(res, 200, {{"board", b->id}, {"version", b->version}, {"entries", entries}, {"me", me}, {"count", count->integer}});
    }

    const kb::AchievementDef* achievement(const std::string& id) const {
        for (const auto& a : achievements)
            if (a.id == id) return &a;
        return nullptr;
    }

    void achievementList(const httplib::Request& req, httplib::Response& res) {
        Player p = authenticate(req, true);
        std::map<std::string, std::pair<bool, int>> held;
        {
            auto c = pg.take();
            pqxx::read_transaction t(*c);
            for (const auto& row : t.exec_params("SELECT id, unlocked, steps FROM achievements WHERE player = $1", p.id))
                held[row[0].as<std::string>()] = {row[1].as<bool>(), row[2].as<int>()};
        }
        json list = json::array();
        for (const auto& a : achievements) {
            // The list follows the game's achievements file: one the player has not begun shows as
            // locked with 0 steps, and a stored row whose id has left the file is not listed.
            auto [unlocked, steps] = held.count(a.id) ? held[a.id] : std::pair<bool, int>{false, 0};
            list.push_back({{"id", a.id}, {"unlocked", unlocked}, {"steps", steps}});
        }
        answer(res, 200, {{"achievements", list}});
    }

    void achievementSet(const httplib::Request& req, httplib::Response& res) {
        Player p = authenticate(req, true);
        const kb::AchievementDef* a = achievement(req.matches[1]);
        if (!a) throw ApiError(404, "no_achievement", "no such achievement");
        json body = parseBody(req);
        int add = 0;
        bool unlock = false;
        // "unlock" wins when both fields are given, and "steps" is then not read. "unlock": false
        // is accepted and changes nothing, as add stays 0.
        if (auto u = body.find("unlock"); u != body.end()) {
            if (!u->is_boolean()) throw ApiError(400, "bad_request", "\"unlock\" is not true or false");
            unlock = u->get<bool>();
        } else if (auto s = body.find("steps"); s != body.end()) {
            if (!s->is_number_integer() || s->get<int64_t>() < 0 || s->get<int64_t>() > 1000000)
                throw ApiError(400, "bad_request", "\"steps\" is not a whole number of steps");
            add = static_cast<int>(s->get<int64_t>());
        } else {
            throw ApiError(400, "bad_request", "give \"unlock\" or \"steps\"");
        }
        const std::string reportId = reportIdOf(body);
        auto c = pg.take();
        pqxx::work w(*c);
        // Steps sent again from the game's queue are not added again.
        if (!reportId.empty())
            if (auto again = take(w, p.id, reportId)) return sendAgain(res, p, reportId, *again);
        // The row made first, so that it is there to lock: two first steps at
        // once wait for each other instead of the later writing over the other.
        w.exec_params("INSERT INTO achievements (player, id) VALUES ($1, $2) ON CONFLICT DO NOTHING", p.id, a->id);
        // The row lock is held until the commit, so two calls that each add steps run one after
        // the other: from 5, adding 2 and 3 at once ends at 10, not at 7 or 8.
        pqxx::result old = w.exec_params("SELECT unlocked, steps FROM achievements WHERE player = $1 AND id = $2 FOR UPDATE", p.id, a->id);
        bool unlocked = !old.empty() && old[0][0].as<bool>();
        int steps = old.empty() ? 0 : old[0][1].as<int>();
        // At least 1 for an achievement without steps. With a total of 0 the test below would read
        // 0 >= 0 and unlock it on a call that added nothing.
        const int total = std::max(1, a->steps);
        if (unlock) steps = total;
        // Stops at the total: 45 held of 50 and 10 added gives 50, which unlocks. Summed in 64
        // bits so that the addition cannot overflow before min is taken.
        steps = static_cast<int>(std::min<int64_t>(total, int64_t{steps} + add));
        // An unlocked achievement stays so, even if the game's file later asks for more steps than
        // the player has.
        unlocked = unlocked || steps >= total;
        w.exec_params("INSERT INTO achievements (player, id, unlocked, steps) VALUES ($1, $2, $3, $4) "
                      "ON CONFLICT (player, id) DO UPDATE SET unlocked = EXCLUDED.unlocked, steps = EXCLUDED.steps",
                      p.id, a->id, unlocked, steps);
        const json out = {{"id", a->id}, {"unlocked", unlocked}, {"steps", steps}};
        if (!reportId.empty()) keep(w, p.id, reportId, 200, out);
        w.commit();
        answer(res, 200, out);
    }

    // Registered without call, so it catches its own failures: either store being down is an
    // answer here, not an error. Each is tried apart, so the body says which one fails, and the
    // status is 200 only when both respond.
    void health(httplib::Response& res) {
        bool postgres = false, redisUp = false;
        try {
            auto c = pg.take();
            pqxx::nontransaction t(*c);
            postgres = t.exec("SELECT 1").size() == 1;
        } catch (const std::exception&) {
        }
        try {
            auto r = redis.take();
            redisUp = r.command("PING")->type == REDIS_REPLY_STATUS;
        } catch (const std::exception&) {
        }
        const bool ok = postgres && redisUp;
        answer(res, ok ? 200 : 503, {{"ok", ok}, {"postgres", postgres}, {"redis", redisUp}});
    }

    // Every call answers its ApiError as JSON; anything else is the server's fault, logged without the request's body.
    template <typename F>
    httplib::Server::Handler call(F f) {
        // f is copied into the handler, which outlives routes. The catches go from the particular
        // to the general: ApiError and broken_connection are std::exceptions too, so the last one
        // placed first would turn each answer into a 500.
        return [this, f](const httplib::Request& req, httplib::Response& res) {
            try {
                f(req, res);
            } catch (const ApiError& e) {
                answer(res, e.status, {{"error", e.what()}, {"code", e.code}});
            } catch (const pqxx::broken_connection& e) {
                logLine(std::string("PostgreSQL: ") + e.what());
                answer(res, 503, {{"error", "the server cannot reach its database now"}, {"code", "unavailable"}});
            } catch (const std::exception& e) {
                // The client gets a fixed text, as the exception's own may tell of queries or
                // hosts; the detail goes to the log.
                logLine(req.method + " " + req.path + ": " + e.what());
                answer(res, 500, {{"error", messageFor(500)}, {"code", "internal"}});
            }
        };
    }

    void routes() {
        // The library asks for the queue when it starts to listen. A report keeps its thread while
        // its run is checked, so the number of threads also bounds how many reports can wait at
        // once.
        http.new_task_queue = [n = config.threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
        http.set_payload_max_length(config.maxBodyBytes);
        // An answer goes out as soon as it is written, not after the client's delayed acknowledgement.
        http.set_tcp_nodelay(true);
        // A client's connection serves many calls (the library's own default closes it after five).
        http.set_keep_alive_max_count(1000);
        http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // The library calls this for each error status. An answer that a handler has written
            // already has a body and is left alone, so its own code and message reach the client.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            answer(res, res.status, {{"error", messageFor(res.status)}, {"code", codeFor(res.status)}});
            return httplib::Server::HandlerResponse::Handled;
        }));
        // Calls from a page of another origin (the browser version served
        // elsewhere): answered with its origin when the configuration lists it,
        // its preflight (OPTIONS) answered here. Other origins get no such
        // header: the browser keeps the answer from the page.
        if (!config.corsOrigins.empty()) {
            http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
                const std::string origin = req.get_header_value("Origin");
                const auto& allowed = config.corsOrigins;
                // Compared as whole strings, so scheme, host and port must all match the
                // configured origin. Unhandled here means the call goes on to its route as usual,
                // without the extra headers.
                if (origin.empty() || std::find(allowed.begin(), allowed.end(), origin) == allowed.end())
                    return httplib::Server::HandlerResponse::Unhandled;
                res.set_header("Access-Control-Allow-Origin", origin);
                // The answer depends on who asks, so a cache must not hand one origin's answer to
                // another.
                res.set_header("Vary", "Origin");
                // (a 429's wait, readable by the page)
                res.set_header("Access-Control-Expose-Headers", "Retry-After");
                // The headers set so far stay on the response while the route fills in the rest,
                // and so reach error answers as well. A preflight stops here, since no route takes
                // OPTIONS.
                if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
                res.status = 204;
                res.set_header("Access-Control-Allow-Methods", "GET, POST");
                res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
                // In seconds: the browser may reuse this preflight for ten minutes before it asks
                // again.
                res.set_header("Access-Control-Max-Age", "600");
                return httplib::Server::HandlerResponse::Handled;
            });
        }
        http.Get("/health", [this](const httplib::Request&, httplib::Response& res) { health(res); });
        http.Post("/v1/signup", call([this](auto& q, auto& s) { signup(q, s); }));
        http.Post("/v1/signin", call([this](auto& q, auto& s) { signin(q, s); }));
        http.Post("/v1/signout", call([this](auto& q, auto& s) { signout(q, s); }));
        http.Get("/v1/me", call([this](auto& q, auto& s) { me(q, s); }));
        http.Post("/v1/scores", call([this](auto& q, auto& s) { report(q, s); }));
        // The pattern must match the whole path, so this one does not take ".../top". The id in
        // brackets is what boardCall reads as matches[1].
        http.Get(R"(/v1/boards/([A-Za-z0-9_-]+))", call([this](auto& q, auto& s) { boardCall(q, s, false); }));
        http.Get(R"(/v1/boards/([A-Za-z0-9_-]+)/top)", call([this](auto& q, auto& s) { boardCall(q, s, true); }));
        http.Get("/v1/achievements", call([this](auto& q, auto& s) { achievementList(q, s); }));
        http.Post(R"(/v1/achievements/([A-Za-z0-9_.-]+))", call([this](auto& q, auto& s) { achievementSet(q, s); }));
    }
};

GamesServer::GamesServer(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {
    // A check worker or a client gone away is an error to handle, not the end of the server.
    ::signal(SIGPIPE, SIG_IGN);
    // The order counts: SIGPIPE is ignored before the worker pool or any socket exists, and the
    // data is prepared before there are routes that read it. An exception from either step leaves
    // no server behind.
    impl_->prepare();
    impl_->routes();
}

GamesServer::~GamesServer() { stop(); }

void GamesServer::start() {
    const Config& c = impl_->config;
    // Binding is done on the caller's thread, so a port in use throws from start instead of
    // failing unseen in the background. With port 0 the system picks one and port_ holds it; -1
    // stands for a failed bind.
    port_ = c.port == 0 ? impl_->http.bind_to_any_port(c.host) : (impl_->http.bind_to_port(c.host, c.port) ? c.port : -1);
    if (port_ <= 0) throw std::runtime_error("cannot listen on " + c.host + ":" + std::to_string(c.port));
    // Blocks in its own thread until http.stop(). The socket is bound by now, so port_ is settled
    // before the thread begins.
    thread_ = std::thread([this] { impl_->http.listen_after_bind(); });
    logLine("listening on " + c.host + ":" + std::to_string(port_) + " with " + std::to_string(impl_->checks->workers()) +
            " check workers");
}

// For a caller with nothing else to do: returns once another thread calls for the HTTP server to
// stop.
void GamesServer::run() {
    start();
    thread_.join();
}

void GamesServer::stop() {
    // Ends the accept loop, after which the listening thread can be joined. A second call finds
    // nothing to join, so stopping by hand and then destroying the server is fine. The join must
    // come before impl_ goes, as the thread uses its http.
    impl_->http.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace server
