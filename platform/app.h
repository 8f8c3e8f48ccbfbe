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

// Opens a web address with the desktop's own opener. Only http and https
// addresses are handed on (never through a shell); false, with one log line,
// when the address is refused or no opener exists here.
bool openUrl(const std::string& url);
// The platform's opener (the window installs one; headless has none).
void setUrlOpener(bool (*opener)(const char* url));

}  // namespace kb
