// Game pads and the player's controls: a pad drives the real level as the
// keyboard does, the stick leans, Start pauses and the D-pad and A work the
// panels; controls set on the home screen's panel are stored, used after a
// restart, survive a corrupt stored value and come back to the defaults.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/backends/sdl/window.h"
#include "platform/input/controls.h"
#include "platform/play/driver.h"
#include "platform/physics/physics2d.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "tests/harness.h"

namespace {

using kb::ActionId;
using test::action;
using kb::Key;
using kb::PadAxis;
using kb::PadButton;

// ---- The action table ----

TEST(Controls, ANewBindingTakesTheKeyFromAnotherActionWhichTakesTheOldOneInstead) {
    // Key::Count or PadButton::Count marks the half a row does not assign, and only the assigned
    // half is compared. In "brake takes the pad's A", brake drops LT and B for A alone, while gas
    // loses A and gets LT, the first of brake's old buttons, beside its own RightTrigger. In "back
    // keeps Escape", gas loses W, keeps Up and is handed nothing.
    struct Case {
        const char* what;
        const char* action;
        Key key;
        PadButton pad;
        const char* other;  // the action that gave the input up, or ""
        std::vector<Key> keys, otherKeys;
        std::vector<PadButton> pads, otherPads;
    } cases[] = {
        {"gas takes the swap key", "gas", Key::Space, PadButton::Count, "swap", {Key::Space}, {Key::Up}, {}, {}},
        {"a free key", "swap", Key::G, PadButton::Count, "", {Key::G}, {}, {}, {}},
        {"back keeps Escape; its Escape is never handed over", "back", Key::W, PadButton::Count, "gas",
         {Key::Escape, Key::W}, {Key::Up}, {}, {}},
        {"nobody else takes Escape", "gas", Key::Escape, PadButton::Count, "", {Key::Up, Key::W},
         {}, {}, {}},
        {"brake takes the pad's A from gas", "brake", Key::Count, PadButton::A, "gas", {}, {},
         {PadButton::A}, {PadButton::RightTrigger, PadButton::LeftTrigger}},
        {"lean left on a shoulder button", "leanleft", Key::Count, PadButton::LeftShoulder, "", {},
         {}, {PadButton::LeftShoulder}, {}},
    };
    // The actions are declared before a Controls is built, because the rows look them up by name.
    test::declareGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets fresh bindings, since a swap changes two actions: after the first row gas
        // would no longer hold the W that the third row takes from it.
        kb::Controls controls;
        // An empty other means the assignment should report kNoAction, which is also what a
        // refused key such as Escape for gas reports; the lists compared below tell the two apart.
        const ActionId a = controls.find(c.action), otherWanted = *c.other ? controls.find(c.other) : kb::kNoAction;
        const ActionId other = c.key != Key::Count ? controls.assignKey(a, c.key) : controls.assignPad(a, c.pad);
        EXPECT_EQ(other, otherWanted);
        if (c.key != Key::Count) EXPECT_EQ(controls.binding(a).keys, c.keys);
        else EXPECT_EQ(controls.binding(a).pads, c.pads);
        // Only a row that names another action has a second binding to look up; for the rest other
        // is kNoAction.
        if (*c.other && c.key != Key::Count) { EXPECT_EQ(controls.binding(other).keys, c.otherKeys); }
        if (*c.other && c.pad != PadButton::Count) { EXPECT_EQ(controls.binding(other).pads, c.otherPads); }
        // The interface keeps its own: Enter and A press the selection whatever the ride uses.
        EXPECT_EQ(controls.binding(kb::kUiPressAction), controls.defaults(kb::kUiPressAction));
        // A refusal returns the same kNoAction as a free key would, so the binding is compared
        // with its defaults once more to show that G was not added.
        EXPECT_EQ(controls.assignKey(kb::kUiPressAction, Key::G), kb::kNoAction) << "the interface's are not the player's to set";
        EXPECT_EQ(controls.binding(kb::kUiPressAction), controls.defaults(kb::kUiPressAction));
    }
}

