/*
 * Plays a level without a window, from a script or a ride policy, and turns the outcome into a
 * verdict and a difficulty figure. checkLevel runs the level's winning script through playScript
 * and, when measuring, counts the script's input changes and replays the level under each policy.
 * playScript is the shared core: it builds a session over its own data directory, lets a per-frame
 * callback decide the end and fills a LevelRun. Policy runs take the same path with PolicyRider as
 * the watch callback. runFailure judges a LevelRun, and levelTable prints that verdict beside the
 * figures.
 */
#include "app/level_check.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/session.h"
#include "platform/play/driver.h"
#include "platform/services/games_service.h"
#include "platform/physics/physics2d.h"
#include "ride/pickups.h"
#include "ride/run_time.h"
#include "ride/score.h"
#include "ride/timer.h"

namespace knobby {

namespace fs = std::filesystem;

namespace {

// Accepts "level" followed by one or more digits: "level12" passes, while "level" alone and
// "level1b" do not.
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
    // The process id and counter keep runs apart, but a directory left by an earlier process with
    // the same id could still be there, so it is cleared first. The directory is not created here.
    fs::remove_all(dir);
    return dir;
}

// A file that cannot be opened gives an empty string, not an error; checkLevel tests that the
// script exists before it calls this.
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
        // A pickup with no star object counts in the total but never as taken.
        if (coin->bananas && !coin->bananas->shownSelf()) ++taken;
    }
    for (int i = 0; i < o.childCount(); ++i) countStars(*o.child(i), taken, total);
}

// True for the ends that leave figures worth printing; levelTable puts dashes in the columns of
// the others.
bool played(RunEnd end) { return end == RunEnd::Won || end == RunEnd::Lost || end == RunEnd::Quit || end == RunEnd::Stopped; }

constexpr double kGo = 4.0;  // the bike is held until GO, 4 s after the scene starts

// Follows the bike through a run for the crawl: its mean speed along its path
// over the last second (so a loop, where it runs up and back over itself, is
// ridden at its real speed), and the longest stretch ridden under kCrawlSpeed
// once it first got up to that speed (the launch from GO is no crawl).
class CrawlMeter {
public:
    // The ring holds one slot per frame of a second, 60 at 60 fps. The rate must round to at least
    // 1, because the ring's size is used as a divisor.
    explicit CrawlMeter(double fps) : window_(static_cast<size_t>(std::lround(fps)), 0.0), dt_(1.0 / fps) {}

    void frame(kb::Engine& e) {
        if (!started_) {
            started_ = true;
            vehicle_ = kb::ObjectRef(e.find("Vehicle"));
            if (vehicle_) startX_ = vehicle_->position().x;
        }
        kb::Object* v = vehicle_.get();
        // Frames before GO, or with the bike missing or hidden, leave the meter untouched, so they
        // neither fill the ring nor count as crawling.
        if (!v || !v->shown() || e.time().unscaledTime < kGo) return;
        const kb::Vec3 p = v->position();
        const double x = p.x;
        furthest_ = std::max(furthest_, x - startX_);
        // The first measured frame has no previous position, so its step is zero instead of the
        // distance from the origin.
        const double step = frames_ ? std::hypot(x - lastX_, p.y - lastY_) : 0.0;
        lastX_ = x;
        lastY_ = p.y;
        path_ += step;
        // The mean speed needs a full second of frames behind it.
        size_t slot = frames_ % window_.size();
        // The slot about to be overwritten holds the path length from exactly one ring ago. At 60
        // fps, frame 61 reuses slot 0, written by frame 1, and the difference is the distance
        // ridden in the 60 frames between. The first 60 frames only fill the ring and return
        // below.
        double before = window_[slot];
        window_[slot] = path_;
        if (++frames_ <= window_.size()) return;
        double speed = (path_ - before) / (static_cast<double>(window_.size()) * dt_);
        if (speed >= kCrawlSpeed) {
            launched_ = true;
            close();
        } else if (launched_) {
            // Zero seconds marks the first slow frame of a new stretch, which fixes where and when
            // it began; later frames only add to it. At 60 fps, 90 slow frames in a row make a
            // stretch of 1.5 s.
            if (stretchSeconds_ == 0) {
                stretchFrom_ = x - startX_;
                stretchAt_ = e.time().unscaledTime;
            }
            stretchMetres_ += step;
            stretchSeconds_ += dt_;
        }
    }

