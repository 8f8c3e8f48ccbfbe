// The command line of knobby.
#pragma once

#include <cstdint>
#include <string>

namespace knobby {

struct Options {
    std::string scene;         // empty: the first scene of the build list
    std::string dataDir;       // empty: $XDG_DATA_HOME/knobby or ~/.local/share/knobby
    std::string assetsDir;
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool headless = false;
    std::string script;
    double seconds = -1;       // headless: stop after this much unscaled time
    double fps = 60;
    uint64_t seed = 0;
    bool seeded = false;
    std::string record;        // write every input of the run as a driver script
};

enum class ParseResult { Run, Help, Bad };

// Reads argv into options; on Bad, error holds one line saying what is wrong.
ParseResult parseOptions(int argc, const char* const* argv, Options& out, std::string& error);
std::string usage();
std::string defaultDataDir();

}  // namespace knobby
