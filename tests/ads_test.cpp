// The ad networks' providers: the local placeholder banners (floating over the
// scene, taking only the presses inside them), the single rewarded video with
// its events and its placeholder screen, the second network's placements and
// banner, and the scripted network's answers on every path.
#include <gtest/gtest.h>

#include <optional>

#include "platform/services/ads.h"
#include "platform/services/service_overlay.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets.h"
#include "tests/harness.h"

namespace {

// Counts completed presses on its object, and Escape presses as the pause toggle reads them.
class PressCounter : public kb::Component {
public:
    // Both only grow, and a press counts only once it completes. Escapes counts the frames in
    // which backPressed() still reports the key, so a key an overlay has already taken leaves it
    // as it was.
    int presses = 0, escapes = 0;
    void onPressCompleted() override { ++presses; }
    void onUpdate() override {
        if (kb::engine().input().backPressed()) ++escapes;
    }
};

using test::has;
using test::textsUnder;

// Each test starts on the local network with the scene "plain" loaded and ends by putting back the
// process-wide ad settings. Tests that want fixed answers swap the network through scripted().
class AdsTest : public test::SceneTest {
protected:
    // The component must be registered before the load, because the scene text names it. The
    // button spans x 340 to 940 and the 320 wide bottom banner only 480 to 800, so a tap can land
    // on the button and still miss the banner.
    void SetUp() override {
        SceneTest::SetUp();
        kb::Registry::get().add<PressCounter>("AdsTestPressCounter");
        kb::setAdNetwork(nullptr);
        // A plain scene with a button where the bottom banner goes, and one beside it.
        writeScene("plain", "object Under pos=640,25\n  component UIRect size=600,50\n  component UIButton\n"
                            "  component AdsTestPressCounter\n");
        load("plain");
    }
    // The network and both durations outlive a fixture. Tests here set them to 0 or 3 seconds
    // while others count on a 2 second load, so a value left behind would shift the timing of the
    // next test.
    void TearDown() override {
        kb::setAdNetwork(nullptr);
        kb::setLocalAdLoadSeconds(2);
        kb::setLocalVideoSeconds(15);
        SceneTest::TearDown();
    }
    // The reference is taken before the move and stays good after it, since only the ownership
    // changes hands. It dies at the next setAdNetwork(), including the one made by a further call
    // of scripted().
    kb::ScriptedAdNetwork& scripted() {
        auto n = std::make_unique<kb::ScriptedAdNetwork>();
        kb::ScriptedAdNetwork& r = *n;
        kb::setAdNetwork(std::move(n));
        return r;
    }
    // Looks the object up on each call because a scene load replaces it: a kept reference would
    // dangle, and the counts start again at 0 after load("plain").
    PressCounter& under() { return *engine().find("Under")->get<PressCounter>(); }
    void play(const std::string& name, const std::string& text) {
        writeScene(name, text);
        load(name);
        frames(1);
    }
    // Press and release get a frame each, so the scene sees the pointer go down before it comes up
    // and the press can complete. The pointer is left up for the next tap.
    void tap(kb::Vec2 at) {
        engine().input().pushPointer(at, true);
        frames(1);
        engine().input().pushPointer(at, false);
        frames(1);
    }
    // Releasing the key in its own frame lets the next call count as a new press, which the video
    // test relies on when it presses Escape twice.
    void pressEscape() {
        engine().input().pushKey(kb::Key::Escape, true);
        frames(1);
        engine().input().pushKey(kb::Key::Escape, false);
        frames(1);
    }
    // Gives "(none)" when the video screen is gone, so a comparison fails with readable text
    // instead of going through a null pointer.
    std::string countdown() {
        kb::Object* c = engine().find("VideoOverlay/Panel/Countdown");
        return c ? c->get<kb::TextLabel>()->text : "(none)";
    }
};

// ---- Local banners ----

TEST_F(AdsTest, LocalBannerAppearsWhenLoadedAtItsPlaceAndTakesOnlyThePressesOnIt) {
    auto banner = kb::adNetwork().createBanner("unit-b", kb::AdSize::standard(), kb::AdPosition::Bottom);
    // The view exists from createBanner() on, hidden until the ad has loaded, so it can be found
    // and measured before load().
    kb::Object* view = engine().find("AdBanner");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->floating());
    EXPECT_FALSE(view->onTop());
    // The y of 25 is half the banner's height of 50: its lower edge rests on the bottom of the
    // canvas, with y growing upwards.
    EXPECT_EQ(view->position(), (kb::Vec3{640, 25, 0}));
    EXPECT_EQ(view->get<kb::UIRect>()->size, (kb::Vec2{320, 50}));
    EXPECT_FALSE(view->shown()) << "nothing shows before the ad has loaded";
    banner->load({});
    // The two waits bracket the 2 second load: 1.9 s is still too early, 2.1 s in total is past
    // it.
    runFor(1.9);
    EXPECT_FALSE(view->shown());
    runFor(0.2);
    ASSERT_TRUE(view->shown());
    auto texts = textsUnder(*view);
    EXPECT_TRUE(has(texts, "Advertisement"));
    EXPECT_TRUE(has(texts, "placeholder banner \xE2\x80\x94 nothing is sold here"));

