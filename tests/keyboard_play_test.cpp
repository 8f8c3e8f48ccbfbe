// Playing with the keyboard or a pad alone, through the real game: every
// screen with buttons starts on its main one, the arrows (D-pad) move the
// selection among the buttons the player can see and Enter (A) presses it; the
// back key closes a level map and leaves the level menu; the selection and the
// mouse wheel lead the level cards, whose contents grow and shrink with them;
// the loading tips speak of the controls in hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "menus/level_menu.h"
#include "menus/pagers.h"
#include "platform/render/draw_list.h"
#include "platform/play/driver.h"
#include "platform/render/render.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "ride/level_end.h"
#include "ride/score.h"
#include "platform/physics/physics2d.h"
#include "tests/harness.h"

namespace {

using kb::Key;
using kb::PadButton;

struct KeyboardPlay : test::GameTest {
    kb::Input& in() { return engine().input(); }
    void key(Key k) {
        in().pushKey(k, true);
        session->step();
        in().pushKey(k, false);
        session->step();
    }
    void pad(PadButton b) {
        in().pushPadButton(b, true);
        session->step();
        in().pushPadButton(b, false);
        session->step();
    }
    std::string selected() {
        kb::Object* o = engine().eventSystem().selected();
        return o ? o->path() : "";
    }
    bool shown(const std::string& name) { return find(name) && find(name)->shown(); }
    // Runs until the named scene is active, at most limit seconds; false if it never came.
    bool until(const std::string& scene, double limit = 10) {
        const double t0 = engine().time().unscaledTime;
        while (engine().activeSceneName() != scene && engine().time().unscaledTime - t0 < limit) session->step();
        return engine().activeSceneName() == scene;
    }
    // Ends the run as the physics would: the head in the loss trigger, or the bike at the goal with its stars.
    void lose() {
        find("LossTrigger")->get<ride::EndGame>()->onTriggerEnter2D(*find("HeadHit")->get<kb::Collider2D>());
    }
    kb::Object* content() { return find("Buttons/Content"); }
    menus::SnapScrolling* snap() { return content()->get<menus::SnapScrolling>(); }
};

TEST_F(KeyboardPlay, AKeyboardOnlyPlayerRidesLevel1FromHomeRestartsFromThePanelAndGoesHome) {
    start("home");
    runFor(0.3);
    ASSERT_EQ(selected(), "Menu/Play");
    key(Key::Enter);
    ASSERT_TRUE(until("levelmenu"));
    runFor(0.2);
    EXPECT_EQ(selected(), "Buttons/Content/Level1") << "the level menu starts on level 1";
    key(Key::Enter);
    ASSERT_TRUE(shown("level1"));
    EXPECT_EQ(selected(), "level1/Go") << "a map starts on Go";
    key(Key::Enter);
    ASSERT_TRUE(until("loading", 0.2)) << "Go loads the loading screen";
    ASSERT_TRUE(until("level1", 8));

    // Riding: the gas key and nothing selected; the arrows select nothing.
    in().pushKey(Key::Up, true);
    runFor(1);
    key(Key::Right);
    EXPECT_EQ(selected(), "") << "in a ride the arrows are the drive's";
    const double t0 = engine().time().unscaledTime;
    while (!shown("WinPanel") && engine().time().unscaledTime - t0 < 60) session->step();
    in().pushKey(Key::Up, false);
    ASSERT_TRUE(shown("WinPanel")) << "holding the gas wins level 1";
    EXPECT_EQ(selected(), "Panels/WinPanel/nextlevel") << "a won run starts on the next level";
    for (int i = 0; i < 4; ++i) key(Key::Left);
    EXPECT_EQ(selected(), "Panels/WinPanel/Replay");
    const size_t loads = logLines("scene level1 ").size();
    key(Key::Enter);
    runFor(1);
    ASSERT_EQ(logLines("scene level1 ").size(), loads + 1) << "Replay restarted the level";

    // Escape pauses on Resume; Enter resumes and gives the arrows back to the ride.
    runFor(4.5);
    key(Key::Escape);
    ASSERT_TRUE(shown("PausePanel"));
    EXPECT_EQ(selected(), "Panels/PausePanel/PauseOFF");
    key(Key::Enter);
    EXPECT_FALSE(shown("PausePanel"));
    EXPECT_EQ(engine().time().timeScale, 1);
    EXPECT_EQ(selected(), "");

    // A crash: the loss panel starts on Replay; Right, then Enter goes home.
    lose();
    ASSERT_TRUE(shown("LosePanel"));
    EXPECT_EQ(selected(), "Panels/LosePanel/Replay");
    // Down reaches the wide buttons under the round ones in order, though
    // their centres lie further aside than below.
    key(Key::Down);
    EXPECT_EQ(selected(), "Panels/LosePanel/WatchReplay");
    key(Key::Down);
    EXPECT_EQ(selected(), "Panels/LosePanel/WatchVideo");
    key(Key::Up);
    EXPECT_EQ(selected(), "Panels/LosePanel/WatchReplay");
    engine().eventSystem().setSelected(find("Panels/LosePanel/Replay"));
    key(Key::Right);
    EXPECT_EQ(selected(), "Panels/LosePanel/Home");
    key(Key::Enter);
    EXPECT_TRUE(until("home", 2));
}

// What the keys and the pad do on each result panel and on the pause panel.
TEST_F(KeyboardPlay, TheGasHeldFromTheLoadingScreenDrivesOnceTheRideStarts) {
    // The key goes down before the ride's gas button exists; the button takes
    // the hold when it comes, so the bike leaves at GO without a second press.
    start("home");
    runFor(0.3);
    key(Key::Enter);
    ASSERT_TRUE(until("levelmenu"));
    runFor(0.2);
    key(Key::Enter);
    key(Key::Enter);
    ASSERT_TRUE(until("loading", 0.2));
    runFor(1);
    in().pushKey(Key::Up, true);
    ASSERT_TRUE(until("level1", 8));
    const float x0 = find("Vehicle")->position().x;
    runFor(8);
    EXPECT_GT(find("Vehicle")->position().x, x0 + 10) << "the held gas drives after GO";
    // Let go, the hold ends as any other.
    in().pushKey(Key::Up, false);
    runFor(0.1);
    ASSERT_TRUE(find("InGame/Controls/Gas"));
    EXPECT_FALSE(find("InGame/Controls/Gas")->get<kb::UIButton>()->held());
}

TEST_F(KeyboardPlay, ThePanelsStartOnTheirMainButtonAndTheArrowsOrDpadAndEnterOrAChooseTheRest) {
    enum Panel { Win, Loss, Pause };
    struct Case {
        const char* what;
        Panel panel;
        std::vector<Key> keys;        // the keyboard player's, or
        std::vector<PadButton> pads;  // the pad player's
        const char* loads;            // the scene that loads within 2 s, or "" for none
        bool paused;                  // still paused after it
    } cases[] = {
        {"win: Enter", Win, {Key::Enter}, {}, "level2", false},
        {"win: A", Win, {}, {PadButton::A}, "level2", false},
        {"win: Left to Replay", Win, {Key::Left, Key::Left, Key::Left, Key::Left, Key::Enter}, {}, "level1", false},
        {"win: Left to Home", Win, {Key::Left, Key::Left, Key::Left, Key::Enter}, {}, "home", false},
        {"loss: Enter", Loss, {Key::Enter}, {}, "level1", false},
        {"loss: A", Loss, {}, {PadButton::A}, "level1", false},
        {"loss: Right then Enter", Loss, {Key::Right, Key::Enter}, {}, "home", false},
        {"loss: D-pad right then A", Loss, {}, {PadButton::DpadRight, PadButton::A}, "home", false},
        {"loss: Right, Left, Enter", Loss, {Key::Right, Key::Left, Key::Enter}, {}, "level1", false},
        {"pause: Enter resumes", Pause, {Key::Enter}, {}, "", false},
        {"pause: A resumes", Pause, {}, {PadButton::A}, "", false},
        {"pause: Right, Right to home", Pause, {Key::Right, Key::Right, Key::Enter}, {}, "home", false},
        {"pause: Right, Down to the ghost switch", Pause, {Key::Right, Key::Down, Key::Enter}, {}, "", true},
    };
    double at = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("level1");
        // Each case a frame later than the last: the back key's toggle keeps
        // the frame it last ran in for the whole process.
        at += 0.1;
        runUntil(at);
        if (c.panel == Pause) key(Key::Escape);
        if (c.panel == Loss) {
            find("LossTrigger")->get<ride::EndGame>()->gameover = 0;  // no full-screen ad after this loss
            lose();
        }
        ride::Score::scoreAmount = 3;
        if (c.panel == Win) find("Goal")->get<ride::Goal>()->onTriggerEnter2D(*find("Vehicle")->get<kb::Collider2D>());
        ASSERT_TRUE(shown(c.panel == Win ? "WinPanel" : c.panel == Loss ? "LosePanel" : "PausePanel"));
        const size_t before = kb::Log::get().captured().size();
        for (Key k : c.keys) key(k);
        for (PadButton b : c.pads) pad(b);
        runFor(2);
        std::string loaded;
        const auto& log = kb::Log::get().captured();
        for (size_t i = before; i < log.size(); ++i)
            if (auto pos = log[i].find(" scene "); pos != std::string::npos && log[i].find(" index ") != std::string::npos)
                loaded = log[i].substr(pos + 7, log[i].find(" index ") - pos - 7);
        EXPECT_EQ(loaded, c.loads);
        if (!*c.loads) {
            EXPECT_EQ(shown("PausePanel"), c.paused);
            EXPECT_EQ(engine().time().timeScale, c.paused ? 0 : 1);
        }
    }
}

