// Plays a Ride level from a driver script, headless in a fresh data directory,
// and judges the run. tools/check_levels and tests/levels_test share this one
// path, and tools/find_route plays its trial scripts through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace knobby {

// A level counts as playable when its script wins with every pickup in more than this.
inline constexpr int kLevelPickups = 3;
inline constexpr float kMinRunSeconds = 7.0f;

// How a scripted run ended.
enum class RunEnd {
    Won,       // the win panel showed
    Lost,      // the loss panel showed
    Quit,      // the script quit (or the game left the level) first
    Stopped,   // the time cap or the caller's watch ended it
    NoScript,  // the level has no assets/scripts/NAME.win
    NoScene,   // the build list names a scene that has no file
    Error,     // a bad script or scene; see LevelRun::error
};

// One scripted run of a level, as the check reports it.
struct LevelRun {
    std::string level;
    RunEnd end = RunEnd::Quit;
    float runTime = 0;          // the run clock (ride::timer::totaltime) on the last frame
    int pickups = 0;            // ride::Score::scoreAmount on the last frame
    int starsTaken = 0;         // pickups of the level whose star is gone (one pickup can count twice)
    int starsInLevel = 0;
    uint64_t physicsSteps = 0;
    double gameTime = 0;        // game time of the last frame, seconds
    double unscaledTime = 0;    // unscaled time of the last frame (the clock scripts use)
    std::string error;          // the one-line message for Error
};

// How playScript runs.
struct PlayOptions {
    double fps = 60;
    double maxSeconds = 600;    // unscaled time after which the run is stopped
    // Called after every frame; returning false stops the run (RunEnd::Stopped).
    std::function<bool(kb::Engine&)> watch;
};

// The build list's Ride levels ("level<N>") in build order. Throws kb::AssetError.
std::vector<std::string> listedLevels(const std::string& assetsDir);

// Plays the script (its text; file names it in errors) in the level and reports
// how the run ended. Never throws: a bad script or scene comes back as RunEnd::Error.
LevelRun playScript(const std::string& assetsDir, const std::string& level, const std::string& scriptText,
                    const std::string& file, const PlayOptions& options = {});

// Plays assets/scripts/LEVEL.win in the level; a missing scene or script is reported, not thrown.
LevelRun checkLevel(const std::string& assetsDir, const std::string& level);

// Empty when the run is a win with every pickup in more than kMinRunSeconds; else why not.
std::string runFailure(const LevelRun& run);

// The check's table: a header and one row per run, failing rows marked with the reason.
std::string levelTable(const std::vector<LevelRun>& runs);

}  // namespace knobby
