// The settings store over SQLite: one table of typed values, WAL journal,
// every write its own committed transaction.
#include "platform/store.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>

#include "platform/log.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

// Stored in the type column; never renumber, files on players' disks hold these.
constexpr int kTypeInt = 0, kTypeFloat = 1, kTypeString = 2;

constexpr const char* kSchema =
    "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

// Shortest text that reads back as the same float: 12.5 -> "12.5", 0.1f -> "0.1".
std::string floatText(float v) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y%m%d-%H%M%S", &tm);
    return b;
}

bool exists(const std::string& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// SQLite's companion files: committed data may still sit in the -wal file.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

// Moves path (and its companion files) to path.corrupt-STAMP[-N]; returns the new
// name, or "" with err set when nothing could be moved.
std::string moveAside(const std::string& path, std::string& err) {
    std::string base = path + ".corrupt-" + stamp();
    std::string target = base;
    for (int n = 1;; ++n) {
        bool taken = exists(target);
        for (const char* s : kSidecars) taken = taken || exists(target + s);
        if (!taken) break;
        target = base + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        err = ec.message();
        return "";
    }
    for (const char* s : kSidecars)
        if (exists(path + s)) fs::rename(path + s, target + s, ec);
    return target;
}

class SqliteStore final : public Store {
public:
    SqliteStore(sqlite3* db, std::string path, std::string setAside)
        : db_(db), path_(std::move(path)), setAside_(std::move(setAside)) {}

    ~SqliteStore() override {
        for (sqlite3_stmt* s : {get_, set_, del_, all_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    int getInt(const std::string& key) const override {
        sqlite3_stmt* s = lookup(key, kTypeInt);
        int v = s ? sqlite3_column_int(s, 1) : 0;
        sqlite3_reset(get_);
        return v;
    }

    float getFloat(const std::string& key) const override {
        sqlite3_stmt* s = lookup(key, kTypeFloat);
        float v = 0;
        // SQLite keeps a NaN as NULL; give back what was written.
        if (s) v = sqlite3_column_type(s, 1) == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                             : static_cast<float>(sqlite3_column_double(s, 1));
        sqlite3_reset(get_);
        return v;
    }

    std::string getString(const std::string& key) const override {
        sqlite3_stmt* s = lookup(key, kTypeString);
        std::string v;
        if (s) {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            if (text) v.assign(text, static_cast<size_t>(sqlite3_column_bytes(s, 1)));
        }
        sqlite3_reset(get_);
        return v;
    }

    bool has(const std::string& key) const override {
        bool found = lookup(key, -1) != nullptr;
        sqlite3_reset(get_);
        return found;
    }

    void setInt(const std::string& key, int value) override {
        if (!bindSet(key, kTypeInt)) return;
        sqlite3_bind_int(set_, 3, value);
        finish(set_, key);
    }

    void setFloat(const std::string& key, float value) override {
        if (!bindSet(key, kTypeFloat)) return;
        sqlite3_bind_double(set_, 3, static_cast<double>(value));
        finish(set_, key);
    }

    void setString(const std::string& key, const std::string& value) override {
        if (!bindSet(key, kTypeString)) return;
        sqlite3_bind_text(set_, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        finish(set_, key);
    }

    void remove(const std::string& key) override {
        if (!prepare(del_, "DELETE FROM settings WHERE key=?1")) return;
        sqlite3_bind_text(del_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        finish(del_, key);
    }

    std::vector<Entry> entries() const override {
        std::vector<Entry> out;
        if (!prepare(all_, "SELECT key, type, value FROM settings ORDER BY key")) return out;
        while (sqlite3_step(all_) == SQLITE_ROW) {
            Entry e;
            auto* k = reinterpret_cast<const char*>(sqlite3_column_text(all_, 0));
            if (k) e.key.assign(k, static_cast<size_t>(sqlite3_column_bytes(all_, 0)));
            switch (sqlite3_column_int(all_, 1)) {
                case kTypeInt:
                    e.type = Type::Int;
                    e.value = std::to_string(sqlite3_column_int(all_, 2));
                    break;
                case kTypeFloat:
                    e.type = Type::Float;
                    e.value = sqlite3_column_type(all_, 2) == SQLITE_NULL
                                  ? "nan"
                                  : floatText(static_cast<float>(sqlite3_column_double(all_, 2)));
                    break;
                case kTypeString: {
                    e.type = Type::String;
                    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(all_, 2));
                    if (t) e.value.assign(t, static_cast<size_t>(sqlite3_column_bytes(all_, 2)));
                    break;
                }
                default:
                    continue;  // a row no version of the game writes
            }
            out.push_back(std::move(e));
        }
        sqlite3_reset(all_);
        return out;
    }

    const std::string& path() const override { return path_; }
    const std::string& setAside() const override { return setAside_; }

private:
    // Statements are prepared on first use and kept for the life of the store.
    bool prepare(sqlite3_stmt*& s, const char* sql) const {
        if (s) return true;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) == SQLITE_OK) return true;
        logError(cat("settings store ", path_, ": ", sqlite3_errmsg(db_)));
        s = nullptr;
        return false;
    }

    // Steps the lookup; returns it positioned on the row when the key holds the
    // wanted type (any type for -1). The caller resets get_.
    sqlite3_stmt* lookup(const std::string& key, int type) const {
        if (!prepare(get_, "SELECT type, value FROM settings WHERE key=?1")) return nullptr;
        sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(get_) != SQLITE_ROW) return nullptr;
        if (type >= 0 && sqlite3_column_int(get_, 0) != type) return nullptr;
        return get_;
    }

    bool bindSet(const std::string& key, int type) {
        if (!prepare(set_, "INSERT OR REPLACE INTO settings(key, type, value) VALUES(?1, ?2, ?3)")) return false;
        sqlite3_bind_text(set_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(set_, 2, type);
        return true;
    }

    // Runs a write; outside any transaction it is committed when step returns.
    void finish(sqlite3_stmt* s, const std::string& key) {
        if (sqlite3_step(s) != SQLITE_DONE)
            logError(cat("settings store ", path_, ": could not write '", key, "' (", sqlite3_errmsg(db_), ")"));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }

    sqlite3* db_;
    mutable sqlite3_stmt *get_ = nullptr, *set_ = nullptr, *del_ = nullptr, *all_ = nullptr;
    std::string path_, setAside_;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Runs a one-row pragma and returns its first column as text ("" on failure).
bool pragmaText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out = t ? t : "";
    }
    sqlite3_finalize(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// The settings table as this game writes it; an existing file must match.
bool schemaMatches(sqlite3* db, bool& empty, std::string& reason) {
    sqlite3_stmt* s = nullptr;
    int tables = 0;
    bool haveSettings = false;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &s, nullptr) != SQLITE_OK) {
        reason = sqlite3_errmsg(db);
        return false;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++tables;
        auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (n && std::string_view(n) == "settings") haveSettings = true;
    }
    sqlite3_finalize(s);
    empty = tables == 0;
    if (empty) return true;
    if (!haveSettings) {
        reason = "no settings table";
        return false;
    }
    // Column name, declared type, primary-key flag.
    struct Col { const char* name; const char* type; int pk; };
    const Col want[] = {{"key", "TEXT", 1}, {"type", "INTEGER", 0}, {"value", "", 0}};
    size_t n = 0;
    bool ok = true;
    sqlite3_prepare_v2(db, "PRAGMA table_info(settings)", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        auto text = [&](int c) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            return std::string(t ? t : "");
        };
        if (n >= std::size(want) || text(1) != want[n].name || text(2) != want[n].type ||
            sqlite3_column_int(s, 5) != want[n].pk)
            ok = false;
        ++n;
    }
    sqlite3_finalize(s);
    if (!ok || n != std::size(want)) {
        reason = "unexpected settings table";
        return false;
    }
    return true;
}

enum class OpenResult { Ok, Busy, Unreadable };

// Looks at an existing file before SQLite does: SQLite takes a file shorter
// than one page for a new database and writes over it, and drops a journal
// it finds beside an empty one. Either would lose what is there.
bool looksLikeDatabase(const std::string& path, std::string& reason) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return true;  // SQLite reports what it is
    auto size = fs::file_size(path, ec);
    if (ec) return true;
    if (size == 0) {
        auto wal = fs::file_size(path + "-wal", ec);
        if (!ec && wal > 0) {
            reason = "empty file beside a journal";
            return false;
        }
        return true;
    }
    unsigned char head[100] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head || std::memcmp(head, "SQLite format 3", 16) != 0) {
        reason = "file is not a database";
        return false;
    }
    unsigned pageSize = (head[16] << 8) | head[17];
    if (pageSize == 1) pageSize = 65536;
    if (size < pageSize) {
        reason = "file is cut short";
        return false;
    }
    return true;
}

