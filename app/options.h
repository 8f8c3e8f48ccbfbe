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
    std::string gamesServer;   // the online games service's address; empty: the stored "GamesServer", else the local service
};

enum class ParseResult { Run, Help, Bad };

// Reads argv into options; on Bad, error holds one line saying what is wrong.
ParseResult parseOptions(int argc, const char* const* argv, Options& out, std::string& error);
std::string usage();
// Why url cannot be a games server's address ("" when it can: http://HOST[:PORT],
// https://HOST[:PORT], or "local" for the service on this computer).
std::string gamesServerProblem(const std::string& url);
std::string defaultDataDir();
// The assets folder when --assets does not name one: <exe>/assets, else
// <exe>/../share/knobby/assets (an installed game), else the source tree's.
// A folder counts only when it holds scenes/build.list.
std::string defaultAssetsDir();

}  // namespace knobby
