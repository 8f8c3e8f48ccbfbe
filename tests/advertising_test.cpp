// The game's ads: the bottom banner and its removal, the test banner, the
// controller's log line, the rewarded video on the loss panel, the second
// network's banner on the loading screen and its hide in the levels; each
// class's one registered component; and where the real scenes put them.
#include <gtest/gtest.h>

#include <optional>

#include "platform/services/ads.h"
#include "platform/services/service_overlay.h"
#include "platform/ui/ui.h"
#include "ads/admob_banner.h"
#include "ads/admob_reward.h"
#include "ride/level_end.h"
#include "tests/harness.h"

namespace {

using Answer = kb::ScriptedAdNetwork::Answer;

// ---- The components, in scenes written here, over the scripted network ----

class Advertising : public test::SceneTest {
protected:
    kb::ScriptedAdNetwork* ads = nullptr;

    void SetUp() override {
        SceneTest::SetUp();
        auto n = std::make_unique<kb::ScriptedAdNetwork>();
        ads = n.get();
        kb::setAdNetwork(std::move(n));
    }
    void TearDown() override {
        kb::setAdNetwork(nullptr);
        SceneTest::TearDown();
    }
    // A scene of the given objects, loaded and run for a frame.
    void play(const std::string& name, const std::string& text) {
        writeScene(name, text);
        load(name);
        frames(1);
    }
    std::vector<std::string> lines(const std::string& contains) const {
        std::vector<std::string> out;
        for (auto& l : kb::Log::get().captured())
            if (l.find(contains) != std::string::npos) out.push_back(l);
        return out;
    }
    size_t callsOf(const std::string& start) const {
        return static_cast<size_t>(std::count_if(ads->calls.begin(), ads->calls.end(),
                                                  [&](const std::string& c) { return c.rfind(start, 0) == 0; }));
    }
    // A new engine over the assets as they are now (the build list is read when an engine starts).
    void restartEngine() {
        eng.reset();
        eng = std::make_unique<kb::Engine>(assets);
        eng->setStore(store.get());
        eng->setAudio(&audio);
        eng->setRenderer(&renderer);
    }
};

// Each class keeps one registered component: a second one in the same scene
// removes itself before it runs, and the next scene's registers afresh.
TEST_F(Advertising, OneRegisteredComponentPerClassMakesOneRequest) {
    const std::string twice = "object A\n  component AdmobBanner\n  component AdmobrewardAd\n"
                              "object B\n  component AdmobBanner\n  component AdmobrewardAd\n";
    play("twice", twice);
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"banner create " KNOBBY_AD_BANNER_UNIT " bottom 320x50", "banner load",
                                                    "banner show", "video load " KNOBBY_AD_REWARDED_UNIT}));
    EXPECT_EQ(lines("Banner Showwwwww").size(), 1u);
    EXPECT_EQ(ads::AdmobBanner::instance->object().name(), "A");
    EXPECT_EQ(ads::AdmobrewardAd::instance->object().name(), "A");
    EXPECT_EQ(engine().find("B")->get<ads::AdmobBanner>(), nullptr) << "the component removed, not its object";
    EXPECT_EQ(engine().find("B")->get<ads::AdmobrewardAd>(), nullptr);
    EXPECT_NE(engine().find("B"), nullptr);
    EXPECT_EQ(ads->bannersShowing(), 1);

    // The next scene's banner replaces this one: never two on the screen.
    ads->calls.clear();
    kb::Log::get().clearCaptured();
    play("twice", twice);
    EXPECT_EQ(callsOf("banner create"), 1u);
    EXPECT_EQ(callsOf("banner destroy"), 1u) << "the old scene's banner goes with its component";
    EXPECT_EQ(ads->bannersShowing(), 1);
    EXPECT_EQ(callsOf("video load"), 1u);
    EXPECT_EQ(lines("Banner Showwwwww").size(), 1u);
}

