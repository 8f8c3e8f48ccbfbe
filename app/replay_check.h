// Replays a recorded run headless and judges it, as "knobby --headless
// --replay FILE" does: a quick proof that a run time is genuine.
#pragma once

#include <cstdint>
#include <string>

#include "app/level_check.h"
#include "app/session.h"
#include "platform/driver.h"

namespace knobby {

// A recorded run as the replay reads it.
struct ReplaySource {
    std::string scene;   // the scene the run starts in (empty: none named)
    std::string inputs;  // the stamped driver lines
    bool saved = false;  // a saved replay (not a recording)
    bool judged = false; // the file says how the run ended (a saved replay of a finished run)
    RunEnd end = RunEnd::Quit;
    float runTime = 0;
};

// Reads FILE: a saved replay of the Ride, or a recording (--record). Throws
// kb::AssetError "FILE:LINE: ..." for a file that is neither.
ReplaySource readReplaySource(const std::string& path);

// How the replay of a Ride run ended.
struct ReplayCheck {
    RunEnd end = RunEnd::Quit;  // Won, Lost, or Quit when the recording ran out first
    float runTime = 0;          // the run clock (ride::timer::totaltime) when it ended
    uint64_t endStep = 0;       // the scene's physics step at the result
    std::string scene;          // the scene it ended in
};

// Plays the driver in the started session until the win or loss panel shows
// or the recording ends.
ReplayCheck playReplay(Session& session, kb::Driver& driver);

// "won in 0:23.46 (23.463 s, step 1373)", "lost after ..." or "did not finish ...".
std::string describeReplay(const ReplayCheck& check);

}  // namespace knobby