// Opens path as a settings database, creating the table in a new or empty file.
OpenResult openDb(const std::string& path, sqlite3*& db, std::string& reason) {
    db = nullptr;
    if (path != ":memory:" && !looksLikeDatabase(path, reason)) return OpenResult::Unreadable;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](OpenResult r) {
        reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        db = nullptr;
        return r;
    };
    if (rc != SQLITE_OK) return fail(OpenResult::Unreadable);
    // Another copy of the game may hold a lock for a moment.
    sqlite3_busy_timeout(db, 2000);
    // Until the file passes, closing must not fold its journal into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::string check;
    if (!pragmaText(db, "PRAGMA quick_check", check)) {
        rc = sqlite3_errcode(db);
        return fail(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? OpenResult::Busy : OpenResult::Unreadable);
    }
    if (check != "ok") {
        reason = "integrity check: " + check;
        sqlite3_close(db);
        db = nullptr;
        return OpenResult::Unreadable;
    }
    bool empty = false;
    if (!schemaMatches(db, empty, reason)) {
        sqlite3_close(db);
        db = nullptr;
        return OpenResult::Unreadable;
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        reason = "file is read-only";
        sqlite3_close(db);
        db = nullptr;
        return OpenResult::Unreadable;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    std::string mode;
    if (!pragmaText(db, "PRAGMA journal_mode=WAL", mode) || !exec(db, "PRAGMA synchronous=FULL") ||
        (empty && !exec(db, kSchema))) {
        rc = sqlite3_errcode(db);
        return fail(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? OpenResult::Busy : OpenResult::Unreadable);
    }
    return OpenResult::Ok;
}

}  // namespace

