// The settings store over SQLite: one table of typed values, WAL journal,
// every write its own committed transaction.
#include "platform/store.h"

#include <charconv>
#include <limits>

#include "platform/backends/sqlite/sqlite_file.h"
#include "platform/log.h"

namespace kb {
namespace {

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

}  // namespace

std::unique_ptr<Store> Store::open(const std::string& path) {
    sqlitefile::Opened o = sqlitefile::open(path, {{"settings", kSchema}}, "settings store", "settings");
    return std::make_unique<SqliteStore>(o.db, o.path, o.setAside);
}

}  // namespace kb