// One Input lives through all the steps, so each row starts from the state the row before left
// behind. That is what shows the gap between pressing and releasing.
TEST(Controls, TheStickLeansPastItsDeadZoneAndTheTriggersHoldPastTheirThreshold) {
    test::declareGame();
    kb::Input in;
    // A pushed value only waits in the queue; it reaches the held state when the events of a
    // sample are applied between beginSample and endSample, so each call plays one whole sample.
    auto axis = [&](PadAxis a, float v) {
        in.pushPadAxis(a, v);
        for (auto& e : in.beginSample()) in.apply(e);
        in.endSample();
    };
    // The expected values cover both controls after each step, not just the axis moved: horizontal
    // stays 1 through the first trigger rows because LeftX was left at 1. From rest -0.2 does not
    // lean, yet after -0.6 a value of -0.3 still does. The trigger likewise does not press at 0.4,
    // but once pressed at 0.8 it still holds at 0.35.
    struct Step {
        PadAxis axis;
        float value;
        float horizontal;
        bool gas;
    } steps[] = {
        {PadAxis::LeftX, -0.2f, 0, false},  {PadAxis::LeftX, -0.6f, -1, false},
        {PadAxis::LeftX, -0.3f, -1, false},  // between release and press: still leaning
        {PadAxis::LeftX, -0.1f, 0, false},  {PadAxis::LeftX, 1, 1, false},
        {PadAxis::RightTrigger, 0.4f, 1, false}, {PadAxis::RightTrigger, 0.8f, 1, true},
        {PadAxis::LeftX, 0, 0, true},       {PadAxis::RightTrigger, 0.35f, 0, true},
        {PadAxis::RightTrigger, 0, 0, false},
    };
    for (const Step& s : steps) {
        axis(s.axis, s.value);
        SCOPED_TRACE(testing::Message() << kb::padAxisName(s.axis) << " " << s.value);
        // The lean is all or nothing: a stick at -0.6 reads exactly -1, as a key would, so an
        // exact comparison is right here.
        EXPECT_EQ(in.axisRaw("Horizontal"), s.horizontal);
        EXPECT_EQ(in.actionHeld("gas"), s.gas);
    }
}

// ---- The stick on a body with the keyboard drive ----

struct StickLean : test::SceneTest {};

TEST_F(StickLean, TheStickTurnsTheBodyAsTheLeanKeysDo) {
    // With no gravity, the cart hanging above the ground and traction off at both ends, the lean
    // is what is left to turn the body, so the sign of its spin shows the direction leaned.
    writeScene("cart",
               "object Ground\n"
               "  component ChainCollider2D points=-50,0;50,0\n"
               "object Cart pos=0,3\n"
               "  component RigidBody2D mass=3 gravityScale=0\n"
               "  component BoxCollider2D size=2,0.4\n"
               "  component Controller TractionFront=false TractionBack=false carRotationSpeed=50\n");
    // The signs run opposite ways: a stick pushed left is negative, while a counterclockwise turn
    // is a positive angular velocity. The -0.2 row lies inside the dead zone and must give no turn
    // at all.
    struct Case {
        float stick;
        int turn;  // +1 counterclockwise (lean left), -1 clockwise, 0 still
    } cases[] = {{-1, 1}, {-0.2f, 0}, {0.9f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stick);
        // The scene is loaded again for each row, so the body has to be looked up after this and
        // not kept from one row to the next.
        load("cart");
        frames(2);
        auto* body = engine().find("Cart")->get<kb::RigidBody2D>();
        // The spin is zeroed just before the stick moves, so that what is measured after five
        // frames comes from the stick alone.
        body->setAngularVelocity(0);
        engine().input().pushPadAxis(PadAxis::LeftX, c.stick);
        frames(5);
        const float w = body->angularVelocity();
        if (c.turn > 0) EXPECT_GT(w, 0.1f);
        else if (c.turn < 0) EXPECT_LT(w, -0.1f);
        else EXPECT_NEAR(w, 0, 1e-4);
        // The stick goes back to rest and one frame runs so that the release is taken in before
        // the next row; otherwise the dead zone row could start with the full lean of the row
        // before.
        engine().input().pushPadAxis(PadAxis::LeftX, 0);
        frames(1);
    }
}

// ---- The real game ----

