// Replays a recorded run headless and judges it, as "knobby --headless
// --replay FILE" does: a quick proof that a run time is genuine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/level_check.h"
#include "app/session.h"
#include "platform/play/driver.h"
#include "platform/play/replay_file.h"

namespace knobby {

// A recorded run as the replay reads it.
struct ReplaySource {
    std::string scene;   // the scene the run starts in (empty: none named)
    std::string riddenIn;  // the scene its inputs' first scene line names (empty: none)
    std::string inputs;  // the stamped driver lines
    bool saved = false;  // a saved replay (not a recording)
    bool judged = false; // the file says how the run ended (a saved replay of a finished run)
    RunEnd end = RunEnd::Quit;
    float runTime = 0;
    uint64_t endStep = 0;     // the physics step the run ended on (a saved replay of a finished run)
    float longestFrame = 0;   // the recorded run's longest frame (0: the file does not say)
    size_t parts = 0;                  // the sampled parts of a saved replay
    std::vector<kb::PartState> states; // and their states, sample by sample
    uint16_t stepsPerSample = 2;
};

// Reads FILE: a saved replay of the Ride, or a recording (--record). Throws
// kb::AssetError "FILE:LINE: ..." for a file that is neither.
ReplaySource readReplaySource(const std::string& path);

// How the replay of a Ride run ended.
struct ReplayCheck {
    RunEnd end = RunEnd::Quit;  // Won, Lost, or Quit when the recording ran out first
    float runTime = 0;          // the run clock (ride::timer::totaltime) when it ended
    uint64_t endStep = 0;       // the physics step the run ended on (or the scene's steps, unfinished)
    std::string scene;          // the scene it ended in
    size_t parts = 0;                  // the replayed run's sampled parts
    std::vector<kb::PartState> states; // and their states
};

// Plays the driver in the started session until the win or loss panel shows
// or the recording ends; with endStep (a saved replay's), also once the run
// has gone a second past that step without ending.
ReplayCheck playReplay(Session& session, kb::Driver& driver, uint64_t endStep = 0);

// How far a replayed run's clock may be from the recorded one's: the clock
// counts frames and starts after four one-second waits, so each of five
// moments can land a frame late in either run; plus one physics step.
float runTimeAllowance(float recordedLongestFrame, float replayFrame);

// What a replayed run does not share with what its file says (level, end,
// end step, run time beyond the allowance): one phrase each, empty when it
// ends as the file says.
std::vector<std::string> replayMismatches(const ReplaySource& said, const ReplayCheck& got, float replayFrame);

// "won in 0:23.46 (23.463 s, step 1373)", "lost after ..." or "did not finish ...".
std::string describeReplay(const ReplayCheck& check);

}  // namespace knobby
