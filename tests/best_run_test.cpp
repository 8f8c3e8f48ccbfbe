// A level's best time and the replay of that run are one record: two copies of
// the game winning at once, a copy killed at any moment, or a last run that
// cannot be written never leave the best time with another run's replay, nor
// files behind once the game starts again. Data directories from before the
// record still load.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/play/replay_file.h"
#include "platform/store/store.h"
#include "platform/physics/physics2d.h"
#include "ride/level_end.h"
#include "ride/replays.h"
#include "ride/score.h"
#include "ride/timer.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kScript = std::string(KNOBBY_ASSETS) + "/scripts/level1.win";

// level1's best run as any program reading the data directory finds it: the
// stored best time, and the replay the settings name beside it (or, where they
// name none, replays/level1.best.replay); and every other file in replays/.
struct OnDisk {
    float time = 0;
    bool replay = false;
    float replayTime = 0;
    int progress = 0;
    std::vector<std::string> others;  // neither the last run nor the best one (nor a damaged one kept aside)

    bool matches() const { return time >= 1 && replay && replayTime == time; }
};

OnDisk onDisk(const std::string& data) {
    OnDisk d;
    std::string named;
    {
        auto s = kb::Store::open(data + "/settings.sqlite");
        d.time = s->getFloat("Timelevel1");
        d.progress = s->getInt("LevelComplete");
        named = s->getString("BestReplaylevel1");
    }
    const std::string file = named.empty() ? "level1.best.replay" : named;
    kb::ReplayData r;
    std::string why;
    d.replay = kb::loadReplay(data + "/replays/" + file, r, why);
    d.replayTime = r.runTime;
    std::error_code ec;
    for (fs::directory_iterator it(data + "/replays", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != "level1.last.replay" && name != file && name.find(".damaged") == std::string::npos)
            d.others.push_back(name);
    }
    return d;
}

std::string describe(const OnDisk& d) {
    return kb::cat("best time ", d.time, ", replay ", d.replay ? kb::cat(d.replayTime) : std::string("none"), ", others ",
                   ::testing::PrintToString(d.others));
}

struct BestRuns : test::GameTest {
    // Frames of level1's winning script at fps until the win panel shows, and the run time.
    int framesToWin(double fps, float& runTime) {
        startElsewhere("level1", "", fps);
        kb::Driver d = kb::Driver::load(kScript);
        int frames = 0;
        while (!find("WinPanel")->shown() && frames < fps * 45) {
            d.run(engine(), engine().time().unscaledTime + 1.0 / fps);
            session->step();
            ++frames;
        }
        runTime = ride::timer::totaltime;
        session.reset();
        return frames;
    }
    void clearData() {
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);
    }
};

