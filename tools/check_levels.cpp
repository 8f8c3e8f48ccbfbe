// check_levels: plays every Ride level of the build list from its winning
// script (assets/scripts/NAME.win), headless at 60 fps in a fresh data
// directory, and prints one row per level. Exits 0 only when every level is won
// with all three pickups in more than 7 s; 1 otherwise; 2 on a bad command line.
//
// Each row also tells how the level rides:
//   crawl       the longest stretch the winning script rides at under 5 m/s (the
//               bike's mean speed along its path over a second), from 5 m on: its length, its
//               time and where it began (metres from the start); "-" when none
//   policies    how many of 12 simple ways of riding win the level with every
//               pickup, knowing nothing of it: the gas held, with no lean, with a
//               timed lean forward (0.25 s every 1.5 s) or leaning against the
//               bike's pitch to the ground past 20 degrees; with or without 0.4 s
//               of brake 9 m before every take-off edge and hazard; flat out or
//               letting go of the gas above 10 m/s
//   inputs      the input changes of the winning script: moments after its first
//               input at which the held buttons and keys change (a brake between
//               stretches of gas is two)
//   difficulty  the policies that fail plus the inputs: 0 for a level the gas
//               alone wins, however it is ridden; each thing a player has to do
//               at the right moment adds one
// Below the table a line tells whether the difficulty rises from level to level.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/level_check.h"
#include "platform/core/log.h"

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
        runs.push_back(knobby::checkLevel(assets, level, true));
        if (!knobby::runFailure(runs.back()).empty()) ++failures;
    }
    std::fputs(knobby::levelTable(runs).c_str(), stdout);
    if (runs.size() > 1) {
        std::string flat;
        for (size_t i = 1; i < runs.size(); ++i)
            if (knobby::difficulty(runs[i]) <= knobby::difficulty(runs[i - 1]))
                flat += (flat.empty() ? "" : ", ") + runs[i - 1].level + " to " + runs[i].level;
        if (flat.empty()) std::printf("the difficulty rises at every level\n");
        else std::printf("the difficulty does not rise from %s\n", flat.c_str());
    }
    if (failures) {
        std::printf("%d of %zu levels fail\n", failures, runs.size());
        return 1;
    }
    std::printf("all %zu levels won with every pickup\n", runs.size());
    return 0;
}
