// The games service and ad network providers: the local profile in games.sqlite,
// answers delivered only at frame boundaries, the in-game screens and how they
// close, the placeholder interstitial, and the scripted providers tests use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "platform/services/ads.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/services/games_screens.h"
#include "platform/services/games_service.h"
#include "platform/services/service_overlay.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui.h"
#include "tests/harness.h"

namespace fs = std::filesystem;

namespace {

// A game component that reads Escape in its update, as the pause panel does.
class EscapeWatcher : public kb::Component {
public:
    // Counts the frames in which an Escape press got through to the game; it stays at 0 while a
    // service screen takes the key.
    int seen = 0;
    void onUpdate() override {
        if (kb::engine().input().pressedThisFrame(kb::Key::Escape)) ++seen;
    }
};

using test::has;
using test::textsUnder;

// Reads in binary so the comparison is byte for byte; a file that cannot be opened gives an empty
// string.
std::string readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ServicesTest : public test::SceneTest {
protected:
    std::string dir;

    void SetUp() override {
        SceneTest::SetUp();
        // The component type is registered before watcher() adds one to an object.
        kb::Registry::get().add<EscapeWatcher>("ServicesTestEscapeWatcher");
        dir = test::freshDir("games");
        kb::setGamesDataDir(dir);
    }
    void TearDown() override {
        // The provider is dropped first so that games.sqlite is closed before the directory is
        // removed. The remaining calls undo settings that are global and would otherwise reach the
        // next test.
        kb::setGamesService(nullptr);
        kb::setGamesDataDir("");
        kb::setGamesLeaderboards({});
        kb::setAdNetwork(nullptr);
        kb::setLocalAdLoadSeconds(2);
        fs::remove_all(dir);
        SceneTest::TearDown();
    }

    // Closes the local provider and opens games.sqlite again, as a new run would.
    kb::GamesService& reopen() {
        // A reference taken earlier belongs to the provider being closed here, so callers must go
        // on with the one returned.
        kb::setGamesService(nullptr);
        return kb::gamesService();
    }

    // Runs a call, checks it did not answer inside itself, and returns the answer after one frame.
    bool answerOf(const std::function<void(kb::DoneCallback)>& call) {
        // The optional tells "no answer yet" from an answer of false. The callback holds a
        // reference to this local, so use this helper just for calls that answer by the next
        // frame.
        std::optional<bool> got;
        call([&](bool ok) { got = ok; });
        EXPECT_FALSE(got.has_value()) << "answered inside the call";
        frames(1);
        EXPECT_TRUE(got.has_value()) << "no answer after a frame";
        return got.value_or(false);
    }
    // Signs a player in: on the local provider as its dialog does when the player
    // confirms a name, then (on any provider) a silent sign-in, which answers at
    // the next frame.
    bool signIn(kb::GamesService& g, const std::string& name = "Tester") {
        // Any other provider skips this step and has its sign-in decided by the authenticate call
        // below.
        if (auto* local = dynamic_cast<kb::LocalGamesService*>(&g)) local->signIn(name);
        return answerOf([&](kb::DoneCallback d) { g.authenticate(d, true); });
    }
    bool report(kb::GamesService& g, int64_t score, const std::string& board) {
        return answerOf([&](kb::DoneCallback d) { g.reportScore(score, board, d); });
    }
    std::vector<kb::LeaderboardScore> scoresOf(kb::GamesService& g, const std::string& board) {
        // An empty list is a valid answer, so the optional is what separates it from no answer at
        // all.
        std::optional<std::vector<kb::LeaderboardScore>> got;
        g.loadScores(board, 10, [&](const std::vector<kb::LeaderboardScore>& s) { got = s; });
        EXPECT_FALSE(got.has_value()) << "answered inside the call";
        frames(1);
        EXPECT_TRUE(got.has_value());
        return got.value_or(std::vector<kb::LeaderboardScore>{});
    }
    // Searches what has been captured since the last clearCaptured(), so a test that counts lines
    // clears the log first or counts from its own start.
    std::vector<std::string> lines(const std::string& contains) const {
        std::vector<std::string> out;
        for (auto& l : kb::Log::get().captured())
            if (l.find(contains) != std::string::npos) out.push_back(l);
        return out;
    }
    EscapeWatcher* watcher() { return engine().createObject("Game")->add<EscapeWatcher>(); }
    // Press and release fall in separate frames, so calling this twice gives two distinct presses.
    void pressEscape() {
        engine().input().pushKey(kb::Key::Escape, true);
        frames(1);
        engine().input().pushKey(kb::Key::Escape, false);
        frames(1);
    }
    // Press and release are queued together and handled in one frame; whatever the click sets off
    // for the next frame needs a further frames(1).
    void click(kb::Object* o) {
        engine().input().pushObjectPointer(o, true);
        engine().input().pushObjectPointer(o, false);
        frames(1);
    }
};

// ---- Local provider: profile and scores in games.sqlite ----

TEST_F(ServicesTest, LocalSignInLastsAcrossRunsUntilSignOut) {
    kb::GamesService& g = kb::gamesService();
    EXPECT_FALSE(g.authenticated());
    EXPECT_EQ(g.userName(), "");
    // Nobody has signed in here: a silent sign-in cannot, and shows nothing.
    EXPECT_FALSE(answerOf([&](kb::DoneCallback d) { g.authenticate(d, true); }));
    EXPECT_EQ(kb::findSignInDialog(), nullptr);

    // An interactive one asks for a name in the service's dialog and answers once the player confirms.
    std::optional<bool> got;
    // The false asks for an interactive sign-in, which may show the dialog; the silent form passes
    // true.
    g.authenticate([&](bool ok) { got = ok; }, false);
    frames(1);
    kb::Object* dialog = kb::findSignInDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(got.has_value()) << "answered before the player did";
    // The text is sent without clicking the name field first, so the dialog must take typing as
    // soon as it is open.
    engine().input().pushText("Ann");
    frames(1);
    click(dialog->find("Panel/Confirm"));
    EXPECT_FALSE(got.has_value()) << "answered inside the click";
    // The click used up one frame to confirm the name; the answer is due at the frame after it.
    frames(1);
    EXPECT_EQ(got, true);
    EXPECT_EQ(g.userName(), "Ann");
    EXPECT_TRUE(fs::exists(dir + "/games.sqlite"));

    kb::GamesService& again = reopen();
    EXPECT_TRUE(again.authenticated());
    EXPECT_EQ(again.userName(), "Ann");
    again.signOut();
    EXPECT_FALSE(again.authenticated());
    kb::GamesService& third = reopen();
    EXPECT_FALSE(third.authenticated());
    EXPECT_FALSE(answerOf([&](kb::DoneCallback d) { third.authenticate(d, true); })) << "a sign-out lasts";
    // The last name is offered; the profile signs in again with it as it is.
    got.reset();
    // The name is neither typed nor passed in this time, so the sign-in succeeds just by
    // confirming what the dialog already holds.
    third.authenticate([&](bool ok) { got = ok; }, false);
    frames(1);
    dialog = kb::findSignInDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->find("Panel/NameBox/Name")->get<kb::TextField>()->text, "Ann");
    click(dialog->find("Panel/Confirm"));
    frames(1);
    EXPECT_EQ(got, true);
    EXPECT_TRUE(reopen().authenticated());
}

