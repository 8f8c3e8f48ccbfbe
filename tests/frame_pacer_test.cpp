// The windowed loop's frame pacing, on a clock the test moves: when it caps
// and at what rate, what it says, and how it waits for each frame's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/frame_pacer.h"

namespace {

using kb::FramePacer;
using Mode = FramePacer::Mode;

// Time moves only when the pacer sleeps or yields, or the test says a frame worked.
class FakeClock : public kb::PacerClock {
public:
    double t = 1000;
    // How much later than asked a sleep wakes; called with the sleep's number.
    std::function<double(int)> lateWake = [](int) { return 0.0; };
    double yieldStep = 2e-6;
    int sleeps = 0;
    double slept = 0, yielded = 0;

    double now() override { return t; }
    void sleep(double seconds) override {
        EXPECT_GT(seconds, 0);
        t += seconds + lateWake(sleeps++);
        slept += seconds;
    }
    void yield() override {
        t += yieldStep;
        yielded += yieldStep;
    }
};

// The loop: each frame works, swaps (waiting for the next refresh when the
// display honours vsync at that rate) and goes to the pacer.
struct Loop {
    FakeClock clock;
    FramePacer pacer;
    std::vector<double> starts;
    std::vector<std::string> news;
    double honouredHz = 0;  // 0: the swap returns at once

    explicit Loop(const FramePacer::Setup& setup) : pacer(clock, setup) {}

