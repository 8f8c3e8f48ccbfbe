// Replays of Ride runs: every finished run of a level is kept in the data
// directory as DATA/replays/LEVEL.last.replay, and a won run that is the
// level's fastest (by the rule of the stored best time) also as
// LEVEL.best.replay. A replay holds the run's inputs, which play the run again
// exactly, and the vehicle's and rider's parts sampled at 25 per second, which
// draw it (the ghost, watching). Format: platform/play/replay_file.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/play/driver.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/play/replay_file.h"
#include "platform/ui/ui.h"

namespace ride {

// The replay files of a level in the data directory (empty without one): its
// last run, and the run of its best time (ride/best_run.h).
std::string lastReplayPath(const std::string& level);
std::string bestReplayPath(const std::string& level);
// The run of another player's that the level's second ghost rides (the world
// record's, or a listed run the player chose from the level's board):
// DATA/replays/LEVEL.rival.replay.
std::string rivalReplayPath(const std::string& level);
// "Rival" followed by the level's name: the stored string "chosen" while the
// player picked the run the second ghost rides (else it rides the world record).
inline std::string rivalChoiceKey(const std::string& level) { return "Rival" + level; }

// Reads a level's replay; a missing file is no replay, a damaged one is
// skipped with one log line ("replay PATH skipped: why").
bool readReplay(const std::string& path, kb::ReplayData& out);

// The inputs' comment line that tells the longest frame of the recorded run
// ("# longest frame 0.0167 s"): the run clock counts frames, so a replay's run
// time can differ from the recording's by a few of them. 0 when there is none.
float longestFrameOf(const std::string& inputs);

// The parts of a vehicle that move on their own (its rigid bodies, itself
// first), with their names as paths under it ("" for the vehicle).
void vehicleParts(kb::Object& vehicle, std::vector<kb::Object*>& parts, std::vector<std::string>& names);

// On the Ride panels: keeps the run of the level. From its first run it has
// the recorder keep the inputs, samples the vehicle's parts every second
// physics step, notes the step of each pickup, and when the run ends (won or
// lost, after its clock started) saves the replay files at the end of that
// frame: the last run's, and, when the win panel asked for it, the best time
// with its replay as one record (ride/best_run.h).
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
    void onDestroy() override;

    // The run so far (states, pickups; after the end, all of it).
    const kb::ReplayData& run() const { return data; }
    // The run has ended and its files were written (or could not be; logged).
    bool kept() const { return saved; }

    // Asked by the win panel to store time as the level's best time (by the best
    // time's rule): while a run of that level is being kept, the time is stored
    // with the run's replay when its files are written, at the end of the frame
    // the run ended in; otherwise at once, alone.
    static void keepBestTime(const std::string& level, float time);

private:
    void sample();
    bool noteEnd(uint64_t step);
    void save();

    // The one keeping the run of the scene being played (none while watching).
    static RunReplays* keeper;

    kb::ReplayData data;
    std::vector<kb::Object*> parts;
    std::vector<float> lastAngle;  // unwrapped, per part
    int pickups = 0;
    float longestFrame = 0;  // game seconds, the run's longest frame so far
    bool ended = false, saved = false;
    bool bestAsked = false;  // the win panel asked for the run's time as the best time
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
    kb::Ref<kb::TextLabel> goalSplit; // the goal's split, clear of the win panel (the split label when absent)
    kb::ObjectRef toggle;         // the pause panel's ghost switch, coloured by the setting
    float alpha = 0.35f;          // the ghost's opacity
    float splitSeconds = 2.5f;    // how long a split stays up
    // Whose run it rides: "best", the player's best run (with the splits), or
    // "rival", another player's (rivalReplayPath; no splits), tinted.
    std::string source = "best";
    kb::Color tint{1, 1, 1, 1};   // multiplies the copied sprites' colour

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
    // Rides run from now on in place of what it rode (a run of this level;
    // false, changing nothing, for any other or one without samples).
    bool rideRun(const kb::ReplayData& run);
    // The run it rides (valid while riding()).
    const kb::ReplayData& run() const { return best; }

private:
    void build();
    void showSplit(kb::TextLabel* label, float seconds);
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
    unsigned switchSeen = 0;  // the switch's changes this ghost has followed
    // Every press of a ghost switch, so that each ghost of the level follows it.
    static unsigned switchChanges;
};

// Watching a replay: the level plays the kept run in its own scene, the drive
// controls out of the way, with a progress bar and buttons to pause, ride at
// 2x and restart; Escape (or the back button) returns to the scene it was
// asked from. Watching stores nothing: the run ends where it ended, with no
// result panel, no best time and no replay of its own.
class ReplayWatch : public kb::Component {
public:
    kb::ObjectRef controls;        // the drive buttons, moved out of reach
    kb::ObjectRef bar;             // the watch controls, shown only while watching
    kb::Ref<kb::UIRect> fill;      // the progress bar's filled part
    kb::Ref<kb::TextLabel> speed;  // "1x" or "2x"
    kb::ObjectRef pausedIcon;      // shown while the watching is paused

    static void declare(kb::Fields<ReplayWatch>& f);
    // Loads the replay's level to watch it; back is the scene Escape returns to.
    // False (with one log line) when the file cannot be read.
    static bool watch(const std::string& path, const std::string& back);
    // The running scene is a replay being watched.
    static bool watching();
    // A replay to watch as the game starts (knobby --replay FILE in the window); Escape then goes home.
    static void watchAtStart(const std::string& path);

    void onStart() override;
    void onPhysicsStep() override;
    void onUpdate() override;
    void onDestroy() override;

    // Bound to the watch buttons.
    void WatchPause();
    void WatchSpeed();
    void WatchRestart();
    void WatchBack();
    // Bound to the win and loss panels' "Watch replay": the run just ended.
    void WatchLast();

private:
    void setScale();
    std::unique_ptr<kb::Driver> driver;
    kb::Controls playerControls;  // the player's own, given back when the watch ends
    uint32_t endStep = 0;
    bool paused = false, fast = false, over = false;
    float fullWidth = 0;
};

// On a level map's "Watch best run" button: shown only when the level has a
// best run, which the press watches (Escape returns to the level menu).
class WatchBest : public kb::Component {
public:
    std::string level;  // the map's level scene
    static void declare(kb::Fields<WatchBest>& f);
    void onEnable() override;
    void onPressCompleted() override;
};

}  // namespace ride
