// check_levels: plays every Ride level of the build list from its winning
// script (assets/scripts/NAME.win), headless at 60 fps in a fresh data
// directory, and prints one row per level. Exits 0 only when every level is won
// with all three pickups in more than 7 s; 1 otherwise; 2 on a bad command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/level_check.h"
#include "platform/log.h"

#ifndef KNOBBY_ASSETS
#define KNOBBY_ASSETS "assets"
#endif

namespace {

const char* kUsage =
    "usage: check_levels [--level NAME] [--assets DIR]\n"
    "  --level NAME   check this level only (default: every level<N> of the build list)\n"
    "  --assets DIR   the assets directory (default: " KNOBBY_ASSETS ")\n";

}  // namespace

int main(int argc, char** argv) {
    std::string assets = KNOBBY_ASSETS, only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == "--level" || a == "--assets") && i + 1 < argc) {
            (a == "--level" ? only : assets) = argv[++i];
            continue;
        }
        const char* what = a == "--level" || a == "--assets" ? "missing value after"
                         : a.rfind('-', 0) == 0                ? "unknown option"
                                                               : "unexpected argument";
        std::fprintf(stderr, "check_levels: %s '%s'\n%s", what, a.c_str(), kUsage);
        return 2;
    }

    std::vector<std::string> levels;
    if (!only.empty()) {
        levels.push_back(only);
    } else {
        try {
            levels = knobby::listedLevels(assets);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "check_levels: %s\n", e.what());
            return 2;
        }
        if (levels.empty()) {
            std::fprintf(stderr, "check_levels: %s/scenes/build.list lists no level<N> scene\n", assets.c_str());
            return 1;
        }
    }

    // The game's own log goes to each run's knobby.log; standard output keeps the table.
    kb::Log::get().setEcho(false);
    std::vector<knobby::LevelRun> runs;
    int failures = 0;
    for (const auto& level : levels) {
        runs.push_back(knobby::checkLevel(assets, level));
        if (!knobby::runFailure(runs.back()).empty()) ++failures;
    }
    std::fputs(knobby::levelTable(runs).c_str(), stdout);
    if (failures) {
        std::printf("%d of %zu levels fail\n", failures, runs.size());
        return 1;
    }
    std::printf("all %zu levels won with every pickup\n", runs.size());
    return 0;
}
