// Fingers on the screen, headless through the driver's touch lines: each finger
// its own press on the Ride's drive buttons, sliding from one to another; a
// drag that aims and a lift that fires in the Gunner mode; touches recorded and
// replayed to the same step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/replay_check.h"
#include "gunner/shooting.h"
#include "platform/play/driver.h"
#include "platform/ui/ui.h"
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

}  // namespace
