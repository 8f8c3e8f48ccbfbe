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
#include "platform/render.h"
#include "platform/replay_file.h"
#include "platform/ui.h"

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

// The ghost: while a level that has a best run is ridden, a translucent copy
// of the vehicle and rider rides that run, drawn behind the player's vehicle
// at the same physics step (between two samples, where they lie between);
// the split label shows the time to the best run at each pickup and at the
// goal ("+0.42", "-1.10"). The stored "Ghost" string "no" switches it off.
class Ghost : public kb::Component {
public:
    kb::ObjectRef vehicle;        // the player's vehicle, whose look the ghost copies
    kb::ObjectRef win;            // the win panel: the goal's split shows with it
    kb::Ref<kb::TextLabel> split; // the split label, hidden until a split
    kb::ObjectRef toggle;         // the pause panel's ghost switch, coloured by the setting
    float alpha = 0.35f;          // the ghost's opacity
    float splitSeconds = 2.5f;    // how long a split stays up

    static void declare(kb::Fields<Ghost>& f);
    void onStart() override;
    void onUpdate() override;
    void onLateUpdate() override;

    // Bound to the pause panel's ghost switch: turns the ghost off or on, stored.
    void ToggleGhost();
    // Whether the stored setting lets the ghost ride.
    static bool enabled();
    // The ghost rides now (a best run exists and the setting allows it).
    bool riding() const { return ghostRoot && ghostRoot->shown(); }
    // Where the ghost's part (0: the vehicle) is drawn at a physics step of the scene.
    kb::PartState stateAt(size_t part, double step) const;
    // The ghost's top object (null without a best run).
    kb::Object* root() const { return ghostRoot.get(); }

private:
    void build();
    void showSplit(float seconds);
    void paintToggle();

    kb::ReplayData best;
    bool haveBest = false;
    kb::ObjectRef ghostRoot;
    std::vector<kb::Object*> ghostParts;   // one per sampled part
    std::vector<int> variant;              // per part: -1 always shown, 0 normal rider, 1 swapped rider
    kb::SpriteRenderer* art = nullptr;     // the vehicle's own picture, flipped with the direction
    bool artFlip = false;
    int pickups = 0;
    bool goalShown = false;
    double splitUntil = -1;
};

}  // namespace ride
