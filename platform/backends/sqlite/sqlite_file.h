// The SQLite files the game keeps in its data directory (settings.sqlite,
// games.sqlite): opening them with the checks that protect what the player has,
// moving a damaged file aside, and the in-memory fallback. Only the SQLite
// backends include this header.
#pragma once

#include <sqlite3.h>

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
};

// Opens (or creates) the database at path with these tables; ":memory:" keeps it
// in memory. A file that is unreadable, damaged or of another layout is renamed
// to PATH.corrupt-STAMP (never deleted) and a fresh one takes its place; when
// nothing can be kept on disk the data lives in memory for this run. An intact
// file this process may only read (its mode, its directory's, or companion files
// it may not write) is copied into memory and used from there, the file left as
// it is and path still naming it. Each such event is one error line naming
// `what` ("settings store") and what goes unsaved (`unsaved`: "settings").
Opened open(const std::string& path, const std::vector<Table>& tables, const std::string& what,
            const std::string& unsaved);

// Runs statements without results; true on success.
bool exec(sqlite3* db, const char* sql);

// Column text as a string ("" for NULL).
std::string columnText(sqlite3_stmt* s, int column);

}  // namespace kb::sqlitefile