    // On the banner the press is the banner's; beside it the scene's button gets it.
    tap({640, 25});
    EXPECT_EQ(under().presses, 0);
    // x 900 is inside the button, which ends at 940, but beyond the banner's edge at 800.
    tap({900, 25});
    EXPECT_EQ(under().presses, 1);

    // Hidden, shown again, kept through a scene load, then gone for good.
    banner->hide();
    EXPECT_FALSE(view->shown());
    tap({640, 25});
    EXPECT_EQ(under().presses, 2) << "a hidden banner takes nothing";
    banner->show();
    // The load replaces the scene's own objects, while the floating view must stay the very same
    // object, hence the pointer comparison.
    load("plain");
    ASSERT_EQ(engine().find("AdBanner"), view);
    EXPECT_TRUE(view->shown());
    banner->destroy();
    // The view is hidden by destroy() itself but leaves the engine only by the next frame, so this
    // is the last point at which the pointer may be used.
    EXPECT_FALSE(view->shown()) << "gone from the screen at once";
    frames(1);
    EXPECT_EQ(engine().find("AdBanner"), nullptr);
}

// A drag that starts on a banner moves nothing under it; one beside it does.
TEST_F(AdsTest, ABannerKeepsItsPressesFromTheSlidersUnderIt) {
    // The slider spans x 40 to 1240, far wider than the banner over its middle, so a drag can
    // start on either.
    play("slider", "object Slide pos=640,25\n  component UIRect size=1200,40\n"
                   "  component Slider minValue=0 maxValue=100 value=50\n");
    kb::setLocalAdLoadSeconds(0);
    auto banner = kb::adNetwork().createBanner("unit-b", kb::AdSize::standard(), kb::AdPosition::Bottom);
    banner->load({});
    frames(1);
    auto* slider = engine().find("Slide")->get<kb::Slider>();
    auto drag = [&](kb::Vec2 from, kb::Vec2 to) {
        engine().input().pushPointer(from, true);
        frames(1);
        engine().input().pushPointerMove(to);
        frames(1);
        engine().input().pushPointer(to, false);
        frames(1);
    };
    // Starts on the banner and ends well outside it, at x 100, where the slider would read about
    // 5. The value staying at 50 shows that the place where a press begins decides who owns it.
    drag({640, 25}, {100, 25});
    EXPECT_FLOAT_EQ(slider->value(), 50) << "the press was the banner's";
    // Starts beyond the banner's edge at 800 and ends at the slider's right end, 1240, which is
    // its maximum of 100.
    drag({1000, 25}, {1240, 25});
    EXPECT_FLOAT_EQ(slider->value(), 100);
}