TEST_F(ServicesTest, LocalReportKeepsTheLowestAndNeedsSignIn) {
    kb::GamesService& g = kb::gamesService();
    // Refused while signed out, and it must leave nothing behind: the board is still empty once
    // the player has signed in below.
    EXPECT_FALSE(report(g, 5000, "level1"));
    signIn(g);
    EXPECT_TRUE(scoresOf(g, "level1").empty());
    // The report of 8000 is answered true although 7000 already stands, so true means the report
    // was taken, not that it is a new best.
    for (int64_t v : {9000, 7000, 8000}) EXPECT_TRUE(report(g, v, "level1"));
    EXPECT_TRUE(report(g, 12000, "level2"));
    g.signOut();
    EXPECT_FALSE(report(g, 1000, "level1"));

    kb::GamesService& again = reopen();
    signIn(again);
    auto one = scoresOf(again, "level1");
    ASSERT_EQ(one.size(), 1u);
    // The last report would give 8000, the highest 9000, and the report made after signing out
    // 1000; 7000 shows that the lowest accepted one was kept and saved.
    EXPECT_EQ(one[0].value, 7000);
    EXPECT_EQ(one[0].player, again.userName());
    auto two = scoresOf(again, "level2");
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].value, 12000);
}

TEST_F(ServicesTest, LocalScoresReadAsRunTimes) {
    struct Case { int64_t ms; const char* text; };
    // Minutes are split off before the seconds are rounded to hundredths, and the seconds are not
    // padded. So 83456 ms is 1 minute and 23.456 s, "1:23.46", while 59999 ms has no full minute
    // and its 59.999 s round up to "0:60.00".
    const Case cases[] = {
        {83456, "1:23.46"}, {3000, "0:3.00"},   {59999, "0:60.00"}, {60000, "1:0.00"},
        {125017, "2:5.02"}, {5, "0:0.01"},      {0, "0:0.00"},
    };
    kb::GamesService& g = kb::gamesService();
    signIn(g);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        // Each time gets a board of its own, such as "b83456"; on a shared board the lowest would
        // stay, and 59999 after 3000 would still read as 3000.
        std::string board = kb::cat("b", c.ms);
        report(g, c.ms, board);
        auto s = scoresOf(g, board);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].value, c.ms);
        EXPECT_EQ(s[0].formatted, c.text);
    }
}