struct Pad : test::GameTest {
    // The input is looked up through the engine on each call, so a lambda written before start()
    // still acts on the game that is running when it is called.
    kb::Input& in() { return engine().input(); }
    // Press and release get a step each, so the game sees both edges of the click. padTap and
    // keyTap work the same way, and nothing is left held when they return.
    void click(const std::string& name) {
        press(name);
        session->step();
        release(name);
        session->step();
    }
    void padTap(PadButton b) {
        in().pushPadButton(b, true);
        session->step();
        in().pushPadButton(b, false);
        session->step();
    }
    void keyTap(Key k) {
        in().pushKey(k, true);
        session->step();
        in().pushKey(k, false);
        session->step();
    }
    // An empty name stands for no selection, which lets the tests compare both cases as plain
    // strings.
    std::string selected() {
        kb::Object* o = engine().eventSystem().selected();
        return o ? o->name() : "";
    }
    // Where the bike is at 7 s on level 1 when hold() runs at 4.5 s.
    float rideLevel1(const std::function<void()>& hold) {
        // Each ride starts the level afresh and runs for the same time, so two results differ only
        // by what hold() did. The ride is left at 7 s with its input still held, and callers go on
        // to inspect its buttons.
        start("level1");
        runUntil(4.5);
        // An empty function means a ride without input; calling one would throw
        // std::bad_function_call.
        if (hold) hold();
        runUntil(7);
        return find("Vehicle")->position().x;
    }
};