    void report(LevelRun& run) {
        // A run can end in the middle of a slow stretch, so the open one has to be closed before
        // the best is read.
        close();
        run.crawlMetres = bestMetres_;
        run.crawlSeconds = bestSeconds_;
        run.crawlFrom = bestFrom_;
        run.crawlAt = bestAt_;
        run.furthest = furthest_;
    }

private:
    void close() {
        // Stretches are compared by metres ridden, not by seconds, and the earlier of two equal
        // ones stays. A bike standing still adds seconds but no metres, so a stretch spent wholly
        // at rest is never kept.
        if (stretchMetres_ > bestMetres_) {
            bestMetres_ = stretchMetres_;
            bestSeconds_ = stretchSeconds_;
            bestFrom_ = stretchFrom_;
            bestAt_ = stretchAt_;
        }
        stretchMetres_ = stretchSeconds_ = 0;
    }
    std::vector<double> window_;  // the path ridden at each of the last second of frames, a ring
    double dt_;
    size_t frames_ = 0;
    bool started_ = false, launched_ = false;
    kb::ObjectRef vehicle_;
    double startX_ = 0, lastX_ = 0, lastY_ = 0, path_ = 0, furthest_ = 0;
    double stretchMetres_ = 0, stretchSeconds_ = 0, stretchFrom_ = 0, stretchAt_ = 0, bestMetres_ = 0, bestSeconds_ = 0,
           bestFrom_ = 0, bestAt_ = 0;
};

// Runs one driver command now, as a script line at this frame would.
void give(kb::Engine& e, const std::string& command) {
    kb::Driver d = kb::Driver::parse("0 " + command + "\n", "policy");
    d.run(e, 0);
}

double degrees(double radians) { return radians * 180.0 / 3.14159265358979323846; }

// A ride policy at work: reads the bike each frame and gives the inputs that differ from the held ones.
class PolicyRider {
public:
    explicit PolicyRider(const RidePolicy& p) : p_(p) {}

