// Application services: quitting, random numbers, web addresses, internet
// reachability, pointer capture, the lock that keeps one copy of the game per
// data directory.
#pragma once

#include <cstdint>
#include <string>

namespace kb {

// Ends the game at the end of this frame.
void quitApp();

// Uniform random integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
int randomRange(int minInclusive, int maxExclusive);
// Seeds the generator (the command line's --seed); runs are repeatable with the same seed.
void seedRandom(uint64_t seed);

// Opens a web address with the desktop's own opener. Only http and https
// addresses are handed on (never through a shell); false, with one log line,
// when the address is refused or no opener exists here.
bool openUrl(const std::string& url);
// The platform's opener (the window installs one; headless has none).
void setUrlOpener(bool (*opener)(const char* url));

// Whether the internet can be reached at all. On the desktop the games service
// is local, so it always can, unless the player said otherwise (--offline).
bool internetReachable();
// Set once by the app from its command line (and by tests).
void setInternetReachable(bool reachable);

// The data directory (settings, log, replays), set once by the app; empty
// when the run keeps nothing on disk (a test's own engine).
const std::string& dataDir();
void setDataDir(const std::string& dir);

// Something the game keeps was just written: a commit to one of its databases
// (the settings store, games.sqlite) or a replay file. A platform whose files
// stay in memory until it copies them out (the browser's) listens; elsewhere
// nothing happens. The listener is called inside the write: it should only note it.
void noteDataWritten();
void setDataWrittenListener(void (*listener)());

// An exclusive hold on a lock file for as long as this lives. The system lets go
// when the process ends in any way, so a crash never leaves a stale lock; the
// file itself is left in place and its contents never matter.
class FileLock {
public:
    enum class Result { Taken, HeldElsewhere, Failed };
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    // Takes the lock on path, making the file if missing. HeldElsewhere: another
    // process (or another FileLock) holds it. Failed: the file cannot be opened
    // or locked here; error says why.
    Result take(const std::string& path, std::string& error);

private:
    int fd_ = -1;
};

// Captures the pointer for aiming (true: the window hides the cursor and reports
// the mouse's motion without bounds) or lets it go (false: a menu shows). The
// window lets go while it is out of focus and takes it back on return if the
// game still asks for it. Headless nothing happens, but the wish is kept.
void setPointerCaptured(bool captured);
// What the game last asked for (false at start and for every new engine).
bool pointerCaptured();

}  // namespace kb