TEST_F(Pad, TheTriggerAndAHoldTheGasAsTheGasKeyDoesEvenWithASelection) {
    // Two rides set the scale: idle is how far the bike gets untouched, byKey how far with the gas
    // key down from 4.5 s. The rows below must match one of them exactly or are judged by the held
    // button alone.
    const float idle = rideLevel1(nullptr);
    const float byKey = rideLevel1([&] { in().pushKey(Key::Up, true); });
    ASSERT_GT(byKey, idle + 5) << "the gas key must move the bike for the comparison to mean anything";
    struct Case {
        const char* what;
        std::function<void()> hold;
        const char* holds;  // the drive button it holds, or none
    } cases[] = {
        {"right trigger", [&] { in().pushPadAxis(PadAxis::RightTrigger, 1); }, "Gas"},
        {"A, with the pause button selected", [&] {
             // With a selection in place, A could press the pause button instead of the gas; the
             // check that PausePanel stays hidden catches that.
             engine().eventSystem().setSelected(find("Pause"));
             in().pushPadButton(PadButton::A, true);
         }, "Gas"},
        {"a trigger barely touched", [&] { in().pushPadAxis(PadAxis::RightTrigger, 0.2f); }, ""},
        {"the left trigger", [&] { in().pushPadAxis(PadAxis::LeftTrigger, 1); }, "Brake"},
        {"B", [&] { in().pushPadButton(PadButton::B, true); }, "Brake"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = rideLevel1(c.hold);
        // Both buttons are checked in every row, so a gas row also proves that the brake is not
        // held, and the barely touched trigger proves that neither is.
        for (const char* button : {"Gas", "Brake"})
            EXPECT_EQ(find(button)->get<kb::UIButton>()->held(), std::string(button) == c.holds) << button;
        // The same input at the same moment should give the same ride, so the position is compared
        // with byKey itself and not with a loose range. The brake rows have no reference ride and
        // are not compared.
        if (std::string(c.holds) == "Gas") { EXPECT_FLOAT_EQ(x, byKey); }
        if (!*c.holds) { EXPECT_FLOAT_EQ(x, idle); }
        EXPECT_FALSE(find("PausePanel")->shown()) << "A is the gas while the drive buttons are on screen";
    }

    // Held by the key and the trigger, the gas holds until both let go.
    rideLevel1([&] {
        in().pushKey(Key::W, true);
        in().pushPadAxis(PadAxis::RightTrigger, 1);
    });
    // The button is looked up after the ride has started, as it belongs to that ride's level. The
    // ride's distance is not needed here, only the two inputs still held at its end.
    auto* gas = find("Gas")->get<kb::UIButton>();
    ASSERT_TRUE(gas->held());
    in().pushKey(Key::W, false);
    // A pushed release changes nothing until the game has run on, so each release is followed by a
    // short run before the button is checked.
    runFor(0.1);
    EXPECT_TRUE(gas->held()) << "the trigger still holds it";
    in().pushPadAxis(PadAxis::RightTrigger, 0);
    runFor(0.1);
    EXPECT_FALSE(gas->held());
}

TEST_F(Pad, StartPausesAndTheDpadAndAWorkThePausePanel) {
    start("level1");
    runUntil(5);
    padTap(PadButton::DpadRight);
    EXPECT_EQ(selected(), "") << "in a ride the D-pad picks nothing";
    padTap(PadButton::Start);
    ASSERT_TRUE(find("PausePanel")->shown());
    // The pause stops game time by its scale, yet the taps below still work the panel: input and
    // selection do not depend on timeScale.
    EXPECT_EQ(engine().time().timeScale, 0);
    EXPECT_FALSE(find("Controls")->shown());
    // Back on the pad is the back key too: it resumes, and Start pauses again.
    padTap(PadButton::Back);
    EXPECT_FALSE(find("PausePanel")->shown());
    EXPECT_EQ(engine().time().timeScale, 1);
    padTap(PadButton::Start);
    ASSERT_TRUE(find("PausePanel")->shown());
    // The pause panel starts on its resume button.
    EXPECT_EQ(selected(), "PauseOFF");
    padTap(PadButton::DpadRight);
    EXPECT_EQ(selected(), "ReplayPause");
    padTap(PadButton::DpadLeft);
    EXPECT_EQ(selected(), "PauseOFF");
    padTap(PadButton::DpadLeft);
    EXPECT_EQ(selected(), "PauseOFF") << "nothing further left";
    padTap(PadButton::A);
    EXPECT_FALSE(find("PausePanel")->shown()) << "A pressed the resume button";
    EXPECT_EQ(engine().time().timeScale, 1);
    EXPECT_EQ(selected(), "") << "riding again, nothing is selected";
}

TEST_F(Pad, AnActionHeldByOneInputIsNotPressedAgainByAnother) {
    start("level1");
    runUntil(5);
    // Start is pushed by hand and not through padTap, because it must still be down when Escape
    // arrives. Both are inputs of the same action, and only the first of them to go down counts as
    // a press.
    engine().input().pushPadButton(PadButton::Start, true);
    runFor(1.0 / 60);
    ASSERT_TRUE(find("PausePanel")->shown());
    // Escape while Start still holds the back key: no second press, no resume.
    engine().input().pushKey(Key::Escape, true);
    runFor(1.0 / 60);
    engine().input().pushKey(Key::Escape, false);
    runFor(1.0 / 60);
    EXPECT_TRUE(find("PausePanel")->shown());
    // The action ends only when its last input is let go. Escape went up earlier, so after Start
    // is released nothing holds it and the Back tap is a new press.
    engine().input().pushPadButton(PadButton::Start, false);
    runFor(1.0 / 60);
    padTap(PadButton::Back);
    EXPECT_FALSE(find("PausePanel")->shown()) << "once let go, the next press counts";
}

TEST_F(Pad, AKeySetOnThePanelIsStoredAndDrivesAfterARestartAndTheOldOneNoLonger) {
    start("home");
    runFor(0.5);
    click("Controls");
    ASSERT_TRUE(find("ControlsPanel")->shown());
    EXPECT_FALSE(engine().find("Play", true)) << "the home screen under the panel is out of reach";
    // Clicking an action's row starts listening, and the next key pushed becomes its binding.
    click("gas");
    ASSERT_TRUE(find("Listening")->shown());
    keyTap(Key::G);
    EXPECT_FALSE(find("Listening")->shown());
    // The store keeps the key's lower-case name under the action and the half that was set, while
    // the label on the panel shows it as "G".
    EXPECT_EQ(store().getString("Controls.gas.keys"), "g");
    EXPECT_FALSE(store().has("Controls.gas.pad")) << "the pad half was not touched";
    const auto* keys = engine().find("ControlsPanel/Card/gas/Keys")->get<kb::TextLabel>();
    EXPECT_EQ(keys->text, "G");
    // Escape while listening keeps what was set.
    click("brake");
    keyTap(Key::Escape);
    EXPECT_FALSE(find("Listening")->shown());
    EXPECT_TRUE(find("ControlsPanel")->shown()) << "the Escape that stopped listening does not close the panel";
    // A cancelled row writes nothing, so brake goes on using its defaults and not a stored copy of
    // them.
    EXPECT_FALSE(store().has("Controls.brake.keys"));

    // Both rides start the game again from "home" into level1, so G can only work if the stored
    // binding was read. Setting G replaced the whole key list of gas, which is why Up must now
    // leave the bike more than 5 units behind.
    const float byG = rideLevel1([&] { in().pushKey(Key::G, true); });
    const float byUp = rideLevel1([&] { in().pushKey(Key::Up, true); });
    EXPECT_GT(byG, byUp + 5) << "G is the gas now, and Up is not";
}

TEST_F(Pad, ThePanelWorksByPadAloneAndResetBringsBackTheDefaults) {
    start("home");
    runFor(0.5);
    EXPECT_EQ(selected(), "Play") << "the home screen starts with Play selected";
    padTap(PadButton::DpadUp);
    EXPECT_EQ(selected(), "Play") << "nothing lies above it";
    padTap(PadButton::DpadRight);
    EXPECT_EQ(selected(), "Controls");
    padTap(PadButton::A);
    ASSERT_TRUE(find("ControlsPanel")->shown());
    EXPECT_EQ(selected(), "gas");
    padTap(PadButton::DpadDown);
    EXPECT_EQ(selected(), "brake");
    padTap(PadButton::A);
    ASSERT_TRUE(find("Listening")->shown()) << "A picked the row; it is not taken as the new button";
    // The A that opened the listening was already released by padTap, so Y is the first new button
    // and is the one taken.
    padTap(PadButton::Y);
    EXPECT_EQ(store().getString("Controls.brake.pad"), "y");
    // The new button replaces both defaults of brake, LT and B, and is not added to them.
    EXPECT_EQ(in().controls().binding(in().controls().find("brake")).pads, std::vector<PadButton>{PadButton::Y});

    click("Reset");
    // Reset removes the stored entry instead of writing the defaults into it.
    EXPECT_FALSE(store().has("Controls.brake.pad"));
    // Action ids run from 0 to count() - 1, so this covers every action and not just the brake
    // that was changed.
    for (ActionId a = 0; a < in().controls().count(); ++a)
        EXPECT_EQ(in().controls().binding(a), in().controls().defaults(a)) << in().controls().name(a);
    EXPECT_EQ(engine().find("ControlsPanel/Card/brake/Pad")->get<kb::TextLabel>()->text, "LT, B");
    // Start closes the panel and the selection goes back to the home screen.
    padTap(PadButton::Start);
    EXPECT_FALSE(find("ControlsPanel")->shown());
    EXPECT_EQ(selected(), "Controls");
}

TEST_F(Pad, ACorruptStoredBindingFallsBackToTheDefaultWithOneLineAndIsKept) {
    // The rows write through a function because a bad value may also have the wrong type, as with
    // the integer under Controls.brake.pad. The others hold an unknown name, a gap between commas,
    // a key given twice or a trailing comma; one bad item discards the whole list, so "up,,w" does
    // not keep up and w.
    struct Case {
        const char* key;
        std::function<void(kb::Store&)> write;
    } cases[] = {
        {"Controls.gas.keys", [](kb::Store& s) { s.setString("Controls.gas.keys", "jump"); }},
        {"Controls.gas.keys", [](kb::Store& s) { s.setString("Controls.gas.keys", ""); }},
        {"Controls.gas.keys", [](kb::Store& s) { s.setString("Controls.gas.keys", "up,,w"); }},
        {"Controls.swap.keys", [](kb::Store& s) { s.setString("Controls.swap.keys", "space,space"); }},
        {"Controls.brake.pad", [](kb::Store& s) { s.setInt("Controls.brake.pad", 3); }},
        {"Controls.back.pad", [](kb::Store& s) { s.setString("Controls.back.pad", "start,lt,"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The first start gives a store to write into; the bindings are read from it by the second
        // start below.
        start("home");
        c.write(store());
        // A good value beside it still counts.
        store().setString("Controls.leanleft.keys", "q");
        // Lines from the first start are dropped so that the counts below cover only the start
        // that reads the bad value.
        kb::Log::get().clearCaptured();
        start("home");
        // The two counts work together: one line in total, and that one names the bad key, so the
        // good leanleft value beside it drew no complaint.
        EXPECT_EQ(logLines("controls: the stored").size(), 1u);
        EXPECT_EQ(logLines(std::string("controls: the stored ") + c.key).size(), 1u);
        std::string name = c.key;
        // This cuts the action out of the key: "Controls." is 9 characters long, and in
        // "Controls.gas.keys" the last dot is at 12, so 12 - 9 = 3 characters from position 9 give
        // "gas".
        const ActionId a = in().controls().find(name.substr(9, name.rfind('.') - 9));
        ASSERT_NE(a, kb::kNoAction);
        EXPECT_EQ(in().controls().binding(a), in().controls().defaults(a));
        EXPECT_EQ(in().controls().binding(in().controls().find("leanleft")).keys, std::vector<Key>{Key::Q});
        EXPECT_TRUE(store().has(c.key)) << "nothing stored is lost";
        runFor(0.5);
        // The bad value goes before the next row, which may use another key and expects exactly
        // one complaint.
        store().remove(c.key);
    }
}

// ---- Driver scripts and recordings ----

TEST(PadScript, BadPadLinesNameTheFileAndLine) {
    // In a script the triggers are axes and not buttons, so "lt" is no button name there. A
    // trigger runs from 0 to 1, while either direction of a stick runs from -1 to 1.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 pad lt down\n", "x.script:1: unknown pad button 'lt'"},
        {"1 pad a sideways\n", "x.script:1: expected down or up"},
        {"1 pad axis lefttrigger -0.5\n", "x.script:1: a pad axis value must be a number from 0 to 1"},
        {"1 pad axis leftx 1.5\n", "x.script:1: a pad axis value must be a number from -1 to 1"},
        {"1 pad axis leftz 0\n", "x.script:1: unknown pad axis 'leftz'"},
        {"1 pad axis rightx 1.5\n", "x.script:1: a pad axis value must be a number from -1 to 1"},
        {"1 pad axis righty -2\n", "x.script:1: a pad axis value must be a number from -1 to 1"},
        {"1 pad axis leftx\n", "x.script:1: expected 'pad axis NAME VALUE'"},
    };
    for (const Case& c : cases) {
        try {
            kb::Driver::parse(c.text, "x.script");
            ADD_FAILURE() << c.text << " was taken";
        } catch (const kb::AssetError& e) {
            // Finding the text at position 0 makes this a test of the beginning only, so the
            // message may go on after the expected part.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
}

using PadRecording = test::GameTest;

TEST_F(PadRecording, ARunPlayedWithAPadRecordsAndReplaysExactly) {
    const std::string file = dataDir + "/pad.script";
    // The second argument names the file the run is recorded to; the replay further down passes an
    // empty one.
    startElsewhere("level1", file);
    kb::Input& in = engine().input();
    runUntil(4.5);
    in.pushPadAxis(PadAxis::RightTrigger, 0.25f);
    in.pushPadAxis(PadAxis::RightTrigger, 1);  // one line: where it ended up in the frame
    runUntil(6);
    in.pushPadAxis(PadAxis::LeftX, -0.75f);
    in.pushPadButton(PadButton::X, true);
    runFor(0.1);
    in.pushPadButton(PadButton::X, false);
    in.pushPadAxis(PadAxis::LeftX, 0);
    runUntil(7);
    // The bike is described while the session still exists. Ending the session then closes the
    // recording, which is read only after that, and the reference in must not be used any more.
    const std::string played = kb::Driver::describe("Vehicle", find("Vehicle"));
    session.reset();

    const std::vector<std::string> lines = test::fileLines(file);
    ASSERT_FALSE(lines.empty());
    // Within one frame the button lines come before the axis lines, whatever the order of the
    // pushes: at 6.0166 the stick was pushed first but is written after x. The push to 0.25 is
    // absent because 1 replaced it in the same frame.
    const std::vector<std::string> expected = {
        "0.0000 @0 scene level1",   "4.5166 @225 pad axis righttrigger 1", "6.0166 @300 pad x down",
        "6.0166 @300 pad axis leftx -0.75", "6.1166 @305 pad x up",          "6.1166 @305 pad axis leftx 0",
        "7.0166 @350 quit",
    };
    // The first line is left out of the comparison; the check for an empty list above keeps
    // begin() + 1 valid.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);

    startElsewhere("level1", "");
    kb::Driver driver = kb::Driver::load(file);
    // The replay has no stop time of its own here: the recorded quit line ends it at the same
    // point as the played run, which makes the two descriptions comparable.
    EXPECT_EQ(session->runHeadless(&driver), 0);
    EXPECT_EQ(kb::Driver::describe("Vehicle", find("Vehicle")), played);
}

// The Gunner mode played with a pad: the right stick aims, the trigger fires;
// the recording replays to the same aim and the same shots.
TEST_F(PadRecording, AGunnerRunPlayedWithAPadRecordsAndReplaysExactly) {
    const std::string file = dataDir + "/gunner.script";
    startElsewhere("GameScene", file);
    kb::Input& in = engine().input();
    runUntil(1);
    in.pushPadAxis(PadAxis::RightX, -0.8f, true);
    in.pushPadAxis(PadAxis::RightY, 0.5f, true);
    runUntil(1.6);
    in.pushPadAxis(PadAxis::RightX, 0, true);
    // The trigger is down only from 1.6 to 1.7 s, long enough for one shot; the absence of
    // Bullet-2 below holds the run, and later its replay, to exactly that.
    in.pushPadAxis(PadAxis::RightTrigger, 1, true);
    runUntil(1.7);
    in.pushPadAxis(PadAxis::RightY, 0, true);
    in.pushPadAxis(PadAxis::RightTrigger, 0, true);
    runUntil(2.5);
    in.pushPadAxis(PadAxis::RightX, 0.55f, true);
    runUntil(2.9);
    in.pushPadAxis(PadAxis::RightX, 0, true);
    runUntil(3.5);
    const std::string camera = kb::Driver::describe("PlayerCamera", find("PlayerCamera"));
    ASSERT_NE(find("Bullet-1"), nullptr) << "the trigger fired";
    EXPECT_EQ(find("Bullet-2"), nullptr);
    const std::string bullet = kb::Driver::describe("Bullet-1", find("Bullet-1"));
    session.reset();

    // Without the stick's line in the file, an equal camera could merely mean that the stick had
    // no effect in either run, so the recording itself is searched too.
    bool stick = false;
    for (const std::string& l : test::fileLines(file)) stick = stick || l.find("pad axis rightx -0.8") != std::string::npos;
    EXPECT_TRUE(stick) << "the right stick is recorded";
    startElsewhere("GameScene", "");
    kb::Driver driver = kb::Driver::load(file);
    EXPECT_EQ(session->runHeadless(&driver), 0);
    EXPECT_EQ(kb::Driver::describe("PlayerCamera", find("PlayerCamera")), camera);
    EXPECT_EQ(kb::Driver::describe("Bullet-1", find("Bullet-1")), bullet);
    EXPECT_EQ(find("Bullet-2"), nullptr);
}

// ---- The window's pads ----

// A virtual pad plugged into a real window on SDL's offscreen driver.
struct WindowPads : ::testing::Test {
    std::unique_ptr<kb::DesktopWindow> window;
    // Members are initialised in the order they are declared, so this has to stay above input for
    // the actions to exist when input is built.
    bool declared = (test::declareGame(), true);  // the game's actions, for the input below
    kb::Input input;
    void SetUp() override {
        kb::Log::get().setEcho(false);
        kb::Log::get().setCapture(true);
        // SDL picks its video driver when video starts, so the variable has to be set before the
        // window is opened.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The offscreen window never has the keyboard's focus, which SDL's pads otherwise wait for.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        std::string error;
        window = kb::DesktopWindow::open(1280, 720, false, error);
        // A machine without the offscreen driver skips these tests instead of failing them.
        // TearDown runs after a skip too, where resetting the empty window does nothing.
        if (!window) GTEST_SKIP() << "no offscreen window here: " << error;
    }
    void TearDown() override {
        window.reset();
        // The hint and the log switches are shared by the whole process, so they are put back for
        // the tests that follow.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
        kb::Log::get().setCapture(false);
        kb::Log::get().setEcho(true);
    }
    // The window turns SDL's events into queued input, and one sample then applies them. A change
    // made to a virtual pad shows in input only after this.
    void pump() {
        window->pump(input);
        for (const kb::Input::Ev& e : input.beginSample()) input.apply(e);
        input.endSample();
    }
    // Returns SDL's device index, or a negative number on failure. The pad has as many axes and
    // buttons as SDL's controller enums list, which lets the tests use those enum values directly
    // as joystick axis and button numbers.
    int plug(const char* name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        return SDL_JoystickAttachVirtualEx(&d);
    }
    static size_t logged(const std::string& line) {
        size_t n = 0;
        for (auto& l : kb::Log::get().captured()) n += l.find(line) != std::string::npos;
        return n;
    }
};

TEST_F(WindowPads, APadPluggedInIsNamedInTheLogDrivesInputAndLetsGoWhenPulledOut) {
    const int index = plug("Test Pad");
    ASSERT_GE(index, 0) << SDL_GetError();
    pump();
    EXPECT_EQ(logged("pad connected: Test Pad"), 1u);
    // The test opens its own handle to move the virtual controls. SDL counts the openings of a
    // joystick, so closing this one leaves the window's own handle alone.
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // SDL's up
    pump();
    EXPECT_TRUE(input.padHeld(PadButton::A));
    EXPECT_TRUE(input.padHeld(PadButton::RightTrigger));
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::LeftY), 1) << "the stick pushed up reads positive";
    EXPECT_TRUE(input.actionHeld("gas"));
    SDL_JoystickClose(joy);
    // Nothing is released by hand before the pad goes, so A, the trigger and the stick are all
    // still held here and have to be let go by the disconnection.
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    pump();
    EXPECT_EQ(logged("pad disconnected: Test Pad"), 1u);
    EXPECT_FALSE(input.padHeld(PadButton::A)) << "a pad pulled out lets go of what it held";
    EXPECT_FALSE(input.actionHeld("gas"));
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::LeftY), 0);
}

// The right stick reads right and up positive, nothing inside its dead zone,
// and its up and down turned over when the player's aim is.
TEST_F(WindowPads, TheRightStickReadsRightAndUpAndRestsInItsDeadZone) {
    const int index = plug("Aim Pad");
    ASSERT_GE(index, 0) << SDL_GetError();
    pump();
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTY, -32768);  // SDL's up
    pump();
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::RightX), 1);
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::RightY), 1);
    // 5000 of 32767 is about 0.15 of the way, which is inside the dead zone and must read as
    // exactly 0.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTX, 5000);  // a stick at rest that is not quite
    pump();
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::RightX), 0);
    input.setPlayerAim(1, true);
    // -16384 is half of the way up, which would read 0.5 and turns into -0.5. The exact half also
    // shows that values past the dead zone are not stretched.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTY, -16384);
    pump();
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::RightY), -0.5f) << "pushed up, read turned over";
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::LeftY), 0) << "the left stick has nothing of it";
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    pump();
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::RightY), 0);
}

