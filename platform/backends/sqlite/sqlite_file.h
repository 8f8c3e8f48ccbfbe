// The SQLite files the game keeps in its data directory (settings.sqlite,
// games.sqlite): opening them with the checks that protect what the player has,
// moving a damaged file aside, and the in-memory fallback. Only the SQLite
// backends include this header.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

namespace kb::sqlitefile {

// A table the game writes and the statement that makes it. An existing file's
// table must have the columns that statement makes (names, types, key order).
// A table added in a later version of the game is made in an older file that
// lacks it, instead of that file counting as another layout.
struct Table {
    const char* name;
    const char* create;
    bool addedLater = false;
};

// An open database: the connection (null only if not even memory could be
// opened), where it lives (":memory:" after a fallback), and where a damaged
// file was moved ("" when none was).
struct Opened {
    sqlite3* db = nullptr;
    std::string path;
    std::string setAside;
    std::vector<std::string> added;  // tables added later, just made in an existing file
    bool busy = false;  // another program still held the file: no connection yet, path names the file
};

// What becomes of a file that another program still holds when opening has
// waited for it long enough: this run's data in memory (UseMemory), or no
// connection yet, the caller trying again later (Wait, see retry).
enum class WhenBusy { UseMemory, Wait };

// Opens (or creates) the database at path with these tables; ":memory:" keeps it
// in memory. A file that is unreadable, damaged or of another layout is renamed
// to PATH.corrupt-STAMP (never deleted) and a fresh one takes its place; when
// nothing can be kept on disk the data lives in memory for this run. An intact
// file this process may only read (its mode, its directory's, or companion files
// it may not write) is copied into memory and used from there, the file left as
// it is and path still naming it. Each such event is one error line naming
// `what` ("settings store") and what goes unsaved (`unsaved`: "settings").
//
// Another program holding the file (a copy of the game making it at the same
// moment, a tool mid-transaction) is waited for, a few seconds at most; a file
// that is only busy is never taken for read-only or damaged. After the wait it
// is dealt with as whenBusy says.
Opened open(const std::string& path, const std::vector<Table>& tables, const std::string& what,
            const std::string& unsaved, WhenBusy whenBusy = WhenBusy::UseMemory);

// Another try at a file that open() found busy, waiting at most wait: opened
// (db set) or still busy (busy set, nothing logged); anything else is dealt
// with and logged as open() does.
Opened retry(const std::string& path, const std::vector<Table>& tables, const std::string& what,
             const std::string& unsaved, std::chrono::milliseconds wait);

// Runs statements without results; true on success.
bool exec(sqlite3* db, const char* sql);

// Column text as a string ("" for NULL).
std::string columnText(sqlite3_stmt* s, int column);

}  // namespace kb::sqlitefile
