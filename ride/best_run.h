// A level's best run: its best time in the settings store ("Time" followed by
// the level's scene name) and the replay of that run in DATA/replays, kept as
// one record so that they change together or not at all. The replay is written
// and synced under a name of its own first (LEVEL.best.TAG.replay); then the
// time and that file's name ("BestReplay" followed by the level's name) are
// committed in one store transaction; then the replay it replaced goes. A copy
// of the game killed at any moment, or two copies winning the level at once,
// leave the best time with its own run's replay, never another run's; what a
// copy killed half-way left behind goes when the game next starts.
#pragma once

#include <string>

#include "platform/play/replay_file.h"
#include "platform/store/store.h"

namespace ride {

// "Time" followed by the level's scene name: the best time, a float of seconds.
std::string bestTimeKey(const std::string& level);
// "BestReplay" followed by the level's scene name: the file in DATA/replays
// holding the run of that best time.
std::string bestReplayKey(const std::string& level);
// "Stars" followed by the level's scene name: the most pickups a won run of the
// level took, an int that only rises (the level menu's card shows it).
inline std::string starsKey(const std::string& level) { return "Stars" + level; }

// Keeps time as the level's best time when it is one by the stored best time's
// rule (a best under 1 s counts as none, a run as fast as the best counts as
// new), with run as its replay, as above. Without a run, or a data directory,
// or when the replay cannot be written (one log line), the time is kept alone
// and the replay of the time it replaced goes with that time. True when the
// time was stored.
bool keepBestRun(kb::Store& store, const std::string& dataDir, const std::string& level, float time,
                 const kb::ReplayData* run);

// The file of the level's best run ("" when there is none): the one the store
// names beside the level's best time, or, in a data directory from before the
// store named it, LEVEL.best.replay while its run time is the best time.
std::string bestReplayFile(const kb::Store& store, const std::string& dataDir, const std::string& level);

// Called as the game starts: removes from DATA/replays what copies of the game
// stopped half-way left there (a best replay never named in the store or named
// no longer, a file half written), never what a copy still running is writing.
void tidyReplays(const kb::Store& store, const std::string& dataDir);

}  // namespace ride
