// One input route: keys, pad buttons and fingers on on-screen buttons all hold
// actions, and a button that stands for an action follows it whoever holds it,
// shown or not (but a hidden one takes no new press while the game is paused).
// The actions are the game's: a scene of a test's own declares one the engine
// has never heard of; the real game's HUD drives the bike by its keys with the
// HUD hidden, a HUD button and its key are one action, and the controls panel
// lists what the game declares. The engine's own screens speak the game's
// languages from its text tables, read under the key the game names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "menus/controls_panel.h"
#include "platform/services/service_overlay.h"
#include "platform/core/texts.h"
#include "platform/ui/ui.h"
#include "ride/buttons.h"
#include "tests/harness.h"

namespace {

using kb::Key;
using kb::PadAxis;
using kb::PadButton;

// Notes what the bindings of the buttons call on it.
class ActionProbe : public kb::Component {
public:
    std::vector<std::string> calls;
    static void declare(kb::Fields<ActionProbe>& f) { f.method("Call", &ActionProbe::Call); }
    void Call(const std::string& what) { calls.push_back(what); }
    std::string take() {
        std::string s;
        for (const std::string& c : calls) s += (s.empty() ? "" : " ") + c;
        calls.clear();
        return s;
    }
};

// A scene with two buttons for an action of the test's own ("jump", on J and
// the pad's Y), and one for the interface's press.
struct ActionScene : test::SceneTest {
    void SetUp() override {
        kb::Registry::get().add<ActionProbe>("ActionProbe");
        SceneTest::SetUp();
        engine().input().controls().declare({"jump", {{Key::J}, {PadButton::Y}}});
        writeScene("s",
                   "object Probe\n  component ActionProbe\n"
                   "object Jump pos=200,200\n"
                   "  component UIRect size=100,100\n"
                   "  component UIButton action=jump onPress=Probe:Call(down) onRelease=Probe:Call(up) "
                   "onClick=Probe:Call(click)\n"
                   "object Other pos=600,200\n"
                   "  component UIRect size=100,100\n"
                   "  component UIButton action=jump onPress=Probe:Call(other)\n");
        load("s");
        frames(1);
    }
    ActionProbe& probe() { return *engine().find("Probe")->get<ActionProbe>(); }
    kb::UIButton& jump() { return *engine().find("Jump")->get<kb::UIButton>(); }
    kb::Input& in() { return engine().input(); }
    void key(Key k, bool down) {
        in().pushKey(k, down);
        frames(1);
    }
    void finger(const char* on, bool down) {
        in().pushObjectPointer(engine().find(on), down);
        frames(1);
    }
};

TEST_F(ActionScene, AKeyAPadButtonAndAFingerAreOneActionHeldUntilAllLetGo) {
    struct Step {
        std::function<void(ActionScene&)> act;
        bool held;
        const char* calls;  // what the bindings said
    };
    const Step steps[] = {
        {[](ActionScene& t) { t.key(Key::J, true); }, true, "down other"},
        {[](ActionScene& t) { t.finger("Jump", true); }, true, ""},   // no second press
        {[](ActionScene& t) { t.key(Key::J, false); }, true, ""},     // the finger still holds it
        {[](ActionScene& t) { t.in().pushPadButton(PadButton::Y, true); t.frames(1); }, true, ""},
        {[](ActionScene& t) { t.finger("Jump", false); }, true, ""},  // the pad still holds it
        {[](ActionScene& t) { t.in().pushPadButton(PadButton::Y, false); t.frames(1); }, false, "up click"},
        // A finger alone, on the other button: this one follows too.
        {[](ActionScene& t) { t.finger("Other", true); }, true, "down other"},
        {[](ActionScene& t) { t.finger("Other", false); }, false, "up click"},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        s.act(*this);
        EXPECT_EQ(in().actionHeld("jump"), s.held);
        EXPECT_EQ(jump().held(), s.held) << "the button shows its action";
        EXPECT_EQ(probe().take(), s.calls);
    }
    // A press and release within one frame shows both edges.
    in().pushKey(Key::J, true);
    in().pushKey(Key::J, false);
    frames(1);
    EXPECT_TRUE(in().actionPressed("jump"));
    EXPECT_FALSE(in().actionHeld("jump"));
    EXPECT_EQ(probe().take(), "down other up click");
}

TEST_F(ActionScene, AHiddenButtonFollowsItsActionButWhilePausedTakesNoNewPress) {
    engine().find("Jump")->setShown(false);
    key(Key::J, true);
    EXPECT_EQ(probe().take(), "down other") << "the key reaches a hidden button";
    EXPECT_TRUE(jump().held());
    key(Key::J, false);
    EXPECT_EQ(probe().take(), "up click");

    // Held, then hidden and paused: it lets go once the key does.
    engine().find("Jump")->setShown(true);
    key(Key::J, true);
    probe().take();
    engine().time().timeScale = 0;
    engine().find("Jump")->setShown(false);
    frames(1);
    EXPECT_TRUE(jump().held()) << "hidden, it still stands for the held action";
    key(Key::J, false);
    EXPECT_EQ(probe().take(), "up click") << "let go in the pause: nothing is left held";

    // Pressed while paused and hidden: only the shown one takes it.
    key(Key::J, true);
    EXPECT_EQ(probe().take(), "other");
    EXPECT_FALSE(jump().held());
    key(Key::J, false);
    engine().time().timeScale = 1;
    frames(1);
    probe().take();

    // A finger on a button that hides lets go of the action with it.
    engine().find("Jump")->setShown(true);
    finger("Jump", true);
    EXPECT_EQ(probe().take(), "down other");
    engine().find("Jump")->setShown(false);
    EXPECT_FALSE(in().actionHeld("jump"));
    EXPECT_EQ(probe().take(), "up") << "no click: the press did not end on it";
    finger("Jump", false);
    EXPECT_EQ(probe().take(), "");
}

TEST_F(ActionScene, AKeyTakenByTheSelectionOrAnOverlayHoldsNoActionOfTheGames) {
    // The player's jump on Enter, with a button selected: Enter is the selection's.
    in().controls().set(in().controls().find("jump"), {{Key::Enter}, {}});
    writeScene("menu",
               "object Probe\n  component ActionProbe\n"
               "object Jump pos=200,200\n  component UIRect size=100,100\n"
               "  component UIButton action=jump onPress=Probe:Call(down)\n"
               "object Play pos=600,200\n  component UIRect size=100,100\n"
               "  component UIButton onClick=Probe:Call(play)\n");
    load("menu");
    frames(1);
    engine().find("Jump")->setShown(false);  // no game control on screen to take Enter
    engine().eventSystem().setSelected(engine().find("Play"));
    key(Key::Enter, true);
    EXPECT_EQ(probe().take(), "play");
    EXPECT_FALSE(in().actionHeld("jump")) << "the selection took the press";
    key(Key::Enter, false);
    engine().eventSystem().setSelected(nullptr);
    key(Key::Enter, true);
    EXPECT_EQ(probe().take(), "down") << "with nothing selected, Enter is the game's";
    key(Key::Enter, false);

    // An on-top screen keeps a key going down from the game, not from the back key.
    kb::OverlayContent c;
    c.title = "t";
    kb::openServiceOverlay("Screen", c);
    in().controls().set(in().controls().find("jump"), {{Key::J}, {}});
    key(Key::J, true);
    EXPECT_FALSE(in().actionHeld("jump"));
    key(Key::J, false);
    EXPECT_EQ(probe().take(), "");
}

TEST_F(ActionScene, ASceneNamingAnActionNobodyDeclaredIsABadSceneNamingItsLine) {
    writeScene("bad", "object B\n  component UIRect size=10,10\n  component UIButton action=fly\n");
    try {
        load("bad");
        ADD_FAILURE() << "loaded";
    } catch (const kb::AssetError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("bad.scene:3:"), std::string::npos) << what;
        EXPECT_NE(what.find("'fly' is not one of back, ui_up"), std::string::npos) << what;
        EXPECT_NE(what.find("jump"), std::string::npos) << what;
    }
}

