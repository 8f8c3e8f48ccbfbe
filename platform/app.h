// Application services: quitting, random numbers, web addresses.
#pragma once

#include <cstdint>
#include <string>

namespace kb {

// Ends the game at the end of this frame.
void quitApp();

// Uniform random integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
int randomRange(int minInclusive, int maxExclusive);
// Seeds the generator (the command line's --seed); runs are repeatable with the same seed.
void seedRandom(uint64_t seed);

}  // namespace kb
