#include "app/level_check.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/session.h"
#include "platform/driver.h"
#include "platform/games_service.h"
#include "ride/pickups.h"
#include "ride/run_time.h"
#include "ride/score.h"
#include "ride/timer.h"

namespace knobby {

namespace fs = std::filesystem;

namespace {

bool isLevelName(const std::string& name) {
    if (name.size() <= 5 || name.compare(0, 5, "level") != 0) return false;
    for (size_t i = 5; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// A data directory of its own for every run, so no stored best time or loss count leaks between runs.
fs::path freshDataDir(const std::string& level) {
    static std::atomic<unsigned> counter{0};
    fs::path dir = fs::temp_directory_path() /
                   ("knobby-check-" + level + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    return dir;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* endWord(RunEnd end) {
    switch (end) {
        case RunEnd::Won: return "yes";
        case RunEnd::Lost: return "LOST";
        case RunEnd::Quit:
        case RunEnd::Stopped: return "no";
        case RunEnd::NoScript: return "no script";
        case RunEnd::NoScene: return "no scene";
        case RunEnd::Error: return "error";
    }
    return "?";
}

// Counts the level's pickups and those whose star is gone. The counter counts every
// entry, so a bike that passes through one pickup twice reads one more than it took.
void countStars(const kb::Object& o, int& taken, int& total) {
    if (const auto* coin = o.get<ride::Coin>()) {
        ++total;
        if (coin->bananas && !coin->bananas->shownSelf()) ++taken;
    }
    for (int i = 0; i < o.childCount(); ++i) countStars(*o.child(i), taken, total);
}

bool played(RunEnd end) { return end == RunEnd::Won || end == RunEnd::Lost || end == RunEnd::Quit || end == RunEnd::Stopped; }

}  // namespace

std::vector<std::string> listedLevels(const std::string& assetsDir) {
    kb::BuildList build = kb::BuildList::load(assetsDir + "/scenes/build.list");
    std::vector<std::string> levels;
    for (const auto& name : build.names)
        if (isLevelName(name)) levels.push_back(name);
    return levels;
}

LevelRun playScript(const std::string& assetsDir, const std::string& level, const std::string& scriptText,
                    const std::string& file, const PlayOptions& play) {
    LevelRun run;
    run.level = level;
    fs::path dataDir = freshDataDir(level);
    try {
        kb::Driver driver = kb::Driver::parse(scriptText, file);
        Options o;
        o.headless = true;
        o.scene = level;
        o.assetsDir = assetsDir;
        o.dataDir = dataDir.string();
        o.fps = play.fps;
        auto session = std::make_unique<Session>(o);
        session->useHeadless();
        session->start();
        kb::Engine& e = session->engine();
        kb::ObjectRef winPanel(e.find("WinPanel"));
        kb::ObjectRef losePanel(e.find("LosePanel"));
        const double dt = 1.0 / play.fps;
        // The same frame order as the command line's headless run, ending at the first result.
        for (;;) {
            double next = e.time().unscaledTime + dt;
            if (next > play.maxSeconds + 1e-9) {
                run.end = RunEnd::Stopped;
                break;
            }
            kb::Log::get().setClock(next);
            if (!driver.run(e, next)) {
                run.end = RunEnd::Quit;
                break;
            }
            e.frame(dt);
            if (!e.fatalError().empty()) {
                run.end = RunEnd::Error;
                run.error = e.fatalError();
                break;
            }
            if (winPanel && winPanel->shown()) {
                run.end = RunEnd::Won;
                break;
            }
            if (losePanel && losePanel->shown()) {
                run.end = RunEnd::Lost;
                break;
            }
            if (e.quitRequested() || e.activeSceneName() != level) {
                run.end = RunEnd::Quit;
                break;
            }
            if (play.watch && !play.watch(e)) {
                run.end = RunEnd::Stopped;
                break;
            }
        }
        if (run.end != RunEnd::Error) {
            run.runTime = ride::timer::totaltime;
            run.pickups = ride::Score::scoreAmount;
            for (const kb::Object* root : e.roots()) countStars(*root, run.starsTaken, run.starsInLevel);
        }
        run.physicsSteps = e.time().physicsSteps;
        run.gameTime = e.time().time;
        run.unscaledTime = e.time().unscaledTime;
        session.reset();
    } catch (const std::exception& ex) {
        run.end = RunEnd::Error;
        run.error = ex.what();
    }
    // Let the local games service close its file before the directory goes.
    kb::setGamesDataDir("");
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    return run;
}

LevelRun checkLevel(const std::string& assetsDir, const std::string& level) {
    LevelRun run;
    run.level = level;
    if (!fs::exists(assetsDir + "/scenes/" + level + ".scene")) {
        run.end = RunEnd::NoScene;
        return run;
    }
    fs::path script = fs::path(assetsDir) / "scripts" / (level + ".win");
    if (!fs::exists(script)) {
        run.end = RunEnd::NoScript;
        return run;
    }
    return playScript(assetsDir, level, readText(script), script.string());
}

std::string runFailure(const LevelRun& run) {
    char buf[96];
    switch (run.end) {
        case RunEnd::Won: break;
        case RunEnd::Lost: return "crashed";
        case RunEnd::Quit: return "the script ended before the goal";
        case RunEnd::Stopped: return "stopped before the goal";
        case RunEnd::NoScript: return "no assets/scripts/" + run.level + ".win";
        case RunEnd::NoScene: return "no assets/scenes/" + run.level + ".scene";
        case RunEnd::Error: return run.error.empty() ? "error" : run.error;
    }
    if (run.pickups < kLevelPickups) {
        std::snprintf(buf, sizeof buf, "%d of %d pickups", run.pickups, kLevelPickups);
        return buf;
    }
    if (run.starsTaken < run.starsInLevel) {
        std::snprintf(buf, sizeof buf, "%d of the %d stars taken (a pickup counted twice)", run.starsTaken, run.starsInLevel);
        return buf;
    }
    if (!(run.runTime > kMinRunSeconds)) {
        std::snprintf(buf, sizeof buf, "run time %.2f s is not over %.0f s", static_cast<double>(run.runTime),
                      static_cast<double>(kMinRunSeconds));
        return buf;
    }
    return "";
}

std::string levelTable(const std::vector<LevelRun>& runs) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-10s %-10s %-9s %-8s %-8s %-9s %s\n", "level", "won", "run time", "pickups",
                  "steps", "ended at", "result");
    out += line;
    for (const auto& r : runs) {
        std::string failure = runFailure(r);
        std::string result = failure.empty() ? "ok" : "FAIL: " + failure;
        if (played(r.end)) {
            int minutes;
            float seconds;
            ride::splitRunTime(r.runTime, minutes, seconds);
            std::string time = r.end == RunEnd::Won ? ride::runTimeText(minutes, seconds) : "-";
            char pickups[16], steps[24], ended[24];
            std::snprintf(pickups, sizeof pickups, "%d/%d", r.pickups, kLevelPickups);
            std::snprintf(steps, sizeof steps, "%llu", static_cast<unsigned long long>(r.physicsSteps));
            std::snprintf(ended, sizeof ended, "%.2f s", r.gameTime);
            std::snprintf(line, sizeof line, "%-10s %-10s %-9s %-8s %-8s %-9s ", r.level.c_str(), endWord(r.end),
                          time.c_str(), pickups, steps, ended);
        } else {
            std::snprintf(line, sizeof line, "%-10s %-10s %-9s %-8s %-8s %-9s ", r.level.c_str(), endWord(r.end), "-", "-",
                          "-", "-");
        }
        out += line;
        out += result;
        out += '\n';
    }
    return out;
}

}  // namespace knobby