TEST_F(Advertising, HideBannerHidesAndDestroysOnceAndTheTestBannerSitsInTheCentre) {
    play("menu", "object Ads\n  component AdmobBanner\n"
                 "object Test\n  component AdmobGoogle\n");
    EXPECT_EQ(ads->bannersShowing(), 2);
    ads->calls.clear();
    auto* banner = engine().find("Ads")->get<ads::AdmobBanner>();
    banner->HideBanner();
    banner->HideBanner();
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"banner hide", "banner destroy"}));
    EXPECT_EQ(lines("Banner Destroy").size(), 1u);
    EXPECT_EQ(banner->banner(), nullptr);
    EXPECT_EQ(ads->bannersShowing(), 1);
    EXPECT_EQ(lines("Banner Showwwwww").size(), 1u) << "the test banner writes no line";

    // The test banner: the network's published test unit, centred, loaded with the test device and not shown by hand.
    play("test", "object Test\n  component AdmobGoogle\n");
    EXPECT_EQ(std::vector<std::string>(ads->calls.end() - 2, ads->calls.end()),
              (std::vector<std::string>{"banner create " KNOBBY_AD_TEST_BANNER_UNIT " center 320x50",
                                        "banner load test device " KNOBBY_AD_TEST_DEVICE}));
}

TEST_F(Advertising, ControllerLogsByTheSceneIndexAndTouchesNoAd) {
    test::writeFile(assets + "/scenes/build.list", "first\nsecond\n");
    restartEngine();
    struct Case {
        const char* scene;
        int index;
        const char* line;
    } cases[] = {
        {"first", 0, "Banner Showwwwww CONTROLLER"},
        {"second", 1, "Banner Destroy CONTOLLER"},
        {"unlisted", -1, "Banner Destroy CONTOLLER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        kb::Log::get().clearCaptured();
        play(c.scene, "object Log\n  component Admobcontroller\n");
        EXPECT_EQ(engine().find("Log")->get<ads::Admobcontroller>()->sceneIndex, c.index);
        ASSERT_EQ(lines("Banner").size(), 1u);
        EXPECT_NE(lines("Banner")[0].find(std::string(" info ") + c.line), std::string::npos) << lines("Banner")[0];
    }
    EXPECT_TRUE(ads->calls.empty());
}

TEST_F(Advertising, RewardedVideoLoadsWhenItFirstRunsAndShowsOnlyOnceLoaded) {
    store->setInt("LevelComplete", 5);
    store->setString("Music", "yes");
    ads->videos = {Answer::Fill, 1};
    play("lose", "object Rewarded\n  component AdmobrewardAd\n");
    auto* reward = engine().find("Rewarded")->get<ads::AdmobrewardAd>();
    EXPECT_EQ(reward->levelComplete, 5);
    EXPECT_EQ(reward->newSceneIndex, 6);

    reward->ShowRewardedAd();
    EXPECT_EQ(lines("Rewarded ad not loaded").size(), 1u);
    EXPECT_EQ(callsOf("video show"), 0u);
    runFor(1);
    EXPECT_EQ(lines("Rewarded Video ad loaded successfully").size(), 1u);
    reward->ShowRewardedAd();
    EXPECT_EQ(callsOf("video show"), 1u);
    reward->ShowRewardedAd();  // used up: the next video needs the next scene's load
    EXPECT_EQ(lines("Rewarded ad not loaded").size(), 2u);
    EXPECT_EQ(callsOf("video load"), 1u) << "no second request in a scene";

    // Watching granted nothing.
    EXPECT_EQ(store->getInt("LevelComplete"), 5);
    EXPECT_EQ(store->getString("Music"), "yes");
    EXPECT_FALSE(store->has("gameover"));
}

TEST_F(Advertising, RewardedVideoFailuresAreLoggedWithTheMessageAndNotRetried) {
    struct Case {
        Answer answer;
        const char* line;
    } cases[] = {
        {Answer::Decline, "Failed to load rewarded video ad : No fill"},
        {Answer::Fail, "Failed to load rewarded video ad : Network error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        kb::Log::get().clearCaptured();
        ads->calls.clear();
        ads->videos = {c.answer, 0.5};
        play("lose", "object Rewarded\n  component AdmobrewardAd\n");
        runFor(3);
        EXPECT_EQ(lines("Failed to load rewarded video ad").size(), 1u);
        EXPECT_EQ(lines(c.line).size(), 1u);
        EXPECT_EQ(callsOf("video load"), 1u);
        engine().find("Rewarded")->get<ads::AdmobrewardAd>()->ShowRewardedAd();
        EXPECT_EQ(lines("Rewarded ad not loaded").size(), 1u);
    }
}

// The video is one for the process; a scene gone takes its handlers with it.
TEST_F(Advertising, AnUnloadedScenesHandlersNoLongerAnswerTheSharedVideo) {
    ads->videos = {Answer::Fill, 1};
    play("lose", "object Rewarded\n  component AdmobrewardAd\n");
    play("lose", "object Rewarded\n  component AdmobrewardAd\n");  // before the first answer came
    runFor(1.1);
    EXPECT_EQ(callsOf("video load"), 2u);
    EXPECT_EQ(lines("Rewarded Video ad loaded successfully").size(), 2u) << "one per answer, not one per scene ever loaded";
    play("empty", "object Nothing\n");
    kb::Log::get().clearCaptured();
    ads->rewardedVideo().load({}, "elsewhere");
    runFor(1.1);
    EXPECT_TRUE(lines("Rewarded Video ad loaded successfully").empty());
}

TEST_F(Advertising, SecondNetworkBannerShowsWhenItsPlacementIsReady) {
    struct Case {
        const char* what;
        Answer answer;
        double delay;
        size_t tests;  // placement tests until the banner shows (or in 3 s, when it never does)
        bool shown;
    } cases[] = {
        {"ready at once", Answer::Fill, 0, 1, true},
        {"ready after 1.2 s", Answer::Fill, 1.2, 4, true},  // tested at 0, 0.5, 1 and 1.5 s
        {"never ready", Answer::Never, 0, 6, false},        // every half second while the scene lasts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = std::make_unique<kb::ScriptedAdNetwork>();
        ads = n.get();
        kb::setAdNetwork(std::move(n));
        ads->placements = {c.answer, c.delay};
        play("loading", "object Ads\n  component VantorAdsBanner\n");
        runFor(3 - 1.0 / 60);
        EXPECT_EQ(ads->initialized, (std::vector<std::pair<std::string, bool>>{{KNOBBY_AD_GAME_ID, false}}));
        EXPECT_EQ(callsOf("second ready? Banner"), c.tests);
        EXPECT_EQ(ads->secondBannerShown(), c.shown);
        if (c.shown) {
            EXPECT_EQ(std::vector<std::string>(ads->calls.end() - 2, ads->calls.end()),
                      (std::vector<std::string>{"second banner position bottom", "second banner show Banner"}));
        }
        // The tests end with the scene.
        play("empty", "object Nothing\n");
        const size_t before = callsOf("second ready?");
        runFor(2);
        EXPECT_EQ(callsOf("second ready?"), before);
    }
}

TEST_F(Advertising, SecondNetworkBannerIsHiddenNotDestroyedAndNotAskedForWhereUnsupported) {
    play("loading", "object Ads\n  component VantorAdsBanner placementId=Top\n");
    EXPECT_EQ(ads->calls.back(), "second banner show Top");
    ads->calls.clear();
    play("level", "object Ads\n  component VantorAdsBannerHide\n");
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"second banner hide destroy=false"}));
    EXPECT_FALSE(ads->secondBannerShown());

    ads->supported = false;
    ads->calls.clear();
    play("loading", "object Ads\n  component VantorAdsBanner\n");
    runFor(2);
    EXPECT_TRUE(ads->calls.empty()) << "no set-up and no tests where the network cannot serve";
}

