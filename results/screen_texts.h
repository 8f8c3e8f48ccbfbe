// The texts of the screens the engine shows for the games service and the ad
// networks (the sign-in dialog, the leaderboards and achievements lists, the
// placeholder ads), in the game's nine languages, under the ids platform/core/texts.h
// lists. Registered once at start.
#pragma once

namespace results {

// Safe to call more than once.
void registerScreenTexts();

}  // namespace results
