// Where the game knows an event that earns an achievement, it tells this file;
// what each achievement asks for is its event in assets/games/achievements.txt:
//   wins N              N different Ride levels finished (each has a best time)
//   under LEVEL SECONDS LEVEL (a scene name) finished in under SECONDS
//   droids              droids downed in the Gunner mode, one step each (its steps say how many)
// Only a signed-in player earns them; the service keeps what is earned, and one
// it says was unlocked by this call is announced on screen (AchievementNotice).
#pragma once

#include <string>
#include <vector>

namespace results::achievements {

// A timed win of the Ride level levelname (its best time already stored).
// Called by the win panel.
void levelWon(const std::string& levelname, float seconds);

// One droid downed in the Gunner mode. Call point for the Gunner mode: its
// droid calls this once when it dies (DroidController's Die, first call only).
void droidDowned();

// Whether an event is one this file knows ("" when it is; otherwise why not),
// so a test can hold the data file to it.
std::string checkEvent(const std::vector<std::string>& event);

}  // namespace results::achievements
