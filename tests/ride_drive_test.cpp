// The Ride's drive, countdown and run clock, through the real "level1".
#include <gtest/gtest.h>

#include "platform/physics/physics2d.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "ride/buttons.h"
#include "ride/lvlname.h"
#include "ride/run_time.h"
#include "ride/timer.h"
#include "tests/harness.h"

namespace {

// Looks up the bike, its wheel joints and the HUD labels afresh by object name on each call, so a
// helper used after a scene change reads the new scene's objects. The result of find() is used
// unchecked: a renamed object in the scene crashes the test rather than failing an expectation.
struct Level1 : test::GameTest {
    ride::Buttons* drive() { return find("Vehicle")->get<ride::Buttons>(); }
    kb::WheelJoint2D* joint(const char* wheel) { return find(wheel)->get<kb::WheelJoint2D>(); }
    float x() { return find("Vehicle")->position().x; }
    std::string label(const char* name) { return find(name)->get<kb::TextLabel>()->text; }
};

// The name and the index are checked straight after start(), with no frame run by the test in
// between.
TEST_F(Level1, StoresTheSceneNameBeforeAnythingRuns) {
    start("level1");
    EXPECT_EQ(ride::Lvlname::levelname, "level1");
    EXPECT_EQ(engine().activeSceneIndex(), 3);
    EXPECT_EQ(logLines("scene level1 index 3").size(), 1u);
}

// The countdown starts in the first frame, so GO falls at 4 + 1/60, about 4.017 s. Hence 3.9 is
// the last look before it, and 7 leaves about three seconds of driving.
TEST_F(Level1, HoldsTheBikeForFourSecondsEvenWithTheGasHeld) {
    start("level1");
    float x0 = x();
    press("Gas");
    runUntil(3.9);
    EXPECT_NEAR(x(), x0, 0.3f) << "the bike must not move before GO";
    // Gas held before GO already switches the front motor on with its driving torque of 21, but at
    // speed 0, so the motor holds the wheel instead of turning it.
    kb::JointMotor2D m = joint("FrontWheel")->motor();
    EXPECT_FLOAT_EQ(m.motorSpeed, 0);
    EXPECT_FLOAT_EQ(m.maxMotorTorque, 21);
    EXPECT_TRUE(joint("FrontWheel")->useMotor());
    runUntil(7);
    EXPECT_FLOAT_EQ(joint("FrontWheel")->motor().motorSpeed, -3000);
    EXPECT_GT(x(), x0 + 10) << "three seconds of gas should carry the bike well forward";
}

TEST_F(Level1, GasHeldThroughGoDrivesWithNoWheelLeftLocked) {
    start("level1");
    runUntil(1);  // the hold has braked both wheels by now
    float x0 = x();
    press("Gas");
    runUntil(7);
    // The gas drives only the front wheel here, so a back motor still on after GO would be the
    // hold's brake dragging behind.
    EXPECT_FALSE(joint("BackWheel")->useMotor()) << "the release let go of the hold";
    EXPECT_GT(x(), x0 + 10);
}

// The brake is a motor at speed 0 with torque 100. Free running means the motor is switched off
// altogether, not merely set to another speed.
TEST_F(Level1, WithoutGasTheBrakeHoldsBeforeReleaseAndFreeRunsAfter) {
    start("level1");
    runUntil(2);
    for (const char* w : {"BackWheel", "FrontWheel"}) {
        EXPECT_TRUE(joint(w)->useMotor()) << w;
        EXPECT_FLOAT_EQ(joint(w)->motor().maxMotorTorque, 100) << w;
        EXPECT_FLOAT_EQ(joint(w)->motor().motorSpeed, 0) << w;
    }
    runUntil(4.5);
    EXPECT_FALSE(joint("BackWheel")->useMotor());
    EXPECT_FALSE(joint("FrontWheel")->useMotor());
}

TEST_F(Level1, BrakeHeldAcrossTheReleaseIsClearedAndANewPressBrakes) {
    start("level1");
    press("Brake");
    runUntil(4.5);
    EXPECT_FALSE(drive()->braking()) << "the release clears the brake";
    press("Gas");
    runUntil(7);
    release("Gas");
    // The Brake pointer has been down since before GO. It must come up first, or the press below
    // would not be a new one.
    release("Brake");
    runFor(0.1);
    press("Brake");
    runFor(0.1);
    float v0 = find("Vehicle")->get<kb::RigidBody2D>()->velocity().length();
    // Guards the last check: a bike already standing still would pass it without any braking.
    EXPECT_GT(v0, 3);
    EXPECT_FLOAT_EQ(joint("BackWheel")->motor().maxMotorTorque, 100);
    runFor(3);
    EXPECT_LT(find("Vehicle")->get<kb::RigidBody2D>()->velocity().length(), 1.0f) << "the brake stops the bike";
}

TEST_F(Level1, SwappingDrivesTheOtherWheelFlipsTheSpriteAndSwapsTheSmoke) {
    start("level1");
    auto* sprite = find("Art")->get<kb::SpriteRenderer>();
    EXPECT_TRUE(sprite->flipX) << "the scene sets the normal direction's flip";
    EXPECT_TRUE(find("SmokeNormal")->shown());
    EXPECT_FALSE(find("SmokeSwapped")->shown());
    runUntil(4.5);
    press("Swap");
    runFor(0.05);
    release("Swap");
    EXPECT_TRUE(ride::Buttons::swap);
    EXPECT_FALSE(sprite->flipX);
    EXPECT_FALSE(find("SmokeNormal")->shown());
    EXPECT_TRUE(find("SmokeSwapped")->shown());
    float x0 = x();
    press("Gas");
    runFor(2);
    // Swapped, the back wheel takes the gas and the sign turns: 3000 drives toward -x, where the
    // front wheel's -3000 drives toward +x.
    EXPECT_FLOAT_EQ(joint("BackWheel")->motor().motorSpeed, 3000);
    EXPECT_FALSE(joint("FrontWheel")->useMotor()) << "the front wheel was never driven";
    EXPECT_LT(x(), x0 - 3) << "swapped, the bike drives toward -x";
    // Swapping back with the gas held leaves the back wheel's last motor running.
    press("Swap");
    runFor(0.1);
    EXPECT_FALSE(ride::Buttons::swap);
    EXPECT_TRUE(sprite->flipX);
    EXPECT_TRUE(joint("BackWheel")->useMotor());
    EXPECT_FLOAT_EQ(joint("FrontWheel")->motor().motorSpeed, -3000);
}

TEST_F(Level1, EngineSoundFollowsTheSettingAtSceneStartAndTheSpeed) {
    start("level1");
    runFor(0.1);
    auto* sound = drive()->engineSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(sound->volume, 0.2f);
    EXPECT_FLOAT_EQ(sound->pitch, 0.9f) << "gas released";
    press("Gas");
    // Only about 0.6 s have passed, well before GO, so the gas is held while the bike cannot yet
    // move.
    runFor(0.5);
    EXPECT_FLOAT_EQ(sound->pitch, 1.0f) << "at rest with the gas held";
    runUntil(9);
    EXPECT_GT(sound->pitch, 1.0f) << "at speed the pitch rises";
    EXPECT_LE(sound->pitch, 1.15f);

    store().setString("Music", "no");
    // The setting is read when the scene starts, so the level is started again, and drive() is
    // asked anew because `sound` belongs to the earlier scene.
    start("level1");
    runFor(0.1);
    EXPECT_FLOAT_EQ(drive()->engineSound()->volume, 0);
    store().remove("Music");  // switching sound back on does not wake this scene's engine
    runFor(1);
    EXPECT_FLOAT_EQ(drive()->engineSound()->volume, 0);
}

TEST_F(Level1, CountdownShowsThreeTwoOneGoAndLogsEachCount) {
    start("level1");
    // Each sample lies 0.05 s past a whole second, just after the tick at about n.017 s. The fifth
    // tick writes "-1" into the label but hides it in the same step, so the player never sees that
    // text.
    struct Step {
        double t;
        const char* text;
        bool shown;
    } steps[] = {{0.5, "", true}, {1.05, "3", true}, {2.05, "2", true}, {3.05, "1", true}, {4.05, "GO", true}, {5.05, "-1", false}};
    for (auto& s : steps) {
        runUntil(s.t);
        EXPECT_EQ(label("Countdown"), s.text) << "at " << s.t;
        EXPECT_EQ(find("StartTimerText")->shown(), s.shown) << "at " << s.t;
        EXPECT_EQ(find("HudTop")->shown(), !s.shown) << "at " << s.t;
    }
    std::vector<std::string> counts;
    // Collects what follows " error " (7 characters) in each log line, so an unrelated error would
    // also break the comparison. The logged number runs one ahead of the label: the first tick
    // logs 4 and shows "3", the fourth logs 1 and shows "GO".
    for (auto& l : kb::Log::get().captured())
        if (l.find(" error ") != std::string::npos) counts.push_back(l.substr(l.find(" error ") + 7));
    EXPECT_EQ(counts, (std::vector<std::string>{"4", "3", "2", "1", "0"}));
    // The countdown began in the first frame (1/60 s); its first count comes one second later.
    EXPECT_EQ(logLines("1.017 error 4").size(), 1u);
}

// runUntil and runFor go by the unscaled clock, which runs on while timeScale is 0. The three
// paused seconds therefore move GO from about 4.017 to 7.017, between the samples at 6.9 and 7.1.
TEST_F(Level1, APauseDelaysGoTheReleaseAndTheRunStart) {
    start("level1");
    runUntil(2);
    engine().time().timeScale = 0;
    runFor(3);
    engine().time().timeScale = 1;
    runUntil(6.9);
    EXPECT_EQ(label("Countdown"), "1");
    EXPECT_FLOAT_EQ(drive()->speed, 0);
    runUntil(7.1);
    EXPECT_EQ(label("Countdown"), "GO");
    EXPECT_FLOAT_EQ(drive()->speed, 3000);
    const double go = 3 + 4 + 1.0 / 60;  // three seconds of pause, then GO 4 s after the first frame
    runUntil(9.1);
    // 9.1 - 7.017 gives about 2.083 s. The tolerance of 0.002 is far below one frame (0.0167), so
    // starting the clock a single frame early or late fails.
    EXPECT_NEAR(ride::timer::totaltime, 9.1 - go, 0.002) << "the clock started at GO";
    engine().time().timeScale = 0;
    runFor(5);
    engine().time().timeScale = 1;
    runFor(1);
    EXPECT_NEAR(ride::timer::totaltime, 10.1 - go, 0.002) << "a pause does not add to the run time";
}

TEST_F(Level1, TheRunClockShowsTheTimeOfTwoFramesEarlier) {
    start("level1");
    runUntil(6.0);
    float t = ride::timer::totaltime;
    // Six seconds less GO at 4.017 leaves about 1.983 s on the clock. The label lags by 2/60 s and
    // so reads "0:1.95".
    EXPECT_NEAR(t, 2.0 - 1.0 / 60, 1e-3);
    int m;
    float s;
    ride::splitRunTime(t - 2.0f / 60, m, s);
    EXPECT_EQ(label("Timer"), ride::runTimeText(m, s));
}

// The run time and the swap flag are static and outlive the scene. The flag has to be reset by the
// new scene, while the time stays until the next GO.
TEST_F(Level1, ASecondRunStartsFreshButKeepsTheOldTimeUntilGo) {
    start("level1");
    press("Gas");
    runUntil(7);
    release("Gas");
    runFor(0.5);
    press("Swap");
    runFor(0.1);
    engine().loadScene("level1");
    runFor(1.0 / 60);  // the old clock counts its last frame, then the scene goes
    // Taken after that last frame, not before loadScene, or the old clock's final addition would
    // look like time counted in the new run.
    float first = ride::timer::totaltime;
    runFor(0.1);
    EXPECT_FALSE(ride::Buttons::swap) << "the direction resets with the scene";
    runFor(2);
    EXPECT_FLOAT_EQ(ride::timer::totaltime, first) << "nothing new is counted before GO";
    EXPECT_EQ(label("Timer"), "") << "the new label shows nothing before GO";
}

// The minutes are split off before the seconds are rounded to two decimals, so 59.996 gives
// "0:60.00" and not "1:0.00". Seconds are not padded: 65.25 is "1:5.25".
TEST(RunTimeText, FormatsMinutesAndSeconds) {
    struct Case {
        float total;
        const char* text;
    } cases[] = {{0, "0:0.00"}, {65.25f, "1:5.25"}, {125.5f, "2:5.50"}, {59.996f, "0:60.00"}, {60.001f, "1:0.00"}, {9.999f, "0:10.00"}};
    for (auto& c : cases) {
        int m;
        float s;
        ride::splitRunTime(c.total, m, s);
        EXPECT_EQ(ride::runTimeText(m, s), c.text) << c.total;
    }
}

}  // namespace