// Whatever sits at games.sqlite and cannot be used is kept byte for byte, reported
// once, and a working profile takes its place.
TEST_F(ServicesTest, UnusableGamesFileIsKeptAsideAndReplaced) {
    const std::string file = dir + "/games.sqlite";
    std::string settingsLayout;
    {
        // The store is closed at the end of this block, so its contents are in the file before the
        // bytes are read.
        auto other = kb::Store::open(file);  // a real database, but of the settings layout
        other->setInt("coins", 3);
    }
    settingsLayout = readAll(file);
    fs::remove(file);
    std::string garbage(3000, '\0');
    // A fixed pattern starting 5, 36, 67, which does not begin with the text that opens an SQLite
    // file.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 31 + 5);

    struct Case { const char* what; std::string bytes; };
    const Case cases[] = {{"garbage", garbage}, {"another layout", settingsLayout}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the provider opens the file.
        std::ofstream(file, std::ios::binary) << c.bytes;
        // Cleared before the provider opens the file, so the single error counted below belongs to
        // this case.
        kb::Log::get().clearCaptured();
        kb::setGamesService(nullptr);
        auto* local = dynamic_cast<kb::LocalGamesService*>(&kb::gamesService());
        ASSERT_NE(local, nullptr);
        // A result of 0 from rfind with position 0 means the path begins with this prefix; what
        // follows the prefix is left open.
        ASSERT_EQ(local->setAside().rfind(file + ".corrupt-", 0), 0u) << local->setAside();
        EXPECT_EQ(readAll(local->setAside()), c.bytes);
        auto errors = lines(" error ");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(local->setAside()), std::string::npos);
        EXPECT_EQ(local->path(), file);
        signIn(*local);
        // Reopening shows that the replacement is a real file on disk: a profile held just in
        // memory would have lost the sign-in.
        EXPECT_TRUE(reopen().authenticated());
        fs::remove(file);
    }
}

// ---- Answers: after the call, on the game thread, in order ----

TEST_F(ServicesTest, AnswersComeAtTheNextFrameOnTheGameThreadInOrder) {
    auto scripted = std::make_unique<kb::ScriptedGamesService>();
    scripted->signedIn = true;
    // The raw pointer stays good because this test keeps the owner itself; neither provider is
    // handed to setGamesService.
    kb::ScriptedGamesService* s = scripted.get();
    // An in-memory database starts with no player, so the silent sign-in below cannot succeed. The
    // callbacks ignore their results, and failures have to keep their place in the order just as
    // successes do.
    kb::LocalGamesService local(":memory:", {});
    local.authenticate({}, true);
    frames(1);

    for (kb::GamesService* g : std::initializer_list<kb::GamesService*>{&local, s}) {
        SCOPED_TRACE(g == s ? "scripted" : "local");
        // Makes this provider the one PlayerServices forwards to, which the interface report in
        // the middle of the sequence needs.
        g->activate();
        std::vector<std::string> got;
        std::vector<std::thread::id> threads;
        auto note = [&](const char* what) {
            got.push_back(what);
            threads.push_back(std::this_thread::get_id());
        };
        g->authenticate([&](bool) { note("sign-in"); }, true);
        g->reportScore(4000, "level1", [&](bool) { note("report"); });
        g->loadScores("level1", 1, [&](const std::vector<kb::LeaderboardScore>&) { note("scores"); });
        // Goes through the static interface between two direct calls, so both routes must share
        // one order of answers.
        kb::PlayerServices::reportScore(3000, "level1", [&](bool) { note("interface report"); });
        g->unlockAchievement("first", [&](bool, bool) { note("achievement"); });
        EXPECT_TRUE(got.empty());
        frames(1);
        EXPECT_EQ(got, (std::vector<std::string>{"sign-in", "report", "scores", "interface report", "achievement"}));
        for (auto& t : threads) EXPECT_EQ(t, std::this_thread::get_id());
    }
}

