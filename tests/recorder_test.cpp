// Recording a run as a driver script (--record) and replaying it: the real
// game played by hand in-process, then replayed by the driver in a fresh session.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "platform/play/recorder.h"
#include "platform/ui/ui.h"
#include "tests/harness.h"

namespace {

using test::fileLines;

struct Recording : test::GameTest {
    std::string vehicle() { return kb::Driver::describe("Vehicle", find("Vehicle")); }
    kb::Input& in() { return engine().input(); }
};

TEST_F(Recording, AHandPlayedRunBecomesAScriptThatReplaysItExactly) {
    const std::string file = dataDir + "/hand.script", again = dataDir + "/again.script";
    startElsewhere("level1", file);

    // In the countdown: fire with the mouse moving (two motions in one frame), and a tap on nothing.
    runUntil(2);
    const kb::Vec2 sky{640, 560};
    ASSERT_EQ(engine().pointerTarget(sky), nullptr);
    in().pushPointer(sky, true);
    in().pushFire(true);
    in().pushMouseDelta({3, -1.5f});
    in().pushMouseDelta({1.5f, -0.5f});
    runFor(0.5);
    in().pushPointer(sky, false);
    in().pushFire(false);
    in().pushMouseDelta({0.25f, 0});
    // After GO: the gas under the pointer, a swap from the keyboard, the brake as a script presses it.
    runUntil(4.5);
    const kb::Vec2 gas = find("Gas")->get<kb::UIRect>()->center();
    ASSERT_EQ(engine().pointerTarget(gas), find("Gas"));
    in().pushPointer(gas, true);
    session->step();
    EXPECT_EQ(fileLines(file).back(), "4.5166 @225 press Gas") << "each line is on disk as soon as it happens";
    float x0 = find("Vehicle")->position().x;
    runUntil(6);
    in().pushKey(kb::Key::Space, true);
    runFor(0.1);
    in().pushKey(kb::Key::Space, false);
    runUntil(7);
    press("Brake");
    runUntil(7.5);
    release("Brake");
    in().pushPointer(gas, false);
    runUntil(8);
    const std::string played = vehicle();
    EXPECT_GT(find("Vehicle")->position().x, x0 + 3) << "the run must have gone somewhere to prove anything";
    session.reset();  // the end of the run writes the quit

    auto lines = fileLines(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("# ", 0), 0u) << lines.front();
    EXPECT_NE(lines.front().find("scene level1"), std::string::npos) << lines.front();
    // Each time is its frame's own, cut rather than rounded: 271/60 s is 4.51666...,
    // and 4.5167 would run a frame late. Each step is the scene's physics step
    // the input takes effect from (the frame at 4.5166 s has run 225 steps of
    // 0.02 s). The quit names the first frame not played.
    const std::vector<std::string> expected = {
        "0.0000 @0 scene level1",
        "2.0166 @100 fire down",      "2.0166 @100 mouse 4.5 -2",   "2.5166 @125 fire up",
        "2.5166 @125 mouse 0.25 0",   "4.5166 @225 press Gas",      "6.0166 @300 key space down",
        "6.1166 @305 key space up",   "7.0166 @350 press Brake",    "7.5166 @375 release Brake",
        "7.5166 @375 release Gas",    "8.0166 @400 quit",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);

    // The replay, itself recorded, ends where the hand-played run did and writes the same script.
    startElsewhere("level1", again);
    kb::Log::get().clearCaptured();
    kb::Driver driver = kb::Driver::load(file);
    EXPECT_EQ(session->runHeadless(&driver), 0);
    EXPECT_EQ(vehicle(), played);
    EXPECT_EQ(logLines("no shown object").size(), 0u) << "every recorded name must be found again";
    session.reset();
    auto replayed = fileLines(again);
    ASSERT_FALSE(replayed.empty());
    EXPECT_EQ(std::vector<std::string>(replayed.begin() + 1, replayed.end()), expected);
}

struct RecorderScene : test::SceneTest {
    std::string dir;
    void SetUp() override {
        SceneTest::SetUp();
        dir = test::freshDir("rec");
    }
    void TearDown() override {
        SceneTest::TearDown();
        std::filesystem::remove_all(dir);
    }
};

TEST_F(RecorderScene, EveryKeyAndANameWithBlanksReadBackAndAnUnreplayableNameIsWrittenWithOneError) {
    writeScene("blank", "object Floor\n");
    load("blank");
    kb::InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(dir + "/keys.script", "blank", "", error)) << error;
    engine().setRecorder(&rec);
    for (int k = 0; k < static_cast<int>(kb::Key::Count); ++k) {
        engine().input().pushKey(static_cast<kb::Key>(k), true);
        engine().input().pushKey(static_cast<kb::Key>(k), false);
    }
    frames(1);
    kb::Object* blanks = engine().createObject("Big \"Red\" Button");
    kb::Object* odd = engine().createObject("Big/Button");
    for (kb::Object* o : {blanks, odd, odd}) {
        engine().input().pushObjectPointer(o, true);
        frames(1);
        engine().input().pushObjectPointer(o, false);
        frames(1);
    }
    rec.finish(engine().time().unscaledTime);
    engine().setRecorder(nullptr);