    // Called once per frame as the watch callback of playScript; returning false ends the run as
    // Stopped. It works out the wanted gas, brake and lean first, then sends only the differences
    // from what is held, so a steady state sends no commands.
    bool operator()(kb::Engine& e) {
        const double now = e.time().unscaledTime;
        if (!ready_) setUp(e);
        kb::Object* v = vehicle_.get();
        if (!v || !v->shown()) return true;
        const double x = v->position().x;
        if (x > furthest_ + 0.05) {
            furthest_ = x;
            furthestAt_ = now;
        }
        // Gives up when the bike has gained no more than 0.05 for over 4 s. setUp dates the first
        // mark at GO, so a bike that never moves is dropped just after 8 s on the clock.
        if (now > kGo + 1 && now - furthestAt_ > 4.0) return false;
        if (now < kGo) return true;

        bool gas = gas_, brake = false;
        if (p_.steady) {
            double vx = body_ ? body_->velocity().x : 0.0;
            // Two thresholds keep the gas from flickering: it goes off above kSteadySpeed and
            // comes back only below kSteadySpeed - 1, and between them it stays as it was. Without
            // a body the speed reads 0, so the gas stays on.
            if (gas && vx > kSteadySpeed) gas = false;
            else if (!gas && vx < kSteadySpeed - 1) gas = true;
        } else {
            gas = true;
        }
        if (p_.brakeBeforeJumps) {
            while (nextEdge_ < edges_.size() && x > edges_[nextEdge_]) ++nextEdge_;
            // Each edge starts at most one braking spell, because the index moves on as soon as
            // the spell begins. Edges already behind the bike are skipped first, which relies on
            // the list being sorted.
            if (nextEdge_ < edges_.size() && x >= edges_[nextEdge_] - kBrakeAhead) {
                brakeUntil_ = now + kBrakeFor;
                ++nextEdge_;
            }
            brake = now < brakeUntil_;
        }
        int lean = 0;  // +1 forward (key right), -1 back (key left)
        if (p_.lean == Lean::Timer) {
            // Leans forward for the first kLeanPulse seconds of every kLeanEvery seconds, counted
            // from GO.
            lean = std::fmod(now - kGo, kLeanEvery) < kLeanPulse ? 1 : 0;
        } else if (p_.lean == Lean::Balance) {
            // remainder folds the angle to between -180 and 180, so 350 degrees becomes -10; over
            // ground sloping up at 20 degrees the bike's pitch against the ground is then -30.
            double pitch = std::remainder(static_cast<double>(v->eulerAngles().z), 360.0) - slopeAt(x);
            // Starts from the current lean, so a pitch between kBalanceBack and kBalanceAngle
            // keeps whatever is held; the lean ends only once the bike is nearly level with the
            // ground.
            lean = lean_;
            if (pitch > kBalanceAngle) lean = 1;
            else if (pitch < -kBalanceAngle) lean = -1;
            else if (std::abs(pitch) < kBalanceBack) lean = 0;
        }

        // The gas gives way to the brake, as a rider's thumb moves from one to the other.
        bool gasHeld = gas && !brake;
        if (gasHeld != gasHeld_) give(e, gasHeld ? "press Gas" : "release Gas");
        if (brake != brake_) give(e, brake ? "press Brake" : "release Brake");
        // The old key is released before the new one goes down, so a switch from forward to back
        // in one frame never holds both.
        if (lean != lean_) {
            if (lean_ == 1) give(e, "key right up");
            if (lean_ == -1) give(e, "key left up");
            if (lean == 1) give(e, "key right down");
            if (lean == -1) give(e, "key left down");
        }
        // gas_ is the wish and gasHeld_ the state of the button. Braking clears only the second,
        // so the steady-speed choice carries on unharmed when the brake lets go.
        gas_ = gas;
        gasHeld_ = gasHeld;
        brake_ = brake;
        lean_ = lean;
        return true;
    }

private:
    void setUp(kb::Engine& e) {
        ready_ = true;
        vehicle_ = kb::ObjectRef(e.find("Vehicle"));
        if (kb::Object* v = vehicle_.get()) {
            body_ = v->get<kb::RigidBody2D>();
            furthest_ = v->position().x;
        }
        furthestAt_ = kGo;
        if (kb::Object* g = e.find("Ground"))
            if (auto* chain = g->get<kb::ChainCollider2D>()) ground_ = chain->points;
        // Take-off edges: where the ground drops sharply (a kick's end, a pit's rim).
        for (size_t i = 0; i + 1 < ground_.size(); ++i) {
            const kb::Vec2 a = ground_[i], b = ground_[i + 1];
            // A piece counts as an edge when it falls by more than 0.8 within less than 0.5
            // across: from (10, 2) to (10.3, 1) gives an edge at 10, while the same fall spread
            // over 2 does not.
            if (b.x - a.x < 0.5f && a.y - b.y > 0.8f) edges_.push_back(a.x);
        }
        // The hazards' near ends: spikes come with no drop of their own.
        for (int i = 1;; ++i) {
            kb::Object* h = e.find("Hazard" + std::to_string(i));
            // Hazards are numbered from 1 without gaps; the first missing number ends the search,
            // so a Hazard4 without a Hazard3 is not seen.
            if (!h) break;
            // The box's left side: a hazard at 50 with offset 1 and width 4 gives an edge at 49.
            if (auto* box = h->get<kb::BoxCollider2D>()) edges_.push_back(h->position().x + box->offset.x - box->size.x / 2);
        }
        // Hazard edges were appended after the ground's, and the forward-only walk over nextEdge_
        // needs them in order of x.
        std::sort(edges_.begin(), edges_.end());
    }

