// Opening the game's SQLite files safely: a file is looked at before SQLite
// touches it, checked, and only then used; one that fails is kept aside.
#include "platform/backends/sqlite/sqlite_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/core/app.h"
#include "platform/core/log.h"

namespace kb::sqlitefile {
namespace {

namespace fs = std::filesystem;

// How long one statement waits for a lock another program holds.
constexpr int kLockWaitMs = 2000;
// How long opening a file waits, in all, while another program holds it.
constexpr std::chrono::milliseconds kOpenWait{3000};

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

// Runs a one-row pragma and returns its first column as text ("" on failure).
bool pragmaText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) out = columnText(s, 0);
    sqlite3_finalize(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// One column as table_info describes it: name, declared type, primary-key position.
struct Column {
    std::string name, type;
    int pk;
    bool operator==(const Column&) const = default;
};

std::vector<Column> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<Column> out;
    sqlite3_stmt* s = nullptr;
    std::string sql = "PRAGMA table_info(\"" + table + "\")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back({columnText(s, 1), columnText(s, 2), sqlite3_column_int(s, 5)});
    sqlite3_finalize(s);
    return out;
}

// The columns each table should have, read back from a scratch database made with
// the same statements, so the layout is written down only once.
std::vector<std::vector<Column>> wantedColumns(const std::vector<Table>& tables) {
    std::vector<std::vector<Column>> out;
    sqlite3* ref = nullptr;
    if (sqlite3_open(":memory:", &ref) == SQLITE_OK)
        for (const Table& t : tables) {
            exec(ref, t.create);
            out.push_back(columnsOf(ref, t.name));
        }
    sqlite3_close(ref);
    return out;
}

// Every table as this game writes it; other tables are left alone. Tables
// added later that the file lacks go to missing.
bool schemaMatches(sqlite3* db, const std::vector<Table>& tables, bool& empty, std::string& reason,
                   std::vector<const Table*>& missing) {
    missing.clear();
    sqlite3_stmt* s = nullptr;
    std::vector<std::string> present;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &s, nullptr) != SQLITE_OK) {
        reason = sqlite3_errmsg(db);
        return false;
    }
    while (sqlite3_step(s) == SQLITE_ROW) present.push_back(columnText(s, 0));
    sqlite3_finalize(s);
    empty = present.empty();
    if (empty) return true;
    auto want = wantedColumns(tables);
    for (size_t i = 0; i < tables.size(); ++i) {
        bool found = false;
        for (auto& p : present) found = found || p == tables[i].name;
        if (!found && tables[i].addedLater) {
            missing.push_back(&tables[i]);
            continue;
        }
        if (!found) {
            reason = cat("no ", tables[i].name, " table");
            return false;
        }
        if (i >= want.size() || columnsOf(db, tables[i].name) != want[i]) {
            reason = cat("unexpected ", tables[i].name, " table");
            return false;
        }
    }
    return true;
}

// Ok: open for reading and writing. ReadOnly: an in-memory copy of an intact file
// this process may not write. Busy: another program holds it. Unreadable: damaged,
// of another layout, or not there to be made.
enum class OpenResult { Ok, ReadOnly, Busy, Unreadable };

