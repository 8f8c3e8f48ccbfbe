// The settings store over SQLite: one table of typed values, WAL journal,
// every write its own committed transaction.
//
// Sections: values and changes (Cell, Change), the store (reads, writes, the
// changes that wait on another program's lock), opening.
#include "platform/store/store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/backends/sqlite/sqlite_file.h"
#include "platform/core/log.h"
#include "platform/core/number_chars.h"

namespace kb {
namespace {

// Stored in the type column; never renumber, files on players' disks hold these.
constexpr int kTypeInt = 0, kTypeFloat = 1, kTypeString = 2;
// A missing key, in memory only.
constexpr int kNone = -1;

// At close a waiting write may wait this long for the other program to let go.
constexpr int kCloseWaitMs = 2000;
// A file another program held at the start is tried again this often.
constexpr int kReopenEveryMs = 250;
// A best time and its replay's name wait this long for another copy's lock
// before they wait in memory.
constexpr int kRecordWaitMs = 200;

constexpr const char* kSchema =
    "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

constexpr const char* kGetSql = "SELECT type, value FROM settings WHERE key=?1";
constexpr const char* kAllSql = "SELECT key, type, value FROM settings ORDER BY key";
constexpr const char* kSetSql = "INSERT OR REPLACE INTO settings(key, type, value) VALUES(?1, ?2, ?3)";
constexpr const char* kDelSql = "DELETE FROM settings WHERE key=?1";
// A raise or a lower is one statement, so what it compares with is what it
// replaces. A comparison with NULL (a NaN) keeps nothing, as in applyTo below.
constexpr const char* kRaiseSql =
    "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) ON CONFLICT(key) DO UPDATE SET "
    "type = excluded.type, value = excluded.value "
    "WHERE NOT coalesce(settings.type = ?2 AND settings.value >= excluded.value, 0)";
constexpr const char* kLowerSql =
    "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) ON CONFLICT(key) DO UPDATE SET "
    "type = excluded.type, value = excluded.value "
    "WHERE NOT coalesce(settings.type = ?2 AND settings.value >= ?4 AND settings.value < excluded.value, 0)";

// Shortest text that reads back as the same float: 12.5 -> "12.5", 0.1f -> "0.1".
std::string floatText(float v) {
    if (std::isnan(v)) return "nan";
    char b[32];
    auto r = kb::toChars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// ---- Values and changes ----

// One key's value as the game sees it (type kNone when missing).
struct Cell {
    int type = kNone;
    int i = 0;
    float f = 0;
    std::string s;
};

// Reads a row's type and value columns.
Cell readCell(sqlite3_stmt* st, int typeColumn, int valueColumn) {
    Cell c;
    c.type = sqlite3_column_int(st, typeColumn);
    switch (c.type) {
        case kTypeInt: c.i = sqlite3_column_int(st, valueColumn); break;
        case kTypeFloat:
            // SQLite keeps a NaN as NULL; give back what was written.
            c.f = sqlite3_column_type(st, valueColumn) == SQLITE_NULL
                      ? std::numeric_limits<float>::quiet_NaN()
                      : static_cast<float>(sqlite3_column_double(st, valueColumn));
            break;
        case kTypeString: c.s = sqlitefile::columnText(st, valueColumn); break;
        default: break;  // a row no version of the game writes: there, but of no type it reads
    }
    return c;
}

// A change the game asked for. One that cannot be written yet waits as it was
// asked, not as its result, so a raise or a lower still compares with what is on
// disk when it lands.
struct Change {
    enum class Op { Set, Remove, Raise, Lower, LowerWith } op;
    std::string key;
    Cell value;
    float ignoreBelow = 0;      // Lower and LowerWith
    std::string nameKey = {}, name = {};  // LowerWith: the key that changes with key, and its new value
};

// Applies a change to the value it finds; true when the change's value was stored.
bool applyTo(const Change& c, Cell& cell) {
    switch (c.op) {
        case Change::Op::Set: cell = c.value; return true;
        case Change::Op::Remove: cell = Cell{}; return true;
        case Change::Op::Raise:
            if (cell.type == kTypeInt && cell.i >= c.value.i) return false;
            cell = c.value;
            return true;
        case Change::Op::Lower:
        case Change::Op::LowerWith:
            if (cell.type == kTypeFloat && cell.f >= c.ignoreBelow && cell.f < c.value.f) return false;
            cell = c.value;
            return true;
    }
    return false;
}

// What a stored LowerWith does to its name key, given what its key held before.
void applyName(const Change& c, const Cell& before, Cell& name) {
    if (!c.name.empty()) {
        name = Cell{};
        name.type = kTypeString;
        name.s = c.name;
    } else if (!(before.type == kTypeFloat && before.f == c.value.f)) {
        name = Cell{};
    }
}

Cell intCell(int v) {
    Cell c;
    c.type = kTypeInt;
    c.i = v;
    return c;
}

Cell floatCell(float v) {
    Cell c;
    c.type = kTypeFloat;
    c.f = v;
    return c;
}

// ---- The store ----

class SqliteStore final : public Store {
public:
    explicit SqliteStore(sqlitefile::Opened o)
        : db_(o.db), path_(std::move(o.path)), setAside_(std::move(o.setAside)), opening_(o.busy) {
        // The game thread never waits on another program: a write that meets a
        // lock waits in memory instead (see retryPending).
        if (db_) sqlite3_busy_timeout(db_, 0);
    }

    ~SqliteStore() override {
        // The last chance: the other program may let go in a moment.
        if (opening_) reopen(std::chrono::milliseconds(kCloseWaitMs));
        if (opening_ && !pending_.empty()) lastError_ = "the file was still in use";
        if (!pending_.empty()) {
            if (db_) {
                sqlite3_busy_timeout(db_, kCloseWaitMs);
                flush();
            }
            if (!pending_.empty()) {
                std::string keys;
                for (const Change& c : pending_)
                    if (keys.find("'" + c.key + "'") == std::string::npos)
                        keys += cat(keys.empty() ? "" : ", ", "'", c.key, "'");
                logError(cat("settings store ", path_, ": could not save ", keys, " before closing (", lastError_,
                             "); those changes are lost"));
            }
        }
        for (sqlite3_stmt* s : {get_, all_, set_, del_, raise_, lower_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    int getInt(const std::string& key) const override {
        Cell c = cell(key);
        return c.type == kTypeInt ? c.i : 0;
    }

    float getFloat(const std::string& key) const override {
        Cell c = cell(key);
        return c.type == kTypeFloat ? c.f : 0.f;
    }

    std::string getString(const std::string& key) const override {
        Cell c = cell(key);
        return c.type == kTypeString ? std::move(c.s) : std::string();
    }

    bool has(const std::string& key) const override { return cell(key).type != kNone; }

    void setInt(const std::string& key, int value) override { write({Change::Op::Set, key, intCell(value)}); }

    void setFloat(const std::string& key, float value) override { write({Change::Op::Set, key, floatCell(value)}); }

    void setString(const std::string& key, const std::string& value) override {
        Cell c;
        c.type = kTypeString;
        c.s = value;
        write({Change::Op::Set, key, std::move(c)});
    }

    void remove(const std::string& key) override { write({Change::Op::Remove, key, Cell{}}); }

    bool raiseInt(const std::string& key, int value) override {
        return write({Change::Op::Raise, key, intCell(value)});
    }

    bool lowerFloat(const std::string& key, float value, float ignoreBelow) override {
        return write({Change::Op::Lower, key, floatCell(value), ignoreBelow});
    }

    bool lowerFloatWith(const std::string& key, float value, float ignoreBelow, const std::string& nameKey,
                        const std::string& name, std::string* previous) override {
        if (previous) previous->clear();
        if (nameKey == key) return lowerFloat(key, value, ignoreBelow);
        return write({Change::Op::LowerWith, key, floatCell(value), ignoreBelow, nameKey, name}, previous);
    }

    void retryPending() override {
        if (opening_) {
            // Opening waits on another program: tried again now and then, never waited for.
            auto now = std::chrono::steady_clock::now();
            if (now < nextOpen_) return;
            nextOpen_ = now + std::chrono::milliseconds(kReopenEveryMs);
            reopen(std::chrono::milliseconds(0));
            if (opening_) return;
        }
        if (pending_.empty() || !db_) return;
        flush();
    }

    bool waiting() const override { return opening_ || !pending_.empty(); }

    std::vector<Entry> entries() const override {
        std::vector<std::pair<std::string, Cell>> rows;
        if (db_ && prepare(all_, kAllSql)) {
            while (sqlite3_step(all_) == SQLITE_ROW) rows.emplace_back(sqlitefile::columnText(all_, 0), readCell(all_, 1, 2));
            sqlite3_reset(all_);
        }
        // The changes still waiting, as the game already sees them.
        for (const Change& c : pending_)
            for (const std::string* key : {&c.key, c.op == Change::Op::LowerWith ? &c.nameKey : nullptr}) {
                if (!key) continue;
                auto at = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.first == *key; });
                if (at == rows.end()) at = rows.insert(rows.end(), {*key, Cell{}});
                at->second = cell(*key);
            }
        if (!pending_.empty()) std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<Entry> out;
        for (auto& [key, c] : rows) {
            switch (c.type) {
                case kTypeInt: out.push_back({key, Type::Int, std::to_string(c.i)}); break;
                case kTypeFloat: out.push_back({key, Type::Float, floatText(c.f)}); break;
                case kTypeString: out.push_back({key, Type::String, std::move(c.s)}); break;
                default: break;  // removed, or a row no version of the game writes
            }
        }
        return out;
    }

    const std::string& path() const override { return path_; }
    const std::string& setAside() const override { return setAside_; }

private:
    // Tries to open the file that another program held when the store was
    // opened; once it is open, the changes that waited are written.
    void reopen(std::chrono::milliseconds wait) {
        sqlitefile::Opened o = sqlitefile::retry(path_, {{"settings", kSchema}}, "settings store", "settings", wait);
        if (o.busy) return;
        opening_ = false;
        db_ = o.db;
        path_ = o.path;
        setAside_ = o.setAside;
        if (!db_) return;
        sqlite3_busy_timeout(db_, 0);
        logInfo(cat("settings store ", path_, " is open now"));
        flush();
    }

    // Statements are prepared on first use and kept for the life of the store.
    bool prepare(sqlite3_stmt*& s, const char* sql) const {
        if (s) return true;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) == SQLITE_OK) return true;
        logError(cat("settings store ", path_, ": ", sqlite3_errmsg(db_)));
        s = nullptr;
        return false;
    }

    // What is on disk for key (false when it could not be read).
    bool onDisk(const std::string& key, Cell& c) const {
        c = Cell{};
        if (!db_ || !prepare(get_, kGetSql)) return !db_;
        sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(get_);
        if (rc == SQLITE_ROW) c = readCell(get_, 0, 1);
        sqlite3_reset(get_);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // What is on disk for key, then every waiting change to it in order (the
    // first upto of them), a best time's name key changing with its time.
    Cell cell(const std::string& key, size_t upto = SIZE_MAX) const {
        Cell c;
        onDisk(key, c);
        for (size_t i = 0; i < pending_.size() && i < upto; ++i) {
            const Change& ch = pending_[i];
            if (ch.key == key) {
                applyTo(ch, c);
            } else if (ch.op == Change::Op::LowerWith && ch.nameKey == key) {
                const Cell before = cell(ch.key, i);
                Cell after = before;
                if (applyTo(ch, after)) applyName(ch, before, c);
            }
        }
        return c;
    }

    // Writes the change now, or, when that cannot be done (another program holds
    // the lock), keeps it waiting behind any change already waiting, so changes
    // land in the order they were made. True when the change's value was stored.
    bool write(Change c, std::string* previous = nullptr) {
        // A best time waits a moment for the changes before it too.
        const bool record = c.op == Change::Op::LowerWith;
        if (!pending_.empty() && record && db_) {
            sqlite3_busy_timeout(db_, kRecordWaitMs);
            retryPending();
            if (db_) sqlite3_busy_timeout(db_, 0);
        }
        if (!pending_.empty()) retryPending();
        if (pending_.empty() && db_) {
            bool stored = true;
            if (run(c, &stored, previous, true)) return stored;
            if (!toldWaiting_) {
                toldWaiting_ = true;
                logInfo(cat("settings store ", path_, ": could not write '", c.key, "' now (", lastError_,
                            "); changes wait in memory and are tried again each frame"));
            }
        }
        Cell now = cell(c.key);
        bool stored = applyTo(c, now);
        // A set or a removal makes what waited for the key before it moot (but
        // not a best time's change, which changes its name key too).
        if (c.op == Change::Op::Set || c.op == Change::Op::Remove)
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [&](const Change& p) { return p.key == c.key && p.op != Change::Op::LowerWith; }),
                           pending_.end());
        pending_.push_back(std::move(c));
        return stored;
    }

