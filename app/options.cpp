/*
 * Turns the command line into an Options and finds the default data and assets directories.
 * parseOptions walks argv once, storing each value and refusing a malformed one as it meets it.
 * Checks that depend on two options, or on one that may still follow, wait until the walk is over.
 * A refusal leaves one line in error and an Options that may be partly filled, so the caller must
 * not run with it. Directories that were not given stay empty here; the caller asks defaultDataDir
 * and defaultAssetsDir for them.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <cstdlib>

#include "platform/core/engine.h"
#include "platform/core/number_chars.h"

#ifndef KNOBBY_ASSETS
// Used when the build defines no path; being relative, it is looked up from the working directory.
#define KNOBBY_ASSETS "assets"
#endif

namespace knobby {

namespace {

// A finite number written out in full ("nan" and "inf" are not numbers here).
bool toDouble(const std::string& s, double& out) {
    // The parse stops at the first character that does not fit, so "12abc" is caught by r.ptr
    // falling short of the end. out may have been written even when the answer is false.
    auto r = kb::fromChars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

// Why a data directory cannot be used as given, or "" when it can be tried.
std::string dataDirProblem(const std::string& dir) {
    if (dir.empty()) return "--data-dir needs a directory, found ''";
    // Linux counts the closing zero byte in its 4096 limit, so 4095 characters is the longest path
    // that passes.
    if (dir.size() >= 4096) return "--data-dir is longer than a path may be";
    // Checks each name between slashes. "/a/bc" gives "", "a" and "bc"; empty names from leading
    // or doubled slashes pass. After the last name start is past dir.size(), which ends the loop.
    for (size_t start = 0; start < dir.size();) {
        size_t end = dir.find('/', start);
        if (end == std::string::npos) end = dir.size();
        if (end - start > 255) return "--data-dir has a name longer than 255 bytes";
        start = end + 1;
    }
    // A directory that does not exist yet is no problem. The error_code forms keep a path that
    // cannot be examined from throwing out of the parser.
    std::error_code ec;
    if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec))
        return "--data-dir '" + dir + "' is a file, not a directory";
    return "";
}

// Why --scene names no scene to start in, or "" when it names one. A scene
// is a name from the build list (a path, even to a scene file, is not); a build
// list that cannot be read is the game's to report.
std::string sceneProblem(const Options& o) {
    if (o.scene.empty()) return "--scene needs a scene name, found ''";
    // The list comes from the assets folder in force, so this must run after the whole command
    // line is read: --assets may come after --scene.
    kb::BuildList build = kb::BuildList::load((o.assetsDir.empty() ? defaultAssetsDir() : o.assetsDir) + "/scenes/build.list");
    if (build.names.empty() || build.indexOf(o.scene) >= 0) return "";
    return "--scene: no scene named '" + o.scene + "' in the build list (" + build.joined() + ")";
}

}  // namespace

std::string usage() {
    // The defaults quoted here are plain text, so a default changed in Options or in the functions
    // below must be changed here too.
    return "usage: knobby [--scene NAME] [--data-dir DIR] [--assets DIR] [--windowed WxH | --fullscreen] [--record FILE]\n"
           "              [--replay FILE] [--offline] [--fps-cap N]\n"
           "       knobby --headless [--scene NAME] [--data-dir DIR] [--assets DIR] [--script FILE] [--seconds S] [--fps F]\n"
           "                         [--seed N] [--record FILE] [--replay FILE] [--offline]\n"
           "\n"
           "  --scene NAME     start in this scene, a name of the build list (default: the home scene)\n"
           "  --data-dir DIR   where settings, leaderboards and the log live\n"
           "                   (default: $XDG_DATA_HOME/knobby or ~/.local/share/knobby)\n"
           "  --assets DIR     the game's assets (default: beside the binary, else the source tree's)\n"
           "  --windowed WxH   window size (default 1280x720)\n"
           "  --fullscreen     start in fullscreen (Alt+Enter toggles)\n"
           "  --headless       no window, no sound device, a simulated clock of 1/F seconds per frame\n"
           "  --script FILE    drive a headless run with a driver script\n"
           "  --seconds S      end a headless run after S seconds\n"
           "  --fps F          frames per second of the simulated clock (default 60)\n"
           "  --fps-cap N      at most N frames per second in the window, 1 to 1000, 0 for no cap\n"
           "                   (default: the display's refresh rate)\n"
           "  --seed N         seed the random numbers (repeatable runs)\n"
           "  --record FILE    write every input of the run as a driver script\n"
           "  --replay FILE    watch a replay (a saved run or a recording); headless: replay it and print\n"
           "                   how it ends and its run time\n"
           "  --offline        play as if the internet could not be reached (no sign-in, no leaderboards)\n"
           "  --help           print this help\n";
}

std::string defaultDataDir() {
    // A variable that is set but empty counts as unset, otherwise the data would land in
    // "/knobby". With neither variable the directory is relative to the working directory.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/knobby";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/knobby";
    return ".knobby";
}

namespace {

// The build list is what marks an assets folder. An error while looking, such as a folder that may
// not be read, counts as no.
bool isAssetsDir(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / "scenes" / "build.list", ec);
}

}  // namespace

std::string defaultAssetsDir() {
    std::error_code ec;
    // On Linux this link names the running binary, so the search does not depend on the working
    // directory or on argv[0]. Where it cannot be read, KNOBBY_ASSETS is the answer.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        std::filesystem::path bin = exe.parent_path();
        // The first folder that passes wins. For /usr/bin/knobby these are /usr/bin/assets, then
        // /usr/share/knobby/assets once the ".." is folded away.
        for (const std::filesystem::path& dir : {bin / "assets", bin / ".." / "share" / "knobby" / "assets"})
            if (isAssetsDir(dir)) return dir.lexically_normal().string();
    }
    return KNOBBY_ASSETS;
}

ParseResult parseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    // These remember that an option was given where its value cannot tell: "--windowed 1280x720"
    // equals the default size, and "--data-dir ''" looks like no directory at all.
    bool windowedSet = false, dataDirSet = false, sceneSet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument whatever it looks like, so "--script --offline" names a file
        // called "--offline". Moving i on keeps the loop from reading the value as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        // Help ends the walk at once: later arguments are not looked at, but a mistake before it
        // is reported first.
        if (a == "--help" || a == "-h") return ParseResult::Help;
        if (a == "--headless") o.headless = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--offline") o.offline = true;
        else if (a == "--scene") {
            if (!value(o.scene)) return ParseResult::Bad;
            sceneSet = true;
        }
        else if (a == "--data-dir") {
            if (!value(o.dataDir)) return ParseResult::Bad;
            dataDirSet = true;
        }
        else if (a == "--script") { if (!value(o.script)) return ParseResult::Bad; }
        else if (a == "--assets") {
            if (!value(o.assetsDir)) return ParseResult::Bad;
            if (!isAssetsDir(o.assetsDir)) {
                error = "--assets '" + o.assetsDir + "' is not the game's assets folder (it has no scenes/build.list)";
                return ParseResult::Bad;
            }
        }
        else if (a == "--record") { if (!value(o.record)) return ParseResult::Bad; }
        else if (a == "--replay") { if (!value(o.replay)) return ParseResult::Bad; }
        else if (a == "--windowed") {
            if (!value(v)) return ParseResult::Bad;
            size_t x = v.find('x');
            double w = 0, h = 0;
            // The order matters: the range is tested before the casts, since casting a double that
            // does not fit an int is undefined. "1280.5x720" fails the whole-number test, and
            // "1280x720x2" fails because "720x2" is not a number.
            if (x == std::string::npos || !toDouble(v.substr(0, x), w) || !toDouble(v.substr(x + 1), h) || w < 160 ||
                h < 90 || w > 16384 || h > 16384 || w != static_cast<int>(w) || h != static_cast<int>(h)) {
                error = "--windowed needs WxH, for example 1280x720, found '" + v + "'";
                return ParseResult::Bad;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
            windowedSet = true;
        } else if (a == "--seconds" || a == "--fps") {
            if (!value(v)) return ParseResult::Bad;
            double d;
            if (!toDouble(v, d) || d <= 0 || (a == "--fps" && d > 10000)) {
                error = a + " needs a positive number, found '" + v + "'";
                return ParseResult::Bad;
            }
            (a == "--seconds" ? o.seconds : o.fps) = d;
        } else if (a == "--fps-cap") {
            if (!value(v)) return ParseResult::Bad;
            // A negative cap is refused here, so fpsCap stays at its default of -1 unless the
            // option was given; the --headless check below relies on that.
            if (!toDouble(v, o.fpsCap) || (o.fpsCap != 0 && (o.fpsCap < 1 || o.fpsCap > 1000))) {
                error = "--fps-cap needs frames per second from 1 to 1000, or 0 for no cap, found '" + v + "'";
                return ParseResult::Bad;
            }
        } else if (a == "--seed") {
            if (!value(v)) return ParseResult::Bad;
            // For an unsigned type from_chars takes no sign, so "-1" is refused, and so is a
            // number too large for 64 bits.
            auto r = std::from_chars(v.data(), v.data() + v.size(), o.seed);
            if (r.ec != std::errc() || r.ptr != v.data() + v.size() || v.empty()) {
                error = "--seed needs a whole number, found '" + v + "'";
                return ParseResult::Bad;
            }
            // Kept apart from the value because 0 is a seed like any other.
            o.seeded = true;
        } else {
            error = "unknown option '" + a + "'";
            return ParseResult::Bad;
        }
    }
    if (sceneSet)
        if (std::string why = sceneProblem(o); !why.empty()) {
            error = why;
            return ParseResult::Bad;
        }
    if (dataDirSet)
        if (std::string why = dataDirProblem(o.dataDir); !why.empty()) {
            error = why;
            return ParseResult::Bad;
        }
    if (!o.script.empty() && !o.record.empty()) {
        // Recording over the script being played would empty it before it is read.
        std::error_code ec;
        // The resolved paths match when two spellings or a symbolic link lead to one file, even if
        // it does not exist yet; equivalent also finds hard links, whose paths differ.
        auto a = std::filesystem::weakly_canonical(o.script, ec), b = std::filesystem::weakly_canonical(o.record, ec);
        if (a == b || std::filesystem::equivalent(o.script, o.record, ec)) {
            error = "--record would write over the --script being played ('" + o.record + "')";
            return ParseResult::Bad;
        }
    }
    if (!o.script.empty() && !o.replay.empty()) {
        error = "--script and --replay exclude each other: a replay brings its own inputs";
        return ParseResult::Bad;
    }
    if (windowedSet && o.fullscreen) {
        error = "--windowed and --fullscreen exclude each other";
        return ParseResult::Bad;
    }
    // Any cap given counts, 0 included.
    if (o.headless && o.fpsCap >= 0) {
        error = "--headless has no window to pace (its clock is --fps): drop --fps-cap";
        return ParseResult::Bad;
    }
    if (o.headless && (windowedSet || o.fullscreen)) {
        error = "--headless has no window: drop --windowed/--fullscreen";
        return ParseResult::Bad;
    }
    return ParseResult::Run;
}

}  // namespace knobby
