// A whole Ride run on "level1": pickups, the goal, losses, the result panels,
// the pause, the screen buttons, the fade, the camera and the backdrop.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "menus/fading.h"
#include "menus/screen_buttons.h"
#include "platform/services/ads.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/services/games_service.h"
#include "platform/physics/physics2d.h"
#include "platform/ui/ui.h"
#include "ads/admanager.h"
#include "results/gpgs_ids.h"
#include "results/main_result.h"
#include "ride/level_end.h"
#include "ride/parallax.h"
#include "ride/pickups.h"
#include "ride/run_time.h"
#include "ride/score.h"
#include "ride/timer.h"
#include "tests/harness.h"

namespace {

// Builds expected texts with the game's own split and format functions, so a test that uses it
// checks which time a panel shows and not how the digits are written.
std::string timeText(float t) {
    int m;
    float s;
    ride::splitRunTime(t, m, s);
    return ride::runTimeText(m, s);
}

// Fixture for the ride tests: a GameTest whose games service and ad network are scripted, so tests
// choose the answers and count the calls. The helpers below drive the run by direct trigger calls,
// button presses and keys.
struct RideRun : test::GameTest {
    // Borrowed pointer: SetUp gives the object itself to the service registry, so this must not be
    // used once TearDown has taken the service out. The same holds for ads.
    kb::ScriptedGamesService* games = nullptr;
    kb::ScriptedAdNetwork* ads = nullptr;