TEST_F(KeyboardPlay, TheLevelCardsFollowTheSelectionAndTheWheelAndTheBackKeyClosesAMapThenLeaves) {
    start("levelmenu");
    runFor(0.2);
    ASSERT_EQ(selected(), "Buttons/Content/Level1");
    key(Key::Right);
    key(Key::Right);
    EXPECT_EQ(selected(), "Buttons/Content/Level3");
    runFor(1.5);
    EXPECT_NEAR(content()->localPosition().x, -600, 2) << "the selected card comes to the middle";
    EXPECT_EQ(snap()->selectedPanID, 2);

    // The wheel: down (toward the player) is the next card, up the one before; the selection goes along.
    in().pushWheel({0, -1});
    session->step();
    in().pushWheel({0, -2});
    runFor(1.5);
    EXPECT_NEAR(content()->localPosition().x, -1500, 2);
    EXPECT_EQ(selected(), "Buttons/Content/Level6");
    in().pushWheel({0, 1});
    runFor(1.5);
    EXPECT_NEAR(content()->localPosition().x, -1200, 2);
    EXPECT_EQ(selected(), "Buttons/Content/Level5");
    in().pushWheel({0, 30});
    runFor(3);
    EXPECT_NEAR(content()->localPosition().x, 0, 2) << "no further than the first card";

    // A drag of the cards takes the selection to the card it settles on.
    key(Key::Right);
    ASSERT_EQ(selected(), "Buttons/Content/Level2");
    snap()->Scrolling(true);
    content()->setLocalPosition({-880, 0, 0});
    snap()->Scrolling(false);
    runFor(1.5);
    EXPECT_NEAR(content()->localPosition().x, -900, 2);
    EXPECT_EQ(selected(), "Buttons/Content/Level4");

    // Enter opens the map; Escape closes it, back on its card; Escape again goes home.
    key(Key::Enter);
    ASSERT_TRUE(shown("level4"));
    EXPECT_EQ(selected(), "level4/Go");
    key(Key::Escape);
    EXPECT_FALSE(shown("level4"));
    EXPECT_TRUE(shown("Buttons"));
    EXPECT_EQ(selected(), "Buttons/Content/Level4");
    key(Key::Escape);
    EXPECT_TRUE(until("home", 2));
}