TEST_F(WindowPads, TwoPadsLeanByTheStickPushedFurthestAndOneIdlePadTakesNothingAway) {
    const int first = plug("Pad One");
    ASSERT_GE(first, 0) << SDL_GetError();
    pump();
    SDL_Joystick* one = SDL_JoystickOpen(first);
    const int second = plug("Pad Two");
    ASSERT_GE(second, 0) << SDL_GetError();
    pump();
    SDL_Joystick* two = SDL_JoystickOpen(second);
    ASSERT_TRUE(one && two);
    SDL_JoystickSetVirtualAxis(one, SDL_CONTROLLER_AXIS_LEFTX, -32768);  // left
    pump();
    ASSERT_FLOAT_EQ(input.padAxis(PadAxis::LeftX), -1);
    // The other pad's stick twitches and comes back to rest.
    SDL_JoystickSetVirtualAxis(two, SDL_CONTROLLER_AXIS_LEFTX, 3000);
    pump();
    SDL_JoystickSetVirtualAxis(two, SDL_CONTROLLER_AXIS_LEFTX, 0);
    pump();
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::LeftX), -1) << "the first pad still leans";
    SDL_JoystickClose(one);
    ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0) << SDL_GetError();
    pump();
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::LeftX), 0) << "the leaning pad pulled out, the idle one is at rest";
    SDL_JoystickClose(two);
}

TEST_F(WindowPads, APadPresentAtTheStartIsOpenedAndNamedOnce) {
    // The test holds the pads' subsystem so its pad outlives the first window.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // The first window is closed before the pad is plugged in, so the next window finds the pad
    // already there instead of seeing it arrive.
    window.reset();
    const int index = plug("Early Pad");
    ASSERT_GE(index, 0) << SDL_GetError();
    std::string error;
    window = kb::DesktopWindow::open(1280, 720, false, error);
    ASSERT_TRUE(window) << error;
    // This is checked before any pump, so the line has to come from opening the window and not
    // from an event.
    EXPECT_EQ(logged("pad connected: Early Pad"), 1u) << "opened with the window";
    pump();
    pump();
    EXPECT_EQ(logged("pad connected: Early Pad"), 1u) << "SDL announcing it again changes nothing";
    SDL_JoystickDetachVirtual(index);
    pump();
    EXPECT_EQ(logged("pad disconnected: Early Pad"), 1u);
    // This pairs with the SDL_InitSubSystem above: SDL counts these calls, and the subsystem stays
    // up until the last user quits it.
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
