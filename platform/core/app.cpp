/*
 * Keeps the process-wide state behind the application services in file-level variables: setters
 * store a value and other calls read it back, with no locking of their own. Two of those variables
 * are callbacks that start null and are tested before use, so the code also runs where no window
 * installed them. The file lock differs: each object owns one descriptor and its lifetime is the
 * hold.
 */
#include "platform/core/app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/core/engine.h"

namespace kb {

namespace {
std::mt19937_64& rng() {
    // Built on first use from the system's random device, so runs differ until seedRandom()
    // replaces the state.
    static std::mt19937_64 r(std::random_device{}());
    return r;
}
}  // namespace

void quitApp() {
    if (Engine::exists()) Engine::get().quit();
}

int randomRange(int lo, int hi) {
    if (hi <= lo) return lo;
    // The distribution includes both ends, hence hi - 1: (0, 3) yields 0, 1 or 2. An empty range
    // such as (5, 5) has already returned 5 without advancing the generator.
    return std::uniform_int_distribution<int>(lo, hi - 1)(rng());
}

void seedRandom(uint64_t seed) { rng().seed(seed); }

namespace {
bool (*g_opener)(const char*) = nullptr;
}  // namespace

void setUrlOpener(bool (*opener)(const char* url)) { g_opener = opener; }

namespace {
bool g_pointerCaptured = false;
bool g_reachable = true;
}  // namespace

bool internetReachable() { return g_reachable; }

namespace {
std::string g_dataDir;
}  // namespace

const std::string& dataDir() { return g_dataDir; }
void setDataDir(const std::string& dir) { g_dataDir = dir; }

namespace {
void (*g_dataWritten)() = nullptr;
}  // namespace
void noteDataWritten() {
    if (g_dataWritten) g_dataWritten();
}
void setDataWrittenListener(void (*listener)()) { g_dataWritten = listener; }
void setInternetReachable(bool reachable) { g_reachable = reachable; }

// The window reads the wish when it takes in its events, so this only records it.
void setPointerCaptured(bool captured) { g_pointerCaptured = captured; }
bool pointerCaptured() { return g_pointerCaptured; }

bool openUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    // Spaces, control characters and non-ASCII bytes all fail, so such characters must arrive
    // percent-encoded.
    bool printable = std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    if (!(starts("https://") || starts("http://")) || !printable) {
        logError("refused to open '" + url + "': only plain http and https addresses are opened");
        return false;
    }
    if (!g_opener) {
        logInfo("no web browser to open " + url);
        return false;
    }
    if (!g_opener(url.c_str())) {
        logError("the desktop could not open " + url);
        return false;
    }
    return true;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock::Result FileLock::take(const std::string& path, std::string& error) {
    // An object that already holds a lock answers at once, without looking at path.
    if (fd_ >= 0) return Result::Taken;
    // Close-on-exec: a program the game starts (a web browser) must not inherit
    // the hold and keep it past the game's end.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a lock needs no write access
    if (fd < 0) {
        error = std::strerror(errno);
        return Result::Failed;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first, because close() may overwrite errno.
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::HeldElsewhere;
        error = std::strerror(e);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Taken;
}

}  // namespace kb