TEST_F(AdsTest, LocalBannerDroppedOrDroppedWhileLoadingLeavesNothing) {
    auto centre = kb::adNetwork().createBanner("unit-c", kb::AdSize::standard(), kb::AdPosition::Center);
    EXPECT_EQ(engine().find("AdBanner")->position(), (kb::Vec3{640, 360, 0}));
    centre->load({});
    // The load is still on its way when the handle is dropped. Running 3 s passes the moment its
    // answer was due, so a late answer that brought the view back would be caught.
    centre.reset();
    runFor(3);
    EXPECT_EQ(engine().find("AdBanner"), nullptr);
}

// ---- The local rewarded video ----

TEST_F(AdsTest, LocalVideoLoadsOnceForEverySubscriberThenPlaysItsCountdownAndClosesOnEscape) {
    kb::setLocalVideoSeconds(3);
    kb::RewardedVideo& video = kb::adNetwork().rewardedVideo();
    EXPECT_EQ(&video, &kb::adNetwork().rewardedVideo()) << "one object for the process";
    int first = 0, second = 0, failed = 0;
    // The returned subscription has to be kept in a variable: dropping it ends the handler's
    // calls, as the reset of b further down shows.
    auto a = video.onLoaded([&](kb::RewardedVideo& sender, const kb::AdEventArgs&) {
        EXPECT_EQ(&sender, &video);
        ++first;
    });
    // Held in an optional so that this one subscription can be ended in mid-test while the first
    // stays live.
    std::optional<kb::AdSubscription> b = video.onLoaded([&](kb::RewardedVideo&, const kb::AdEventArgs&) { ++second; });
    auto c = video.onFailedToLoad([&](kb::RewardedVideo&, const kb::AdFailedToLoadEventArgs&) { ++failed; });
    video.load({}, "unit-v");
    video.load({}, "unit-v");  // while loading: the one answer serves both
    engine().time().timeScale = 0;  // a paused game still gets its video
    runFor(1.9);
    EXPECT_FALSE(video.loaded());
    runFor(0.2);
    EXPECT_TRUE(video.loaded());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(failed, 0);

    // Asked again once loaded: answered at the next frame, to the live subscriptions only.
    b.reset();
    video.load({}, "unit-v");
    EXPECT_EQ(first, 1) << "never inside the call";
    frames(1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);

    // This scene is not loaded again during the test, so the pointer stays good until the Escape
    // checks at the end.
    kb::Object* game = engine().find("Under");
    video.show();
    EXPECT_FALSE(video.loaded()) << "a shown video is used up";
    kb::Object* screen = kb::findServiceOverlay("VideoOverlay");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->onTop());
    auto texts = textsUnder(*screen);
    EXPECT_TRUE(has(texts, "Advertisement"));
    EXPECT_TRUE(has(texts, "placeholder video \xE2\x80\x94 nothing is being sold"));
    EXPECT_TRUE(has(texts, "unit-v"));
    EXPECT_EQ(countdown(), "The video ends in 3 s");
    // Just past one second: 61 frames are about 1.017 s, leaving about 1.98 s, which the label
    // gives as 2.
    runFor(1.02);
    EXPECT_EQ(countdown(), "The video ends in 2 s");
    kb::Object* bar = engine().find("VideoOverlay/Panel/Track/Bar");
    // The bar grows with the time played, to 720 at the end: 720 * 1.017 / 3 is 244. One frame
    // adds 4 units, so a tolerance of 1 still catches a count that is off by a single frame.
    EXPECT_NEAR(bar->get<kb::UIRect>()->size.x, 720 * (61.0 / 60) / 3, 1);  // 61 frames of the 3 s
    runFor(2);
    EXPECT_EQ(countdown(), "The video has ended");
    EXPECT_FLOAT_EQ(bar->get<kb::UIRect>()->size.x, 720);
    EXPECT_EQ(engine().time().timeScale, 0.f) << "the video does not touch the game's clock";

    // Escape closes it before the game's own back key sees the press.
    pressEscape();
    EXPECT_EQ(kb::findServiceOverlay("VideoOverlay"), nullptr);
    // The counter runs in the same frames as the press, so 0 here means that the key was used up
    // by the video screen. The second press, with no screen open, reaches it.
    EXPECT_EQ(game->get<PressCounter>()->escapes, 0);
    pressEscape();
    EXPECT_EQ(game->get<PressCounter>()->escapes, 1);
    video.show();
    EXPECT_EQ(kb::findServiceOverlay("VideoOverlay"), nullptr) << "nothing to show until the next load";
}