std::unique_ptr<Store> Store::open(const std::string& path) {
    sqlite3* db = nullptr;
    std::string reason;
    if (path == ":memory:") {
        if (openDb(path, db, reason) != OpenResult::Ok)
            logError(cat("settings store could not be created in memory (", reason, ")"));
        return std::make_unique<SqliteStore>(db, path, "");
    }

    bool existed = exists(path);
    OpenResult r = openDb(path, db, reason);
    if (r == OpenResult::Ok) return std::make_unique<SqliteStore>(db, path, "");

    std::string aside;
    if (r == OpenResult::Unreadable && existed) {
        std::string err;
        aside = moveAside(path, err);
        if (aside.empty()) {
            // Never delete what the player has; keep this run's settings in memory.
            logError(cat("settings store ", path, " is unreadable (", reason, ") and could not be moved aside (", err,
                         "); settings will not be kept this run"));
        } else {
            logError(cat("settings store ", path, " is unreadable (", reason, "); kept it as ", aside,
                         " and started a fresh one"));
            std::string freshReason;
            if (openDb(path, db, freshReason) == OpenResult::Ok) return std::make_unique<SqliteStore>(db, path, aside);
            logError(cat("settings store ", path, " could not be created (", freshReason,
                         "); settings will not be kept this run"));
        }
    } else if (r == OpenResult::Busy) {
        logError(cat("settings store ", path, " is in use by another program (", reason,
                     "); settings will not be kept this run"));
    } else {
        logError(cat("settings store ", path, " could not be created (", reason, "); settings will not be kept this run"));
    }
    std::string memReason;
    openDb(":memory:", db, memReason);
    return std::make_unique<SqliteStore>(db, ":memory:", aside);
}

}  // namespace kb