    auto lines = fileLines(dir + "/keys.script");
    ASSERT_EQ(lines.size(), 1 + 2 * static_cast<size_t>(kb::Key::Count) + 6 + 1);
    std::string keyLines;
    for (size_t i = 1; i <= 2 * static_cast<size_t>(kb::Key::Count); ++i) keyLines += lines[i] + "\n";
    kb::Driver keys = kb::Driver::parse(keyLines, "keys.script");
    ASSERT_EQ(keys.commands().size(), 2 * static_cast<size_t>(kb::Key::Count));
    for (size_t i = 0; i < keys.commands().size(); ++i) {
        EXPECT_EQ(keys.commands()[i].kind, kb::DriverCommand::KeyCmd) << lines[i + 1];
        EXPECT_EQ(static_cast<size_t>(keys.commands()[i].key), i / 2) << lines[i + 1];
        EXPECT_EQ(keys.commands()[i].down, i % 2 == 0) << lines[i + 1];
    }
    // A name with blanks is written quoted and reads back as the same object's name.
    const size_t press = 1 + 2 * static_cast<size_t>(kb::Key::Count);
    EXPECT_EQ(lines[press], "0.0333 @1 press \"Big \\\"Red\\\" Button\"");
    kb::Driver named = kb::Driver::parse(lines[press] + "\n" + lines[press + 1] + "\n", "named.script");
    ASSERT_EQ(named.commands().size(), 2u);
    EXPECT_EQ(named.commands()[0].kind, kb::DriverCommand::Press);
    EXPECT_EQ(named.commands()[0].name, blanks->name());
    EXPECT_EQ(named.commands()[1].kind, kb::DriverCommand::Release);
    EXPECT_EQ(named.commands()[1].name, blanks->name());
    EXPECT_EQ(lines[lines.size() - 2], "0.1166 @5 release Big/Button");
    size_t errors = 0;
    for (auto& l : kb::Log::get().captured())
        if (l.find(" error ") != std::string::npos && l.find("'Big") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 1u) << "one error for the whole recording, for the name with a '/'";
}

// The command line: a recording that cannot be written stops the game before anything starts.
TEST(RecordCommandLine, AnUnwritablePathExitsTwoWithOneLine) {
    std::string dir = test::freshDir("rec-cli");
    test::writeFile(dir + "/data/knobby.log", "0.000 info the last run\n");
    for (const std::string& path : {dir + "/missing/run.script", dir}) {
        test::Outcome r = test::runCommand(std::string(KNOBBY_BIN) + " --headless --scene level1 --data-dir " + dir +
                                           "/data --record " + path);
        const std::string& out = r.out;
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_EQ(out.rfind("knobby: cannot record to " + path + ": ", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    EXPECT_EQ(fileLines(dir + "/data/knobby.log"), std::vector<std::string>{"0.000 info the last run"})
        << "a run that never started keeps the last run's log";
    std::filesystem::remove_all(dir);
}

}  // namespace

TEST_F(RecorderScene, TypedTextIsWrittenAsTypeLinesThatTypeItAgain) {
    writeScene("blank", "object Floor\n");
    load("blank");
    kb::InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(dir + "/typed.script", "blank", "", error)) << error;
    engine().setRecorder(&rec);
    const std::vector<std::string> typed = {"Ann Lee", "Zoë", "\"quoted\""};
    for (const std::string& t : typed) {
        engine().input().pushText(t);
        frames(1);
    }
    rec.finish(engine().time().unscaledTime);
    engine().setRecorder(nullptr);
    auto lines = fileLines(dir + "/typed.script");
    ASSERT_EQ(lines.size(), 1 + typed.size() + 1);
    EXPECT_EQ(lines[1], "0.0166 @0 type \"Ann Lee\"");
    EXPECT_EQ(lines[2], "0.0333 @1 type Zoë");
    std::string text;
    for (size_t i = 1; i <= typed.size(); ++i) text += lines[i] + "\n";
    kb::Driver d = kb::Driver::parse(text, "typed.script");
    ASSERT_EQ(d.commands().size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        EXPECT_EQ(d.commands()[i].kind, kb::DriverCommand::Type);
        EXPECT_EQ(d.commands()[i].name, typed[i]);
    }
    // Played, each reaches the game as that frame's typed text.
    std::vector<std::string> seen;
    for (int f = 1; f <= 3; ++f) {
        d.run(engine(), f / 60.0);  // the times the lines were written at
        frames(1);
        if (!engine().input().typed().empty()) seen.push_back(engine().input().typed());
    }
    EXPECT_EQ(seen, typed);
}