TEST_F(AdsTest, LocalVideoLoadLostWithItsEngineStartsAfreshInTheNext) {
    kb::RewardedVideo& video = kb::adNetwork().rewardedVideo();
    video.load({}, "unit-v");
    frames(1);
    // A new game: the first engine goes with the load on its way.
    eng.reset();
    // The old engine is destroyed before the new one is built, and the fixture's store, audio and
    // renderer are handed over again. The video object belongs to the network and not to the
    // engine, so the same reference is used on both sides.
    eng = std::make_unique<kb::Engine>(assets);
    eng->setStore(store.get());
    eng->setAudio(&audio);
    eng->setRenderer(&renderer);
    load("plain");
    int loaded = 0;
    auto s = video.onLoaded([&](kb::RewardedVideo&, const kb::AdEventArgs&) { ++loaded; });
    // A second load during a running one only joins it. If the video still believed the lost load
    // was under way, this request would get no answer, so exactly one event proves that state was
    // dropped.
    video.load({}, "unit-v");
    runFor(2.1);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(video.loaded());
}

// ---- The local second network ----

TEST_F(AdsTest, LocalSecondNetworkPlacementReadyAfterItsSetUpAndBannerHiddenNotDestroyed) {
    kb::AdNetwork& ads = kb::adNetwork();
    EXPECT_FALSE(ads.secondNetworkPlacementReady("Banner")) << "nothing before the set-up";
    ads.showSecondNetworkBanner("Banner");
    EXPECT_EQ(engine().find("SecondAdBanner"), nullptr) << "a placement not ready shows nothing";
    // The 2 seconds until the placement is ready count from this call, not from the refused show
    // before it.
    ads.initializeSecondNetwork("1234567", false);
    runFor(1.9);
    EXPECT_FALSE(ads.secondNetworkPlacementReady("Banner"));
    runFor(0.2);
    EXPECT_TRUE(ads.secondNetworkPlacementReady("Banner"));
    ads.setSecondNetworkBannerPosition(kb::AdPosition::Bottom);
    ads.showSecondNetworkBanner("Banner");
    kb::Object* view = engine().find("SecondAdBanner");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->shown());
    EXPECT_TRUE(view->floating());
    EXPECT_EQ(view->position(), (kb::Vec3{640, 25, 0}));
    EXPECT_TRUE(has(textsUnder(*view), "Advertisement"));

    load("plain");
    EXPECT_TRUE(view->shown()) << "the network's banner outlives the scene";
    ads.hideSecondNetworkBanner(false);
    // The frame gives a removal time to take effect, so finding the same view afterwards really
    // means that it was only hidden.
    frames(1);
    ASSERT_EQ(engine().find("SecondAdBanner"), view) << "hidden, not destroyed";
    EXPECT_FALSE(view->shown());
    ads.showSecondNetworkBanner("Banner");
    EXPECT_TRUE(view->shown());
    // With true the view itself goes, and it is no longer found after the next frame.
    ads.hideSecondNetworkBanner(true);
    frames(1);
    EXPECT_EQ(engine().find("SecondAdBanner"), nullptr);
}

// ---- The scripted network ----