    // Writes the waiting changes in order, stopping at the first that still cannot be written.
    void flush() {
        size_t done = 0;
        while (done < pending_.size() && run(pending_[done], nullptr)) ++done;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    }

    // A best time and its name key, in one transaction that holds the write lock
    // from its start, so what it compares with is what it replaces. Tried first
    // (mayWait), it waits a moment for a lock another copy of the game holds (a
    // copy winning the same level at once holds it for far less): kept then and
    // there, the caller learns which name it gave up.
    bool runWith(const Change& c, bool* stored, std::string* previous, bool mayWait) {
        using Op = Change::Op;
        if (mayWait) sqlite3_busy_timeout(db_, kRecordWaitMs);
        const bool begun = sqlitefile::exec(db_, "BEGIN IMMEDIATE");
        if (mayWait) sqlite3_busy_timeout(db_, 0);
        if (!begun) {
            lastError_ = sqlite3_errmsg(db_);
            return false;
        }
        Cell before, name;
        bool ok = onDisk(c.key, before) && onDisk(c.nameKey, name);
        Cell after = before, named = name;
        const bool store = ok && applyTo(c, after);
        if (store) {
            applyName(c, before, named);
            ok = run({Op::Set, c.key, c.value}, nullptr);
            if (named.type == kTypeString) ok = ok && run({Op::Set, c.nameKey, named}, nullptr);
            else if (name.type != kNone) ok = ok && run({Op::Remove, c.nameKey, Cell{}}, nullptr);
        }
        if (ok && sqlitefile::exec(db_, "COMMIT")) {
            if (stored) *stored = store;
            // Only a name that went: one kept, or named again, is still in use.
            if (previous && store && name.type == kTypeString && !(named.type == kTypeString && named.s == name.s))
                *previous = name.s;
            return true;
        }
        lastError_ = sqlite3_errmsg(db_);
        sqlitefile::exec(db_, "ROLLBACK");
        return false;
    }