    void SetUp() override {
        GameTest::SetUp();
        auto g = std::make_unique<kb::ScriptedGamesService>();
        // The raw pointer has to be taken before the move on the next line, since the unique_ptr
        // is null afterwards.
        games = g.get();
        kb::setGamesService(std::move(g));
        auto a = std::make_unique<kb::ScriptedAdNetwork>();
        ads = a.get();
        kb::setAdNetwork(std::move(a));
    }
    void TearDown() override {
        // The base is torn down first, while the scripted services are still installed; only then
        // are they taken out, so the next test starts without them.
        GameTest::TearDown();
        kb::setGamesService(nullptr);
        kb::setAdNetwork(nullptr);
    }
    // The name must belong to an object that carries a TextLabel, as neither lookup is checked.
    // The other lookup helpers likewise need their object to exist.
    std::string text(const char* name) { return find(name)->get<kb::TextLabel>()->text; }
    bool shown(const char* name) { return find(name)->shown(); }
    kb::Collider2D& collider(const char* name) { return *find(name)->get<kb::Collider2D>(); }
    // Ends the run as the physics would: the vehicle at the goal, or the head in the loss trigger.
    void win() { find("Goal")->get<ride::Goal>()->onTriggerEnter2D(collider("Vehicle")); }
    // Both helpers call the handler directly and step no frame. A panel checked straight after
    // them was therefore switched by the handler itself, while anything done at the end of a frame
    // needs a runFor first.
    void lose() { find("LossTrigger")->get<ride::EndGame>()->onTriggerEnter2D(collider("HeadHit")); }
    // Plants a run whose clock started and reads the given time (the result
    // panels take only timed runs).
    void timedRun(float seconds) {
        // Marking the clock as Timed matters as much as the time: a run still Waiting stores and
        // reports nothing, as the test of the never started clock shows.
        ride::timer::run = ride::timer::Run::Timed;
        ride::timer::totaltime = seconds;
        // Keeps the split fields in step with the total: 30 s becomes 0 minutes and 30 seconds.
        ride::splitRunTime(seconds, ride::timer::minutes, ride::timer::seconds);
    }
    // Holds the button for one frame and lets it go for another, so a click costs two frames,
    // about 0.033 s of engine time. Tests that time a delay from a click allow for that.
    void click(const char* name) {
        press(name);
        runFor(1.0 / 60);
        release(name);
        runFor(1.0 / 60);
    }
    // Sends the key down and up with a frame for each, so every call is one whole press and two
    // calls in a row are two presses.
    void escape() {
        engine().input().pushKey(kb::Key::Escape, true);
        runFor(1.0 / 60);
        engine().input().pushKey(kb::Key::Escape, false);
        runFor(1.0 / 60);
    }
};

// Plays the recorded input through the real physics, so a change in the bike, the level or the
// step order can make this fail although the win logic is untouched.
TEST_F(RideRun, TheWinningScriptTakesEveryPickupAndWins) {
    start("level1");
    kb::Driver script = kb::Driver::load(std::string(KNOBBY_ASSETS) + "/scripts/level1.win");
    EXPECT_EQ(text("Score"), "0 / 3");
    double t = 0;
    // The 45 s limit ends the loop when the bike never reaches the goal; the ASSERT after the loop
    // then reports it.
    while (!shown("WinPanel") && t < 45) {
        // The script gets the time that the coming step will reach, one frame ahead of the clock,
        // so its input is in place before that step runs.
        t = engine().time().unscaledTime + 1.0 / 60;
        script.run(engine(), t);
        session->step();
        // An ASSERT rather than an EXPECT: a crash leaves the test at once and prints its moment,
        // instead of stepping a lost run on to the time limit.
        ASSERT_FALSE(shown("LosePanel")) << "crashed at " << t;
    }
    ASSERT_TRUE(shown("WinPanel"));
    EXPECT_EQ(ride::Score::scoreAmount, 3);
    EXPECT_EQ(text("Score"), "3 / 3");
    EXPECT_FALSE(shown("InGame"));
    EXPECT_FALSE(shown("Vehicle"));
    float run = ride::timer::totaltime;
    EXPECT_GT(run, 7.0f) << "a winning run must take well over 7 s";
    // No best time was stored before, so the first win has to store its own total, and both panel
    // texts then show the same time.
    EXPECT_FLOAT_EQ(store().getFloat("Timelevel1"), run);
    EXPECT_EQ(text("RunTime"), text("BestTime"));
    EXPECT_EQ(store().getInt("LevelComplete"), 3);
    EXPECT_EQ(store().getInt("Starslevel1"), 3) << "the level's card shows the stars of the run";
    EXPECT_FALSE(find("Pickup1/Star")->shown());
}

TEST_F(RideRun, LandingOnTheHeadLosesTheRunWithItsSounds) {
    start("level1");
    // By 4.5 s the countdown is over, as GO comes at 4 s, so the crash happens in a running game.
    runUntil(4.5);
    kb::Object* bike = find("Vehicle");
    kb::Vec3 p = bike->position();
    // Lifted by 2.5 and turned half round, the bike falls onto the head by itself. The loss then
    // comes from a real contact and not from a direct handler call.
    bike->setPosition({p.x, p.y + 2.5f, 0});
    bike->setRotation(kb::Quat::euler(0, 0, 180));  // upside down, head first
    runFor(2);
    EXPECT_TRUE(shown("LosePanel"));
    EXPECT_EQ(store().getInt("gameover"), 1);
    // The flags gather over all recorded sounds, so their order and any other sounds do not
    // matter. Source and clip must match together, so each sound has to come from its own trigger.
    bool crashed = false, lost = false;
    for (auto& r : session->recorder()->played()) {
        crashed |= r.source == "CrashTrigger" && r.clip == "crash";
        lost |= r.source == "LossTrigger" && r.clip == "lose";
    }
    EXPECT_TRUE(crashed);
    EXPECT_TRUE(lost);
}

// A bike whose body stops being a number mid-run is a fault of the run, not
// a loss: one error line naming it, status 1, and nothing stored of the run.
TEST_F(RideRun, ABikeGoneNonFiniteEndsTheRunAsAFaultNotALoss) {
    knobby::Options o;
    o.scene = "level1";
    o.dataDir = dataDir;
    // The limit of 30 s lies far behind the fault at 6 s, so ending before 7 s shows that the
    // fault stopped the run and not the limit.
    o.seconds = 30;
    start(o);
    runUntil(6);  // the clock runs from GO at 4 s: a loss now would be kept
    ASSERT_FALSE(shown("LosePanel"));
    // The store is copied while the run is still healthy and compared entry by entry below, so
    // anything the faulty ending wrote would show.
    std::vector<kb::Store::Entry> before = store().entries();
    // Earlier lines are dropped so that the count of exactly one error covers only what follows
    // the fault.
    kb::Log::get().clearCaptured();
    // An infinite speed makes the position non-finite once the physics steps with it, without any
    // contact that could count as a loss.
    find("Vehicle")->get<kb::RigidBody2D>()->setVelocity({std::numeric_limits<float>::infinity(), 0});
    EXPECT_EQ(session->runHeadless(nullptr), 1);
    std::vector<std::string> errors = logLines(" error ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("physics: object 'Vehicle"), std::string::npos) << errors[0];
    EXPECT_LT(engine().time().unscaledTime, 7) << "the run ends at the fault";
    EXPECT_FALSE(shown("LosePanel"));
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/replays/level1.last.replay")) << "no replay of a lost run";
    std::vector<kb::Store::Entry> after = store().entries();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(after.size(), before.size()) << "nothing stored";
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].key + "=" + after[i].value, before[i].key + "=" + before[i].value);
}

// Sets the count directly and touches the goal twice in one scene: with 2 nothing happens, with 3
// the run is won. A contact that comes too early must therefore not use up the goal.
TEST_F(RideRun, TheGoalNeedsThreePickups) {
    start("level1");
    runFor(0.1);
    ride::Score::scoreAmount = 2;
    win();
    EXPECT_FALSE(shown("WinPanel"));
    ride::Score::scoreAmount = 3;
    win();
    EXPECT_TRUE(shown("WinPanel"));
}