TEST(ActionNames, AnActionsNameMustReadBackFromTheStoreAndARecording) {
    test::declareGame();
    kb::Controls c;
    const int before = c.count();
    for (const char* bad : {"", "two words", "gas=up", "a/b", "Controls.x", "tooooooooooooooooooooooooooooolong"})
        EXPECT_EQ(c.declare({bad, {{Key::G}, {}}}), kb::kNoAction) << bad;
    EXPECT_EQ(c.count(), before);
    const kb::ActionId horn = c.declare({"horn_2", {{Key::H}, {}}});
    ASSERT_NE(horn, kb::kNoAction);
    EXPECT_TRUE(c.isSettable(horn));
    EXPECT_EQ(c.declare({"horn_2", {{Key::J}, {}}}), horn) << "a second declaration is the same action";
    EXPECT_EQ(c.binding(horn).keys, std::vector<Key>{Key::J});
}

// ---- The engine's screens speak the game's languages ----

struct ScreenTexts : test::SceneTest {
    void TearDown() override {
        test::declareGame();  // the game's own languages and texts again
        SceneTest::TearDown();
    }
};

TEST_F(ScreenTexts, TheTextsAndTheLanguageKeyAreTheGames) {
    // Another game: two languages, its choice under a key of its own.
    kb::setLanguages({"En", "Xx"}, "En", "Tongue");
    kb::addText("close", {{"En", "Shut"}, {"Xx", "Zu"}});
    kb::OverlayContent c;
    c.title = "t";
    struct Case {
        const char* stored;
        const char* close;
    } cases[] = {{"Xx", "Zu"}, {"En", "Shut"}, {"", "Shut"}, {"Rus", "Shut"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        store->setString("Tongue", k.stored);
        store->setString("Language", "Xx");  // not this game's key
        kb::Object* screen = kb::openServiceOverlay("Screen", c);
        EXPECT_EQ(screen->find("Panel/Close")->get<kb::TextLabel>()->text, k.close);
    }
    EXPECT_EQ(kb::text("no_such_text"), "no_such_text") << "a text the game does not give shows its id";
}

// ---- The real game ----

struct GameActions : test::GameTest {
    kb::Input& in() { return engine().input(); }
    ride::Buttons& drive() { return *find("Vehicle")->get<ride::Buttons>(); }
    kb::UIButton& hud(const char* name) { return *find(name)->get<kb::UIButton>(); }
    // Where the bike is at 7 s on level 1 when hold() runs at 4.5 s.
    float rideLevel1(const std::function<void()>& hold) {
        start("level1");
        runUntil(4.5);
        if (hold) hold();
        runUntil(7);
        return find("Vehicle")->position().x;
    }
};

TEST_F(GameActions, TheGasKeyAndTheTriggerDriveWithTheHudHidden) {
    const float idle = rideLevel1(nullptr);
    const float byKey = rideLevel1([&] { in().pushKey(Key::Up, true); });
    ASSERT_GT(byKey, idle + 5);
    struct Case {
        const char* what;
        std::function<void()> hold;
    } cases[] = {
        {"the gas key", [&] { in().pushKey(Key::W, true); }},
        {"the right trigger", [&] { in().pushPadAxis(PadAxis::RightTrigger, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = rideLevel1([&] {
            find("InGame/Controls")->setShown(false);
            c.hold();
        });
        EXPECT_FLOAT_EQ(x, byKey) << "the bike rides as with the HUD on screen";
        EXPECT_TRUE(drive().gasHeld());
    }
}

TEST_F(GameActions, AHudButtonAndItsKeyAreOneActionHeldUntilBothLetGo) {
    struct Case {
        const char* what;
        bool fingerFirst;  // the finger goes down first (else the key)
        bool fingerLast;   // the finger lets go last (else the key)
    } cases[] = {
        {"key, finger; finger up, key up", false, false},
        {"key, finger; key up, finger up", false, true},
        {"finger, key; key up, finger up", true, true},
        {"finger, key; finger up, key up", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("level1");
        runUntil(4.5);
        auto finger = [&](bool down) {
            if (down) press("Gas");
            else release("Gas");
            runFor(0.1);
        };
        auto key = [&](bool down) {
            in().pushKey(Key::Up, down);
            runFor(0.1);
        };
        if (c.fingerFirst) finger(true), key(true);
        else key(true), finger(true);
        ASSERT_TRUE(drive().gasHeld());
        if (c.fingerLast) key(false);
        else finger(false);
        EXPECT_TRUE(drive().gasHeld()) << "the other still holds the gas";
        EXPECT_TRUE(hud("Gas").held());
        if (c.fingerLast) finger(false);
        else key(false);
        EXPECT_FALSE(drive().gasHeld());
        EXPECT_FALSE(hud("Gas").held());
    }

    // The swap: a finger on its button while Space holds it is no second swap.
    start("level1");
    runUntil(4.5);
    in().pushKey(Key::Space, true);
    runFor(0.1);
    ASSERT_TRUE(ride::Buttons::swap);
    press("Swap");
    runFor(0.1);
    in().pushKey(Key::Space, false);
    release("Swap");
    runFor(0.1);
    EXPECT_TRUE(ride::Buttons::swap) << "one press of the swap action, one swap";
}

TEST_F(GameActions, ThePauseKeepsTheDriveKeysFromTheHiddenHudAndLeavesNothingHeld) {
    start("level1");
    runUntil(5);
    in().pushKey(Key::Up, true);
    runFor(0.2);
    ASSERT_TRUE(drive().gasHeld());
    in().pushKey(Key::Escape, true);
    runFor(1.0 / 60);
    in().pushKey(Key::Escape, false);
    runFor(0.2);
    ASSERT_TRUE(find("PausePanel")->shown());
    // Let go while paused; the swap pressed while paused swaps nothing.
    in().pushKey(Key::Up, false);
    in().pushKey(Key::Space, true);
    runFor(0.2);
    in().pushKey(Key::Space, false);
    runFor(0.2);
    EXPECT_FALSE(drive().gasHeld()) << "the gas let go in the pause is let go";
    EXPECT_FALSE(ride::Buttons::swap);
    in().pushKey(Key::Escape, true);
    runFor(1.0 / 60);
    in().pushKey(Key::Escape, false);
    runFor(0.2);
    ASSERT_FALSE(find("PausePanel")->shown());
    const float x = find("Vehicle")->position().x;
    runFor(1);
    EXPECT_FALSE(drive().gasHeld());
    EXPECT_LT(find("Vehicle")->position().x, x + 1) << "resumed, the bike does not ride off by itself";
}

TEST_F(GameActions, TheControlsPanelListsTheActionsTheGameDeclares) {
    start("home");
    kb::Controls& c = in().controls();
    const kb::ActionId horn = c.declare({"horn", {{Key::H}, {PadButton::Y}}});
    engine().loadSceneNow("home");
    runFor(0.2);
    auto* panel = find("ControlsPanel")->get<menus::ControlsPanel>();
    std::vector<std::string> rows, declared;
    for (const auto& r : panel->rows()) rows.push_back(r.object->name());
    for (kb::ActionId a : c.settable()) declared.push_back(c.name(a));
    EXPECT_EQ(declared, (std::vector<std::string>{"gas", "brake", "swap", "leanleft", "leanright", "back", "horn"}));
    EXPECT_EQ(rows, declared);

    press("Controls");
    runFor(0.1);
    release("Controls");
    runFor(0.1);
    ASSERT_TRUE(find("ControlsPanel")->shown());
    auto label = [&](const std::string& path) { return engine().find("ControlsPanel/Card/" + path)->get<kb::TextLabel>()->text; };
    EXPECT_EQ(label("gas/Name"), "Gas") << "the scene's label for the action";
    EXPECT_EQ(label("back/Name"), "Pause / back");
    EXPECT_EQ(label("horn/Name"), "horn") << "an action without one shows its name";
    EXPECT_EQ(label("horn/Keys"), "H");
    EXPECT_EQ(label("horn/Pad"), "Y");
    EXPECT_EQ(label("gas/Keys"), "↑, W");
    // Its row sets it like any other.
    press("horn");
    runFor(0.1);
    release("horn");
    runFor(0.1);
    ASSERT_TRUE(find("Listening")->shown());
    in().pushKey(Key::K, true);
    runFor(0.1);
    in().pushKey(Key::K, false);
    runFor(0.1);
    EXPECT_EQ(store().getString("Controls.horn.keys"), "k");
    EXPECT_EQ(c.binding(horn).keys, std::vector<Key>{Key::K});
    EXPECT_EQ(label("horn/Keys"), "K");
}

}  // namespace
