// Replays of Ride runs: every finished run of a level is kept in the data
// directory as DATA/replays/LEVEL.last.replay, and a won run that is the
// level's fastest (by the rule of the stored best time) also as
// LEVEL.best.replay. A replay holds the run's inputs, which play the run again
// exactly, and the vehicle's and rider's parts sampled at 25 per second, which
// draw it (the ghost, watching). Format: platform/replay_file.h.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/replay_file.h"

namespace ride {

// The replay files of a level in the data directory (empty without one).
std::string lastReplayPath(const std::string& level);
std::string bestReplayPath(const std::string& level);

// Reads a level's replay; a missing file is no replay, a damaged one is
// skipped with one log line ("replay PATH skipped: why").
bool readReplay(const std::string& path, kb::ReplayData& out);

// Whether a won run of runTime replaces the best replay that holds best (the
// stored best time's rule: a best under 1 s counts as none, a tie replaces).
bool replacesBest(const kb::ReplayData* best, float runTime);

// The parts of a vehicle that move on their own (its rigid bodies, itself
// first), with their names as paths under it ("" for the vehicle).
void vehicleParts(kb::Object& vehicle, std::vector<kb::Object*>& parts, std::vector<std::string>& names);

// On the Ride panels: keeps the run of the level. From its first run it has
// the recorder keep the inputs, samples the vehicle's parts every second
// physics step, notes the step of each pickup, and when the run ends (won or
// lost, after its clock started) saves the replay files.
class RunReplays : public kb::Component {
public:
    kb::ObjectRef vehicle;  // the player's vehicle
    kb::ObjectRef win;      // the win panel: shown means the run was won
    kb::ObjectRef lose;     // the loss panel

    static constexpr int kStepsPerSample = 2;

    static void declare(kb::Fields<RunReplays>& f);
    void onStart() override;
    void onPhysicsStep() override;
    void onUpdate() override;

    // The run so far (states, pickups; after the end, all of it).
    const kb::ReplayData& run() const { return data; }
    // The run has ended and its files were written (or could not be; logged).
    bool kept() const { return saved; }

private:
    void sample();
    void save();

    kb::ReplayData data;
    std::vector<kb::Object*> parts;
    std::vector<float> lastAngle;  // unwrapped, per part
    int pickups = 0;
    bool ended = false, saved = false;
};

}  // namespace ride