// Covers the stored star count for one level. A win writes the larger of the stored and the new
// count: 2 stored and 3 taken gives 3, while 4 stored and 3 taken stays 4. A loss, or a goal
// reached with too few pickups, leaves the entry as it was.
TEST_F(RideRun, AWinRaisesTheLevelsStarsAndNeverLowersThem) {
    enum End { Win, Loss };
    struct Case {
        const char* what;
        int stored;  // -1: none
        int pickups;
        End end;
        int expected;  // -1: still none
    } cases[] = {
        {"the first win", -1, 3, Win, 3},
        {"a win over an older, lower count", 2, 3, Win, 3},
        {"a win under a higher count keeps it", 4, 3, Win, 4},
        {"two stars at the goal win nothing and write nothing", 3, 2, Win, 3},
        {"a loss writes nothing, however many were taken", -1, 3, Loss, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("level1");
        // The store outlives start(), so without this the count left by one case would decide the
        // next; the last case in particular needs the entry to be absent.
        store().remove("Starslevel1");
        // A negative count leaves the entry absent, which is a different case from a stored 0.
        if (c.stored >= 0) store().setInt("Starslevel1", c.stored);
        runFor(0.1);
        timedRun(30);
        ride::Score::scoreAmount = c.pickups;
        if (c.end == Win) win();
        else lose();
        EXPECT_EQ(shown("WinPanel"), c.end == Win && c.pickups >= 3);
        // Absence is tested with has(), since getInt gives 0 for a missing entry as well.
        if (c.expected < 0) EXPECT_FALSE(store().has("Starslevel1"));
        else EXPECT_EQ(store().getInt("Starslevel1"), c.expected);
        EXPECT_FALSE(store().has("Starslevel2")) << "only the level ridden";
    }
}

// Pins both thresholds. A win stores its time when the old one is below 1.0 or not faster than the
// new one: 30 replaces 0.99 but not 1.0, and 7.0 replaces 7.0. A loss erases a stored time up to
// and including 7.0, while 7.01 stays.
TEST_F(RideRun, BestTimeThresholdsOnTheWinAndLossPanels) {
    struct Case {
        float stored;
        float run;
        bool stores;       // the win stores the run
        bool lossErases;   // a loss would erase the stored value
    } cases[] = {
        {0.0f, 12.5f, true, true},    // none yet
        {0.99f, 30.0f, true, true},   // below 1.0 counts as none, even for a slower run
        {1.0f, 30.0f, false, true},   // a real best time that stands
        {7.0f, 7.0f, true, true},     // as fast as the best counts as new; 7.0 is erased at a loss
        {7.01f, 9.0f, false, false},  // above 7 survives a loss
        {20.0f, 15.0f, true, false},
    };
    // Each case rides the level twice, once to a win and once to a loss. The stored value is
    // planted again for the second ride because the win may have replaced it.
    for (auto& c : cases) {
        start("level1");
        store().setFloat("Timelevel1", c.stored);
        runFor(0.1);
        timedRun(c.run);
        ride::Score::scoreAmount = 3;
        win();
        runFor(1.0 / 60);  // the best time is stored with its replay at the end of the frame
        EXPECT_FLOAT_EQ(store().getFloat("Timelevel1"), c.stores ? c.run : c.stored) << c.stored << " vs " << c.run;
        EXPECT_EQ(text("BestTime"), timeText(c.stores ? c.run : c.stored));

        start("level1");
        store().setFloat("Timelevel1", c.stored);
        runFor(0.1);
        // No time is planted here: whether a loss erases the best time depends on the stored value
        // alone, not on the run that was lost.
        lose();
        EXPECT_EQ(store().has("Timelevel1"), !c.lossErases) << c.stored;
        // Once the time is erased the panel shows dashes, and not a time of zero.
        EXPECT_EQ(text("LoseBestTime"), c.lossErases ? "--:--" : timeText(c.stored));
    }
}

// A stored time of 0 or less shows the "not passed" message in the stored language, in English for
// an empty one; "eng" leaves the scene's own text. A positive time shows whatever the language is:
// 83.456 is 1 minute and 23.456 s, written "1:23.46", and 6.5 is "0:6.50" without a leading zero.
TEST_F(RideRun, MainResultShowsTheBestTimeOrNotPassed) {
    struct Case {
        float stored;
        const char* language;
        const char* text;
    } cases[] = {
        {0.0f, "", "The level is not passed"}, {-1.0f, "Rus", "Уровень не пройден"}, {0.0f, "Jap", "レベルは渡されません"},
        {0.0f, "eng", "scene text"},           {83.456f, "Fra", "1:23.46"},         {6.5f, "", "0:6.50"},
    };
    start("level1");
    for (auto& c : cases) {
        store().setFloat("Timelevel1", c.stored);
        store().setString("Language", c.language);
        // The store is filled before the object exists, so the component finds this case's values
        // in its first frame. A new object for each case also brings back the untouched scene
        // text.
        kb::Object* o = engine().createObject("Best");
        o->add<kb::UIRect>();
        o->add<kb::TextLabel>()->text = "scene text";
        auto* r = o->add<results::MainResult>();
        r->levelname = "level1";
        // One frame lets the component run and write its label.
        runFor(1.0 / 60);
        EXPECT_EQ(o->get<kb::TextLabel>()->text, c.text) << c.stored << " " << c.language;
        engine().destroy(o);
    }
}

// Three wins in a row: signed out, signed in with no stored time, and signed in with a better time
// while the service refuses. Together they separate storing, sending and showing the notice.
TEST_F(RideRun, ReportsOnlyWhenSignedInWithTheNoticeOnlyForTheFirstResult) {
    start("level1");
    runFor(0.1);
    // 3.0009 s is 3000.9 ms, and the report below must carry 3000: the milliseconds are cut off,
    // where rounding would give 3001.
    timedRun(3.0009f);
    ride::Score::scoreAmount = 3;
    win();  // signed out: stored, nothing sent
    runFor(0.1);
    EXPECT_TRUE(games->reported.empty());
    EXPECT_TRUE(logLines("log to leaderboard").empty());

    // The signed-out win stored its time. Removing it makes the next win a first result again,
    // which is what brings up the notice.
    store().remove("Timelevel1");
    games->signedIn = true;
    start("level1");
    runFor(0.1);
    timedRun(3.0009f);
    ride::Score::scoreAmount = 3;
    win();
    EXPECT_FALSE(shown("ReportOk")) << "the notice waits for the answer";
    runFor(0.1);
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(games->reported.size(), 1u);
    EXPECT_EQ(games->reported[0], (std::pair<std::string, int64_t>{results::GPGSIds::leaderboard_level_one, 3000}));
    EXPECT_TRUE(shown("ReportOk"));
    EXPECT_EQ(logLines("log to leaderboard succeeded").size(), 1u);

    start("level1");  // a new best: sent again, without the notice
    runFor(0.1);
    // 2.5 beats the stored 3.0009, so this win is a new best but no longer a first result.
    timedRun(2.5f);
    ride::Score::scoreAmount = 3;
    // Must be set before win(), which starts the report. The service then records nothing, so the
    // count stays at 1 and only the log line shows that a report was tried.
    games->reportsSucceed = false;
    win();
    runFor(0.1);
    EXPECT_EQ(games->reported.size(), 1u) << "a failed report records nothing";
    EXPECT_FALSE(shown("ReportOk"));
    EXPECT_EQ(logLines("log to leaderboard failed").size(), 1u);
}

TEST_F(RideRun, EveryThirdLossAsksForTheAdAndAStoredThreeReadsAsZero) {
    // With an ad that never loads, the third loss still asks for one; the single "Full screen not
    // loaded" line is the proof, as nothing is shown.
    ads->interstitials.answer = kb::ScriptedAdNetwork::Answer::Never;
    for (int loss = 1; loss <= 3; ++loss) {
        start("level1");
        runFor(0.1);
        lose();
        // The count lives in the store and so carries on from one start() to the next: 1, 2, 3.
        EXPECT_EQ(store().getInt("gameover"), loss);
        EXPECT_TRUE(shown("LosePanel"));
        EXPECT_FALSE(shown("InGame"));
        EXPECT_FALSE(shown("Vehicle"));
        EXPECT_FALSE(shown("StartTimerText"));
    }
    EXPECT_EQ(ads->shows, 0);
    EXPECT_EQ(logLines("Full screen not loaded").size(), 1u);
    EXPECT_EQ(store().getInt("LevelComplete"), 0) << "a loss never records progress";

    // The stored count is 3 at this point. The next scene reads it as 0, so the losses below count
    // 1, 2, 3 again and not 4, 5, 6, and the third one shows the ad.
    ads->interstitials.answer = kb::ScriptedAdNetwork::Answer::Fill;
    for (int loss = 1; loss <= 3; ++loss) {
        start("level1");
        runFor(0.1);
        lose();
        EXPECT_EQ(store().getInt("gameover"), loss) << "the stored 3 read as 0";
    }
    EXPECT_EQ(ads->shows, 1);
    // The step from 3 back to 0 belongs to a new start of the scene. Within one scene the count
    // simply goes on from 3 to 4.
    lose();  // a fourth contact in the same scene: stored 4, no ad
    EXPECT_EQ(store().getInt("gameover"), 4);
    EXPECT_EQ(ads->shows, 1);
}

// A second manager has to give way to the first: the registered instance stays the same, the added
// component goes while its object remains, and only one ad is ever requested.
TEST_F(RideRun, OnlyOneAdManagerRegistersAndRequestsOneAd) {
    start("level1");
    runFor(0.1);
    auto* registered = ads::Admanager::instance.get();
    ASSERT_NE(registered, nullptr);
    kb::Object* extra = engine().createObject("ExtraAds");
    extra->add<ads::Admanager>();
    runFor(0.1);
    EXPECT_EQ(ads::Admanager::instance.get(), registered);
    EXPECT_EQ(extra->get<ads::Admanager>(), nullptr) << "the copy removed itself";
    EXPECT_EQ(ads->created, 1);
}

// Goes round three times, because a toggle that loses step with the real state may still look
// right in the first round.
TEST_F(RideRun, EscapeTogglesThePauseWhichFreezesTheClockAndTheFade) {
    start("level1");
    runUntil(6);
    auto* fade = find("Main Camera")->get<menus::Fading>();
    for (int round = 0; round < 3; ++round) {
        escape();
        EXPECT_TRUE(shown("PausePanel")) << round;
        EXPECT_FALSE(shown("Controls")) << round;
        EXPECT_TRUE(shown("Timer")) << "the standing clock stays in view";
        EXPECT_EQ(engine().time().timeScale, 0) << round;
        // Both values are read after the pause has taken hold, so the second that follows must not
        // change them at all.
        float t = ride::timer::totaltime, a = fade->alpha;
        runFor(1);
        EXPECT_FLOAT_EQ(ride::timer::totaltime, t);
        EXPECT_FLOAT_EQ(fade->alpha, a);
        escape();
        EXPECT_FALSE(shown("PausePanel")) << round;
        EXPECT_TRUE(shown("Controls")) << round;
        EXPECT_EQ(engine().time().timeScale, 1) << round;
    }
}

// The pause can be switched by the key and by the buttons, so the key has to follow the state the
// game is in. If it only remembered its own last press, the first press after a button would do
// the wrong thing.
TEST_F(RideRun, EscapePausesAgainAfterAResumeFromThePanelsButton) {
    start("level1");
    runUntil(6);
    escape();
    click("PauseOFF");
    ASSERT_FALSE(shown("PausePanel"));
    escape();
    EXPECT_TRUE(shown("PausePanel")) << "the first press after a resume by button pauses";
    click("PauseOFF");
    click("Pause");
    escape();
    EXPECT_FALSE(shown("PausePanel")) << "paused by its button, the game resumes on one press";
}

// The same rule for the loss of focus: a pause and resume made by buttons must not leave the game
// believing it is still paused, or it would not pause here.
TEST_F(RideRun, LosingFocusPausesAfterAPauseAndResumeByButtons) {
    start("level1");
    runUntil(6);
    click("Pause");
    click("PauseOFF");
    ASSERT_FALSE(shown("PausePanel"));
    engine().setFocused(false);
    runFor(1.0 / 60);
    EXPECT_TRUE(shown("PausePanel"));
}

// The fade falls from 1 by 0.8 a second. At 0.5 s that leaves 1 - 0.4 = 0.6, and it reaches 0 at
// 1.25 s, just before the second check. The tolerance of 0.02 is a little more than one frame's
// change of 0.013.
TEST_F(RideRun, TheFadeStartsOpaqueAndClearsIn125Seconds) {
    start("level1");
    auto* fade = find("Main Camera")->get<menus::Fading>();
    runUntil(0.5);
    EXPECT_NEAR(fade->alpha, 0.6f, 0.02f);
    runUntil(1.3);
    EXPECT_FLOAT_EQ(fade->alpha, 0);
}

// The object's name decides what a button does, so renaming one in a scene changes its action. A
// different letter case or one trailing space is enough to make it do nothing.
TEST_F(RideRun, ScreenButtonsActByExactName) {
    start("level1");
    runFor(0.5);
    auto* pause = find("Pause");
    pause->setName("pause");  // letter case differs: nothing
    click("pause");
    EXPECT_FALSE(shown("PausePanel"));
    pause->setName("Pause ");
    click("Pause ");
    EXPECT_FALSE(shown("PausePanel"));
    pause->setName("Pause");
    click("Pause");
    EXPECT_TRUE(shown("PausePanel"));
    EXPECT_EQ(engine().time().timeScale, 0);
    click("PauseOFF");
    EXPECT_FALSE(shown("PausePanel"));
    EXPECT_EQ(engine().time().timeScale, 1);
}

TEST_F(RideRun, ReplayReloadsAfterTheFadeSpeedAndHomeWaitsForTheResume) {
    start("level1");
    runFor(0.5);
    lose();
    click("Replay");
    double pressed = engine().time().time;
    // Each load of the level logs one "scene level1" line, so one more line marks the reload,
    // although the scene's name stays the same.
    int loads = static_cast<int>(logLines("scene level1").size());
    while (static_cast<int>(logLines("scene level1").size()) == loads) session->step();
    // Measured in game time from after the click; the tolerance is a little under two frames.
    EXPECT_NEAR(engine().time().time - pressed, 0.8, 0.03);

    // Paused, "Home" stands still; after resuming it leaves 0.8 s later.
    runFor(0.5);
    click("Pause");
    click("HomeFP");  // resumes at once and leaves
    runFor(0.9);
    EXPECT_EQ(engine().activeSceneName(), "home");

    start("level1");
    runFor(0.5);
    click("Pause");
    lose();  // the loss panel's Home, pressed while paused
    click("Home");
    // Three seconds pass while paused, far more than the fade needs, and the scene must still be
    // the level: the wait counts game time, which stands still.
    runFor(3);
    EXPECT_EQ(engine().activeSceneName(), "level1");
    click("PauseOFF");
    // 0.7 s after the resume is still short of the 0.8 s; the further 0.2 s takes it past.
    runFor(0.7);
    EXPECT_EQ(engine().activeSceneName(), "level1");
    runFor(0.2);
    EXPECT_EQ(engine().activeSceneName(), "home");
}

// Four ways out of a scene: Play after the fade, the two quit names, the next level button held up
// by a pause, and goHome, which waits for nothing.
TEST_F(RideRun, MenuButtonsLeaveOrQuit) {
    start("home");
    runFor(0.2);
    click("Play");
    // The frames of the click and 0.75 s come to about 0.78 s, just under the fade's 0.8 s; the
    // next 0.1 s crosses it.
    runFor(0.75);
    EXPECT_EQ(engine().activeSceneName(), "home") << "the fade's 0.8 s first";
    runFor(0.1);
    EXPECT_EQ(engine().activeSceneName(), "levelmenu");

    // The same button is tried under both names. Quitting only raises a request and the scene
    // stays loaded.
    for (const char* name : {"Exit", "ex"}) {
        start("home");
        runFor(0.2);
        find("Exit")->setName(name);
        click(name);
        EXPECT_TRUE(engine().quitRequested()) << name;
        EXPECT_EQ(engine().activeSceneName(), "home");
    }

    start("level1");
    runFor(0.5);
    click("Pause");
    find("nextlevel")->get<menus::main>()->nextlevelloader13 = "levelmenu";
    // The panel is shown by hand, so its button can be pressed without a win and without the
    // entries a win would store.
    find("WinPanel")->setShown(true);
    click("nextlevel");
    runFor(1);
    EXPECT_EQ(engine().activeSceneName(), "level1") << "paused: the routine stands still";
    // Sets the time scale directly in place of a resume button, so the routine goes on for no
    // other reason than that game time moves again.
    engine().time().timeScale = 1;
    runFor(0.85);
    EXPECT_EQ(engine().activeSceneName(), "levelmenu");

    start("level1");
    runFor(0.5);
    click("Pause");
    kb::Object* o = engine().createObject("HomeButton");
    // Called while paused: it has to set the time scale back to 1 itself, or the home scene would
    // start frozen.
    o->add<menus::homebutton>()->goHome();
    runFor(1.0 / 60);
    EXPECT_EQ(engine().activeSceneName(), "home") << "goHome leaves at once";
    EXPECT_EQ(engine().time().timeScale, 1);
}

// Touching the checkpoint with a stored progress of 7 must leave the 7, so riding an early level
// again cannot take later ones away.
TEST_F(RideRun, NextLevelAndProgressNeverGoBack) {
    start("level1");
    store().setInt("LevelComplete", 7);
    runFor(0.1);
    find("Checkpoint")->get<ride::NextLevel>()->onTriggerEnter2D(collider("Vehicle"));
    EXPECT_EQ(store().getInt("LevelComplete"), 7);
    EXPECT_FALSE(shown("WinPanel")) << "progress does not end the run";
    EXPECT_EQ(find("nextlevel")->get<menus::main>()->nextlevelloader13, "level2");
}

TEST_F(RideRun, TheCameraFollowsOneAboveTheBikeAtMinusTen) {
    start("level1");
    // The gas stays held for the whole ride, so the camera is checked while the bike is moving and
    // not only at its starting place.
    press("Gas");
    runUntil(8);
    kb::Vec3 cam = find("Main Camera")->position(), bike = find("Vehicle")->position();
    EXPECT_NEAR(cam.x, bike.x, 0.5f);  // set at the last physics step
    EXPECT_FLOAT_EQ(cam.z, -10);
    EXPECT_NEAR(cam.y, bike.y + 1, 0.3f);
}

// A layer must move by its factor times the camera's own way: with a factor of 0.5, a camera that
// went 20 would shift the layer by 10.
TEST_F(RideRun, BackdropLayersAreNamedAndDriftByTheirFactor) {
    start("level1");
    auto* backdrop = find("Backdrop")->get<ride::ParallaxBackground>();
    runFor(0.1);
    ASSERT_EQ(backdrop->layers().size(), 4u);
    EXPECT_NE(find("Backdrop/Layer-0"), nullptr);
    EXPECT_NE(find("Backdrop/Layer-3"), nullptr);
    float camX0 = find("Main Camera")->position().x;
    std::vector<float> x0;
    for (auto* l : backdrop->layers()) x0.push_back(l->object().localPosition().x);
    press("Gas");
    runUntil(8);
    float moved = find("Main Camera")->position().x - camX0;
    // Demands a ride of more than 10 units; on a short one even a wrong factor could stay within
    // the 0.01 allowed below.
    ASSERT_GT(moved, 10);
    for (size_t i = 0; i < x0.size(); ++i) {
        auto* l = backdrop->layers()[i];
        EXPECT_NEAR(l->object().localPosition().x - x0[i], l->parallaxFactor * moved, 0.01f) << i;
    }
}

// The rider exists twice, once for each direction, and a swap hides one and shows the other. After
// two swaps the first rider is back and must have kept up with the bike while hidden.
TEST_F(RideRun, SwappingShowsTheMirroredRiderAndBackAgain) {
    start("level1");
    runUntil(5);
    EXPECT_TRUE(shown("RiderNormal"));
    EXPECT_FALSE(shown("RiderSwapped"));
    click("Swap");
    runFor(0.1);
    EXPECT_FALSE(shown("RiderNormal"));
    EXPECT_TRUE(shown("RiderSwapped"));
    EXPECT_TRUE(shown("LampSwapped"));
    click("Swap");
    runFor(0.1);
    EXPECT_TRUE(shown("RiderNormal"));
    EXPECT_FALSE(shown("RiderSwapped"));
    // The shown rider sits on the bike, not where it was left.
    kb::Vec3 head = find("Vehicle/Rider/RiderNormal/Head")->position();
    EXPECT_NEAR(head.x, find("Vehicle")->position().x, 1.0f);
}

// Only the icons that stand for a direction are mirrored; the swap icon keeps its look. The last
// part makes sure that the direction does not carry over into the next run.
TEST_F(RideRun, TheGasAndBrakeIconsFaceTheDrivingDirection) {
    auto mirrored = [&](const char* icon) { return find(icon)->get<kb::Image>()->flipX; };
    start("level1");
    runUntil(5);
    EXPECT_FALSE(mirrored("GasIcon"));
    EXPECT_FALSE(mirrored("BrakeIcon"));
    click("Swap");
    runFor(0.1);
    EXPECT_TRUE(mirrored("GasIcon")) << "the gas arrow points left";
    EXPECT_TRUE(mirrored("BrakeIcon"));
    EXPECT_FALSE(mirrored("SwapIcon"));
    click("Swap");
    runFor(0.1);
    EXPECT_FALSE(mirrored("GasIcon"));
    EXPECT_FALSE(mirrored("BrakeIcon"));
    // A swapped run ends swapped; the next run starts in the normal direction.
    click("Swap");
    runFor(0.1);
    ASSERT_TRUE(mirrored("GasIcon"));
    start("level1");
    runFor(0.1);
    EXPECT_FALSE(mirrored("GasIcon"));
    EXPECT_FALSE(mirrored("BrakeIcon"));
}

// ---- Pausing and the end of a run ----

TEST_F(RideRun, APauseFromThePanelDuringTheCountdownOnlyDelaysGo) {
    // Twice in one process: the second level must not store the first one's time.
    for (int round = 0; round < 2; ++round) {
        start("level1");
        // A stored 25 s is slower than the run of about 4 s below, so that run must replace it.
        store().setFloat("Timelevel1", 25.0f);
        runUntil(2);
        click("Pause");
        runUntil(3);
        click("PauseOFF");
        // The pause took about one second of game time, so at 4.9 s the countdown stands near 3.9
        // s and still shows "1", although GO would have come at 4 s without it.
        runUntil(4.9);
        EXPECT_EQ(text("Countdown"), "1") << round;
        EXPECT_EQ(ride::timer::run, ride::timer::Run::Waiting) << round;
        runUntil(5.2);
        EXPECT_EQ(text("Countdown"), "GO") << round;
        EXPECT_EQ(ride::timer::run, ride::timer::Run::Timed) << round;
        runUntil(9);
        float run = ride::timer::totaltime;
        // GO falls at 4 s plus the paused second and a few frames for the clicks, about 5.05 s,
        // which leaves about 3.95 s of riding by 9 s.
        EXPECT_NEAR(run, 9 - 5.05, 0.05) << round;
        ride::Score::scoreAmount = 3;
        win();
        runFor(1.0 / 60);  // the best time is stored with its replay at the end of the frame
        EXPECT_FLOAT_EQ(store().getFloat("Timelevel1"), run) << round;
        EXPECT_EQ(text("RunTime"), timeText(run)) << round;
    }
}

TEST_F(RideRun, ARunWhoseClockNeverStartedStoresAndReportsNothing) {
    // Signed in on purpose, so that the clock that never started is the only thing left to hold
    // back a report.
    games->signedIn = true;
    start("level1");
    store().setFloat("Timelevel1", 25.0f);
    runFor(0.5);
    ride::Score::scoreAmount = 3;
    win();  // before GO: the clock never ran
    // The button on the panel is a second way to send a score and must refuse such a run as well.
    click("SendScore");
    runFor(0.2);
    EXPECT_FLOAT_EQ(store().getFloat("Timelevel1"), 25.0f);
    EXPECT_EQ(text("BestTime"), "0:25.00");
    EXPECT_TRUE(games->reported.empty());
}

// Replay on the pause panel answers at once: game time resumes, as Home
// there does, and the level loads after the fade's time.
TEST_F(RideRun, ReplayOnThePausePanelResumesAndLoadsAfterTheFade) {
    start("level1");
    runUntil(5);
    click("Pause");
    runUntil(5.5);
    click("ReplayPause");
    // Uses unscaled time, which also runs on during a pause; the loop's limit of 3 s therefore
    // ends it even if the game were still frozen.
    const double pressed = engine().time().unscaledTime;
    EXPECT_EQ(engine().time().timeScale, 1);
    while (logLines("scene level1").size() == 1u && engine().time().unscaledTime < pressed + 3) session->step();
    EXPECT_EQ(logLines("scene level1").size(), 2u);
    EXPECT_NEAR(engine().time().unscaledTime - pressed, 0.8, 0.05);
    EXPECT_EQ(engine().time().timeScale, 1) << "the level starts running";
}

// After a win or a loss the back key starts the way home instead of opening the pause panel. The
// scene stays for the fade's time, and the test uses that time to check that the clock stands and
// that the score can still be sent.
TEST_F(RideRun, TheBackKeyOnAFinishedRunGoesHomeWithoutResumingIt) {
    for (bool won : {true, false}) {
        games->signedIn = true;
        // Empties the list from the round before, so back() can only be a report of this round.
        games->reported.clear();
        start("level1");
        runUntil(6);
        ride::Score::scoreAmount = 3;
        if (won) win();
        else lose();
        float run = ride::timer::totaltime;
        escape();
        EXPECT_FALSE(shown("PausePanel")) << won;
        EXPECT_FALSE(shown("InGame")) << won;
        EXPECT_EQ(engine().time().timeScale, 1) << won;
        runFor(0.5);
        EXPECT_FLOAT_EQ(ride::timer::totaltime, run) << "the clock of a finished run stands";
        if (won) {
            click("SendScore");
            runFor(0.1);
            ASSERT_FALSE(games->reported.empty());
            // The report holds the whole milliseconds of the standing clock, so a clock that ran
            // on after the win would show up here.
            EXPECT_EQ(games->reported.back().second, static_cast<int64_t>(run * 1000.0f));
        }
        // Together with the 0.5 s above this passes the fade's 0.8 s, so the home scene must be
        // there by now.
        runFor(0.4);
        EXPECT_EQ(engine().activeSceneName(), "home") << won;
    }
}

TEST_F(RideRun, APickupCountsOncePerRun) {
    start("level1");
    runFor(0.1);
    auto* coin = find("Pickup1")->get<ride::Coin>();
    // Two contacts with no frame between them, as when two of the bike's colliders touch in one
    // step. The count must rise once, without waiting for the pickup to be hidden.
    coin->onTriggerEnter2D(collider("Vehicle"));
    coin->onTriggerEnter2D(collider("Vehicle"));
    EXPECT_EQ(ride::Score::scoreAmount, 1);
    runFor(0.1);
    EXPECT_EQ(text("Score"), "1 / 3");
}

// The level is the first scene of this test, with no menu before it, so the button must find the
// leaderboard without anything a menu would have set up.
TEST_F(RideRun, TheLossPanelLeaderboardWorksFromTheFirstScene) {
    games->signedIn = true;
    start("level1");
    runUntil(5);
    lose();
    click("Leaderboard");
    runFor(0.1);
    EXPECT_EQ(games->leaderboardShows, 1);
    EXPECT_TRUE(logLines("NOOOO").empty());
}

TEST_F(RideRun, LosingFocusMidRunPausesUntilThePlayerResumes) {
    struct Case {
        const char* scene;
        double at;
        bool finished;  // the run is over by then
        bool pauses;
    } cases[] = {
        {"level1", 2.5, false, true},  // during the countdown
        {"level1", 6, false, true},    // riding
        {"level1", 6, true, false},    // on the win panel
        {"home", 1, false, false},     // a menu just stands still
    };
    for (auto& c : cases) {
        start(c.scene);
        runUntil(c.at);
        if (c.finished) {
            ride::Score::scoreAmount = 3;
            win();
        }
        // Focus is lost for one frame and then comes back. The pause has to outlast its return, so
        // the time scale is read a full second later.
        engine().setFocused(false);
        runFor(1.0 / 60);
        engine().setFocused(true);
        runFor(1);
        EXPECT_EQ(engine().time().timeScale, c.pauses ? 0 : 1) << c.scene << " " << c.at;
        // The home scene has no pause panel, and shown() needs the object to exist.
        if (find("PausePanel")) {
            EXPECT_EQ(shown("PausePanel"), c.pauses) << c.scene << " " << c.at;
        }
    }
}

TEST_F(RideRun, OneRunReadsAsOneTimeOnEveryScreen) {
    games->signedIn = true;
    start("level1");
    runUntil(5);
    // The clock's own split lags its total by a frame: 29.557 against 29.565.
    timedRun(29.557f);
    // Only the total is moved on; the split fields keep 29.557. That would read "0:29.56", so the
    // expected "0:29.57" shows that the screens go by the total.
    ride::timer::totaltime = 29.565f;
    ride::Score::scoreAmount = 3;
    win();
    runFor(0.1);
    EXPECT_EQ(text("RunTime"), "0:29.57");
    EXPECT_EQ(text("BestTime"), "0:29.57");
    ASSERT_EQ(games->reported.size(), 1u);
    EXPECT_EQ(kb::millisecondsText(games->reported[0].second), "0:29.57");
    // The stored time is well above 7 s, so the loss does not erase it and its panel can show it.
    start("level1");
    runFor(0.1);
    lose();
    EXPECT_EQ(text("LoseBestTime"), "0:29.57");
}

TEST_F(RideRun, ALinkThatCannotOpenSaysSo) {
    start("home");
    runFor(0.2);
    EXPECT_FALSE(shown("LinkNotice"));
    click("Terms");  // headless runs have no web browser
    EXPECT_EQ(logLines("no web browser to open").size(), 1u);
    EXPECT_TRUE(shown("LinkNotice"));
    // The notice goes away by itself after about 3 s, so it must be gone at 3.1 s.
    runFor(3.1);
    EXPECT_FALSE(shown("LinkNotice"));
}

}  // namespace