TEST_F(KeyboardPlay, APadOnlyPlayerStartsALevelFromTheLevelMenu) {
    start("levelmenu");
    runFor(0.2);
    pad(PadButton::DpadRight);
    pad(PadButton::A);
    ASSERT_TRUE(shown("level2"));
    pad(PadButton::A);
    EXPECT_TRUE(until("loading", 0.2));
    EXPECT_EQ(menus::LevelOpenMap::level, "level2");
}

TEST_F(KeyboardPlay, ACardsContentsGrowAndShrinkWithItAndKeepClearOfItsEdges) {
    start("levelmenu");
    runFor(0.2);
    key(Key::Right);
    key(Key::Right);  // a card in the middle, one either side, the rest further out
    runFor(2);
    const auto& pages = snap()->instPans;
    int checked = 0;
    for (int i = 1; i <= 12; ++i) {
        kb::Object* card = find("Buttons/Content/Level" + std::to_string(i));
        kb::Object* page = pages[static_cast<size_t>(i - 1)].get();
        const kb::Vec2 pc = page->get<kb::UIRect>()->center(), ps = page->get<kb::UIRect>()->worldSize();
        // A tenth of the card's width clear all round.
        const float clear = ps.x / 10;
        std::vector<kb::Object*> stack{card};
        while (!stack.empty()) {
            kb::Object* o = stack.back();
            stack.pop_back();
            for (int k = 0; k < o->childCount(); ++k) stack.push_back(o->child(k));
            const kb::UIRect* r = o->get<kb::UIRect>();
            if (!r) continue;
            const kb::Vec2 c = r->center(), s = r->worldSize();
            SCOPED_TRACE(o->path() + " on a card scaled " + std::to_string(page->localScale().y));
            EXPECT_GE(c.x - s.x / 2, pc.x - ps.x / 2 + clear);
            EXPECT_LE(c.x + s.x / 2, pc.x + ps.x / 2 - clear);
            EXPECT_GE(c.y - s.y / 2, pc.y - ps.y / 2 + clear);
            EXPECT_LE(c.y + s.y / 2, pc.y + ps.y / 2 - clear);
            ++checked;
        }
        EXPECT_NEAR(card->localScale().y, page->localScale().y, 1e-4f) << "the card grows with its page";
    }
    EXPECT_GT(checked, 12 * 5);

    // The round buttons stay round, large or small: every point drawn of a
    // card's button lies within half its drawn width of its centre.
    kb::DrawList list;
    kb::buildDrawList(engine(), list);
    const uint32_t green = kb::packColor(find("Buttons/Content/Level3")->get<kb::Image>()->color);
    for (int i : {2, 3, 4}) {
        kb::Object* card = find("Buttons/Content/Level" + std::to_string(i));
        const kb::Vec2 c = card->get<kb::UIRect>()->center();
        const float r = card->get<kb::UIRect>()->worldSize().x / 2;
        float furthest = 0;
        for (const kb::Vertex& v : list.ui)
            if (v.rgba == green && std::fabs(v.x - c.x) <= r + 1 && std::fabs(v.y - c.y) <= r + 1)
                furthest = std::max(furthest, std::hypot(v.x - c.x, v.y - c.y));
        EXPECT_NEAR(furthest, r, 0.5f) << "level " << i << ", drawn " << 2 * r << " wide";
    }
}