    // The ground's angle in degrees under x (the first piece of ground that spans it).
    double slopeAt(double x) const {
        for (size_t i = seg_; i + 1 < ground_.size(); ++i) {
            const kb::Vec2 a = ground_[i], b = ground_[i + 1];
            if (a.x <= x && x <= b.x && b.x > a.x) {
                // The next search starts up to four pieces behind this one, so piece 10 leads to a
                // start at 6. That saves scanning from the beginning each frame and still finds
                // the ground after a short roll back.
                seg_ = i > 4 ? i - 4 : 0;
                return degrees(std::atan2(b.y - a.y, b.x - a.x));
            }
        }
        // Nothing from the remembered piece onward spans x, as after a long roll back. This call
        // answers level ground, and the next one searches from the start again.
        seg_ = 0;
        return 0;
    }

    RidePolicy p_;
    bool ready_ = false;
    kb::ObjectRef vehicle_;
    // Borrowed from the vehicle and looked up once in setUp; it is read only after vehicle_ has
    // yielded an object in the same frame.
    kb::RigidBody2D* body_ = nullptr;
    std::vector<kb::Vec2> ground_;
    std::vector<double> edges_;
    size_t nextEdge_ = 0;
    mutable size_t seg_ = 0;
    double furthest_ = 0, furthestAt_ = 0, brakeUntil_ = -1;
    // The gas starts as held because playPolicy's script presses it at time 0. The two must agree:
    // without that press the rider would see no difference and send none.
    bool gas_ = true, gasHeld_ = true, brake_ = false;
    int lean_ = 0;
};

}  // namespace

std::vector<std::string> listedLevels(const std::string& assetsDir) {
    kb::BuildList build = kb::BuildList::load(assetsDir + "/scenes/build.list");
    std::vector<std::string> levels;
    for (const auto& name : build.names)
        if (isLevelName(name)) levels.push_back(name);
    return levels;
}

// From the parse onward, a standard exception does not leave this function: it becomes
// RunEnd::Error with its message. On either path the session is gone before the data directory is
// removed.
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
        o.seconds = play.maxSeconds;
        auto session = std::make_unique<Session>(o);
        session->useHeadless();
        session->start();
        kb::Engine& e = session->engine();
        kb::ObjectRef winPanel(e.find("WinPanel"));
        kb::ObjectRef losePanel(e.find("LosePanel"));
        CrawlMeter crawl(play.fps);
        // The command line's headless run, ending at the first result.
        bool decided = false;
        // Its return value of true is what tells runHeadless to stop.
        auto decide = [&](RunEnd end) {
            run.end = end;
            decided = true;
            return true;
        };
        const int status = session->runHeadless(&driver, [&](kb::Engine& en) {
            // The meter runs before any test, so the deciding frame is measured too. The order of
            // the tests then sets priority: a win beats a loss shown in the same frame, either
            // beats a change of scene, and the watch callback is asked last, so it cannot replace
            // a result.
            crawl.frame(en);
            if (winPanel && winPanel->shown()) return decide(RunEnd::Won);
            if (losePanel && losePanel->shown()) return decide(RunEnd::Lost);
            if (en.activeSceneName() != level) return decide(RunEnd::Quit);
            if (play.watch && !play.watch(en)) return decide(RunEnd::Stopped);
            return false;
        });
        if (!e.fatalError().empty() || !e.faultError().empty() || status == 2) {
            run.end = RunEnd::Error;
            run.error = e.fatalError().empty() ? e.faultError() : e.fatalError();
        } else if (!decided) {
            // Out of time, or the script (or the game) quit.
            const bool outOfTime = e.time().unscaledTime + 1.0 / play.fps > play.maxSeconds + 1e-9;
            // The run counts as out of time when one more frame would pass the limit; the tiny
            // margin absorbs rounding. At 60 fps with a 300 s limit, a clock at 299.99 means
            // Stopped, while one at 120 means something quit early.
            run.end = outOfTime ? RunEnd::Stopped : RunEnd::Quit;
        }
        if (run.end != RunEnd::Error) {
            run.runTime = ride::timer::totaltime;
            run.pickups = ride::Score::scoreAmount;
            // Walks the live scene, so it has to come before session.reset() below.
            for (const kb::Object* root : e.roots()) countStars(*root, run.starsTaken, run.starsInLevel);
            crawl.report(run);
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
    // The error-code form does not throw when the directory cannot be removed, so a failed
    // clean-up leaves the run's result as it is.
    fs::remove_all(dataDir, ec);
    return run;
}