    void frames(int n, double work) { frames(n, [work](int) { return work; }); }
    void frames(int n, const std::function<double(int)>& work) {
        for (int i = 0; i < n; ++i) {
            starts.push_back(clock.t);
            clock.t += work(i);
            if (honouredHz > 0) clock.t = std::ceil(clock.t * honouredHz - 1e-9) / honouredHz;
            pacer.framePresented();
            if (std::string line = pacer.takeNews(); !line.empty()) news.push_back(line);
        }
    }
    // The mean time between frame starts over the last n frames.
    double meanInterval(size_t n) const { return (starts.back() - starts[starts.size() - 1 - n]) / static_cast<double>(n); }
};

TEST(FramePacer, ChoosesItsPaceFromTheDisplayAndTheCommandLine) {
    struct Case {
        const char* what;
        FramePacer::Setup setup;
        double honouredHz;
        double work;
        Mode mode;
        double interval;
        std::vector<std::string> news;
    } cases[] = {
        {"vsync honoured", {true, 60, -1}, 60, 0.002, Mode::Vsync, 1.0 / 60, {"window: vsync on (60 Hz)"}},
        {"vsync honoured, a slow game", {true, 60, -1}, 60, 0.025, Mode::Vsync, 1.0 / 30, {"window: vsync on (60 Hz)"}},
        {"vsync set but not honoured", {true, 75, -1}, 0, 0.001, Mode::Capped, 1.0 / 75,
         {"window: vsync not honoured; frames capped at 75 per second"}},
        {"swap interval refused", {false, 144, -1}, 0, 0.001, Mode::Capped, 1.0 / 144,
         {"window: vsync unavailable; frames capped at 144 per second"}},
        {"refresh rate unknown", {false, 0, -1}, 0, 0.001, Mode::Capped, 1.0 / 60,
         {"window: vsync unavailable; frames capped at 60 per second"}},
        {"a cap by hand under vsync", {true, 60, 30}, 60, 0.002, Mode::Capped, 1.0 / 30,
         {"window: frames capped at 30 per second (--fps-cap)"}},
        {"a cap by hand above the refresh", {false, 60, 200}, 0, 0.001, Mode::Capped, 1.0 / 200,
         {"window: frames capped at 200 per second (--fps-cap)"}},
        {"no cap", {false, 60, 0}, 0, 0.001, Mode::Uncapped, 0.001, {"window: vsync off; frames uncapped (--fps-cap 0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loop loop(c.setup);
        loop.honouredHz = c.honouredHz;
        loop.frames(300, c.work);
        EXPECT_EQ(loop.pacer.mode(), c.mode);
        EXPECT_EQ(loop.news, c.news);
        EXPECT_NEAR(loop.meanInterval(100), c.interval, c.interval * 0.01);
        // Only a cap sleeps, and a cap never spins away its frames.
        if (c.mode != Mode::Capped) EXPECT_EQ(loop.clock.sleeps, 0);
        else EXPECT_GT(loop.clock.slept, 20 * loop.clock.yielded);
    }
}

TEST(FramePacer, CapsWhenVsyncStopsHoldingFramesAndSaysSoOnce) {
    Loop loop({true, 60, -1});
    loop.honouredHz = 60;
    loop.frames(200, 0.002);
    EXPECT_EQ(loop.pacer.mode(), Mode::Vsync);
    // The swap stops waiting (a hidden window on some drivers).
    loop.honouredHz = 0;
    loop.frames(300, 0.002);
    EXPECT_EQ(loop.pacer.mode(), Mode::Capped);
    EXPECT_NEAR(loop.meanInterval(100), 1.0 / 60, 1e-4);
    EXPECT_EQ(loop.news, (std::vector<std::string>{"window: vsync on (60 Hz)",
                                                   "window: vsync no longer honoured; frames capped at 60 per second"}));
}

// The first frames load the scene, and a window out of focus stands still for
// a while: neither slow stretch may pass for frames held back by the display.
TEST(FramePacer, ALoadOrAStandstillIsNoEvidenceThatVsyncHolds) {
    const std::vector<std::string> said{"window: vsync not honoured; frames capped at 60 per second"};
    Loop loading({true, 60, -1});
    loading.frames(3, 0.3);
    loading.frames(100, 0.001);
    EXPECT_EQ(loading.news, said);

    Loop standstill({true, 60, -1});
    standstill.frames(20, 0.001);
    standstill.clock.t += 2;
    standstill.pacer.restart();
    standstill.frames(100, 0.001);
    EXPECT_EQ(standstill.news, said);
}

TEST(FramePacer, SleepsMostOfTheWaitAndStartsFramesOnSchedule) {
    struct Case {
        const char* what;
        double fps;
        std::function<double(int)> lateWake;
        double lateAtMost;  // how late a frame may start
        double asleep = 10;  // time asleep per time in final waits, at least
    } cases[] = {
        {"a punctual machine", 60, [](int) { return 0.0; }, 1e-5},
        {"timer slack", 60, [](int) { return 60e-6; }, 1e-5},
        {"a busy machine", 60, [](int n) { return n % 3 ? 0.0002 : 0.0007; }, 1e-5},
        {"a rare slow wake-up", 60, [](int n) { return n % 50 == 49 ? 0.004 : 0.0001; }, 0.004},
        {"wake-ups later than any final wait", 60, [](int) { return 0.003; }, 0.003 - FramePacer::kMaxFinalWait + 1e-5},
        // A short frame keeps its final wait to a quarter of it.
        {"a high cap on a busy machine", 1000, [](int) { return 0.0005; }, 0.0005 - 0.00025 + 1e-5, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double period = 1 / c.fps;
        Loop loop({false, 60, c.fps});
        loop.clock.lateWake = c.lateWake;
        loop.frames(400, [period](int i) { return period * (0.06 + 0.24 * (i % 5) / 4); });
        // Frames keep one schedule, a period apart: none starts later on it than
        // the machine wakes past the final wait, and the rate holds.
        auto onSchedule = [&](size_t i) { return loop.starts[i] - period * static_cast<double>(i); };
        double schedule = onSchedule(200);
        for (size_t i = 200; i < loop.starts.size(); ++i) schedule = std::min(schedule, onSchedule(i));
        for (size_t i = 200; i < loop.starts.size(); ++i) EXPECT_LT(onSchedule(i) - schedule, c.lateAtMost) << "frame " << i;
        EXPECT_NEAR(loop.meanInterval(200), period, period * 1e-3);
        // The wait is spent asleep, with at most a short final wait per frame.
        const FramePacer::Waits& w = loop.pacer.waits();
        EXPECT_LE(w.finalWaitTotal / static_cast<double>(w.count), std::min(FramePacer::kMaxFinalWait, period / 4) + 1e-5);
        EXPECT_GT(loop.clock.slept, c.asleep * loop.clock.yielded);
    }
}

TEST(FramePacer, LateFramesAreNotMadeUpWithABurst) {
    const double period = 1.0 / 60;
    // A frame slower than the cap goes on at once; frames slower still are never slept after.
    Loop slow({false, 60, -1});
    slow.frames(100, 0.02);
    EXPECT_EQ(slow.clock.sleeps, 0);
    EXPECT_NEAR(slow.meanInterval(50), 0.02, 1e-9);

    // A stall (a scene loading) restarts the schedule: the frames after it come a period apart.
    Loop stall({false, 60, -1});
    stall.frames(100, [](int i) { return i == 60 ? 0.25 : 0.002; });
    for (size_t i = 62; i < stall.starts.size(); ++i)
        EXPECT_NEAR(stall.starts[i] - stall.starts[i - 1], period, 1e-5) << "frame " << i;
}

}  // namespace