TEST_F(KeyboardPlay, APanelOverTheScreenKeepsTheSelectionFromTheButtonsUnderIt) {
    start("home");
    runFor(0.3);
    engine().eventSystem().setSelected(find("Menu/Language"));
    key(Key::Enter);
    ASSERT_TRUE(shown("LanguagePanel"));
    EXPECT_EQ(selected(), "LanguagePanel/Eng") << "the language in use";
    for (int i = 0; i < 3; ++i) key(Key::Down);
    EXPECT_EQ(selected(), "LanguagePanel/LanguageClose");
    key(Key::Up);
    EXPECT_EQ(selected(), "LanguagePanel/Spa") << "not the home screen's Exit, under the panel";
    key(Key::Right);
    EXPECT_EQ(selected(), "LanguagePanel/Fra");
    // The back key closes the panel, and the selection is where it was before.
    key(Key::Escape);
    EXPECT_FALSE(shown("LanguagePanel"));
    EXPECT_EQ(selected(), "Menu/Language");

    // A stored language is where the panel starts.
    store().setString("Language", "Kor");
    key(Key::Enter);
    EXPECT_EQ(selected(), "LanguagePanel/Kor");
}

// The loading screen's tips speak of what the player used last.
TEST_F(KeyboardPlay, TheLoadingTipsSpeakOfTheInputInUse) {
    struct Case {
        const char* what;
        std::function<void(KeyboardPlay&)> use;
        const char* tip1;  // the gas tip as shown
    } cases[] = {
        {"a key", [](KeyboardPlay& t) { t.key(Key::Space); }, "Hold ↑ to ride. The bike waits for GO."},
        {"a pad", [](KeyboardPlay& t) { t.pad(PadButton::Y); }, "Hold RT to ride. The bike waits for GO."},
        {"a pad's trigger", [](KeyboardPlay& t) { t.in().pushPadAxis(kb::PadAxis::LeftTrigger, 1); t.runFor(0.1);
                                                  t.in().pushPadAxis(kb::PadAxis::LeftTrigger, 0); },
         "Hold RT to ride. The bike waits for GO."},
        {"a touch", [](KeyboardPlay& t) { t.press("Bar"); t.session->step(); t.release("Bar"); },
         "Hold the green button to ride. The bike waits for GO."},
        {"the mouse, on a desktop", [](KeyboardPlay& t) { t.pad(PadButton::Y); t.in().usedDevice(kb::InputDevice::Mouse); },
         "Hold ↑ to ride. The bike waits for GO."},
        {"a key the player set", [](KeyboardPlay& t) {
             t.in().controls().assignKey(t.in().controls().find("gas"), Key::G);
             t.key(Key::Enter);
         }, "Hold G to ride. The bike waits for GO."},
    };
    menus::LevelOpenMap::level = "level1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("loading");
        session->step();
        c.use(*this);
        // Until the gas tip comes up.
        for (int visit = 0; visit < 200; ++visit) {
            engine().loadSceneNow("loading");
            session->step();
            if (find("Slide0")->shown()) break;
        }
        ASSERT_TRUE(find("Slide0")->shown());
        session->step();
        const bool touch = std::string(c.what) == "a touch";
        EXPECT_EQ(shown("Loader/Slides/Slide0/Tip"), touch);
        EXPECT_EQ(shown("Loader/Slides/Slide0/TipInput"), !touch);
        EXPECT_EQ(find(touch ? "Loader/Slides/Slide0/Tip" : "Loader/Slides/Slide0/TipInput")->get<kb::TextLabel>()->text, c.tip1);
    }
}

TEST_F(KeyboardPlay, AWheelTurnedInARecordedRunReplays) {
    const std::string file = dataDir + "/wheel.script";
    startElsewhere("levelmenu", file);
    runFor(0.5);
    in().pushWheel({0, -2});
    runFor(2);
    const float x = content()->localPosition().x;
    ASSERT_NEAR(x, -600, 2);
    session.reset();
    bool wheelLine = false;
    for (const std::string& l : test::fileLines(file)) wheelLine = wheelLine || l.find(" wheel 0 -2") != std::string::npos;
    EXPECT_TRUE(wheelLine);

    startElsewhere("levelmenu", "");
    kb::Driver driver = kb::Driver::load(file);
    EXPECT_EQ(session->runHeadless(&driver), 0);
    EXPECT_NEAR(content()->localPosition().x, x, 2);
}

}  // namespace
