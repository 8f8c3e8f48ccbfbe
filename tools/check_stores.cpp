// check_stores: copies of the built game sharing one data directory, and
// copies killed at random moments, counted for what they lose or mismatch.
//
//   fresh  rounds of two copies started together on an empty data directory,
//          winning level2 and level1. Counted: rounds that lose a win
//          (progress not 4, a best time missing), and copies that said a file
//          was read-only or in use.
//   races  rounds of two copies winning level1 at once on a fresh data
//          directory, from its winning script at 30 and at 60 fps (the 30 fps
//          run is the faster), the second started 0.03 s after the first, each
//          rate first in turn; then rounds started so that the two wins are
//          kept within a few milliseconds of each other (timed from when a
//          lone copy's best replay is written).
//          Counted: rounds whose best replay is another run than the stored
//          best time's, whose best time has no replay, or whose progress is
//          not level1's.
//   kills  rounds of the faster run started over a data directory holding the
//          slower one's best, killed (SIGKILL) at a random moment around its
//          win, then the game started once more (a short headless run).
//          Counted: rounds that end with a best replay of another run than the
//          best time's, a best time without its replay, or files the start
//          left behind in replays/ (a half-written file, a replay no best
//          time names).
//
// A best replay is the file the settings name beside the best time
// ("BestReplaylevel1"), or, where they name none, replays/level1.best.replay.
// Prints one line per kind and exits 0 when nothing was counted, 1 otherwise,
// 2 on a bad command line. Bounded by --seconds: it stops there and says how
// many rounds ran.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/play/replay_file.h"
#include "platform/store/store.h"

#ifndef KNOBBY_ASSETS
#define KNOBBY_ASSETS "assets"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* kUsage =
    "usage: check_stores [--fresh N] [--races N] [--aligned N] [--kills N] [--seconds S] [--knobby PATH]\n"
    "  --fresh N      rounds of two copies winning level2 and level1 on an empty data directory (default 24)\n"
    "  --races N      rounds of two copies winning level1, started 0.03 s apart (default 24)\n"
    "  --aligned N    rounds of two copies started so that they win within milliseconds (default 24)\n"
    "  --kills N      rounds of a winning copy killed at a random moment (default 200)\n"
    "  --seconds S    stop after S seconds in all (default 300)\n"
    "  --knobby PATH  the game to run (default: knobby beside this program)\n";

// A copy of the game running headless.
struct Copy {
    pid_t pid = -1;
};