LevelRun checkLevel(const std::string& assetsDir, const std::string& level, bool measure) {
    LevelRun run;
    run.level = level;
    // The scene is tested before the script, so a level lacking both is reported as NoScene.
    if (!fs::exists(assetsDir + "/scenes/" + level + ".scene")) {
        run.end = RunEnd::NoScene;
        return run;
    }
    fs::path script = fs::path(assetsDir) / "scripts" / (level + ".win");
    if (!fs::exists(script)) {
        run.end = RunEnd::NoScript;
        return run;
    }
    const std::string text = readText(script);
    run = playScript(assetsDir, level, text, script.string());
    if (!measure || run.end == RunEnd::Error) return run;
    try {
        run.inputs = inputChanges(text, script.string());
    } catch (const std::exception&) {
        // A negative count marks the inputs as unmeasured, and difficulty then gives -1.
        run.inputs = -1;
    }
    run.policiesWon = 0;
    for (const auto& policy : ridePolicies()) {
        ++run.policiesPlayed;
        // A policy wins only if its run passes every test of runFailure, pickups and minimum time
        // included; reaching the goal is not enough.
        if (runFailure(playPolicy(assetsDir, level, policy)).empty()) ++run.policiesWon;
    }
    return run;
}

int difficulty(const LevelRun& run) {
    if (run.policiesWon < 0 || run.inputs < 0) return -1;
    // The policies that failed plus the script's input changes: 12 played, 5 won and 9 changes
    // give 7 + 9 = 16.
    return run.policiesPlayed - run.policiesWon + run.inputs;
}

// Counts the moments at which the player's input changes, leaving out the first moment with input.
// Gas pressed at 0, swapped for the brake at 5 and the brake released at 8 gives 2: the swap is
// one moment, and the press at 0 is the start.
int inputChanges(const std::string& scriptText, const std::string& file) {
    kb::Driver driver = kb::Driver::parse(scriptText, file);
    using C = kb::DriverCommand;
    std::set<std::string> held;
    int changes = 0;
    bool first = true;
    const auto& commands = driver.commands();
    // The inner loop advances i past all commands sharing one time, so there is no step here.
    // Times are compared exactly, so only equal values group together.
    for (size_t i = 0; i < commands.size();) {
        // Every command of one moment together.
        const double t = commands[i].time;
        std::set<std::string> before = held;
        bool clicked = false, input = false;
        for (; i < commands.size() && commands[i].time == t; ++i) {
            const C& c = commands[i];
            switch (c.kind) {
                case C::Press: held.insert("press " + c.name); input = true; break;
                case C::Release: held.erase("press " + c.name); input = true; break;
                case C::Click: clicked = input = true; break;
                case C::KeyCmd: {
                    std::string k = "key " + std::to_string(static_cast<int>(c.key));
                    if (c.down) held.insert(k);
                    else held.erase(k);
                    input = true;
                    break;
                }
                case C::Fire:
                    if (c.down) held.insert("fire");
                    else held.erase("fire");
                    input = true;
                    break;
                case C::TouchCmd: {
                    // A finger held counts as a key held; one that moves (sliding to another button) is a change.
                    std::string f = "touch " + std::to_string(c.touch);
                    if (c.phase == kb::TouchPhase::Began) held.insert(f);
                    else if (c.phase == kb::TouchPhase::Ended) held.erase(f);
                    else clicked = true;
                    input = true;
                    break;
                }
                case C::Type:
                case C::Mouse: clicked = input = true; break;
                default: break;
            }
        }
        // A moment with no input command is passed over and does not use up the free first moment.
        if (!input) continue;
        if (first) {
            first = false;
            continue;
        }
        // Comparing the held set before and after ignores a button released and pressed again in
        // one moment. Clicks, typing, mouse commands and finger moves leave no trace in that set,
        // so the flag counts them.
        if (clicked || held != before) ++changes;
    }
    return changes;
}