TEST_F(ServicesTest, PlayerServicesForwardToTheActiveProviderOnly) {
    auto scripted = std::make_unique<kb::ScriptedGamesService>();
    // Ownership moves to setGamesService on the next line; this pointer is good until that
    // provider is replaced further down.
    kb::ScriptedGamesService* s = scripted.get();
    kb::setGamesService(std::move(scripted));
    // Installing a provider does not make it active; forwarding starts with activate().
    EXPECT_EQ(kb::PlayerServices::active(), nullptr);
    s->activate();
    EXPECT_EQ(kb::PlayerServices::active(), s);
    EXPECT_TRUE(answerOf([](kb::DoneCallback d) { kb::PlayerServices::authenticate(d); }));
    EXPECT_EQ(kb::PlayerServices::userName(), "Tester");
    kb::PlayerServices::showLeaderboardUI();
    kb::PlayerServices::showAchievementsUI();
    EXPECT_EQ(s->leaderboardShows, 1);
    EXPECT_EQ(s->achievementShows, 1);

    // Replaced: the interface answers failure and says so once.
    kb::setGamesService(nullptr);
    EXPECT_EQ(kb::PlayerServices::active(), nullptr);
    kb::Log::get().clearCaptured();
    // Even with nobody to forward to, the failure comes at the next frame and not inside the call,
    // so callers see the same timing either way.
    EXPECT_FALSE(answerOf([](kb::DoneCallback d) { kb::PlayerServices::authenticate(d); }));
    EXPECT_FALSE(answerOf([](kb::DoneCallback d) { kb::PlayerServices::reportScore(1, "level1", d); }));
    std::optional<size_t> rows;
    kb::PlayerServices::loadScores("level1", [&](const std::vector<kb::LeaderboardScore>& v) { rows = v.size(); });
    EXPECT_FALSE(rows.has_value());
    frames(1);
    // A score request has no success flag, so failure arrives as an empty list.
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(kb::PlayerServices::userName(), "");
    // Three requests failed since the log was cleared, yet the notice appears once.
    EXPECT_EQ(lines("no games service is active").size(), 1u);
}

// ---- The in-game screens ----

TEST_F(ServicesTest, LeaderboardsScreenListsEveryBoardAndClosesByButtonOrEscape) {
    std::vector<std::string> boards;
    // Twelve boards make the order telling: sorted as text, "level10" would come right after
    // "level1", while the screen must keep the order given.
    for (int i = 1; i <= 12; ++i) boards.push_back("level" + std::to_string(i));
    kb::setGamesLeaderboards(boards);
    kb::GamesService& g = kb::gamesService();
    signIn(g);
    report(g, 83456, "level3");
    report(g, 5000, "bonus");  // a board the game never listed
    EscapeWatcher* game = watcher();

    g.showLeaderboards();
    kb::Object* screen = engine().find("GamesOverlay");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->onTop());
    EXPECT_TRUE(screen->kept());
    auto* backdrop = screen->get<kb::Image>();
    ASSERT_NE(backdrop, nullptr);
    // Black at 176 of 255, about 69 percent opaque, so the game stays faintly visible behind the
    // screen.
    EXPECT_EQ(backdrop->color, (kb::Color{0, 0, 0, 176.f / 255.f}));
    EXPECT_EQ(screen->get<kb::UIRect>()->size, (kb::Vec2{1280, 720}));
    // The middle of a 1280 by 720 area, so the backdrop covers the whole of it.
    EXPECT_EQ(screen->position(), (kb::Vec3{640, 360, 0}));
    kb::Object* panel = screen->find("Panel");
    ASSERT_NE(panel, nullptr);
    std::vector<std::pair<std::string, std::string>> rows;
    // Walks the panel's children in order and picks out those named "Row", because a path lookup
    // would reach one row and not the rest.
    for (int i = 0; i < panel->childCount(); ++i)
        if (kb::Object* r = panel->child(i); r->name() == "Row")
            rows.emplace_back(r->find("Label")->get<kb::TextLabel>()->text, r->find("Value")->get<kb::TextLabel>()->text);
    ASSERT_EQ(rows.size(), 13u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rows[i].first, boards[i]);
        // Index 2 is "level3", the one listed board with a time; the others show a dash, written
        // here as its UTF-8 bytes.
        EXPECT_EQ(rows[i].second, i == 2 ? "1:23.46" : "\xE2\x80\x94") << boards[i];
    }
    // The unlisted board comes after the twelve listed ones, which makes the thirteenth row.
    EXPECT_EQ(rows[12], (std::pair<std::string, std::string>{"bonus", "0:5.00"}));
    EXPECT_TRUE(has(textsUnder(*screen), "Leaderboards"));

    // The close button, pressed and released on it.
    kb::Object* close = screen->find("Panel/Close");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->get<kb::UIButton>()->back);
    EXPECT_EQ(close->get<kb::TextLabel>()->text, "Close");
    click(close);
    EXPECT_EQ(engine().find("GamesOverlay"), nullptr);

    // Escape closes it and the game never sees that press; without a screen it does.
    g.showLeaderboards("level3");
    g.showLeaderboards("level3");  // a second show replaces the first
    frames(1);
    int screens = 0;
    // Each comparison adds 0 or 1. All roots are counted because find() would not reveal a second
    // screen of the same name.
    for (kb::Object* r : engine().roots()) screens += r->name() == "GamesOverlay";
    EXPECT_EQ(screens, 1);
    auto texts = textsUnder(*engine().find("GamesOverlay"));
    EXPECT_TRUE(has(texts, "level3") && has(texts, "1:23.46") && !has(texts, "level4"));
    pressEscape();
    EXPECT_EQ(engine().find("GamesOverlay"), nullptr);
    EXPECT_EQ(game->seen, 0);
    pressEscape();
    // The same watcher does see this press, which proves that the 0 above came from the screen
    // taking the key and not from a watcher that never runs.
    EXPECT_EQ(game->seen, 1);
}

