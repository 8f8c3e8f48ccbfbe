// Plays a Ride level from a driver script, headless in a fresh data directory,
// and judges the run. tools/check_levels and tests/levels_test share this one
// path, and tools/find_route plays its trial scripts through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace knobby {

// A level counts as playable when its script wins with every pickup in more than this.
inline constexpr int kLevelPickups = 3;
inline constexpr float kMinRunSeconds = 7.0f;

// A crawl: a stretch of at least kCrawlMetres ridden at under kCrawlSpeed (the bike's
// mean speed along its path over the last second), once the bike has first got up to that speed.
inline constexpr double kCrawlSpeed = 5.0;
inline constexpr double kCrawlMetres = 5.0;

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
    double crawlMetres = 0;     // the longest stretch ridden at under kCrawlSpeed (a crawl from kCrawlMetres on)
    double crawlSeconds = 0;    // how long that stretch took
    double crawlFrom = 0;       // where it began, metres along x from the bike's start
    double crawlAt = 0;         // and when, in unscaled time
    double furthest = 0;        // metres the bike got along x from its start
    // The difficulty of the level, when measured (checkLevel measures it; -1: not measured).
    int policiesWon = -1;       // how many of ridePolicies() win the level with every pickup
    int policiesPlayed = 0;
    int inputs = -1;            // input changes in the winning script (inputChanges)
};

// How hard a level is to ride: one point for each simple policy that fails to win
// it, one for each change of input its winning script makes. A level that every
// policy wins, with a script of the gas alone, scores 0; a level that no policy
// wins, with a script of 12 changes, scores 24. -1 until both parts are measured.
int difficulty(const LevelRun& run);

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
// With measure set it also plays every ride policy and counts the script's input
// changes, for the difficulty.
LevelRun checkLevel(const std::string& assetsDir, const std::string& level, bool measure = false);

// The input changes a script makes: the moments after its first input at which
// the set of held inputs (buttons pressed, keys down) changes. Inputs that change
// together in one moment (gas let go as the brake goes on) count once; a moment
// that leaves the set as it was counts nothing. Throws kb::AssetError for a bad script.
int inputChanges(const std::string& scriptText, const std::string& file);

// A simple way to ride a level without knowing it: the gas held from the start,
// with one way of leaning, with or without a brake before each jump, flat out or
// at a steady speed. The difficulty counts how many of the fixed set win.
enum class Lean {
    None,     // no lean
    Timer,    // lean forward for kLeanPulse every kLeanEvery, whatever the bike does
    Balance,  // lean against the bike's pitch to the ground once it passes kBalanceAngle
};
struct RidePolicy {
    Lean lean = Lean::None;
    bool brakeBeforeJumps = false;  // kBrakeFor of brake kBrakeAhead before each take-off edge or hazard
    bool steady = false;            // the gas let go above kSteadySpeed, held again below it
    std::string name() const;       // "gas", "gas+balance+brake+steady", ...
};
inline constexpr double kLeanPulse = 0.25, kLeanEvery = 1.5;
inline constexpr double kBalanceAngle = 20, kBalanceBack = 5;  // degrees: lean from, lean until
inline constexpr double kBrakeFor = 0.4, kBrakeAhead = 9;     // seconds, metres
inline constexpr double kSteadySpeed = 10;                     // m/s along x

// Every lean with every brake and speed choice: 12 policies, the plain gas first.
std::vector<RidePolicy> ridePolicies();

// Plays the level with the policy, which reads the bike's place, speed and pitch
// each frame and gives its inputs through driver commands (press/release Gas and
// Brake, key right/left), as a script would. A run that gains no ground for 4 s
// is stopped.
LevelRun playPolicy(const std::string& assetsDir, const std::string& level, const RidePolicy& policy);

// Empty when the run is a win with every pickup in more than kMinRunSeconds; else why not.
std::string runFailure(const LevelRun& run);

// The check's table: a header and one row per run, failing rows marked with the reason;
// the crawl, the policies won, the input changes and the difficulty where measured.
std::string levelTable(const std::vector<LevelRun>& runs);

}  // namespace knobby