// ---- The real game's scenes, over the local network ----

struct GameAds : test::GameTest {
    // The local network afresh: nothing loaded by an earlier game of this process.
    void SetUp() override {
        GameTest::SetUp();
        kb::setAdNetwork(nullptr);
    }
    void TearDown() override {
        kb::setAdNetwork(nullptr);
        kb::setLocalAdLoadSeconds(2);
        GameTest::TearDown();
    }
    void click(const std::string& name) {
        press(name);
        session->step();
        release(name);
        session->step();
    }
    void escape() {
        engine().input().pushKey(kb::Key::Escape, true);
        session->step();
        engine().input().pushKey(kb::Key::Escape, false);
        session->step();
    }
    bool shown(const std::string& name) { return find(name) && find(name)->shown(); }
    // The canvas rect of a widget as drawn.
    struct Box {
        kb::Vec2 c, s;
        bool overlaps(const Box& o) const {
            return std::fabs(c.x - o.c.x) * 2 < s.x + o.s.x && std::fabs(c.y - o.c.y) * 2 < s.y + o.s.y;
        }
    };
    static Box box(const kb::Object& o) {
        auto* r = o.get<kb::UIRect>();
        kb::Vec2 s = r->worldSize();
        return {r->center(), {std::fabs(s.x), std::fabs(s.y)}};
    }
    // Every shown, active button of the scene (not of the banners and overlays) that the banner's rect covers.
    std::vector<std::string> buttonsUnder(const kb::Object& banner) {
        std::vector<std::string> out;
        std::vector<kb::Object*> stack;
        for (kb::Object* r : engine().roots())
            if (!r->floating() && !r->onTop()) stack.push_back(r);
        while (!stack.empty()) {
            kb::Object* o = stack.back();
            stack.pop_back();
            if (!o->shown()) continue;
            if (auto* b = o->get<kb::UIButton>(); b && b->active() && o->get<kb::UIRect>() && box(*o).overlaps(box(banner)))
                out.push_back(o->path());
            for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
        }
        return out;
    }
};

