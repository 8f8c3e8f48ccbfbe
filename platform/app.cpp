#include "platform/app.h"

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
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi - 1)(rng());
}

void seedRandom(uint64_t seed) { rng().seed(seed); }

}  // namespace kb