TEST_F(ServicesTest, AchievementsScreenListsUnlocked) {
    kb::GamesService& g = kb::gamesService();
    g.showAchievements();
    EXPECT_TRUE(has(textsUnder(*engine().find("GamesOverlay")), "No achievements yet"));
    // The unlock callback carries two flags; the wrapper passes on just the first, whether the
    // unlock was accepted, so that answerOf can be used.
    EXPECT_FALSE(answerOf([&](kb::DoneCallback d) { g.unlockAchievement("first-win", [d](bool ok, bool) { d(ok); }); }));  // signed out
    signIn(g);
    EXPECT_TRUE(answerOf([&](kb::DoneCallback d) { g.unlockAchievement("first-win", [d](bool ok, bool) { d(ok); }); }));
    // The service is reopened before the list is shown, so "first-win" has to come from the saved
    // profile and not from memory.
    reopen().showAchievements();
    frames(1);
    auto texts = textsUnder(*engine().find("GamesOverlay"));
    EXPECT_TRUE(has(texts, "first-win"));
    EXPECT_FALSE(has(texts, "No achievements yet"));
    pressEscape();
    EXPECT_EQ(engine().find("GamesOverlay"), nullptr);
}

// ---- Ads ----

TEST_F(ServicesTest, LocalInterstitialLoadsInTwoSecondsOfUnscaledTimeAndShowsAPlaceholder) {
    auto ad = kb::adNetwork().createInterstitial("unit-7");
    ad->load({});
    engine().time().timeScale = 0;  // a paused game still gets its ad
    // The load takes 2 seconds. Frames run one at a time up to 1.95 with the ad still not ready,
    // then another 0.1 carries the clock past 2. Counting scaled time would never finish, as the
    // scale is 0.
    while (engine().time().unscaledTime < 1.95) {
        frames(1);
        ASSERT_FALSE(ad->loaded()) << "at " << engine().time().unscaledTime;
    }
    runFor(0.1);
    EXPECT_TRUE(ad->loaded());
    // Back to normal speed before showing, since the check inside the loop expects the ad to leave
    // the scale at 1.
    engine().time().timeScale = 1;

    EscapeWatcher* game = watcher();
    // The second round shows the same ad with no new load, so closing it must leave it ready to be
    // shown again.
    for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show);
        ad->show();
        kb::Object* screen = engine().find("AdOverlay");
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->onTop());
        auto texts = textsUnder(*screen);
        EXPECT_TRUE(has(texts, "Advertisement"));
        EXPECT_TRUE(has(texts, "placeholder ad \xE2\x80\x94 nothing is being sold"));
        EXPECT_TRUE(has(texts, "unit-7"));
        frames(1);
        EXPECT_EQ(engine().time().timeScale, 1.f);
        pressEscape();
        EXPECT_EQ(engine().find("AdOverlay"), nullptr);
    }
    // Both Escape presses closed an ad, and neither got through to the game.
    EXPECT_EQ(game->seen, 0);

    // Dropped while loading: the late load finds nothing to mark.
    auto dropped = kb::adNetwork().createInterstitial("unit-8");
    dropped->load({});
    dropped.reset();
    // Three seconds go past the 2 second load time, so the moment the load would finish falls
    // after the ad is gone.
    runFor(3);
}