bool isBusy(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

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

// The address that opens path as immutable: no locks and nothing made beside it.
std::string immutableUri(const std::string& path) {
    std::error_code ec;
    std::string abs = fs::absolute(path, ec).string();
    if (ec) abs = path;
    std::string uri = "file://";
    for (unsigned char c : abs) {
        if (c == '%' || c == '?' || c == '#' || c <= ' ' || c >= 0x7f) {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            uri += b;
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

// A file this process may only read: checked like any other, then copied into
// memory, where this run's changes go. It is opened so that nothing is written
// at its side: as immutable when its journal holds nothing (SQLite would
// otherwise leave read-only companion files that stop a later writable run), and
// through SQLite's read-only path when committed data still sits in the journal.
OpenResult readOnlyCopy(const std::string& path, const std::vector<Table>& tables, sqlite3*& out,
                        std::string& reason, std::vector<std::string>& added) {
    out = nullptr;
    added.clear();
    std::error_code ec;
    auto walSize = fs::file_size(path + "-wal", ec);
    bool journalled = !ec && walSize > 0;
    sqlite3* file = nullptr;
    int rc = journalled
                 ? sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr)
                 : sqlite3_open_v2(immutableUri(path).c_str(), &file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    auto fail = [&](std::string why) {
        OpenResult r = file && isBusy(sqlite3_errcode(file)) ? OpenResult::Busy : OpenResult::Unreadable;
        reason = std::move(why);
        sqlite3_close(file);
        return r;
    };
    if (rc != SQLITE_OK) return fail(file ? sqlite3_errmsg(file) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(file, kLockWaitMs);
    std::string check, why;
    bool empty = false;
    std::vector<const Table*> missing;
    if (!pragmaText(file, "PRAGMA quick_check", check)) return fail(sqlite3_errmsg(file));
    if (check != "ok") return fail("integrity check: " + check);
    if (!schemaMatches(file, tables, empty, why, missing)) return fail(why);
    sqlite3* mem = nullptr;
    if (sqlite3_open(":memory:", &mem) != SQLITE_OK) {
        sqlite3_close(mem);
        return fail("no memory for a copy");
    }
    sqlite3_backup* b = sqlite3_backup_init(mem, "main", file, "main");
    bool ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    if (b) ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    // An empty file holds no tables; the copy gets them so the game can play on.
    if (ok && empty)
        for (const Table& t : tables) ok = ok && exec(mem, t.create);
    for (const Table* t : missing) {
        ok = ok && exec(mem, t->create);
        if (ok) added.push_back(t->name);
    }
    if (!ok) {
        std::string e = sqlite3_errmsg(mem);
        sqlite3_close(mem);
        return fail("could not copy it (" + e + ")");
    }
    sqlite3_close(file);
    out = mem;
    return OpenResult::ReadOnly;
}

// Why a write was refused, in the player's terms.
std::string readOnlyReason(sqlite3* db) {
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_DIRECTORY) return "its directory may not be written";
    if ((sqlite3_errcode(db) & 0xff) == SQLITE_READONLY) return "a file beside it may not be written";
    return sqlite3_errmsg(db);
}

// Opens path as one of the game's databases, creating the tables in a new or
// empty file. A file that can be read but not written (however SQLite finds out)
// becomes a read-only copy; only a file that fails even a read-only look is
// Unreadable.
OpenResult openDb(const std::string& path, const std::vector<Table>& tables, sqlite3*& db, std::string& reason,
                  std::vector<std::string>& added, int waitMs) {
    db = nullptr;
    added.clear();
    const bool memory = path == ":memory:";
    if (!memory && !looksLikeDatabase(path, reason)) return OpenResult::Unreadable;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto close = [&] {
        sqlite3_close(db);
        db = nullptr;
    };
    auto reject = [&](std::string why) {
        reason = std::move(why);
        close();
        return OpenResult::Unreadable;
    };
    // A step failed: busy is busy; anything else may only mean this process
    // cannot write here, which a read-only look tells apart from damage.
    auto fallBack = [&](std::string why) {
        bool busy = db && isBusy(sqlite3_errcode(db));
        close();
        reason = std::move(why);
        if (busy) return OpenResult::Busy;
        std::string roReason;
        if (memory || !exists(path)) return OpenResult::Unreadable;
        OpenResult r = readOnlyCopy(path, tables, db, roReason, added);
        return r == OpenResult::ReadOnly || r == OpenResult::Busy ? r : OpenResult::Unreadable;
    };
    if (rc != SQLITE_OK) return fallBack(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // Every commit, however it is made, is something kept.
    sqlite3_commit_hook(db, [](void*) { kb::noteDataWritten(); return 0; }, nullptr);
    // SQLite opens a file it may not write (its mode) read-only. Nothing is read
    // through this connection then, as reading would leave companion files.
    if (!memory && sqlite3_db_readonly(db, "main") == 1) {
        close();
        reason = "the file may not be written";
        std::string roReason;
        OpenResult r = readOnlyCopy(path, tables, db, roReason, added);
        if (r != OpenResult::ReadOnly) reason = roReason;
        return r;
    }
    // Another copy of the game may hold a lock for a moment.
    sqlite3_busy_timeout(db, waitMs);
    // Until the file passes, closing must not fold its journal into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::string check;
    if (!pragmaText(db, "PRAGMA quick_check", check)) return fallBack(readOnlyReason(db));
    if (check != "ok") return reject("integrity check: " + check);
    bool empty = false;
    std::string why;
    std::vector<const Table*> missing;
    if (!schemaMatches(db, tables, empty, why, missing)) return reject(why);
    // Whether this process may write: with a journal SQLite finds out only when a
    // write needs the companion files (a read-only directory, or files another
    // user made). Another program writing at this moment proves nothing either way.
    sqlite3_busy_timeout(db, 0);
    if (exec(db, "BEGIN IMMEDIATE")) exec(db, "ROLLBACK");
    else if (!isBusy(sqlite3_errcode(db))) return fallBack(readOnlyReason(db));
    sqlite3_busy_timeout(db, waitMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    std::string mode;
    if (!pragmaText(db, "PRAGMA journal_mode=WAL", mode) || !exec(db, "PRAGMA synchronous=FULL"))
        return fallBack(readOnlyReason(db));
    // A new file gets all its tables in one transaction, so it is never half
    // made; an older one gets the tables added since, the same way. The
    // transaction holds the write lock from its start and looks at the layout
    // again inside it: another copy of the game starting at the same moment may
    // have made the tables since, and then only what is still missing is made.
    if (empty || !missing.empty()) {
        bool ok = exec(db, "BEGIN IMMEDIATE");
        if (ok && !schemaMatches(db, tables, empty, why, missing)) {
            exec(db, "ROLLBACK");
            return reject(why);
        }
        if (ok && empty)
            for (const Table& t : tables) ok = ok && exec(db, t.create);
        for (const Table* t : missing) ok = ok && exec(db, t->create);
        ok = ok && exec(db, "COMMIT");
        if (!ok) {
            std::string e = readOnlyReason(db);
            bool busy = isBusy(sqlite3_errcode(db));
            exec(db, "ROLLBACK");
            if (!busy) return fallBack(e);
            reason = e;
            close();
            return OpenResult::Busy;
        }
        for (const Table* t : missing) added.push_back(t->name);
    }
    return OpenResult::Ok;
}

}  // namespace

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::string columnText(sqlite3_stmt* s, int column) {
    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

namespace {

// Opens the file, trying again while another program holds it (a copy of the
// game starting at the same moment makes or checks it), until wait is over.
OpenResult openWaiting(const std::string& path, const std::vector<Table>& tables, sqlite3*& db, std::string& reason,
                       std::vector<std::string>& added, std::chrono::milliseconds wait) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + wait;
    for (int tries = 0;; ++tries) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
        const int lockWaitMs = static_cast<int>(std::clamp<milliseconds::rep>(left, 0, kLockWaitMs));
        OpenResult r = openDb(path, tables, db, reason, added, lockWaitMs);
        if (r != OpenResult::Busy || steady_clock::now() >= until) return r;
        // A lock SQLite would not wait for (two copies each waiting for the
        // other): the one that backs off lets the other finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(tries, 6), 50) + tries % 3));
    }
}

}  // namespace

Opened open(const std::string& path, const std::vector<Table>& tables, const std::string& what,
            const std::string& unsaved, WhenBusy whenBusy) {
    sqlite3* db = nullptr;
    std::string reason;
    std::vector<std::string> added;
    if (path == ":memory:") {
        if (openDb(path, tables, db, reason, added, kLockWaitMs) != OpenResult::Ok)
            logError(cat(what, " could not be created in memory (", reason, ")"));
        return {db, path, "", {}};
    }

    bool existed = exists(path);
    OpenResult r = openWaiting(path, tables, db, reason, added, kOpenWait);
    if (r == OpenResult::Ok) return {db, path, "", added};
    if (r == OpenResult::ReadOnly) {
        logError(cat(what, " ", path, " is read-only (", reason, "); using what it holds, but changes to ", unsaved,
                     " will not be kept this run"));
        return {db, path, "", added};
    }
    if (r == OpenResult::Busy && whenBusy == WhenBusy::Wait) {
        logError(cat(what, " ", path, " is in use by another program (", reason, "); changes to ", unsaved,
                     " wait in memory and are saved once it is free"));
        Opened o{nullptr, path, "", {}};
        o.busy = true;
        return o;
    }

    const std::string notKept = cat(unsaved, " will not be kept this run");
    std::string aside;
    if (r == OpenResult::Unreadable && existed) {
        std::string err;
        aside = moveAside(path, err);
        if (aside.empty()) {
            // Never delete what the player has; keep this run's data in memory.
            logError(cat(what, " ", path, " is unreadable (", reason, ") and could not be moved aside (", err, "); ",
                         notKept));
        } else {
            logError(cat(what, " ", path, " is unreadable (", reason, "); kept it as ", aside,
                         " and started a fresh one"));
            std::string freshReason;
            OpenResult fresh = openWaiting(path, tables, db, freshReason, added, kOpenWait);
            if (fresh == OpenResult::Ok || fresh == OpenResult::ReadOnly) return {db, path, aside, {}};
            logError(cat(what, " ", path, " could not be created (", freshReason, "); ", notKept));
        }
    } else if (r == OpenResult::Busy) {
        logError(cat(what, " ", path, " is in use by another program (", reason, "); ", notKept));
    } else {
        logError(cat(what, " ", path, " could not be created (", reason, "); ", notKept));
    }
    std::string memReason;
    openDb(":memory:", tables, db, memReason, added, kLockWaitMs);
    return {db, ":memory:", aside, {}};
}

Opened retry(const std::string& path, const std::vector<Table>& tables, const std::string& what,
             const std::string& unsaved, std::chrono::milliseconds wait) {
    sqlite3* db = nullptr;
    std::string reason;
    std::vector<std::string> added;
    OpenResult r = openWaiting(path, tables, db, reason, added, wait);
    if (r == OpenResult::Ok) return {db, path, "", added};
    if (r == OpenResult::Busy) {
        Opened o{nullptr, path, "", {}};
        o.busy = true;
        return o;
    }
    // No longer only busy: opened the way a first opening would.
    if (db) sqlite3_close(db);
    return open(path, tables, what, unsaved, WhenBusy::Wait);
}

}  // namespace kb::sqlitefile
