/*
 * Holds process-wide services: quitting, one shared random generator, the pointer capture flag and
 * the opening of web addresses. Their state lives in this file, so all callers share it. An opener
 * must be installed before openUrl can succeed.
 */
#include "platform/app.h"

#include <algorithm>
#include <random>

#include "platform/engine.h"

namespace kb {

namespace {
std::mt19937_64& rng() {
    static std::mt19937_64 r(std::random_device{}());
    return r;
}
}  // namespace

void quitApp() {
    if (Engine::exists()) Engine::get().quit();
}

int randomRange(int lo, int hi) {
    // An empty range returns without drawing, leaving the sequence untouched. The distribution
    // includes both ends, hence hi - 1: (0, 3) yields 0, 1 or 2.
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi - 1)(rng());
}

void seedRandom(uint64_t seed) { rng().seed(seed); }

namespace {
bool (*g_opener)(const char*) = nullptr;
}  // namespace

void setUrlOpener(bool (*opener)(const char* url)) { g_opener = opener; }

namespace {
bool g_pointerCaptured = false;
}  // namespace

// The window reads the wish when it takes in its events, so this only records it.
void setPointerCaptured(bool captured) { g_pointerCaptured = captured; }
bool pointerCaptured() { return g_pointerCaptured; }

bool openUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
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

}  // namespace kb