TEST_F(AdsTest, ScriptedBannersFillDeclineFailOrWaitAsSet) {
    kb::ScriptedAdNetwork& n = scripted();
    struct Case {
        kb::ScriptedAdNetwork::Answer answer;
        double delay;
        bool showsAtOnce, showsLater;
    } cases[] = {
        {kb::ScriptedAdNetwork::Answer::Fill, 0, true, true},
        {kb::ScriptedAdNetwork::Answer::Fill, 1, false, true},
        {kb::ScriptedAdNetwork::Answer::Decline, 0, false, false},
        {kb::ScriptedAdNetwork::Answer::Fail, 0, false, false},
        {kb::ScriptedAdNetwork::Answer::Never, 0, false, false},
    };
    for (const Case& c : cases) {
        // Builds a number that tells the cases apart: the answer fills the tens and the delay the
        // units, so the two Fill cases differ by 1.
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.delay);
        n.banners = {c.answer, c.delay};
        auto b = n.createBanner("u", kb::AdSize::standard(), kb::AdPosition::Bottom);
        b->load({});
        // No frame has run since load(), so a Fill without delay must have been answered inside
        // the call, unlike the rewarded video's.
        EXPECT_EQ(n.bannersShowing(), c.showsAtOnce ? 1 : 0);
        runFor(1.1);
        EXPECT_EQ(n.bannersShowing(), c.showsLater ? 1 : 0);
        b->hide();
        EXPECT_EQ(n.bannersShowing(), 0);
        b.reset();  // dropping a view destroys it
    }
    // One for each of the five cases. The count is of banners ever created, so dropping them does
    // not lower it.
    EXPECT_EQ(n.bannersCreated(), 5);
    n.calls.clear();
    auto b = n.createBanner("u", kb::AdSize::standard(), kb::AdPosition::Center);
    b->load({"ABCDEF0123456789"});
    b->show();
    b->destroy();
    // Dropping a banner already destroyed must not add a second "banner destroy" to the call list
    // compared next.
    b.reset();
    EXPECT_EQ(n.calls, (std::vector<std::string>{"banner create u center 320x50", "banner load test device ABCDEF0123456789",
                                                 "banner show", "banner destroy"}));
    EXPECT_EQ(engine().find("AdBanner"), nullptr) << "the scripted network draws nothing";
}

