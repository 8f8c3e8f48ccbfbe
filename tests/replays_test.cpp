// Replays of recorded runs: a run recorded at one frame rate replays at
// another to the same end, by the physics steps stamped on its inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/replay_check.h"
#include "platform/input/controls.h"
#include "platform/physics/physics_world.h"
#include "platform/play/driver.h"
#include "platform/play/recorder.h"
#include "platform/play/replay_file.h"
#include "ride/best_run.h"
#include "ride/replays.h"
#include "ride/timer.h"
#include "tests/harness.h"

namespace {

using test::fileLines;

struct Replays : test::GameTest {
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

// The same with a pause in the middle (Escape, and Escape again 2 s later):
// all four key lines fall on one physics step. The gas is let go over the
// swaps, so the run goes on to its end (a swap with the gas held keeps the
// other wheel driven, and the bike would only dither).
const char* kPaused =
    "0 press Gas\n6 key escape down\n6.03 key escape up\n8 key escape down\n8.03 key escape up\n"
    "9 release Gas\n9.4 press Gas\n13.8 release Gas\n14 key space down\n14.1 key space up\n"
    "14.6 key space down\n14.7 key space up\n14.8 press Gas\n60 quit\n";

TEST_F(Replays, ARunRecordedAtAnUnevenThirtySevenFpsReplaysAtSixtyToTheSameEndWithinOneStep) {
    const std::string file = dataDir + "/window.script";
    startElsewhere("level1", file);
    // The window's clock: frames of about 1/37 s, never two alike.
    kb::Driver hand = kb::Driver::parse(kPaused, "paused.script");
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
    int pausedStepLines = 0;
    for (const std::string& l : fileLines(file)) pausedStepLines += l.find("key escape") != std::string::npos;
    ASSERT_EQ(pausedStepLines, 4);
    EXPECT_NE(fileLines(file).back().find(" quit"), std::string::npos) << "a normal close writes the quit";

    for (double fps : {60.0, 50.0, 144.0}) {
        SCOPED_TRACE(fps);
        startElsewhere("level1", "", fps);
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
    startElsewhere("level1", file);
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

    startElsewhere("level1", "");
    kb::Driver replay = kb::Driver::load(file);
    EXPECT_EQ(session->runHeadless(&replay), 0);
    EXPECT_TRUE(replay.ended());
    EXPECT_EQ(engine().sceneSteps(), lastStep) << "the run ends with the step of the last line";
    EXPECT_EQ(logLines("no shown object").size(), 0u);
}

}  // namespace

// ---- The replay file ----

namespace {

kb::ReplayData sampleReplay(size_t samples, float speed, float spin, float farAway) {
    kb::ReplayData d;
    d.scene = "level3";
    d.physics = "box2d 2.4.1 level3:00112233445566ff";
    d.outcome = kb::ReplayData::Won;
    d.runTime = 31.25f;
    d.endStep = 1800;
    d.pickupSteps = {400, 900, 1500};
    d.inputs = "0.0166 @0 press Gas\n30.0000 @1800 quit\n";
    d.parts = {"", "BackWheel", "Rider/RiderNormal/Head"};
    for (size_t s = 0; s < samples; ++s) {
        float t = static_cast<float>(s) * 0.04f;
        float x = farAway + speed * t, y = 2 * std::sin(t);
        d.states.push_back({x, y, 30 * std::sin(3 * t)});
        d.states.push_back({x - 0.7f, y - 0.4f, -spin * t});              // a wheel spinning round and round
        d.states.push_back({x + 0.1f * std::sin(9 * t), y + 1.1f, 5.f}); // a head nodding
        d.flags.push_back(s % 50 < 25 ? 0 : 1);
    }
    return d;
}

}  // namespace

TEST(ReplayFile, EveryFieldRoundTripsAndEveryStateToItsQuantum) {
    struct Case {
        const char* what;
        kb::ReplayData data;
    };
    const std::vector<Case> cases = {
        {"no samples at all", sampleReplay(0, 0, 0, 0)},
        {"one sample", sampleReplay(1, 5, 900, -14)},
        {"two samples", sampleReplay(2, 5, 900, -14)},
        {"a run: fast, a wheel far past a turn", sampleReplay(2000, 14, 2500, -14)},
        {"far from the origin", sampleReplay(300, 8, 700, 40000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kb::ReplayData back;
        std::string why;
        ASSERT_TRUE(kb::decodeReplay(kb::encodeReplay(c.data), back, why)) << why;
        EXPECT_EQ(back.scene, c.data.scene);
        EXPECT_EQ(back.physics, c.data.physics);
        EXPECT_EQ(back.outcome, c.data.outcome);
        EXPECT_EQ(back.runTime, c.data.runTime);
        EXPECT_EQ(back.endStep, c.data.endStep);
        EXPECT_EQ(back.stepsPerSample, c.data.stepsPerSample);
        EXPECT_EQ(back.pickupSteps, c.data.pickupSteps);
        EXPECT_EQ(back.inputs, c.data.inputs);
        EXPECT_EQ(back.parts, c.data.parts);
        EXPECT_EQ(back.flags, c.data.flags);
        ASSERT_EQ(back.states.size(), c.data.states.size());
        for (size_t i = 0; i < back.states.size(); ++i) {
            ASSERT_NEAR(back.states[i].x, c.data.states[i].x, 0.5 / 256 + 1e-3) << i;
            ASSERT_NEAR(back.states[i].y, c.data.states[i].y, 0.5 / 256 + 1e-4) << i;
            ASSERT_NEAR(back.states[i].angle, c.data.states[i].angle, 0.125 + 1e-3) << i;
        }
    }
}

TEST(ReplayFile, ADamagedFileIsRefusedWithAReasonNeverReadAsARun) {
    const std::string good = kb::encodeReplay(sampleReplay(400, 10, 900, -14));
    auto flipped = [&](size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x04);
        return s;
    };
    std::string otherVersion = good;
    otherVersion[8] = 9;
    // Made up, checksum and all: a few state bytes that claim an hour of samples
    // (refused before anything is set aside for them).
    std::string tooMany = good;
    auto u32At = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(tooMany[at + static_cast<size_t>(i)]);
        return v;
    };
    size_t stateBytes = 0;
    while (u32At(good.size() - 8 - stateBytes) != stateBytes) ++stateBytes;
    const size_t samplesAt = good.size() - 12 - stateBytes;
    const uint32_t hour = 25 * 3600;
    std::memcpy(&tooMany[samplesAt], &hour, 4);
    const uint32_t sum = kb::replayChecksum(tooMany.data(), tooMany.size() - 4);
    for (int i = 0; i < 4; ++i) tooMany[tooMany.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(sum >> (8 * i));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "not a replay file"},
        {"0.0166 @0 press Gas\n", "not a replay file"},
        {good.substr(0, 12), "damaged"},
        {good.substr(0, good.size() / 2), "damaged"},
        {good.substr(0, good.size() - 1), "damaged"},
        {good + "x", "damaged"},
        {flipped(20), "damaged"},                 // the header
        {flipped(60), "damaged"},                 // the inputs
        {flipped(good.size() - 100), "damaged"},  // the states
        {flipped(good.size() - 2), "damaged"},    // the checksum itself
        {otherVersion, "version 9, this game reads versions 1 to 2"},
        {tooMany, "damaged: its fields do not add up"},
    };
    for (auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason + " (" + std::to_string(bytes.size()) + " bytes)");
        kb::ReplayData out;
        out.scene = "untouched";
        std::string why;
        EXPECT_FALSE(kb::decodeReplay(bytes, out, why));
        EXPECT_EQ(why.rfind(reason, 0), 0u) << why;
        EXPECT_EQ(out.scene, "untouched") << "a refused file leaves nothing behind";
    }
}

