// Fingers on the screen, headless through the driver's touch lines: each finger
// its own press on the Ride's drive buttons, sliding from one to another; a
// drag that aims and a lift that fires in the Gunner mode; touches recorded and
// replayed to the same step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/replay_check.h"
#include "platform/play/driver.h"
#include "platform/play/replay_file.h"
#include "platform/ui/ui.h"
#include "ride/replays.h"
#include "ride/timer.h"
#include "tests/harness.h"

namespace {

struct Touches : test::GameTest {
    // The middle of a shown object's rect, in canvas units.
    kb::Vec2 at(const std::string& name) {
        kb::Object* o = engine().find(name, true);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->get<kb::UIRect>()->center() : kb::Vec2{};
    }
    // One driver touch line, run in the coming frame.
    void touch(int id, const char* phase, kb::Vec2 p) {
        char line[128];
        std::snprintf(line, sizeof line, "0 touch %d %s %g %g\n", id, phase, static_cast<double>(p.x), static_cast<double>(p.y));
        kb::Driver d = kb::Driver::parse(line, "touch.script");
        d.run(engine(), engine().time().unscaledTime + 1.0 / 60);
        session->step();
    }
    // The drive's actions held now, in a fixed order: "gas brake leanleft leanright".
    std::string held() {
        std::string s;
        for (const char* a : {"gas", "brake", "leanleft", "leanright"})
            if (engine().input().actionHeld(a)) s += s.empty() ? a : std::string(" ") + a;
        return s;
    }
};

// Gas and lean with two fingers at once, each finger its own press: a finger
// that slides off a drive button lets go of it, onto another presses that one,
// and a lifted finger lets go only of its own.
TEST_F(Touches, EachFingerHoldsTheDriveButtonItIsOnAndSlidesFromOneToAnother) {
    start("level1");
    runUntil(4.5);  // after GO
    const kb::Vec2 sky{640, 560};
    struct Step {
        const char* what;
        int finger;
        const char* phase;
        std::string on;  // a button's name, or "" for the open sky
        const char* held;
    } steps[] = {
        {"the right thumb on the gas", 0, "down", "Gas", "gas"},
        {"the left thumb on the lean, the gas still held", 1, "down", "LeanLeft", "gas leanleft"},
        {"it slides to the other lean", 1, "move", "LeanRight", "gas leanright"},
        {"and off every button", 1, "move", "", "gas"},
        {"and onto the brake", 1, "move", "Brake", "gas brake"},
        {"the right thumb lifts: only the gas lets go", 0, "up", "Gas", "brake"},
        {"a second finger on the brake", 0, "down", "Brake", "brake"},
        {"one of the two lifts: still braking", 1, "up", "Brake", "brake"},
        {"the other lifts", 0, "up", "Brake", ""},
        {"a finger lands beside the buttons", 2, "down", "", ""},
        {"and slides onto the gas", 2, "move", "Gas", "gas"},
        {"it lifts off the screen's edge", 2, "up", "", ""},
        {"a finger on the pause button", 3, "down", "Pause", ""},
        {"slides onto the gas: a press stays where it began", 3, "move", "Gas", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        touch(s.finger, s.phase, s.on.empty() ? sky : at(s.on));
        EXPECT_EQ(held(), s.held);
    }
    touch(3, "up", at("Gas"));
    EXPECT_FALSE(find("PausePanel")->shown()) << "lifted off the pause button, it does not pause";
    EXPECT_EQ(held(), "");
}

// A finger lifted over the button it landed on presses it; one the system
// takes away (the window loses the player, the app goes to the background)
// presses nothing, wherever it was.
TEST_F(Touches, AFingerTakenAwayByTheSystemPressesNothing) {
    struct Case {
        const char* what;
        bool cancelled;
        const char* scene;
    } cases[] = {
        {"lifted", false, "levelmenu"},
        {"taken away", true, "home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("home");
        runFor(0.5);
        const kb::Vec2 play = at("Play");
        touch(0, "down", play);
        if (c.cancelled) {
            engine().input().pushTouchCancel(0, play);
            session->step();
        } else {
            touch(0, "up", play);
        }
        EXPECT_EQ(engine().input().touchCount(), 1) << "lifted in this frame";
        runFor(3);
        EXPECT_EQ(engine().activeSceneName(), c.scene);
    }
}

// The drive follows the fingers as it follows the keys: the gas held by one
// finger while another leans back lifts the front wheel.
TEST_F(Touches, AFingerOnTheGasAndOneLeaningBackRideAsTheKeysDo) {
    start("level1");
    runUntil(4.2);
    const float x0 = find("Vehicle")->position().x;
    touch(0, "down", at("Gas"));
    runFor(1.5);
    EXPECT_GT(find("Vehicle")->position().x - x0, 1) << "the gas drives";
    touch(1, "down", at("LeanLeft"));
    runFor(0.6);
    const float pitch = find("Vehicle")->eulerAngles().z;
    EXPECT_TRUE(pitch > 5 && pitch < 180) << "leaning back on the gas lifts the front: " << pitch;
    touch(1, "up", at("LeanLeft"));
    touch(0, "up", at("Gas"));
}

// A run ridden by touch, recorded at an uneven window's frame rate, replays
// headless at other rates to the same end within a step; and watched from its
// result panel (the drive buttons moved out of reach, the pause for the watch's
// own button) it rides the same, since each touch line says which button the
// finger was on.
TEST_F(Touches, ARunRiddenByTouchReplaysAndIsWatchedToTheSameStep) {
    const std::string file = dataDir + "/touch.script";
    startElsewhere("level1", file);
    auto line = [](double t, int id, const char* phase, kb::Vec2 p) {
        char b[128];
        std::snprintf(b, sizeof b, "%g touch %d %s %g %g\n", t, id, phase, static_cast<double>(p.x), static_cast<double>(p.y));
        return std::string(b);
    };
    // The gas from the start, let go for a pause and back; a lean back and a
    // slide to the brake and off it; the gas let go a moment and taken again.
    const kb::Vec2 gas = at("Gas"), lean = at("LeanLeft"), brake = at("Brake"), pause = at("Pause");
    const kb::Vec2 resume = find("PauseOFF")->get<kb::UIRect>()->center();
    const std::string script = line(0, 0, "down", gas) + line(5.4, 0, "up", gas) + line(5.5, 1, "down", pause) +
                               line(5.55, 1, "up", pause) + line(6.5, 1, "down", resume) + line(6.55, 1, "up", resume) +
                               line(6.7, 0, "down", gas) + line(7, 1, "down", lean) + line(7.3, 1, "move", brake) +
                               line(7.5, 1, "move", {640, 500}) + line(7.6, 1, "up", {640, 500}) +
                               line(9, 0, "up", gas) + line(9.4, 0, "down", gas) + "60 quit\n";
    kb::Driver hand = kb::Driver::parse(script, "touch.script");
    auto result = [&] {
        if (kb::Object* w = find("WinPanel"); w && w->shown()) return knobby::RunEnd::Won;
        if (kb::Object* l = find("LosePanel"); l && l->shown()) return knobby::RunEnd::Lost;
        return knobby::RunEnd::Quit;
    };
    kb::Engine& e = engine();
    knobby::RunEnd played = knobby::RunEnd::Quit;
    uint64_t playedStep = 0;
    for (int i = 0; i < 37 * 60 && played == knobby::RunEnd::Quit; ++i) {
        const double dt = (1.0 / 37) * (1 + 0.35 * std::sin(i * 1.7));
        if (!hand.run(e, e.time().unscaledTime + dt)) break;
        e.frame(dt);
        played = result();
        playedStep = e.sceneSteps();
    }
    ASSERT_NE(played, knobby::RunEnd::Quit) << "the run must end in a result to prove anything";
    for (int k = 0; k < 10; ++k) e.frame(1.0 / 37);

    // The recording, up to the result: each finger's lines, and no press line.
    std::vector<std::string> lines;
    for (const std::string& l : test::fileLines(file)) lines.push_back(l);
    int touches = 0, presses = 0;
    for (const std::string& l : lines) {
        touches += l.find(" touch ") != std::string::npos;
        presses += l.find(" press ") != std::string::npos;
    }
    EXPECT_EQ(touches, 13) << "every finger's landing, move and lift";
    EXPECT_EQ(presses, 0) << "a finger's press is in its touch line";
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[2].find(" touch 0 down 1150 120 on Gas"), std::string::npos) << lines[2];

    // Watched from the result panel: the kept run, touch lines and all, while
    // the drive buttons are out of reach.
    kb::ReplayData last;
    std::string why;
    ASSERT_TRUE(kb::loadReplay(otherDirs.back() + "/replays/level1.last.replay", last, why)) << why;
    press("WatchReplay");
    runFor(0.05);
    release("WatchReplay");
    runFor(0.2);
    ASSERT_TRUE(ride::ReplayWatch::watching());
    const uint64_t final = (last.sampleCount() - 1) * last.stepsPerSample;
    while (engine().sceneSteps() < final) session->step();
    const kb::PartState& end = last.states[(last.sampleCount() - 1) * last.parts.size()];
    EXPECT_NEAR(find("Vehicle")->position().x, end.x, 1.0 / 256) << "the watched bike is where the ridden one was";
    EXPECT_NEAR(find("Vehicle")->position().y, end.y, 1.0 / 256);
    EXPECT_EQ(logLines("no shown object").size(), 0u) << "every finger found its button";
    session.reset();

    for (double fps : {60.0, 50.0}) {
        SCOPED_TRACE(fps);
        startElsewhere("level1", "", fps);
        kb::Driver replay = kb::Driver::load(file);
        knobby::ReplayCheck check = knobby::playReplay(*session, replay);
        EXPECT_EQ(check.end, played);
        EXPECT_LE(std::llabs(static_cast<long long>(check.endStep) - static_cast<long long>(playedStep)), 1);
    }
}

}  // namespace