std::string RidePolicy::name() const {
    std::string n = "gas";
    if (lean == Lean::Timer) n += "+lean-timer";
    if (lean == Lean::Balance) n += "+balance";
    if (brakeBeforeJumps) n += "+brake";
    if (steady) n += "+steady";
    return n;
}

// Three leans by two brake settings by two speed settings make 12 policies, with plain gas first.
std::vector<RidePolicy> ridePolicies() {
    std::vector<RidePolicy> all;
    for (Lean lean : {Lean::None, Lean::Timer, Lean::Balance})
        for (bool brake : {false, true})
            for (bool steady : {false, true}) all.push_back({lean, brake, steady});
    return all;
}

LevelRun playPolicy(const std::string& assetsDir, const std::string& level, const RidePolicy& policy) {
    PolicyRider rider(policy);
    PlayOptions play;
    play.maxSeconds = 300;
    // The callback only refers to rider, which therefore has to live until playScript returns.
    play.watch = std::ref(rider);
    return playScript(assetsDir, level, "0 press Gas\n", "policy " + policy.name(), play);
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
    // A won run still has to pass the tests below, and the first that fails supplies the text.
    if (run.pickups < kLevelPickups) {
        std::snprintf(buf, sizeof buf, "%d of %d pickups", run.pickups, kLevelPickups);
        return buf;
    }
    // The pickup counter can reach its target by passing one star twice while missing another;
    // counting the stars still in the scene catches that.
    if (run.starsTaken < run.starsInLevel) {
        std::snprintf(buf, sizeof buf, "%d of the %d stars taken (a pickup counted twice)", run.starsTaken, run.starsInLevel);
        return buf;
    }
    // Written as a negation so that a run time equal to the minimum fails, and so does one that is
    // not a number.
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
    // The column widths here are repeated in the row formats below, which are split over two
    // calls; a change to one has to be made in all of them.
    std::snprintf(line, sizeof line, "%-10s %-10s %-9s %-8s %-8s %-9s %-20s %-9s %-7s %-11s %s\n", "level", "won",
                  "run time", "pickups", "steps", "ended at", "crawl", "policies", "inputs", "difficulty", "result");
    out += line;
    for (const auto& r : runs) {
        std::string failure = runFailure(r);
        std::string result = failure.empty() ? "ok" : "FAIL: " + failure;
        if (played(r.end)) {
            int minutes;
            float seconds;
            ride::splitRunTime(r.runTime, minutes, seconds);
            // Only a won run shows its time; other played runs keep their pickups, steps and end
            // time but get a dash here.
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
        // The crawl, and the difficulty's parts where they were measured.
        char crawl[32] = "-", policies[16] = "-", inputs[16] = "-", figure[16] = "-";
        if (played(r.end) && r.crawlMetres >= kCrawlMetres)
            std::snprintf(crawl, sizeof crawl, "%.0f m %.1f s at %.0f", r.crawlMetres, r.crawlSeconds, r.crawlFrom);
        if (r.policiesWon >= 0) std::snprintf(policies, sizeof policies, "%d/%d", r.policiesWon, r.policiesPlayed);
        if (r.inputs >= 0) std::snprintf(inputs, sizeof inputs, "%d", r.inputs);
        if (difficulty(r) >= 0) std::snprintf(figure, sizeof figure, "%d", difficulty(r));
        std::snprintf(line, sizeof line, "%-20s %-9s %-7s %-11s ", crawl, policies, inputs, figure);
        out += line;
        // Appended directly rather than through the fixed buffer, so a long error message is not
        // cut off.
        out += result;
        out += '\n';
    }
    return out;
}

}  // namespace knobby