// Two copies of the game win level1 on one data directory in the same frame,
// from its winning script at 30 fps (the faster run) and at 60: each rides to
// the frame before its win, they wait for each other, and both ride on. The
// best time is the faster run's and the best replay is that run, in every
// round, with no file left over.
TEST_F(BestRuns, TwoCopiesWinningAtTheSameMomentLeaveTheBestTimeWithItsOwnReplay) {
    float fastTime = 0, slowTime = 0;
    const int fast = framesToWin(30, fastTime), slow = framesToWin(60, slowTime);
    ASSERT_LT(fastTime, slowTime) << "the two rates must ride two different times";
    constexpr int kRounds = 10;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        clearData();
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        pid_t kids[2];
        for (int k = 0; k < 2; ++k) {
            const double fps = k == 0 ? 30 : 60;
            const int before = (k == 0 ? fast : slow) - 1;
            kids[k] = ::fork();
            ASSERT_GE(kids[k], 0);
            if (kids[k] == 0) {
                ::close(go[1]);
                knobby::Options o;
                o.scene = "level1";
                o.dataDir = dataDir;
                o.fps = fps;
                start(o);
                kb::Driver d = kb::Driver::load(kScript);
                auto frame = [&] {
                    d.run(engine(), engine().time().unscaledTime + 1.0 / fps);
                    session->step();
                };
                for (int i = 0; i < before; ++i) frame();
                char c = 1;
                (void)!::write(ready[1], &c, 1);
                (void)!::read(go[0], &c, 1);  // both ride on when the gate opens
                for (int i = 0; i < 10; ++i) frame();
                const bool won = find("WinPanel")->shown();
                session.reset();
                ::_exit(won ? 0 : 1);
            }
        }
        char c;
        for (int k = 0; k < 2; ++k) ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(go[1]);
        for (pid_t kid : kids) {
            int status = 0;
            ASSERT_EQ(::waitpid(kid, &status, 0), kid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "each copy wins";
        }
        for (int fd : {ready[0], ready[1], go[0]}) ::close(fd);
        const OnDisk d = onDisk(dataDir);
        EXPECT_EQ(d.time, fastTime);
        EXPECT_EQ(d.progress, 3);
        // A copy that had to wait for the other's lock may leave its replay for the next start to clear.
        start("home");
        session.reset();
        const OnDisk next = onDisk(dataDir);
        if (!d.matches() || d.time != fastTime || !next.matches() || !next.others.empty()) {
            ++wrong;
            ADD_FAILURE() << describe(d) << "; after the next start: " << describe(next);
        }
    }
    EXPECT_EQ(wrong, 0) << "rounds of " << kRounds << " whose best replay is not the best time's run";
}