TEST_F(AdsTest, ScriptedVideoAndInterstitialAnswerAsSetAndNeverInsideTheCall) {
    kb::ScriptedAdNetwork& n = scripted();
    kb::RewardedVideo& video = n.rewardedVideo();
    std::vector<std::string> events;
    // Both handlers write to one list, so a wrong kind of event or a repeated one breaks the exact
    // comparison in the loop.
    auto a = video.onLoaded([&](kb::RewardedVideo&, const kb::AdEventArgs&) { events.push_back("loaded"); });
    auto f = video.onFailedToLoad(
        [&](kb::RewardedVideo&, const kb::AdFailedToLoadEventArgs& e) { events.push_back("failed: " + e.message); });
    struct Case {
        kb::ScriptedAdNetwork::Answer answer;
        double delay;
        const char* event;  // "" for none
    } cases[] = {
        {kb::ScriptedAdNetwork::Answer::Fill, 0, "loaded"},
        {kb::ScriptedAdNetwork::Answer::Fill, 1, "loaded"},
        {kb::ScriptedAdNetwork::Answer::Decline, 0, "failed: No fill"},
        {kb::ScriptedAdNetwork::Answer::Fail, 1, "failed: Network error"},
        {kb::ScriptedAdNetwork::Answer::Never, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        events.clear();
        n.videos = {c.answer, c.delay};
        video.load({}, "unit-r");
        EXPECT_TRUE(events.empty());
        frames(1);
        // After one frame only the answers without delay are in: the declined case has its event
        // already, the network error with its 1 s delay has none yet, and Never stays at 0
        // throughout.
        EXPECT_EQ(events.size(), c.delay == 0 && *c.event ? 1u : 0u);
        runFor(1.1);
        EXPECT_EQ(events, *c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        // Showing uses the video up, so the next case does not start with one still loaded from
        // this case.
        if (video.loaded()) video.show();
        EXPECT_FALSE(video.loaded());
    }

    // The interstitial: filled at once or later, or never for the other answers.
    struct Full {
        kb::ScriptedAdNetwork::Answer answer;
        double delay;
        bool atOnce, later;
    } full[] = {
        {kb::ScriptedAdNetwork::Answer::Fill, 0, true, true},
        {kb::ScriptedAdNetwork::Answer::Fill, 1, false, true},
        {kb::ScriptedAdNetwork::Answer::Decline, 0, false, false},
        {kb::ScriptedAdNetwork::Answer::Fail, 0, false, false},
    };
    for (const Full& c : full) {
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.delay);
        n.interstitials = {c.answer, c.delay};
        auto ad = n.createInterstitial("unit-i");
        ad->load({});
        // Checked before any frame: an interstitial without delay is filled inside load(), where
        // the video would wait for the next frame.
        EXPECT_EQ(ad->loaded(), c.atOnce);
        runFor(1.1);
        EXPECT_EQ(ad->loaded(), c.later);
    }
}

TEST_F(AdsTest, ScriptedSecondNetworkReadyAtOnceAfterADelayOrNever) {
    struct Case {
        kb::ScriptedAdNetwork::Answer answer;
        double delay;
        bool atOnce, after;
    } cases[] = {
        {kb::ScriptedAdNetwork::Answer::Fill, 0, true, true},
        {kb::ScriptedAdNetwork::Answer::Fill, 1, false, true},
        {kb::ScriptedAdNetwork::Answer::Decline, 0, false, false},
        {kb::ScriptedAdNetwork::Answer::Never, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.delay);
        // A new network for each case, because a set-up lasts as long as its network and would
        // break the check that nothing is ready beforehand. The previous case's network is gone
        // from here on.
        kb::ScriptedAdNetwork& n = scripted();
        n.placements = {c.answer, c.delay};
        EXPECT_FALSE(n.secondNetworkPlacementReady("Banner")) << "nothing before the set-up";
        n.initializeSecondNetwork("7654321", false);
        EXPECT_EQ(n.secondNetworkPlacementReady("Banner"), c.atOnce);
        runFor(1.1);
        EXPECT_EQ(n.secondNetworkPlacementReady("Banner"), c.after);
        n.showSecondNetworkBanner("Banner");
        // Showing a placement that is not ready leaves the banner off, so the expected value is
        // the same as for readiness.
        EXPECT_EQ(n.secondBannerShown(), c.after);
        n.hideSecondNetworkBanner(false);
        EXPECT_FALSE(n.secondBannerShown());
    }
    kb::ScriptedAdNetwork& n = scripted();
    n.supported = false;
    EXPECT_FALSE(n.secondNetworkSupported());
}

// What a scripted network handed out stops counting once the network is gone.
TEST_F(AdsTest, ScriptedPiecesOutliveTheirNetworkQuietly) {
    kb::ScriptedAdNetwork& n = scripted();
    // Keeps the banner's answer pending for 1 s, so that the network can be removed while it is on
    // its way.
    n.banners.delay = 1;
    auto b = n.createBanner("u", kb::AdSize::standard(), kb::AdPosition::Bottom);
    auto i = n.createInterstitial("i");
    b->load({});
    // Destroys the scripted network, so n must not be used below. The banner and the interstitial
    // belong to the test and live on.
    kb::setAdNetwork(nullptr);
    // Runs past the moment the banner's answer was due, so that it falls with its network already
    // gone.
    runFor(1.1);
    b->show();
    b->destroy();
    // The calls from here on reach pieces without a network: they must pass without effect, and
    // the load must leave nothing loaded.
    i->load({});
    i->show();
    EXPECT_FALSE(i->loaded());
}

}  // namespace