TEST_F(ServicesTest, LocalSecondNetworkReportsReadyOnce) {
    kb::AdNetwork& ads = kb::adNetwork();
    EXPECT_TRUE(ads.secondNetworkSupported());
    ads.initializeSecondNetwork("1234567", false);
    // The repeated call must add no second "ready" line; the log is read straight after, with no
    // frame in between.
    ads.initializeSecondNetwork("1234567", false);
    auto ready = lines("ads: second network");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_NE(ready[0].find("ads: second network ready (game 1234567, test mode off)"), std::string::npos);
}

// ---- Scripted providers ----

TEST_F(ServicesTest, ScriptedGamesServiceAnswersAsSet) {
    // Used directly and never installed, so nothing here passes through PlayerServices.
    kb::ScriptedGamesService s;
    s.acceptSignIn = false;
    EXPECT_FALSE(signIn(s));
    EXPECT_FALSE(s.authenticated());
    EXPECT_FALSE(report(s, 100, "level1"));  // not signed in

    s.acceptSignIn = true;
    // The delay holds back the sign-in itself as well as its answer: after one frame the service
    // is still signed out, and both change once half a second has run.
    s.delay = 0.5;
    std::optional<bool> got;
    s.authenticate([&](bool ok) { got = ok; }, false);
    frames(1);
    EXPECT_FALSE(got.has_value());
    EXPECT_FALSE(s.authenticated());
    runFor(0.5);
    EXPECT_EQ(got, true);
    EXPECT_TRUE(s.authenticated());
    EXPECT_EQ(s.userName(), "Tester");

    // The helpers below wait a single frame, so the delay has to be gone before they are used.
    s.delay = 0;
    EXPECT_TRUE(report(s, 4200, "level2"));
    s.reportsSucceed = false;
    EXPECT_FALSE(report(s, 4100, "level2"));
    // Holds accepted reports alone: neither the 100 sent while signed out nor the 4100 sent while
    // reports fail is in it.
    EXPECT_EQ(s.reported, (std::vector<std::pair<std::string, int64_t>>{{"level2", 4200}}));

    s.scores = {{1000, "0:1.00", "a"}, {2000, "0:2.00", "b"}};
    std::vector<kb::LeaderboardScore> top;
    // A limit of 1 cuts the two prepared scores down to the first, player "a".
    s.loadScores("level2", 1, [&](const std::vector<kb::LeaderboardScore>& v) { top = v; });
    frames(1);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].player, "a");
    s.signOut();
    EXPECT_FALSE(s.authenticated());
}

TEST_F(ServicesTest, ScriptedAdNetworkLoadsAtOnceOrNeverAndCounts) {
    auto net = std::make_unique<kb::ScriptedAdNetwork>();
    // The network is owned by setAdNetwork from the next line on; this pointer is how the test
    // changes its answers and reads its counters.
    kb::ScriptedAdNetwork* n = net.get();
    kb::setAdNetwork(std::move(net));
    auto now = kb::adNetwork().createInterstitial("u1");
    now->load({});
    // Ready inside the load call with no frame run, unlike the local network, which takes time.
    EXPECT_TRUE(now->loaded());
    now->show();
    // Set before the second ad is created; the first has already loaded and been shown.
    n->interstitials.answer = kb::ScriptedAdNetwork::Answer::Never;
    auto never = kb::adNetwork().createInterstitial("u2");
    never->load({});
    runFor(5);
    EXPECT_FALSE(never->loaded());
    EXPECT_EQ(n->created, 2);
    // The load that never finishes is counted too, so this is the number of requests and not of
    // successes.
    EXPECT_EQ(n->loads, 2);
    EXPECT_EQ(n->shows, 1);
    EXPECT_EQ(n->units, (std::vector<std::string>{"u1", "u2"}));
    // Showing a scripted ad adds to the counter and opens no placeholder screen.
    EXPECT_EQ(engine().find("AdOverlay"), nullptr);
    kb::adNetwork().initializeSecondNetwork("99", true);
    EXPECT_EQ(n->initialized, (std::vector<std::pair<std::string, bool>>{{"99", true}}));
}

}  // namespace