    // Runs one change as one statement; outside any transaction it is committed
    // when step returns. stored, when given, says whether its value was stored.
    bool run(const Change& c, bool* stored, std::string* previous = nullptr, bool first = false) {
        using Op = Change::Op;
        if (c.op == Op::LowerWith) return runWith(c, stored, previous, first);
        sqlite3_stmt*& s = c.op == Op::Set ? set_ : c.op == Op::Remove ? del_ : c.op == Op::Raise ? raise_ : lower_;
        const char* sql = c.op == Op::Set ? kSetSql : c.op == Op::Remove ? kDelSql : c.op == Op::Raise ? kRaiseSql : kLowerSql;
        if (!prepare(s, sql)) {
            lastError_ = sqlite3_errmsg(db_);
            return false;
        }
        sqlite3_bind_text(s, 1, c.key.data(), static_cast<int>(c.key.size()), SQLITE_TRANSIENT);
        if (c.op != Op::Remove) {
            sqlite3_bind_int(s, 2, c.value.type);
            switch (c.value.type) {
                case kTypeInt: sqlite3_bind_int(s, 3, c.value.i); break;
                case kTypeFloat: sqlite3_bind_double(s, 3, static_cast<double>(c.value.f)); break;
                default:
                    sqlite3_bind_text(s, 3, c.value.s.data(), static_cast<int>(c.value.s.size()), SQLITE_TRANSIENT);
                    break;
            }
            if (c.op == Op::Lower) sqlite3_bind_double(s, 4, static_cast<double>(c.ignoreBelow));
        }
        bool ok = sqlite3_step(s) == SQLITE_DONE;
        if (ok && stored) *stored = c.op == Op::Set || c.op == Op::Remove || sqlite3_changes(db_) > 0;
        if (!ok) lastError_ = sqlite3_errmsg(db_);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return ok;
    }

    sqlite3* db_;
    mutable sqlite3_stmt *get_ = nullptr, *all_ = nullptr;
    sqlite3_stmt *set_ = nullptr, *del_ = nullptr, *raise_ = nullptr, *lower_ = nullptr;
    std::string path_, setAside_;
    // Changes that could not be written yet, oldest first; reads fold over them.
    std::vector<Change> pending_;
    std::string lastError_;     // why the last write failed
    bool toldWaiting_ = false;  // the log has said once that writes wait
    // The file was held by another program when the store opened: not open yet,
    // and tried again at most every kReopenEveryMs.
    bool opening_ = false;
    std::chrono::steady_clock::time_point nextOpen_{};
};

}  // namespace

// ---- Opening ----

std::unique_ptr<Store> Store::open(const std::string& path) {
    return std::make_unique<SqliteStore>(
        sqlitefile::open(path, {{"settings", kSchema}}, "settings store", "settings", sqlitefile::WhenBusy::Wait));
}

}  // namespace kb