// Copies of the built game killed (SIGKILL) at random moments around the
// keeping of a faster win over a slower best, each followed by a start of the
// game: the best time is always the one of the replay beside it (the old pair
// or the new one), and the start leaves no half-kept file in replays/.
TEST_F(BestRuns, ACopyKilledAtAnyMomentLeavesTheBestTimeWithItsOwnReplayAndTheNextStartTidiesUp) {
    const std::string slow = dataDir + "/slow", data = dataDir + "/killed", quick = dataDir + "/quick.script";
    test::writeFile(quick, "0.05 quit\n");
    // A copy of the built game, its lines going nowhere.
    auto launch = [&](const std::string& dir, const std::string& script, int fps) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(KNOBBY_BIN, KNOBBY_BIN, "--headless", "--data-dir", dir.c_str(), "--scene", "level1", "--script",
                    script.c_str(), "--fps", std::to_string(fps).c_str(), "--seconds", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    auto reap = [](pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(reap(launch(slow, kScript, 60)), 0);
    const OnDisk before = onDisk(slow);
    ASSERT_TRUE(before.matches()) << describe(before);
    auto killedAfter = [&](double seconds) {
        fs::remove_all(data);
        fs::copy(slow, data, fs::copy_options::recursive);
        pid_t pid = launch(data, kScript, 30);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ::kill(pid, SIGKILL);
        reap(pid);
    };
    // When the faster win is kept, found by halving; then the kills fall around it.
    fs::remove_all(data);
    fs::copy(slow, data, fs::copy_options::recursive);
    auto t0 = Clock::now();
    ASSERT_EQ(reap(launch(data, kScript, 30)), 0);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const OnDisk after = onDisk(data);
    ASSERT_TRUE(after.matches()) << describe(after);
    ASSERT_LT(after.time, before.time) << "the 30 fps run must be the faster";
    double lo = 0, hi = wall * 1.5;
    for (int i = 0; i < 10; ++i) {
        const double mid = (lo + hi) / 2;
        killedAfter(mid);
        (onDisk(data).time == after.time ? hi : lo) = mid;
    }
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> at(std::max(0.0, lo - 0.012), hi + 0.004);
    const auto until = Clock::now() + std::chrono::seconds(20);
    int rounds = 0, wrong = 0, oldPair = 0, newPair = 0;
    for (; rounds < 40 && Clock::now() < until; ++rounds) {
        killedAfter(at(random));
        EXPECT_EQ(reap(launch(data, quick, 60)), 0) << "the next start";
        const OnDisk d = onDisk(data);
        oldPair += d.time == before.time;
        newPair += d.time == after.time;
        if (!d.matches() || !d.others.empty()) {
            ++wrong;
            ADD_FAILURE() << "round " << rounds << ": " << describe(d);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << rounds << " rounds (" << oldPair << " ended with the old best, " << newPair
                        << " with the new)";
    EXPECT_GE(rounds, 10);
}

// A last run that cannot be written (a folder sits at its name) is one error
// line; the best time is kept with its replay all the same.
TEST_F(BestRuns, ALastRunThatCannotBeWrittenStillKeepsTheBestTimeWithItsReplay) {
    const std::string last = dataDir + "/replays/level1.last.replay";
    fs::create_directories(last);
    start("level1");
    kb::Driver d = kb::Driver::load(kScript);
    for (int frames = 0; !find("WinPanel")->shown() && frames < 60 * 45; ++frames) {
        d.run(engine(), engine().time().unscaledTime + 1.0 / 60);
        session->step();
    }
    ASSERT_TRUE(find("WinPanel")->shown());
    const float run = ride::timer::totaltime;
    runFor(0.1);
    session.reset();
    EXPECT_EQ(logLines("replay not kept").size(), 1u);
    EXPECT_TRUE(fs::is_directory(last)) << "what sits there is left alone";
    const OnDisk kept = onDisk(dataDir);
    EXPECT_EQ(kept.time, run);
    EXPECT_TRUE(kept.matches()) << describe(kept);
    EXPECT_TRUE(kept.others.empty()) << describe(kept);
}

// A run won in the very frame the game closes (or leaves the level) is kept
// with its replay all the same.
TEST_F(BestRuns, ARunWonAsTheGameClosesIsKeptWithItsReplay) {
    start("level1");
    runFor(0.1);
    ride::timer::run = ride::timer::Run::Timed;
    ride::timer::totaltime = 25.5f;
    ride::Score::scoreAmount = 3;
    find("Goal")->get<ride::Goal>()->onTriggerEnter2D(*find("Vehicle")->get<kb::Collider2D>());
    ASSERT_TRUE(find("WinPanel")->shown());
    session.reset();
    const OnDisk kept = onDisk(dataDir);
    EXPECT_EQ(kept.time, 25.5f);
    EXPECT_TRUE(kept.matches()) << describe(kept);
}

// A process id that no process has now: a child that has come and gone.
long goneProcess() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// What copies of the game stopped half-way can leave in replays/, and what a
// start does with each: gone, unless a copy still running may be writing it or
// the settings name it; a damaged replay no best time names is kept aside.
TEST_F(BestRuns, TheStartRemovesWhatACopyStoppedHalfWayLeftAndNothingElse) {
    kb::ReplayData run;
    run.scene = "level1";
    run.outcome = kb::ReplayData::Won;
    run.runTime = 20.5f;
    run.inputs = "0.0000 @0 press Gas\n";
    const std::string dir = dataDir + "/replays/";
    const std::string gone = std::to_string(goneProcess()) + "-0123456789abcdef";
    pid_t living = ::fork();
    if (living == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string alive = std::to_string(living) + "-fedcba9876543210";
    std::string why;
    struct File {
        std::string name;
        bool stays;
    };
    const std::vector<File> files = {
        {"level1.best." + gone + ".replay", false},   // written, never named: killed before its time was kept
        {"level2.best." + gone + ".replay", true},    // named beside level2's best time
        {"level3.best." + alive + ".replay", true},   // a copy still running writes it
        {"level1.last.replay." + gone + ".new", false},  // half written
        {"level1.last.replay." + alive + ".new", true},  // being written
        {"level4.last.replay.new", false},            // half written by a game from before
        {"level1.last.replay", true},
        {"level5.best.replay", false},                // from before, replaced since (level5 names another)
        {"level5.best." + gone + ".replay", true},
        {"level6.best.replay", true},                 // from before, still level6's best
    };
    for (const File& f : files) ASSERT_TRUE(kb::saveNewReplay(dir + f.name, run, why)) << why;
    test::writeFile(dir + "level7.best.replay", "KNOBBYRP damaged");  // from before, replaced since, damaged
    {
        auto s = kb::Store::open(dataDir + "/settings.sqlite");
        for (const char* level : {"level1", "level2", "level3", "level5", "level6", "level7"})
            s->setFloat(std::string("Time") + level, 20.5f);
        s->setString("BestReplaylevel2", "level2.best." + gone + ".replay");
        s->setString("BestReplaylevel5", "level5.best." + gone + ".replay");
        s->setString("BestReplaylevel7", "level7.best." + gone + ".replay");
    }
    start("home");
    session.reset();
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    for (const File& f : files) EXPECT_EQ(fs::exists(dir + f.name), f.stays) << f.name;
    EXPECT_FALSE(fs::exists(dir + "level7.best.replay"));
    EXPECT_TRUE(fs::exists(dir + "level7.best.replay.damaged")) << "a damaged replay is kept aside, never removed";
    EXPECT_EQ(logLines("replays: removed 4 files").size(), 1u);
}

// A data directory from before the settings named the best replay (its best
// time, and replays/level1.best.replay): the replay rides as the ghost while
// its run is the best time's, is not taken for it when it is another run's,
// and goes when a faster win brings its own.
TEST_F(BestRuns, ADataDirectoryFromBeforeKeepsItsBestReplayUntilAFasterWinReplacesIt) {
    float slowTime = 0;
    framesToWin(60, slowTime);
    // The slower run as a game from before kept it.
    const std::string before = dataDir + "/before";
    {
        knobby::Options o;
        o.scene = "level1";
        o.dataDir = before;
        o.fps = 60;
        start(o);
        kb::Driver d = kb::Driver::load(kScript);
        for (int frames = 0; !find("WinPanel")->shown() && frames < 60 * 45; ++frames) {
            d.run(engine(), engine().time().unscaledTime + 1.0 / 60);
            session->step();
        }
        runFor(0.1);
        const std::string named = store().getString("BestReplaylevel1");
        ASSERT_FALSE(named.empty());
        store().remove("BestReplaylevel1");
        session.reset();
        fs::rename(before + "/replays/" + named, before + "/replays/level1.best.replay");
    }
    const std::string old = before + "/replays/level1.best.replay";
    for (bool itsRun : {true, false}) {
        SCOPED_TRACE(itsRun ? "the best time's run" : "another run");
        {
            auto s = kb::Store::open(before + "/settings.sqlite");
            s->setFloat("Timelevel1", itsRun ? slowTime : slowTime + 1);
        }
        knobby::Options o;
        o.scene = "level1";
        o.dataDir = before;
        start(o);
        session->step();
        EXPECT_EQ(find("Replays")->get<ride::Ghost>()->riding(), itsRun);
        EXPECT_EQ(ride::bestReplayPath("level1"), itsRun ? old : "");
        session.reset();
        EXPECT_TRUE(fs::exists(old)) << "left as it was";
    }
    {
        auto s = kb::Store::open(before + "/settings.sqlite");
        s->setFloat("Timelevel1", slowTime);
    }
    // The faster run at 30 fps.
    knobby::Options o;
    o.scene = "level1";
    o.dataDir = before;
    o.fps = 30;
    start(o);
    kb::Driver d = kb::Driver::load(kScript);
    for (int frames = 0; !find("WinPanel")->shown() && frames < 30 * 45; ++frames) {
        d.run(engine(), engine().time().unscaledTime + 1.0 / 30);
        session->step();
    }
    runFor(0.1);
    const float fastTime = ride::timer::totaltime;
    session.reset();
    ASSERT_LT(fastTime, slowTime);
    const OnDisk now = onDisk(before);
    EXPECT_EQ(now.time, fastTime);
    EXPECT_TRUE(now.matches()) << describe(now);
    EXPECT_TRUE(now.others.empty()) << describe(now);
    EXPECT_FALSE(fs::exists(old)) << "the replay of the time it replaced goes with that time";
}

}  // namespace