// The menus show the bottom banner clear of every button; a map's Go takes it
// down; the loading screen shows the second network's banner, clear of its
// bar; the level hides that one again.
TEST_F(GameAds, TheRoadToALevelCarriesItsBannersClearOfTheButtons) {
    start("home");
    runFor(2.1);
    kb::Object* banner = find("AdBanner");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->shown());
    EXPECT_EQ(buttonsUnder(*banner), std::vector<std::string>{});
    EXPECT_EQ(logLines("Banner Showwwwww").size(), 1u);
    // The controls panel over the home screen keeps its buttons clear of it too.
    click("Controls");
    ASSERT_TRUE(shown("ControlsPanel"));
    EXPECT_EQ(buttonsUnder(*banner), std::vector<std::string>{});
    click("ControlsClose");
    ASSERT_FALSE(shown("ControlsPanel"));

    click("Play");
    runFor(1);
    ASSERT_EQ(engine().activeSceneName(), "levelmenu");
    int banners = 0;
    for (kb::Object* r : engine().roots()) banners += r->name() == "AdBanner";
    EXPECT_EQ(banners, 1) << "home's banner went with home";
    runFor(2.1);
    banner = find("AdBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->shown());
    EXPECT_EQ(buttonsUnder(*banner), std::vector<std::string>{});
    for (int level : {1, 7, 12}) {
        SCOPED_TRACE(level);
        click("Level" + std::to_string(level));
        ASSERT_TRUE(shown("level" + std::to_string(level)));
        EXPECT_EQ(buttonsUnder(*banner), std::vector<std::string>{});
        click("level" + std::to_string(level) + "/Close");
    }
    click("Level1");
    click("Go");
    EXPECT_EQ(logLines("Banner Destroy").size(), 1u);
    ASSERT_EQ(engine().activeSceneName(), "loading");
    EXPECT_EQ(find("AdBanner"), nullptr);

    runFor(2.6);  // the placement is ready 2 s after the set-up, and tested every half second
    kb::Object* second = find("SecondAdBanner");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->shown());
    EXPECT_FALSE(box(*second).overlaps(box(*find("Loader/Bar"))));
    EXPECT_EQ(buttonsUnder(*second), std::vector<std::string>{});

    runFor(4);
    ASSERT_EQ(engine().activeSceneName(), "level1");
    runFor(0.1);
    ASSERT_NE(find("SecondAdBanner"), nullptr);
    EXPECT_FALSE(find("SecondAdBanner")->shown()) << "the drive buttons stay clear";
}

// The loss panel's video: not there at once, then loaded, played over the
// panel, closed by Escape without the panel's Home seeing the key.
TEST_F(GameAds, TheLossPanelsVideoPlaysOverThePanelAndEscapeClosesItFirst) {
    start("level1");
    runFor(0.1);
    find("LossTrigger")->get<ride::EndGame>()->onTriggerEnter2D(*find("HeadHit")->get<kb::Collider2D>());
    ASSERT_TRUE(shown("WatchVideo"));
    click("WatchVideo");
    EXPECT_EQ(logLines("Rewarded ad not loaded").size(), 1u);
    EXPECT_EQ(kb::findServiceOverlay("VideoOverlay"), nullptr);
    runFor(2);
    EXPECT_EQ(logLines("Rewarded Video ad loaded successfully").size(), 1u);
    click("WatchVideo");
    ASSERT_NE(kb::findServiceOverlay("VideoOverlay"), nullptr);
    runFor(1);
    escape();
    runFor(1);
    EXPECT_EQ(kb::findServiceOverlay("VideoOverlay"), nullptr);
    EXPECT_EQ(engine().activeSceneName(), "level1") << "the key closed the video only";
    EXPECT_TRUE(shown("LosePanel"));
    escape();
    runFor(1);
    EXPECT_EQ(engine().activeSceneName(), "home") << "with the video gone, the back key is the panel's Home";
}

}  // namespace