TEST(ReplayFile, AFileOfTheFirstVersionStillReadsAsARunOfUnknownPhysics) {
    // The first version's file is the second's without the physics string
    // after the scene: made so from a new file, its checksum put right.
    kb::ReplayData d = sampleReplay(300, 8, 700, -14);
    d.physics = "";
    std::string bytes = kb::encodeReplay(d);
    const size_t physicsAt = 8 + 2 + 1 + 4 + 4 + 2 + 2 + d.scene.size();
    ASSERT_EQ(bytes.substr(physicsAt, 2), std::string(2, '\0'));
    bytes.erase(physicsAt, 2);
    bytes[8] = 1;
    bytes.resize(bytes.size() - 4);
    const uint32_t sum = kb::replayChecksum(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(sum >> (8 * i));

    kb::ReplayData back;
    back.physics = "untouched";
    std::string why;
    ASSERT_TRUE(kb::decodeReplay(bytes, back, why)) << why;
    EXPECT_EQ(back.physics, "");
    EXPECT_EQ(kb::physicsName(back.physics), "unknown version");
    EXPECT_EQ(back.scene, d.scene);
    EXPECT_EQ(back.inputs, d.inputs);
    EXPECT_EQ(back.states.size(), d.states.size());
    EXPECT_EQ(back.runTime, d.runTime);
}

TEST(PhysicsVersion, ChangesWithTheLibraryTheLevelOrTheBikeAndNothingElse) {
    namespace fs = std::filesystem;
    const std::string dir = testing::TempDir() + "knobby-physics-version";
    fs::remove_all(dir);
    fs::create_directories(dir + "/scenes");
    fs::copy(std::string(KNOBBY_ASSETS) + "/prefabs", dir + "/prefabs");
    fs::copy_file(std::string(KNOBBY_ASSETS) + "/scenes/level1.scene", dir + "/scenes/level1.scene");
    fs::copy_file(std::string(KNOBBY_ASSETS) + "/scenes/level2.scene", dir + "/scenes/level2.scene");
    const std::string shipped = kb::physicsVersion(KNOBBY_ASSETS, "level1");
    // The library, the machine and maths library it runs on (a browser's floats
    // are not a desktop's), the level.
    EXPECT_EQ(shipped.rfind(kb::defaultWorld2DVersion() + " ", 0), 0u) << shipped;
#if defined(__x86_64__) && defined(__GLIBC__)
    EXPECT_NE(shipped.find(" x86_64-glibc level1:"), std::string::npos) << shipped;
#endif
    EXPECT_EQ(kb::physicsVersion(dir, "level1"), shipped) << "the same files are the same physics";
    EXPECT_NE(kb::physicsVersion(dir, "level2"), shipped);
    EXPECT_EQ(kb::physicsVersion(dir, "level99"), "") << "no scene, no version";
    EXPECT_EQ(kb::physicsVersion(dir, "../scenes/level1"), "");
    // Neither a file the level does not use...
    std::ofstream(dir + "/prefabs/unused.prefab") << "object Nothing\n";
    EXPECT_EQ(kb::physicsVersion(dir, "level1"), shipped);
    // ...but the bike, or the level itself.
    auto touched = [&](const std::string& file) {
        std::ofstream(dir + file, std::ios::app) << "# changed\n";
        return kb::physicsVersion(dir, "level1");
    };
    const std::string bikeChanged = touched("/prefabs/bike.prefab");
    EXPECT_NE(bikeChanged, shipped);
    EXPECT_NE(touched("/scenes/level1.scene"), bikeChanged);
    fs::remove_all(dir);
}

// ---- The replays the Ride keeps ----

namespace {

// Full gas; gas with a breather; a swap at the start, which rides off the wrong end.
const char* kGas = "0 press Gas\n60 quit\n";
const char* kBreather = "0 press Gas\n8 release Gas\n10 press Gas\n60 quit\n";
const char* kBackwards = "0 press Gas\n0 key space down\n0.1 key space up\n30 quit\n";

struct RideReplays : Replays {
    // Plays the script in the level in the shared data directory; the result it showed.
    knobby::RunEnd ride(const std::string& level, const char* script) {
        start(level);
        kb::Driver d = kb::Driver::parse(script, "ride.script");
        knobby::RunEnd end = knobby::RunEnd::Quit;
        session->runHeadless(&d, [&](kb::Engine&) {
            end = result();
            return end != knobby::RunEnd::Quit;
        });
        // The panel's first frames: the files are written at the end of the run's frame.
        runFor(0.1);
        return end;
    }
    // The level's best replay, the file the store names beside its best time
    // ("" for none); asked of the file when no game runs.
    std::string bestPath() {
        if (session) return ride::bestReplayFile(store(), dataDir, "level1");
        auto s = kb::Store::open(dataDir + "/settings.sqlite");
        return ride::bestReplayFile(*s, dataDir, "level1");
    }
    bool read(const std::string& which, kb::ReplayData& out) {
        std::string why;
        return kb::loadReplay(which == "best" ? bestPath() : dataDir + "/replays/level1." + which + ".replay", out, why);
    }
};

}  // namespace

TEST_F(RideReplays, EveryFinishedRunIsKeptAndTheBestOnlyByAFasterWinAsTheBestTimeIs) {
    float bestSoFar = 0;
    for (const char* script : {kGas, kBackwards, kBreather, kGas, kBackwards}) {
        SCOPED_TRACE(script);
        const knobby::RunEnd end = ride("level1", script);
        ASSERT_NE(end, knobby::RunEnd::Quit) << "every script here ends its run";
        const float played = ride::timer::totaltime;
        const float storedBest = store().getFloat("Timelevel1");
        session.reset();

        kb::ReplayData last, best;
        ASSERT_TRUE(read("last", last));
        EXPECT_EQ(last.outcome, end == knobby::RunEnd::Won ? kb::ReplayData::Won : kb::ReplayData::Lost);
        EXPECT_EQ(last.runTime, played);
        EXPECT_EQ(last.scene, "level1");
        EXPECT_EQ(last.physics, kb::physicsVersion(KNOBBY_ASSETS, "level1")) << "a run says the physics it was ridden with";
        if (end == knobby::RunEnd::Won && (bestSoFar == 0 || played <= bestSoFar)) bestSoFar = played;
        if (bestSoFar == 0) {
            EXPECT_FALSE(read("best", best)) << "no win, no best";
            continue;
        }
        ASSERT_TRUE(read("best", best));
        EXPECT_EQ(best.outcome, kb::ReplayData::Won);
        EXPECT_EQ(best.runTime, bestSoFar);
        EXPECT_EQ(best.runTime, storedBest) << "the best replay is the run of the stored best time";
    }
    EXPECT_GT(bestSoFar, 0.f) << "a script here must win to prove anything";
}

TEST_F(RideReplays, AKeptReplayReplaysToTheEndItSaysAndADamagedOneIsSkippedWithOneLine) {
    ASSERT_EQ(ride("level1", kBreather), knobby::RunEnd::Won);
    session.reset();
    kb::ReplayData kept;
    ASSERT_TRUE(read("best", kept));
    // Its inputs alone play the run again, in a fresh game.
    knobby::Options o;
    start("level1");
    kb::Driver d = kb::Driver::parse(kept.inputs, "best.replay");
    knobby::ReplayCheck check = knobby::playReplay(*session, d);
    EXPECT_EQ(check.end, knobby::RunEnd::Won);
    EXPECT_EQ(check.runTime, kept.runTime);
    EXPECT_EQ(check.endStep, kept.endStep);
    // The ghost's samples are the run's: the last one lies where the bike ended up, near the goal.
    ASSERT_GT(kept.sampleCount(), 25u * 10);
    EXPECT_EQ(kept.sampleCount(), (kept.endStep + 1) / 2);
    session.reset();

    // Damaged on disk: the level still plays, says so once, and a new best keeps the damaged file aside.
    std::string best = bestPath();
    const std::string aside = dataDir + "/replays/level1.best.replay.damaged";
    std::string bytes;
    {
        std::ifstream in(best, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    std::ofstream(best, std::ios::binary | std::ios::trunc) << bytes;
    kb::Log::get().clearCaptured();
    ASSERT_EQ(ride("level1", kGas), knobby::RunEnd::Won);
    session.reset();
    EXPECT_EQ(logLines("replay " + best + " skipped: damaged").size(), 1u);
    kb::ReplayData fresh;
    EXPECT_TRUE(read("best", fresh));
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_FALSE(std::filesystem::exists(best)) << "kept aside, not left beside it";
    // Damaged a second time: the first file kept aside stays, the second goes beside it.
    const auto firstAside = std::filesystem::file_size(aside);
    best = bestPath();
    std::ofstream(best, std::ios::binary | std::ios::trunc) << "KNOBBYRP broken";
    ASSERT_EQ(ride("level1", kGas), knobby::RunEnd::Won);
    session.reset();
    EXPECT_EQ(std::filesystem::file_size(aside), firstAside);
    EXPECT_TRUE(std::filesystem::exists(aside + ".2"));
    EXPECT_TRUE(read("best", fresh));
}

// ---- The ghost ----

TEST_F(RideReplays, TheGhostRidesTheBestRunsRecordedStatesAndSplitsAtTheGoal) {
    ASSERT_EQ(ride("level1", kGas), knobby::RunEnd::Won);
    session.reset();
    kb::ReplayData best;
    ASSERT_TRUE(read("best", best));

    // Another way of riding: the ghost keeps to the best run, not to the player.
    start("level1");
    kb::Driver d = kb::Driver::parse(kBreather, "ride.script");
    session->step();  // the level's first frame starts it
    auto* ghost = find("Replays")->get<ride::Ghost>();
    ASSERT_NE(ghost, nullptr);
    ASSERT_TRUE(ghost->riding());
    kb::Object* body = ghost->root()->child(0);
    const size_t parts = best.parts.size();
    int checkedEven = 0, checkedOdd = 0;
    float split = 0;
    session->runHeadless(&d, [&](kb::Engine& e) {
        const uint64_t step = e.sceneSteps();
        const size_t k = step / 2;
        if (k + 1 < best.sampleCount()) {
            const kb::PartState& a = best.states[k * parts];
            const kb::PartState& b = best.states[(k + 1) * parts];
            const kb::Vec3 at = body->position();
            // At a sample's step the ghost is where the sample says; between two, halfway.
            const float t = step % 2 ? 0.5f : 0.f;
            EXPECT_NEAR(at.x, a.x + (b.x - a.x) * t, 1e-4) << step;
            EXPECT_NEAR(at.y, a.y + (b.y - a.y) * t, 1e-4) << step;
            EXPECT_NEAR(body->rotation().zAngle(), std::remainder(a.angle + (b.angle - a.angle) * t, 360.f), 1e-2) << step;
            ++(step % 2 ? checkedOdd : checkedEven);
        }
        if (result() == knobby::RunEnd::Quit) return false;
        split = ride::timer::totaltime - best.runTime;
        return true;
    });
    EXPECT_GT(checkedEven, 25 * 5);
    EXPECT_GT(checkedOdd, 25 * 5);
    ASSERT_EQ(result(), knobby::RunEnd::Won) << "the second way must win too, to be split at the goal";
    runFor(0.1);
    char text[24];
    std::snprintf(text, sizeof text, "%+.2f", static_cast<double>(split));
    EXPECT_TRUE(find("GoalSplit")->shown());
    EXPECT_EQ(find("GoalSplit")->get<kb::TextLabel>()->text, text);
    EXPECT_NE(std::string(text), "+0.00") << "two different runs, two different times";
}

TEST_F(RideReplays, ThePausePanelsSwitchTurnsTheGhostOffAndTheStoreKeepsIt) {
    ASSERT_EQ(ride("level1", kGas), knobby::RunEnd::Won);
    for (bool onAtStart : {true, false, true}) {
        SCOPED_TRACE(onAtStart);
        start("level1");
        session->step();
        auto* ghost = find("Replays")->get<ride::Ghost>();
        EXPECT_EQ(ghost->riding(), onAtStart);
        runUntil(5);
        press("Pause");
        runFor(0.1);
        release("Pause");
        runFor(0.2);
        ASSERT_TRUE(find("PausePanel")->shown());
        press("GhostSwitch");
        runFor(0.1);
        release("GhostSwitch");
        runFor(0.1);
        EXPECT_EQ(ghost->riding(), !onAtStart) << "switched at once";
        EXPECT_EQ(store().getString("Ghost"), onAtStart ? "no" : "");
    }
}

// ---- Watching ----

// Both result panels have a "Watch replay": it plays the run just ended, won
// or lost, and stops where that run did.
TEST_F(RideReplays, WatchingFromEitherResultPanelPlaysTheRunJustEndedStoresNothingAndEscapeGoesBack) {
    struct Case {
        const char* script;
        knobby::RunEnd end;
        const char* panel;
    } cases[] = {
        {kBreather, knobby::RunEnd::Won, "WinPanel"},
        {kBackwards, knobby::RunEnd::Lost, "LosePanel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        ASSERT_EQ(ride("level1", c.script), c.end);
        kb::ReplayData last;
        ASSERT_TRUE(read("last", last));
        ASSERT_EQ(last.outcome, c.end == knobby::RunEnd::Won ? kb::ReplayData::Won : kb::ReplayData::Lost);
        const auto stored = [&] {
            std::string all;
            for (auto& e : store().entries()) all += e.key + "=" + e.value + ";";
            return all;
        };
        const std::string before = stored();
        const auto bytes = [&](const char* which) {
            std::ifstream in(dataDir + "/replays/level1." + which + ".replay", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        const std::string lastBytes = bytes("last"), bestBytes = bytes("best");

        // The panel's own button: the first shown one of that name is on it.
        kb::Object* button = engine().find("WatchReplay", true);
        ASSERT_NE(button, nullptr) << c.panel << " has no Watch replay";
        ASSERT_EQ(button->parent(), find(c.panel));
        press("WatchReplay");
        runFor(0.05);
        release("WatchReplay");
        runFor(0.2);
        ASSERT_EQ(engine().activeSceneName(), "level1");
        EXPECT_TRUE(ride::ReplayWatch::watching());
        EXPECT_TRUE(find("WatchBar")->shown());
        EXPECT_FALSE(find("Replays")->get<ride::Ghost>()->riding()) << "no ghost over a replay";
        // The watched run is the kept one, whatever the player presses on the
        // keyboard or a pad meanwhile: at a sample's step the bike is where the sample has it.
        const uint64_t middle = (last.endStep / 4) * 2;
        engine().input().pushKey(kb::Key::Space, true);
        engine().input().pushKey(kb::Key::Space, false);
        engine().input().pushPadButton(kb::PadButton::X, true);
        engine().input().pushPadAxis(kb::PadAxis::LeftX, -1);
        engine().input().pushPadAxis(kb::PadAxis::LeftTrigger, 1);
        while (engine().sceneSteps() < middle) session->step();
        const kb::PartState& then = last.states[middle / 2 * last.parts.size()];
        EXPECT_NEAR(find("Vehicle")->position().x, then.x, 1.0 / 256);
        EXPECT_NEAR(find("Vehicle")->position().y, then.y, 1.0 / 256);
        // So is it at the run's last sample, next to where it ended.
        const uint64_t final = (last.sampleCount() - 1) * last.stepsPerSample;
        while (engine().sceneSteps() < final) session->step();
        const kb::PartState& end = last.states[(last.sampleCount() - 1) * last.parts.size()];
        EXPECT_NEAR(find("Vehicle")->position().x, end.x, 1.0 / 256);
        EXPECT_NEAR(find("Vehicle")->position().y, end.y, 1.0 / 256);
        // It stops where the kept run ended.
        runUntil(engine().time().unscaledTime + last.endStep * 0.02);
        EXPECT_EQ(engine().time().timeScale, 0.f);
        EXPECT_LE(engine().sceneSteps(), last.endStep + 2u);
        EXPECT_FALSE(find("WinPanel")->shown());
        EXPECT_FALSE(find("LosePanel")->shown());
        EXPECT_EQ(stored(), before) << "watching changes no setting";
        EXPECT_EQ(bytes("last"), lastBytes) << "watching keeps no replay of its own";
        EXPECT_EQ(bytes("best"), bestBytes);

        engine().input().pushKey(kb::Key::Escape, true);
        runFor(0.05);
        engine().input().pushKey(kb::Key::Escape, false);
        runFor(0.5);
        EXPECT_EQ(engine().activeSceneName(), "level1");
        EXPECT_FALSE(ride::ReplayWatch::watching()) << "back where the player came from: the level, to ride";
        EXPECT_EQ(engine().time().timeScale, 1.f);
        session.reset();
    }
}

TEST_F(RideReplays, AKeptRunReplaysAsItWasPlayedAfterThePlayerChangesTheControls) {
    // Ridden on the keyboard's gas key, with a brake tap on the down key.
    ASSERT_EQ(ride("level1", "0 key up down\n9 key down down\n9.3 key down up\n60 quit\n"), knobby::RunEnd::Won);
    session.reset();
    kb::ReplayData kept;
    ASSERT_TRUE(read("best", kept));
    // Then the player moves the gas to G and the brake to Up.
    start("level1");
    kb::Controls& controls = engine().input().controls();
    controls.assignKey(controls.find("gas"), kb::Key::G);
    controls.assignKey(controls.find("brake"), kb::Key::Up);
    const kb::Controls mine = controls;
    kb::Driver d = kb::Driver::parse(kept.inputs, "kept");
    knobby::ReplayCheck check = knobby::playReplay(*session, d);
    EXPECT_EQ(check.end, knobby::RunEnd::Won);
    EXPECT_EQ(check.endStep, kept.endStep);
    EXPECT_EQ(engine().input().controls().binding(mine.find("gas")).keys, mine.binding(mine.find("gas")).keys)
        << "the player's controls come back after the replay";
}

TEST(ReplayControls, TheControlsTextReadsBackAndABadOneIsRefused) {
    test::declareGame();
    kb::Controls c;
    const kb::ActionId gas = c.find("gas");
    c.assignKey(gas, kb::Key::G);
    c.assignPad(c.find("swap"), kb::PadButton::Y);
    // The form a recording keeps, the game's actions in their order.
    EXPECT_EQ(kb::controlsText(c), "gas=g/rt,a brake=down,s/lt,b swap=space/y leanleft=left,a/stickleft "
                                   "leanright=right,d/stickright back=escape/start,back");
    kb::Controls back;
    ASSERT_TRUE(kb::readControlsText(kb::controlsText(c), back));
    ASSERT_EQ(back.settable(), c.settable());
    for (kb::ActionId a : c.settable()) {
        EXPECT_EQ(back.binding(a).keys, c.binding(a).keys) << c.name(a);
        EXPECT_EQ(back.binding(a).pads, c.binding(a).pads) << c.name(a);
    }
    for (const char* bad : {"gas=up", "gas=zz/a", "jump=up/a", "gas=up/a/b", "ui_up=up/dpadup", "=/"}) {
        kb::Controls out;
        out.assignKey(gas, kb::Key::G);
        EXPECT_FALSE(kb::readControlsText(bad, out)) << bad;
        EXPECT_EQ(out.binding(gas).keys, out.defaults(gas).keys) << bad;
    }
}

TEST_F(RideReplays, AReplayWhoseInputsDoNotReadIsNotWatchedAndNothingChanges) {
    kb::ReplayData bad = sampleReplay(10, 5, 0, -14);
    bad.scene = "level1";
    bad.inputs = "0.0000 @0 bogus line\n";
    const std::string path = dataDir + "/bad.replay";
    std::string why;
    ASSERT_TRUE(kb::saveReplay(path, bad, why)) << why;
    start("levelmenu");
    runFor(0.2);
    EXPECT_FALSE(ride::ReplayWatch::watch(path, "levelmenu"));
    runFor(0.5);
    EXPECT_EQ(engine().activeSceneName(), "levelmenu") << "the player stays where he was";
    EXPECT_FALSE(ride::ReplayWatch::watching());
    EXPECT_EQ(logLines("cannot be watched").size(), 1u);
}

TEST_F(RideReplays, TheMapWatchesTheBestRunOnlyOnceThereIsOneAndEscapeReturnsToTheMenu) {
    for (bool won : {false, true}) {
        SCOPED_TRACE(won);
        if (won) { ASSERT_EQ(ride("level1", kGas), knobby::RunEnd::Won); }
        start("levelmenu");
        runFor(0.5);
        press("Level1");
        runFor(0.05);
        release("Level1");
        runFor(0.5);
        ASSERT_TRUE(find("level1")->shown());
        EXPECT_EQ(find("level1/WatchBest")->shown(), won);
        if (!won) continue;
        press("level1/WatchBest");
        runFor(0.05);
        release("level1/WatchBest");
        runFor(0.5);
        ASSERT_EQ(engine().activeSceneName(), "level1");
        EXPECT_TRUE(ride::ReplayWatch::watching());
        runFor(6);
        press("WatchBack");
        runFor(0.05);
        release("WatchBack");
        runFor(0.5);
        EXPECT_EQ(engine().activeSceneName(), "levelmenu");
        EXPECT_FALSE(ride::ReplayWatch::watching());
    }
}

// ---- The replay check ----

namespace {

struct ReplayCheckCommand : test::GameTest {
    std::string bin = KNOBBY_BIN;
    std::string scripts = std::string(KNOBBY_ASSETS) + "/scripts/";
    // Rides a level's winning script headless at fps in the fixture's data
    // directory; the kept last replay's path.
    std::string rideAt(const std::string& level, double fps) {
        auto r = test::runCommand(bin + " --headless --scene " + level + " --data-dir " + dataDir + " --script " + scripts +
                                  level + ".win --fps " + std::to_string(fps));
        EXPECT_EQ(r.status, 0) << r.out;
        return dataDir + "/replays/" + level + ".last.replay";
    }
    test::Outcome check(const std::string& file, double fps) {
        return test::runCommand(bin + " --headless --replay " + file + " --fps " + std::to_string(fps));
    }
};

}  // namespace

// The physics step an input took effect from is in the recording; a slow
// frame runs several steps, so a run recorded at a few frames a second, where
// each frame covers many steps, is where replaying by time went wrong.
TEST_F(ReplayCheckCommand, ARunRecordedAtALowFrameRateReplaysToItsOwnEndAtAnyRate) {
    struct Case { const char* level; double recordedAt; };
    for (const Case& c : {Case{"level1", 5}, Case{"level3", 20}, Case{"level4", 20}}) {
        SCOPED_TRACE(std::string(c.level) + " at " + std::to_string(c.recordedAt));
        const std::string file = rideAt(c.level, c.recordedAt);
        kb::ReplayData kept;
        std::string why;
        ASSERT_TRUE(kb::loadReplay(file, kept, why)) << why;
        const std::string step = "step " + std::to_string(kept.endStep) + ")";
        for (double fps : {60.0, 20.0, 144.0, c.recordedAt}) {
            SCOPED_TRACE(fps);
            auto r = check(file, fps);
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_NE(r.out.find(step), std::string::npos) << r.out;
        }
    }
}

// A file whose checksum is right but whose claim is not the run its inputs ride.
TEST_F(ReplayCheckCommand, AReplayThatClaimsAnotherEndIsRefusedSayingWhatDiffers) {
    const std::string file = rideAt("level1", 60);
    kb::ReplayData kept;
    std::string why;
    ASSERT_TRUE(kb::loadReplay(file, kept, why)) << why;
    ASSERT_EQ(kept.outcome, kb::ReplayData::Won);
    struct Case {
        const char* name;
        void (*forge)(kb::ReplayData&);
        const char* says;  // empty: passes
    };
    const Case cases[] = {
        {"as it was", [](kb::ReplayData&) {}, ""},
        {"a time a few frames off", [](kb::ReplayData& d) { d.runTime += 0.05f; }, ""},
        {"0.001 s", [](kb::ReplayData& d) { d.runTime = 0.001f; }, "the run time: it says 0.001 s"},
        {"a negative time", [](kb::ReplayData& d) { d.runTime = -20; }, "the run time: it says -20.000 s"},
        {"a second faster", [](kb::ReplayData& d) { d.runTime -= 1; }, "the run time"},
        {"another end step", [](kb::ReplayData& d) { d.endStep -= 40; }, "the end step: it says"},
        {"another level", [](kb::ReplayData& d) { d.scene = "level2"; }, "the ride: from step "},
        {"lost", [](kb::ReplayData& d) { d.outcome = kb::ReplayData::Lost; }, "the end: it says lost, the replay is won"},
        {"no inputs", [](kb::ReplayData& d) { d.inputs.clear(); }, "the end: it says won, the replay is unfinished"},
        {"a moved sample", [](kb::ReplayData& d) { d.states[d.parts.size() * 300].y += 1; }, "the ride: from step 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kb::ReplayData forged = kept;
        c.forge(forged);
        const std::string path = dataDir + "/forged.replay";
        ASSERT_TRUE(kb::saveReplay(path, forged, why)) << why;
        auto r = check(path, 60);
        if (!*c.says) {
            EXPECT_EQ(r.status, 0) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(std::string("does not end as ") + path + " says: " + c.says), std::string::npos) << r.out;
    }
}

// Without quit or --seconds a headless run still ends once its inputs have
// run out: when the level's result has shown for a moment, else at the limit.
TEST_F(ReplayCheckCommand, AHeadlessRunWhoseScriptRunsOutEndsWithOneLineSayingWhy) {
    struct Case {
        const char* name;
        const char* args;
        const char* script;
        const char* says;
    };
    const Case cases[] = {
        {"gas held to the win", "--scene level1", "0 press Gas\n",
         "the inputs ran out at 0.017 s and the run ended once its result had shown"},
        {"nothing to do at home", "--scene home", "# only a comment\n",
         "the inputs ran out at 0.017 s and the run ended 300 s later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = dataDir + "/open.play";
        test::writeFile(script, c.script);
        auto r = test::runCommand("timeout 60 " + bin + " --headless " + c.args + " --data-dir " + dataDir + " --script " + script);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    }
}
