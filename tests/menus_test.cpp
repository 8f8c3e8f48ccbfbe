// The menus: the road from home to a level and back, the level menu, the
// loading screen, languages, the sound switch, interface sounds, links, and
// the frame-rate label.
#include <gtest/gtest.h>

#include <map>

#include "menus/language.h"
#include "menus/level_menu.h"
#include "menus/loading.h"
#include "menus/sounds.h"
#include "platform/core/app.h"
#include "platform/ui/ui.h"
#include "tests/harness.h"

namespace {

struct Menus : test::GameTest {
    // Press and release each get a step of their own, so the interface sees the button down in one
    // step and up in a later one. A wait that the click starts is still running when this returns;
    // tests follow with until or runFor.
    void click(const std::string& name) {
        press(name);
        session->step();
        release(name);
        session->step();
    }
    // A name that is not found counts as not shown, so a false here does not prove the object
    // exists. The text helper below has no such check and needs a path that is there.
    bool shown(const char* name) { return find(name) && find(name)->shown(); }
    std::string text(const std::string& path) { return find(path)->get<kb::TextLabel>()->text; }
    // Runs until the named scene is active (at most the given seconds); the game time it took.
    double until(const std::string& scene, double limit = 10) {
        // Time is counted from the call, so the steps spent inside click are not part of the
        // result. If the scene is already active the result is 0.
        double t0 = engine().time().time;
        while (engine().activeSceneName() != scene && engine().time().time - t0 < limit) session->step();
        // Running out of time is not a failure here: the result is then at least the limit, so the
        // caller has to check it or the active scene.
        return engine().time().time - t0;
    }
};

TEST_F(Menus, TheWholeRoadFromHomeToALevelAndBack) {
    start("home");
    runFor(0.3);
    click("Play");
    EXPECT_NEAR(until("levelmenu"), 0.8, 0.05) << "the fade's wait";
    runFor(0.2);
    click("Level5");
    EXPECT_TRUE(shown("level5"));
    EXPECT_FALSE(shown("Menu"));
    EXPECT_FALSE(shown("Buttons"));
    // The name is static, so it outlives the level menu's scene; the loading screen takes the
    // level to load from it.
    EXPECT_EQ(menus::LevelOpenMap::level, "level5");
    click("Go");
    // The limit and the bound are both 0.1, so a timeout, which gives 0.1 or more, fails the
    // check.
    EXPECT_LT(until("loading", 0.1), 0.1) << "Go loads the loading screen at once";
    EXPECT_NEAR(until("level5", 8), 6.0, 0.05) << "six seconds of loading";
    runFor(0.5);
    find("Hazard1")->get<kb::Component>();  // the level is really there
    click("Pause");
    click("HomeFP");
    EXPECT_NEAR(until("home"), 0.8, 0.05);
}

TEST_F(Menus, TheLastMapOpenedIsTheLevelLoaded) {
    start("levelmenu");
    runFor(0.2);
    click("Level5");
    find("level5/Close");
    click("Close");
    EXPECT_TRUE(shown("Buttons"));
    EXPECT_FALSE(shown("level5"));
    EXPECT_EQ(menus::LevelOpenMap::level, "level5") << "closing keeps the name";
    click("Level7");
    click("Go");
    until("loading", 0.1);
    EXPECT_NEAR(until("level7", 8), 6.0, 0.05);
}

TEST_F(Menus, EveryLevelIsOpenOnAFreshInstall) {
    start("levelmenu");
    // Read before any time is run, while the buttons still hold the values from the scene file.
    // Level1 is not part of this check, but it is in the one after the wait.
    for (int i = 2; i <= 12; ++i)
        EXPECT_FALSE(find("Level" + std::to_string(i))->get<kb::UIButton>()->interactable) << "the scene starts them shut";
    runFor(0.1);
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(find("Level" + std::to_string(i))->get<kb::UIButton>()->interactable) << i;
}

TEST_F(Menus, EachLevelCardShowsItsOwnBestTimeAndStars) {
    struct Card {
        int level;
        std::string time;
        int lit;
    };
    // A star counts as lit when its alpha is exactly 1. With lit = 2, stars 1 and 2 must be at
    // full alpha and star 3 must not be.
    auto expectCards = [&](const std::vector<Card>& cards) {
        for (const Card& c : cards) {
            const std::string card = "Buttons/Content/Level" + std::to_string(c.level);
            SCOPED_TRACE(card);
            EXPECT_EQ(text(card + "/TimeBox/Time"), c.time);
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(find(card + "/Stars/Star" + std::to_string(k))->get<kb::Image>()->color.a == 1.f, k <= c.lit) << k;
        }
    };
    start("levelmenu");
    runFor(0.1);
    std::vector<Card> fresh;
    for (int i = 1; i <= 12; ++i) fresh.push_back({i, "--:--", 0});
    expectCards(fresh);

    // Each key is a prefix followed by the level's scene name. Times read as minutes and seconds
    // rounded to hundredths: 83.456 is one minute and 23.456 seconds, shown as 1:23.46.
    store().setFloat("Timelevel2", 83.456f);
    store().setInt("Starslevel2", 3);
    store().setFloat("Timelevel5", 7.2f);
    store().setInt("Starslevel5", 2);
    store().setInt("Starslevel7", 5);   // more than a card has: all three lit
    store().setFloat("Timelevel9", 0);  // no time, as on the map
    store().setFloat("Timelevel10", 3599.99f);
    // The scene is started again so that the cards are made from the values just stored.
    start("levelmenu");
    runFor(0.1);
    // Time and stars do not depend on each other: level 7 has stars but no time, level 10 a time
    // but no stars.
    expectCards({{1, "--:--", 0}, {2, "1:23.46", 3}, {3, "--:--", 0}, {5, "0:7.20", 2}, {7, "--:--", 3},
                 {9, "--:--", 0}, {10, "59:59.99", 0}, {12, "--:--", 0}});
    // The level's map shows the same time.
    click("Level2");
    EXPECT_EQ(text("level2/Best"), "1:23.46");
}

TEST_F(Menus, WithoutAnOpenedMapTheLoadingScreenGoesBackToTheMenu) {
    // Being static, the name may still be set by an earlier test in the same process, so it has to
    // be cleared here.
    menus::LevelOpenMap::level.clear();
    start("loading");
    runFor(0.1);
    EXPECT_EQ(logLines("no level chosen").size(), 1u);
    // The returned time is dropped, so the scene check that follows is what catches a timeout.
    until("levelmenu", 1);
    EXPECT_EQ(engine().activeSceneName(), "levelmenu");
}

TEST_F(Menus, LoadingSlidesAreDrawnEvenlyOneAtATime) {
    // A fixed seed makes the draws, and so the counts below, repeatable.
    kb::seedRandom(7);
    std::map<int, int> seen;
    // Without a level name the screen would leave for the level menu.
    menus::LevelOpenMap::level = "level1";
    start("loading");
    for (int visit = 0; visit < 600; ++visit) {
        engine().loadSceneNow("loading");
        runFor(1.0 / 60);
        int shownCount = 0;
        for (int s = 0; s < 6; ++s)
            if (shown(("Slide" + std::to_string(s)).c_str())) ++shownCount, ++seen[s];
        ASSERT_EQ(shownCount, 1);
    }
    // 600 visits over 6 slides give 100 each on average, with a standard deviation of about 9, so
    // 35 leaves room for chance but not for a slide that is clearly favoured.
    for (int s = 0; s < 6; ++s) EXPECT_NEAR(seen[s], 100, 35) << s;
}

TEST_F(Menus, TheLoadingBarCountsPhysicsSteps) {
    menus::LevelOpenMap::level = "level1";
    start("loading");
    auto* loader = find("Loader")->get<menus::LoadCOntroller>();
    // One second is well short of the six that loading takes, so the scene and the loader pointer
    // are still there for the check.
    runFor(1);
    EXPECT_EQ(loader->point, static_cast<int>(engine().time().physicsSteps));
}

TEST_F(Menus, LanguageButtonsStoreTheCodeAndReloadHome) {
    start("home");
    runFor(0.2);
    EXPECT_EQ(text("Menu/Play/Label"), "Play");
    click("Language");
    EXPECT_TRUE(shown("LanguagePanel"));
    click("Jap");
    EXPECT_EQ(store().getString("Language"), "Jap");
    runFor(0.1);
    EXPECT_EQ(engine().activeSceneName(), "home");
    EXPECT_FALSE(shown("LanguagePanel"));
    EXPECT_EQ(text("Menu/Play/Label"), "プレイ");
    click("Language");
    click("Jap");  // the same language again still reloads
    // One line for the start and one for each of the two clicks on Jap.
    EXPECT_EQ(logLines("scene home").size(), 3u);
}

TEST_F(Menus, TheLevelMenusHomeButtonNamesTheHomeScreenNotAStart) {
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {{"Eng", "Home"}, {"Ger", "Hauptmenü"}, {"Fra", "Accueil"}, {"Rus", "Главная"}};
    start("levelmenu");
    for (const Case& c : cases) {
        store().setString("Language", c.code);
        // The code is stored first and the scene loaded after it, so the label is made with the
        // new language.
        engine().loadSceneNow("levelmenu");
        runFor(0.1);
        EXPECT_EQ(text("Menu/Home/Label"), c.text) << c.code;
    }
}

TEST(MultylangChoose, PicksByExactCodeWithEnglishForTheRest) {
    // No engine or scene is set up here, so pick must get by with the text fields and the code
    // alone.
    menus::MultylangChoose m;
    m.textRus = "ru";
    m.textEng = "en";
    m.textJap = "ja";
    m.textChi = "zh";
    m.textKor = "ko";
    m.textGer = "de";
    m.textIta = "it";
    m.textSpa = "es";
    m.textFra = "";  // an empty text stays empty: no English fallback
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {{"", "en"},   {"Eng", "en"}, {"Rus", "ru"}, {"Jap", "ja"}, {"Chi", "zh"}, {"Kor", "ko"}, {"Ger", "de"},
                 {"Ita", "it"}, {"Spa", "es"}, {"Fra", ""},   {"rus", "en"}, {"Klingon", "en"}};
    for (auto& c : cases) EXPECT_EQ(m.pick(c.code), c.text) << c.code;
}

TEST_F(Menus, TheSoundSwitchStoresNoAndThenDeletesTheKey) {
    start("home");
    runFor(0.1);
    // The pointer is kept across the clicks, which holds only while the switch changes this image
    // in place and does not reload the scene.
    auto* icon = find("Menu/Sound/Icon")->get<kb::Image>();
    EXPECT_EQ(icon->sprite, "icon_sound_on");
    click("Sound");
    EXPECT_EQ(store().getString("Music"), "no");
    EXPECT_EQ(icon->sprite, "icon_sound_off");
    click("Sound");
    EXPECT_FALSE(store().has("Music"));
    EXPECT_EQ(icon->sprite, "icon_sound_on");
    store().setString("Music", "yes");  // any other string counts as on
    runFor(0.1);
    EXPECT_EQ(icon->sprite, "icon_sound_on");
    // With "yes" stored the switch is on, so this click turns it off and overwrites the value.
    click("Sound");
    EXPECT_EQ(store().getString("Music"), "no");
}

TEST_F(Menus, SoundsThatObeyOrIgnoreTheSetting) {
    start("home");
    store().setString("Music", "no");
    runFor(0.1);
    kb::Object* o = engine().createObject("Noises");
    o->add<kb::AudioSource>()->clip = "click";
    auto* obey = o->add<menus::UpDownSound>();
    auto* always = o->add<menus::item>();
    auto* plain = o->add<menus::Sound>();
    obey->impact = always->impact = "tap";
    // The new components get a frame before they are used, and the recorder is cleared after it so
    // that only the three calls below are counted.
    runFor(1.0 / 60);
    session->recorder()->clear();
    obey->OnClick();
    always->OnClick();
    plain->GoSound();
    auto played = session->recorder()->played();
    // With the setting at "no", the first call is silent. The second plays its impact at 0.7 and
    // the third the clip of the AudioSource, so the order of the two entries tells which is which.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].clip, "tap");
    EXPECT_FLOAT_EQ(played[0].volume, 0.7f);
    EXPECT_EQ(played[1].clip, "click");
    // The home music obeys the setting when the scene starts.
    session->recorder()->clear();
    start("home");
    runFor(0.1);
    for (auto& r : session->recorder()->played()) EXPECT_NE(r.clip, "music");
}

TEST_F(Menus, LinksOpenOnlyWebAddresses) {
    start("home");
    runFor(0.1);
    click("Terms");
    EXPECT_EQ(logLines("no web browser to open https://").size(), 1u) << "headless has no opener";
    // The first is refused for its scheme, the second for the space in it although it begins with
    // https. The Terms link above got past this check and stopped only for want of a browser.
    EXPECT_FALSE(kb::openUrl("file:///etc/passwd"));
    EXPECT_FALSE(kb::openUrl("https://x.example/ a"));
    EXPECT_EQ(logLines("refused to open").size(), 2u);
}

TEST_F(Menus, FrameRateLabelColours) {
    start("home");
    runFor(0.1);
    kb::Object* o = engine().createObject("Rate");
    o->add<kb::UIRect>();
    auto* label = o->add<kb::TextLabel>();
    o->add<menus::FPSMonitor>();
    struct Case {
        double fps;
        const char* text;
        kb::Color color;
    } cases[] = {{60, "60.00 FPS", {0, 1, 0, 1}}, {30, "30.00 FPS", {0, 1, 0, 1}}, {10, "10.00 FPS", {1, 0.92f, 0.016f, 1}},
                 {8, "8.00 FPS", {1, 0, 0, 1}}};
    for (auto& c : cases) {
        // Each rate is held for about 2.2 seconds of game time, 132 frames at 60 and 17 at 8, so
        // that the label has left the previous case's rate behind. The frame length is passed
        // straight to the engine, so the result does not depend on the machine's speed.
        for (int i = 0; i < static_cast<int>(c.fps * 2.2); ++i) engine().frame(1.0 / c.fps);
        EXPECT_EQ(label->text, c.text);
        EXPECT_EQ(label->color, c.color) << c.text;
    }
}

}  // namespace
