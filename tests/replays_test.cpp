// Replays of recorded runs: a run recorded at one frame rate replays at
// another to the same end, by the physics steps stamped on its inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/replay_check.h"
#include "platform/driver.h"
#include "platform/recorder.h"
#include "ride/timer.h"
#include "tests/harness.h"

namespace {

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Replays : test::GameTest {
    std::vector<std::string> extraDirs;
    void TearDown() override {
        GameTest::TearDown();
        for (auto& d : extraDirs) std::filesystem::remove_all(d);
    }
    // A fresh session in scene over a data directory of its own, recording to record (if not empty).
    void begin(const std::string& scene, const std::string& record, double fps = 60) {
        session.reset();
        knobby::Options o;
        o.headless = true;
        o.scene = scene;
        o.dataDir = test::freshDir("data" + std::to_string(extraDirs.size()));
        o.record = record;
        o.fps = fps;
        extraDirs.push_back(o.dataDir);
        session = std::make_unique<knobby::Session>(o);
        session->useHeadless();
        session->start();
    }
    // How the run stands: Won, Lost, or Quit while it goes on.
    knobby::RunEnd result() {
        if (kb::Object* w = find("WinPanel"); w && w->shown()) return knobby::RunEnd::Won;
        if (kb::Object* l = find("LosePanel"); l && l->shown()) return knobby::RunEnd::Lost;
        return knobby::RunEnd::Quit;
    }
};

// Gas with a pause in it and two direction swaps: enough to make the run
// depend on where each input lands.
const char* kWiggle =
    "0 press Gas\n9 release Gas\n9.4 press Gas\n14 key space down\n14.1 key space up\n"
    "14.6 key space down\n14.7 key space up\n60 quit\n";

TEST_F(Replays, ARunRecordedAtAnUnevenThirtySevenFpsReplaysAtSixtyToTheSameEndWithinOneStep) {
    const std::string file = dataDir + "/window.script";
    begin("level1", file);
    // The window's clock: frames of about 1/37 s, never two alike.
    kb::Driver hand = kb::Driver::parse(kWiggle, "wiggle.script");
    kb::Engine& e = engine();
    knobby::RunEnd played = knobby::RunEnd::Quit;
    float playedTime = 0;
    uint64_t playedStep = 0;
    for (int i = 0; i < 37 * 60; ++i) {
        double dt = (1.0 / 37) * (1 + 0.35 * std::sin(i * 1.7));
        double next = e.time().unscaledTime + dt;
        if (!hand.run(e, next)) break;
        e.frame(dt);
        if (played == knobby::RunEnd::Quit && result() != knobby::RunEnd::Quit) {
            played = result();
            playedTime = ride::timer::totaltime;
            playedStep = e.sceneSteps();
            // The player looks at the panel a moment, then closes the game.
            for (int k = 0; k < 20; ++k) e.frame(dt);
            break;
        }
    }
    ASSERT_NE(played, knobby::RunEnd::Quit) << "the run must end in a result to prove anything";
    session.reset();
    EXPECT_NE(fileLines(file).back().find(" quit"), std::string::npos) << "a normal close writes the quit";

    for (double fps : {60.0, 50.0, 144.0}) {
        SCOPED_TRACE(fps);
        begin("level1", "", fps);
        kb::Driver replay = kb::Driver::load(file);
        knobby::ReplayCheck check = knobby::playReplay(*session, replay);
        EXPECT_EQ(check.end, played);
        EXPECT_LE(std::llabs(static_cast<long long>(check.endStep) - static_cast<long long>(playedStep)), 1);
        // The run clock counts frames: within one step, and the recorded run's frame of about 1/37 s.
        EXPECT_NEAR(check.runTime, playedTime, 0.02 + 1.5 / 37);
    }
}

TEST_F(Replays, ARecordingCutShortReplaysToItsLastLineAndThenEndsTheRun) {
    const std::string file = dataDir + "/cut.script";
    begin("level1", file);
    kb::Driver hand = kb::Driver::parse(kWiggle, "wiggle.script");
    for (int i = 0; i < 60 * 12; ++i) {
        double next = engine().time().unscaledTime + 1.0 / 60;
        hand.run(engine(), next);
        engine().frame(1.0 / 60);
    }
    // Killed: whatever reached the disk is all there is, and no quit.
    std::vector<std::string> lines = fileLines(file);
    session.reset();
    ASSERT_GE(lines.size(), 5u);
    std::ofstream cut(file, std::ios::trunc);
    for (size_t i = 0; i < 5; ++i) cut << lines[i] << "\n";
    cut.close();
    ASSERT_NE(lines[4].find("press Gas"), std::string::npos) << lines[4];
    const uint64_t lastStep = std::stoull(lines[4].substr(lines[4].find('@') + 1));

    begin("level1", "");
    kb::Driver replay = kb::Driver::load(file);
    EXPECT_EQ(session->runHeadless(&replay), 0);
    EXPECT_TRUE(replay.ended());
    EXPECT_EQ(engine().sceneSteps(), lastStep) << "the run ends with the step of the last line";
    EXPECT_EQ(logLines("no shown object").size(), 0u);
}

}  // namespace