// Its lines go to out (nowhere when empty).
Copy launch(const std::string& knobby, const std::string& data, const std::string& script, int fps,
            const std::string& level = "level1", const std::string& out = "") {
    std::vector<std::string> args = {knobby, "--headless", "--data-dir", data, "--scene", level,
                                     "--script", script, "--fps", std::to_string(fps)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    Copy c;
    if (posix_spawn(&c.pid, knobby.c_str(), &io, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&io);
    return c;
}

// Waits for the copy; true when it ended by itself with status 0.
bool finish(Copy& c) {
    if (c.pid <= 0) return false;
    int status = 0;
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    c.pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a data directory holds of level1's best run.
struct Best {
    float time = 0;          // the stored best time (0: none)
    bool hasReplay = false;  // its replay could be read
    float replayTime = 0;    // the run time the replay holds
    int progress = 0;
    int leftOver = 0;        // files in replays/ that are neither the last run nor the best one
};

Best look(const std::string& data) {
    Best b;
    std::string named;
    {
        auto s = kb::Store::open(data + "/settings.sqlite");
        b.time = s->getFloat("Timelevel1");
        b.progress = s->getInt("LevelComplete");
        named = s->getString("BestReplaylevel1");
    }
    const std::string file = named.empty() ? "level1.best.replay" : named;
    kb::ReplayData r;
    std::string why;
    if (kb::loadReplay(data + "/replays/" + file, r, why)) {
        b.hasReplay = true;
        b.replayTime = r.runTime;
    }
    std::error_code ec;
    for (fs::directory_iterator it(data + "/replays", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != "level1.last.replay" && name != file && name.find(".damaged") == std::string::npos) ++b.leftOver;
    }
    return b;
}

bool mismatched(const Best& b) { return b.time >= 1 && b.hasReplay && b.replayTime != b.time; }
bool unreplayed(const Best& b) { return b.time >= 1 && !b.hasReplay; }

std::string exeDir() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? "." : p.parent_path().string();
}

bool count(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int fresh = 24, races = 24, aligned = 24, kills = 200, seconds = 300;
    std::string knobby = exeDir() + "/knobby";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool takes = a == "--fresh" || a == "--races" || a == "--aligned" || a == "--kills" ||
                           a == "--seconds" || a == "--knobby";
        if (takes && i + 1 < argc) {
            const char* v = argv[++i];
            bool ok = a == "--knobby" ? (knobby = v, true)
                                      : count(v, a == "--fresh"     ? fresh
                                                 : a == "--races"   ? races
                                                 : a == "--aligned" ? aligned
                                                 : a == "--kills"   ? kills
                                                                    : seconds);
            if (ok) continue;
            std::fprintf(stderr, "check_stores: '%s' after %s is not a count\n%s", v, a.c_str(), kUsage);
            return 2;
        }
        const char* what = takes ? "missing value after" : a.rfind('-', 0) == 0 ? "unknown option" : "unexpected argument";
        std::fprintf(stderr, "check_stores: %s '%s'\n%s", what, a.c_str(), kUsage);
        return 2;
    }
    if (::access(knobby.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "check_stores: cannot run %s (build the game, or name it with --knobby)\n", knobby.c_str());
        return 1;
    }
    kb::Log::get().setEcho(false);
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    char tmpl[] = "/tmp/knobby-check-stores-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::fprintf(stderr, "check_stores: cannot make a folder to play in\n");
        return 1;
    }
    const std::string root = tmpl, script = std::string(KNOBBY_ASSETS) + "/scripts/level1.win";
    std::error_code ec;
    int bad = 0;

    // ---- Two copies starting on a fresh data directory ----
    int freshRuns = 0, freshLost = 0, freshSaid = 0;
    for (; freshRuns < fresh && Clock::now() < until; ++freshRuns) {
        const std::string data = root + "/fresh";
        fs::remove_all(data, ec);
        fs::create_directories(data, ec);
        const std::string scripts = std::string(KNOBBY_ASSETS) + "/scripts/";
        Copy a = launch(knobby, data, scripts + "level2.win", 60, "level2", root + "/a.out");
        Copy b = launch(knobby, data, scripts + "level1.win", 60, "level1", root + "/b.out");
        finish(a);
        finish(b);
        int progress = 0;
        float t1 = 0, t2 = 0;
        {
            auto st = kb::Store::open(data + "/settings.sqlite");
            progress = st->getInt("LevelComplete");
            t1 = st->getFloat("Timelevel1");
            t2 = st->getFloat("Timelevel2");
        }
        freshLost += progress != 4 || t1 < 1 || t2 < 1;
        for (const char* out : {"/a.out", "/b.out"}) {
            std::FILE* f = std::fopen((root + out).c_str(), "r");
            char line[1024];
            while (f && std::fgets(line, sizeof line, f))
                if (std::strstr(line, "read-only") || std::strstr(line, "in use by another program") ||
                    std::strstr(line, "will not be kept")) {
                    ++freshSaid;
                    break;
                }
            if (f) std::fclose(f);
        }
    }
    std::printf("fresh: %d rounds, %d with a win lost, %d copies that took a file for read-only or in use\n",
                freshRuns, freshLost, freshSaid);
    bad += freshLost + freshSaid;

    // ---- Two copies winning at once ----
    int raced = 0, raceMismatch = 0, raceUnreplayed = 0, raceProgress = 0, raceFailed = 0;
    const std::string race = root + "/race";
    // One round: the copy at firstFps, then after delay seconds the other.
    auto raceRound = [&](int firstFps, double delay) {
        fs::remove_all(race, ec);
        fs::create_directories(race, ec);
        Copy a = launch(knobby, race, script, firstFps);
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        Copy b = launch(knobby, race, script, firstFps == 30 ? 60 : 30);
        const bool ok = finish(a) & finish(b);
        const Best best = look(race);
        raceFailed += !ok;
        raceMismatch += mismatched(best);
        raceUnreplayed += unreplayed(best);
        raceProgress += best.progress != 3;
        ++raced;
    };
    // 0.03 s apart, each rate first in turn: the 30 fps copy rides its run in half the frames.
    for (int i = 0; i < races && Clock::now() < until; ++i) raceRound(i % 2 ? 60 : 30, 0.03);
    const int apartRuns = raced, apartMismatch = raceMismatch;
    // Started so that the two wins are kept within a few milliseconds: when a
    // lone copy's best replay is written, from its start.
    auto keptAfter = [&](int fps) {
        std::vector<double> at;
        for (int i = 0; i < 3; ++i) {
            fs::remove_all(race, ec);
            fs::create_directories(race, ec);
            const auto t0 = fs::file_time_type::clock::now();
            Copy c = launch(knobby, race, script, fps);
            finish(c);
            for (fs::directory_iterator it(race + "/replays", ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string().find(".best.") != std::string::npos)
                    at.push_back(std::chrono::duration<double>(fs::last_write_time(it->path(), ec) - t0).count());
        }
        std::sort(at.begin(), at.end());
        return at.empty() ? 0.0 : at[at.size() / 2];
    };
    int alignedRuns = 0;
    if (aligned > 0 && Clock::now() < until) {
        const double k30 = keptAfter(30), k60 = keptAfter(60);
        std::mt19937 jitter(std::random_device{}());
        std::uniform_real_distribution<double> off(-0.003, 0.003);
        for (; alignedRuns < aligned && Clock::now() < until; ++alignedRuns) {
            const double gap = k60 - k30 + off(jitter);  // the 60 fps copy is kept later
            if (gap >= 0) raceRound(60, gap);
            else raceRound(30, -gap);
        }
    }
    std::printf("races: %d rounds 0.03 s apart, %d best replays of another run\n", apartRuns, apartMismatch);
    std::printf("races: %d rounds started to win together, %d best replays of another run\n", alignedRuns,
                raceMismatch - apartMismatch);
    std::printf("races: in all %d best times without their replay, %d with progress lost, %d copies failed\n",
                raceUnreplayed, raceProgress, raceFailed);
    bad += raceMismatch + raceUnreplayed + raceProgress + raceFailed;

    // ---- A winning copy killed ----
    if (kills == 0) {
        fs::remove_all(root, ec);
        return bad == 0 ? 0 : 1;
    }
    // The slower run's best, then the faster run's wall time, to aim the kills at its win.
    const std::string slow = root + "/slow";
    fs::create_directories(slow, ec);
    Copy first = launch(knobby, slow, script, 60);
    finish(first);
    const Best before = look(slow);
    std::vector<double> walls;
    for (int i = 0; i < 3; ++i) {
        const std::string data = root + "/timed";
        fs::remove_all(data, ec);
        fs::copy(slow, data, fs::copy_options::recursive, ec);
        auto t0 = Clock::now();
        Copy c = launch(knobby, data, script, 30);
        finish(c);
        walls.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(walls.begin(), walls.end());
    const double wall = walls[1];
    const Best after = look(root + "/timed");
    if (before.time < 1 || after.time >= before.time) {
        std::printf("kills: not run: the 30 fps win (%.3f s) does not beat the 60 fps one (%.3f s)\n",
                    static_cast<double>(after.time), static_cast<double>(before.time));
        fs::remove_all(root, ec);
        return 1;
    }
    // One run killed after delay seconds: what it left.
    const std::string data = root + "/killed";
    auto killedAfter = [&](double delay) {
        fs::remove_all(data, ec);
        fs::copy(slow, data, fs::copy_options::recursive, ec);
        Copy c = launch(knobby, data, script, 30);
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(c.pid, SIGKILL);
        finish(c);
    };
    // When the win is kept, found by halving: killed at lo it is not, at hi it is.
    double lo = 0, hi = wall * 1.5;
    for (int i = 0; i < 10 && Clock::now() < until; ++i) {
        const double mid = (lo + hi) / 2;
        killedAfter(mid);
        (look(data).time == after.time ? hi : lo) = mid;
    }
    // The kills fall around that moment, most before it: writing the replay
    // and keeping it come just before the time is seen stored.
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> at(std::max(0.0, lo - 0.012), hi + 0.004);
    int killed = 0, kept = 0, notYet = 0, killMismatch = 0, killUnreplayed = 0, leftOver = 0, startFailed = 0;
    for (; killed < kills && Clock::now() < until; ++killed) {
        killedAfter(at(random));
        // The next start, as a player's would be.
        const std::string quick = root + "/quick.script";
        if (!fs::exists(quick)) {
            std::FILE* f = std::fopen(quick.c_str(), "w");
            if (f) {
                std::fputs("0.05 quit\n", f);
                std::fclose(f);
            }
        }
        Copy next = launch(knobby, data, quick, 60);
        startFailed += !finish(next);
        const Best best = look(data);
        kept += best.time == after.time;
        notYet += best.time == before.time;
        killMismatch += mismatched(best);
        killUnreplayed += unreplayed(best);
        leftOver += best.leftOver > 0;
    }
    std::printf("kills: %d rounds (%d killed before the faster win was kept, %d after), %d best replays of another "
                "run, %d best times without their replay, %d with files left in replays/ after the next start, "
                "%d starts failed\n",
                killed, notYet, kept, killMismatch, killUnreplayed, leftOver, startFailed);
    bad += killMismatch + killUnreplayed + leftOver + startFailed;
    if (freshRuns < fresh || raced < races + aligned || killed < kills) std::printf("stopped at %d s: not every round ran\n", seconds);
    fs::remove_all(root, ec);
    return bad == 0 ? 0 : 1;
}
