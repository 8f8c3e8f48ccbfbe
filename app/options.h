// The command line of knobby.
#pragma once

#include <cstdint>
#include <string>

namespace knobby {

struct Options {
    std::string scene;         // empty: the first scene of the build list
    std::string dataDir;       // empty: $XDG_DATA_HOME/knobby or ~/.local/share/knobby
    std::string assetsDir;     // empty: next to the binary, else the source tree's assets
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool headless = false;
    std::string script;
    double seconds = -1;       // headless: stop after this much unscaled time
    double fps = 60;
    double fpsCap = -1;        // the window's frames per second: below 0 the display's pace, 0 no cap
    uint64_t seed = 0;
    bool seeded = false;
    std::string record;        // write every input of the run as a driver script
    std::string replay;        // a saved replay or a recording to play (headless: to check)
    bool offline = false;      // play as if the internet could not be reached
};

enum class ParseResult { Run, Help, Bad };

// Reads argv into options; on Bad, error holds one line saying what is wrong.
ParseResult parseOptions(int argc, const char* const* argv, Options& out, std::string& error);
std::string usage();
std::string defaultDataDir();
// The assets folder when --assets does not name one: <exe>/assets, else
// <exe>/../share/knobby/assets (an installed game), else the source tree's.
// A folder counts only when it holds scenes/build.list.
std::string defaultAssetsDir();

}  // namespace knobby
