// The game's side of the games service: the sign-in screen and its looks, the
// leaderboard and achievement buttons, the world record and the score list,
// and what the win panel earns, all against the scripted provider; then the
// local provider as the player meets it (its dialog, its rivals, its lists,
// --offline) and the data files it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/core/app.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/backends/sqlite/sqlite_file.h"
#include "platform/services/games_data.h"
#include "platform/services/games_screens.h"
#include "platform/services/games_service.h"
#include "platform/services/service_overlay.h"
#include "platform/store/store.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui.h"
#include "results/achievements.h"
#include "results/gpgs_ids.h"
#include "results/leaderboards.h"
#include "results/scoreshow.h"
#include "results/sign_in.h"
#include "results/world_record.h"
#include "ride/level_end.h"
#include "ride/score.h"
#include "ride/timer.h"
#include "platform/core/texts.h"
#include "tests/harness.h"

namespace fs = std::filesystem;

namespace {

// Everything the game logged, without the stamp and without the engine's scene lines.
std::vector<std::string> messages() {
    // Gives the messages logged since the last clearCaptured(), so a test that checks one step has
    // to clear the log just before that step or it also gets the lines of the steps before.
    std::vector<std::string> out;
    for (const std::string& l : kb::Log::get().captured()) {
        // The stamp is taken to be the first two space-separated words: a is the space after the
        // first, b the space after the second, and the message starts at b + 1. A line with fewer
        // than two spaces leaves b at npos, and npos + 1 wraps to 0, so such a line is kept whole.
        size_t a = l.find(' '), b = l.find(' ', a + 1);
        std::string m = l.substr(b + 1);
        // rfind with position 0 can match only at the very start, so this drops lines that begin
        // with "scene " and keeps messages that merely contain the word further on.
        if (m.rfind("scene ", 0) != 0) out.push_back(m);
    }
    return out;
}

std::string textOf(kb::Object* o) { return o && o->get<kb::TextLabel>() ? o->get<kb::TextLabel>()->text : "<none>"; }

// A game component that reads Escape in its update, as the pause toggle does.
class EscapeReader : public kb::Component {
public:
    // Counts the frames on which the game itself saw the Escape. It stays at 0 when a dialog on
    // top used up the key, and that is what the dialog test reads from it.
    int seen = 0;
    void onUpdate() override {
        if (kb::engine().input().backPressed()) ++seen;
    }
};

// ---- Against the scripted provider ----

struct GamesScreens : test::SceneTest {
    // Not owned: SetUp hands the object over to kb::setGamesService, and the pointer must not be
    // used once TearDown has set the service to null.
    kb::ScriptedGamesService* games = nullptr;

    void SetUp() override {
        SceneTest::SetUp();
        auto g = std::make_unique<kb::ScriptedGamesService>();
        // The raw pointer has to be taken before the move in the next line, which leaves g empty.
        games = g.get();
        kb::setGamesService(std::move(g));
        games->activate();  // as the game's start does
        // These two pointers are static and outlive a scene, and a component that finds its own
        // one set skips the set-up. Left over from another test, it would hide the "initialize"
        // call and point at a service that is gone.
        results::GooglePlayServices::platform = nullptr;
        results::GPGAutenfication::platform = nullptr;
        kb::setInternetReachable(true);
        std::string boards;
        // The twelve names LB1 to LB12 have to match the ones refs() binds to LEADERBORDL1 to
        // LEADERBORDL12 and the ones look() counts.
        for (int i = 1; i <= 12; ++i) boards += kb::cat("object LB", i, "\n");
        // Both prompts shown, so a look that was never set shows as both.
        writeScene("screen", "object Status\n  component UIRect size=300,40\n  component TextLabel text=\"-\"\n"
                             "object In\nobject Out\nobject Fail shown=false\nobject Hello shown=false\nobject Bye shown=false\n" +
                                 boards + "object Screen\n  component GooglePlayServices " + refs(true) + "\n");
        // The notices hide themselves again, as the home scene's do.
        writeScene("plain", boards + "object In\nobject Out\n" + notice("Fail") + notice("Hello") + notice("Bye") +
                                "object Screen\n  component GooglePlayServices " + refs(false) + "\n");
    }
    void TearDown() override {
        // Releasing the service leaves the two static platform pointers holding its old address,
        // so they are cleared below in the same breath. The connection and the achievement list
        // are global too and would otherwise carry over into the next test.
        kb::setGamesService(nullptr);
        kb::setInternetReachable(true);
        kb::setGamesAchievements({});
        results::GooglePlayServices::platform = nullptr;
        results::GPGAutenfication::platform = nullptr;
        SceneTest::TearDown();
    }
    // A notice starts hidden and hides itself three seconds after it is shown, which is why the
    // tests run 3.1 seconds when they want a clean screen.
    static std::string notice(const char* name) { return kb::cat("object ", name, " shown=false\n  component HideAfter seconds=3\n"); }
    // Binds each reference of GooglePlayServices to an object by name. With status false the
    // authStatus reference is left unset, so the "plain" scene also covers a screen that has no
    // label to write the player's name into.
    static std::string refs(bool status) {
        std::string r = "SINGINTEXT=In SINGOUTTEXT=Out SINGINFAILTEXT=Fail SINGINHELLOTEXT=Hello SINGINGOODBUYTEXT=Bye";
        for (int i = 1; i <= 12; ++i) r += kb::cat(" LEADERBORDL", i, "=LB", i);
        return status ? r + " authStatus=Status" : r;
    }
    // Follows the result of find() without a check, so the name must belong to an object of the
    // loaded scene.
    bool shown(const char* name) { return engine().find(name)->shown(); }
    // "in", "out" (the two looks), "both" (the scene's own), with every leaderboard object in step.
    std::string look() {
        // Adds the booleans as 0 or 1, so only 0 and 12 mean that the leaderboard objects agree.
        int boards = 0;
        for (int i = 1; i <= 12; ++i) boards += engine().find(kb::cat("LB", i))->shown();
        // The words name the player's state and not the prompt: with only the sign-out prompt up
        // somebody is "in", with only the sign-in prompt up nobody is. Both have to be tested
        // first, because either single test would also be true then.
        const char* prompts = shown("In") && shown("Out") ? "both" : shown("Out") ? "in" : shown("In") ? "out" : "none";
        // All twelve boards add "+boards" and none adds nothing. A partial set, say five with the
        // player signed in, gives "in with 5 boards", which matches no expected look and so fails
        // with the count in the message.
        return boards == 12 || boards == 0 ? kb::cat(prompts, boards ? "+boards" : "") : kb::cat(prompts, " with ", boards, " boards");
    }
    results::GooglePlayServices& screen() { return *engine().find("Screen")->get<results::GooglePlayServices>(); }
    // Lists the visible notices in the fixed order Fail, Hello, Bye, whatever order they appeared
    // in, so "Fail Hello" says that both are up and not which came first.
    std::string notices() {
        std::string n;
        for (const char* name : {"Fail", "Hello", "Bye"})
            if (shown(name)) n += std::string(n.empty() ? "" : " ") + name;
        return n;
    }
};

TEST_F(GamesScreens, TheSignInScreenStartsInTheStateItFinds) {
    // Each row sets the connection, whether the service is signed in already and what the player
    // would answer, then gives the exact log lines and service calls in order. A status of "-" is
    // the label's text from the scene, so it means the screen never wrote to it.
    struct Case {
        const char* what;
        bool online, signedIn, accept;
        std::vector<std::string> log;
        std::vector<std::string> calls;
        const char* look;
        const char* notices;
        const char* status;
    } cases[] = {
        {"no internet: one line, no call, the scene's look", false, false, true, {"Error. Check internet connection!"}, {}, "both+boards", "", "-"},
        {"signed in already: the look at once, no line, no sign-in", true, true, true, {}, {}, "in+boards", "", "-"},
        {"a first start the player accepts: signed in twice, greeted",
         true, false, true,
         {"OKEEEEE LOGIN", "(Zizovidezir) Signed in!"},
         {"initialize", "debugLog on", "authenticate silent", "authenticate interactive"},
         "in+boards", "Hello", "Signed in as: Tester"},
        {"a first start declined: the signed-out look, and signed out",
         true, false, false,
         {"НУЖНО ВОЙТИ"},
         {"initialize", "debugLog on", "authenticate silent", "signOut"},
         "out", "", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kb::Log::get().clearCaptured();
        // Without this the second row that needs the service would find it set up by an earlier
        // one, and "initialize" and "debugLog on" would be missing from its calls.
        results::GooglePlayServices::platform = nullptr;
        games->calls.clear();
        games->signedIn = c.signedIn;
        games->acceptSignIn = c.accept;
        kb::setInternetReachable(c.online);
        load("screen");
        // One frame is enough to start the screen but not for an answer to arrive, so every row
        // that is not signed in still has the look the scene was written with.
        frames(1);
        EXPECT_EQ(look(), c.signedIn ? "in+boards" : "both+boards") << "the look comes with the answer, not before";
        // An accepted first start makes two requests one after the other, the silent one and then
        // the interactive one. Two more frames leave room for both answers before the final state
        // is checked.
        frames(2);
        EXPECT_EQ(messages(), c.log);
        EXPECT_EQ(games->calls, c.calls);
        EXPECT_EQ(look(), c.look);
        EXPECT_EQ(notices(), c.notices);
        EXPECT_EQ(textOf(engine().find("Status")), c.status);
    }
}

TEST_F(GamesScreens, EachClassSetsTheServiceUpOnceAProcess) {
    games->acceptSignIn = false;
    load("screen");
    frames(2);
    load("plain");
    frames(2);
    // The calls are not cleared between the two loads, so a count of 1 shows that the second
    // screen used the pointer the first one stored.
    EXPECT_EQ(std::count(games->calls.begin(), games->calls.end(), "initialize"), 1);
    EXPECT_EQ(results::GooglePlayServices::platform, games);
    EXPECT_EQ(kb::PlayerServices::active(), games);

    // GPGAutenfication keeps its own: one more set-up, then only its sign-in lines.
    writeScene("auth", "object A\n  component GPGAutenfication\n");
    // The refusal runs first, so that its load cannot start with a player whom the accepting round
    // has signed in.
    for (bool accept : {false, true}) {
        games->acceptSignIn = accept;
        kb::Log::get().clearCaptured();
        load("auth");
        frames(2);
        EXPECT_EQ(messages(), std::vector<std::string>{accept ? "OKEEEEE LOGIN" : "FAIL LOGIN"});
    }
    // Counted over the whole test: one set-up from the two GooglePlayServices screens and one from
    // the two GPGAutenfication loads.
    EXPECT_EQ(std::count(games->calls.begin(), games->calls.end(), "initialize"), 2);
    EXPECT_EQ(results::GPGAutenfication::platform, games);
}

TEST_F(GamesScreens, TheSignInButtonTogglesAndTheSignOutButtonQuits) {
    games->acceptSignIn = false;
    load("plain");  // no label for authStatus: the greeting comes all the same
    frames(2);
    ASSERT_EQ(look(), "out");
    // SignIn() asks only when nobody is signed in. The answer comes on a later frame, so a frame
    // has to run before the look or the notices are checked.
    screen().SignIn();  // declined
    frames(1);
    EXPECT_EQ(look(), "out");
    EXPECT_EQ(notices(), "Fail");
    games->acceptSignIn = true;
    kb::Log::get().clearCaptured();
    screen().SignIn();
    EXPECT_EQ(look(), "out") << "nothing changes before the answer";
    frames(1);
    EXPECT_EQ(look(), "in+boards");
    // The failure notice of the first press is still inside its three seconds, so it stands beside
    // the greeting.
    EXPECT_EQ(notices(), "Fail Hello");
    EXPECT_EQ(messages(), std::vector<std::string>{"(Zizovidezir) Signed in!"});
    EXPECT_EQ(games->calls.back(), "authenticate interactive");
    // Pressed while signed in, the same method signs out. That needs no answer from the service,
    // so the look is checked with no frame in between.
    screen().SignIn();  // the second press signs out
    EXPECT_EQ(look(), "out");
    EXPECT_TRUE(shown("Bye"));
    EXPECT_FALSE(games->signedIn);
    // The notices go again by themselves.
    runFor(3.1);
    // 3.1 seconds is just past the three seconds of HideAfter, so the last notice, shown by the
    // sign-out, has gone as well.
    EXPECT_EQ(notices(), "");

    // The flag is set on the service alone and the screen is not told, so its look is still "out"
    // here. What this part shows is that SingOUT ends the sign-in and asks the engine to quit; the
    // line below makes sure nothing had asked for that earlier.
    games->signedIn = true;
    EXPECT_FALSE(engine().quitRequested());
    screen().SingOUT();
    EXPECT_EQ(look(), "out");
    EXPECT_FALSE(games->signedIn);
    EXPECT_TRUE(engine().quitRequested());
}

TEST_F(GamesScreens, ACancelledSignInIsNoFailure) {
    games->acceptSignIn = false;
    load("plain");
    frames(2);
    ASSERT_EQ(look(), "out");
    // Each row is played twice, once straight against the service for the status it reports and
    // once through the screen's button for what the player sees. In the cancelled row accept is
    // true as well, which shows that a cancel wins over an acceptance.
    struct Case {
        const char* what;
        bool accept, cancel;
        kb::SignInStatus status;
        const char* look;
        const char* notices;
        std::vector<std::string> log;
    } cases[] = {
        {"cancelled: closes quietly", true, true, kb::SignInStatus::Cancelled, "out", "", {}},
        {"failed: the notice", false, false, kb::SignInStatus::Failed, "out", "Fail", {"(Zizovidezir) Sign-in failed..."}},
        {"signed in: the greeting", true, false, kb::SignInStatus::SignedIn, "in+boards", "Hello", {"(Zizovidezir) Signed in!"}},
    };
    // The signed-in row stands last because it leaves the screen with the signed-in look, while
    // the rows before it expect "out".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        games->acceptSignIn = c.accept;
        games->cancelSignIn = c.cancel;
        std::optional<kb::SignInStatus> status;
        // The second argument asks for an interactive sign-in when false and a silent one when
        // true. The status is written through a reference from the callback, so it stays empty
        // until the frame below delivers the answer.
        games->authenticateWithStatus([&](kb::SignInStatus s) { status = s; }, false);
        frames(1);
        EXPECT_EQ(status, c.status);
        // The direct request signs the service in when the row accepts. Without this reset the
        // button press below would take its other branch and sign out.
        games->signedIn = false;
        runFor(3.1);  // the notices of the case before go
        // Cleared only after the direct request and the wait, so that the log holds just the lines
        // the button caused.
        kb::Log::get().clearCaptured();
        screen().SignIn();
        frames(1);
        EXPECT_EQ(look(), c.look);
        EXPECT_EQ(notices(), c.notices);
        EXPECT_EQ(messages(), c.log);
    }
    // A silent sign-in never asks, so it is never cancelled: with nobody to sign in on its own, it fails.
    games->signedIn = false;
    // With silentSignIn off the service signs nobody in without asking, and cancelSignIn plays no
    // part, since a silent request has no dialog to cancel.
    games->silentSignIn = false;
    std::optional<kb::SignInStatus> silent;
    games->authenticateWithStatus([&](kb::SignInStatus s) { silent = s; }, true);
    frames(1);
    EXPECT_EQ(silent, kb::SignInStatus::Failed);
}

// The result panels' leaderboard button goes through the interface, which
// signs in first when nobody is: a provider that needs the player's say
// (no silent sign-in) is asked interactively.
TEST_F(GamesScreens, TheResultPanelsLeaderboardButtonSignsInFirstWhenNeeded) {
    // Even the row that is signed in already expects "authenticate interactive":
    // lookAtLeaderboards always asks the service first and opens the boards from a positive
    // answer. So signedIn afterwards and the opening of the boards agree in every row, and one
    // flag covers both.
    struct Case {
        const char* what;
        bool signedIn, accept, cancel;
        std::vector<std::string> calls;
        bool opens;
    } cases[] = {
        {"signed in: the boards open", true, true, false, {"authenticate interactive", "showLeaderboards"}, true},
        {"signed out, accepts: signed in, then the boards", false, true, false, {"authenticate interactive", "showLeaderboards"}, true},
        {"signed out, declines: only the line", false, false, false, {"authenticate interactive"}, false},
        {"signed out, cancels: only the line", false, true, true, {"authenticate interactive"}, false},
    };
    // The scene has no sign-in screen, so the calls and log lines recorded below can come only
    // from lookAtLeaderboards.
    writeScene("panel", "object Nothing\n");
    load("panel");
    games->silentSignIn = false;
    // The answer is due after half a second. The checks stand on either side of it: at 0.4 seconds
    // nothing may have opened, and at 0.6 seconds the outcome must be there.
    games->delay = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        games->signedIn = c.signedIn;
        games->acceptSignIn = c.accept;
        games->cancelSignIn = c.cancel;
        games->calls.clear();
        // The service only counts upwards, so the counter is set back for each row.
        games->leaderboardShows = 0;
        kb::Log::get().clearCaptured();
        results::lookAtLeaderboards();
        runFor(0.4);
        EXPECT_EQ(games->leaderboardShows, 0) << "nothing before the answer";
        runFor(0.2);
        EXPECT_EQ(games->calls, c.calls);
        EXPECT_EQ(games->leaderboardShows, c.opens ? 1 : 0);
        EXPECT_EQ(games->signedIn, c.opens);
        EXPECT_EQ(messages(), c.opens ? std::vector<std::string>{}
                                      : std::vector<std::string>{"(NOOOO !!! authenticated!!!!!!!!!!!!!!!!!!!!!!!!!!!"});
    }
}

TEST_F(GamesScreens, AnAnswerAfterTheSceneWentTouchesNothing) {
    // The delay puts the answer well after the scene change: the screen asks in the first frame,
    // is replaced at once, and the answer falls due while "empty" runs. Running a full second
    // makes sure that moment has passed, and a line in the log would mean the old screen had still
    // acted on it.
    games->delay = 0.5;
    load("screen");
    frames(1);
    writeScene("empty", "object Nothing\n");
    load("empty");
    runFor(1);
    EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

TEST_F(GamesScreens, TheWorldRecordReadsTheTopScore) {
    // The layout is minutes, colon, seconds, comma, milliseconds. Only the milliseconds are
    // padded: 125017 ms is 2 minutes, 5 seconds and 17 ms and reads "2:5,017", and 60000 ms reads
    // "1:0,000".
    struct Case {
        int64_t ms;
        const char* text;
    } cases[] = {
        {83456, "1:23,456"}, {60000, "1:0,000"}, {9999, "0:9,999"}, {125017, "2:5,017"}, {1000, "0:1,000"},
        // Past 999 seconds the milliseconds stay three digits, the seconds carry into the minutes.
        {1234567, "20:34,567"},
        // Under a second there is no layout: the label keeps its text.
        {999, "--"}, {7, "--"},
    };
    writeScene("map", "object Record\n  component UIRect size=260,46\n  component TextLabel text=\"--\"\n"
                      "  component WorldRecord WorldRecordText=Record LeaderboardID=GPGSIds.leaderboard_level_3\n");
    games->signedIn = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        // The second score is five seconds slower, so a label built from any row but the first
        // would show another time.
        games->scores = {{c.ms, "x", "Mira"}, {c.ms + 5000, "y", "Leo"}};
        load("map");
        frames(2);
        EXPECT_EQ(textOf(engine().find("Record")), c.text);
        // The formatter is checked on its own with the same table. It gives no value below 1000
        // ms, and the "--" put in here stands for the label that was left alone.
        EXPECT_EQ(results::worldRecordText(c.ms).value_or("--"), c.text);
    }
    // The service remembers the arguments of the last load. The component asks for one row from
    // the top of the public all-time board, which is all a world record needs.
    EXPECT_EQ(games->loadBoard, results::GPGSIds::leaderboard_level_3);
    EXPECT_EQ(games->loadStart, kb::LeaderboardStart::TopScores);
    EXPECT_EQ(games->loadRows, 1);
    EXPECT_EQ(games->loadCollection, kb::LeaderboardCollection::Public);
    EXPECT_EQ(games->loadSpan, kb::LeaderboardTimeSpan::AllTime);

    // Signed out, or a board with no score: nothing is asked for, or nothing changes.
    games->calls.clear();
    games->signedIn = false;
    load("map");
    frames(2);
    // Signed out, the component makes no request at all, so there is no answer that could change
    // the label.
    EXPECT_TRUE(games->calls.empty());
    games->signedIn = true;
    // A load can bring nothing in two ways, a failed answer or a valid one with no rows. Both are
    // tried, and in both the text from the scene must survive.
    games->loadsSucceed = false;
    load("map");
    frames(2);
    EXPECT_EQ(textOf(engine().find("Record")), "--") << "a failed load";
    games->loadsSucceed = true;
    games->scores.clear();
    load("map");
    frames(2);
    EXPECT_EQ(textOf(engine().find("Record")), "--");
}

TEST_F(GamesScreens, TheScoreListShowsEachFormattedValueInOrder) {
    writeScene("map2", "object List\n  component UIRect size=300,210\n  component TextLabel text=\"Top times\"\n"
                       "  component WorldRecordVantor BestScore=List\n");
    games->signedIn = true;
    // Each entry carries the raw milliseconds and the service's own text. The list prints the
    // text, so "0:30.58" is shown and not the full 30584.
    games->scores = {{30584, "0:30.58", "Lena"}, {35691, "0:35.69", "Arjun"}, {41200, "0:41.20", "Ann"}};
    load("map2");
    frames(2);
    EXPECT_EQ(textOf(engine().find("List")), "Leaderboard:\n\t0:30.58\n\t0:35.69\n\t0:41.20\n");
    // The expected log line holds a backslash followed by a letter where the label has a real
    // break or tab, so the whole list stays one captured line.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Got 3 scores", "Leaderboard:\\n\\t0:30.58\\n\\t0:35.69\\n\\t0:41.20\\n"}))
        << "the list's breaks stay out of the log's line breaks";
    EXPECT_EQ(games->loadBoard, results::GPGSIds::leaderboard_level_2);

    // An empty board and a failed load look the same to the player: the label keeps its first text
    // and one line is logged.
    for (bool fails : {false, true}) {
        games->scores.clear();
        games->loadsSucceed = !fails;
        kb::Log::get().clearCaptured();
        load("map2");
        frames(2);
        EXPECT_EQ(textOf(engine().find("List")), "Top times");
        EXPECT_EQ(messages(), std::vector<std::string>{"No scores loaded"});
    }

    // Signed out differs from an empty board: no request is made, so not even "No scores loaded"
    // is logged.
    games->signedIn = false;
    games->calls.clear();
    kb::Log::get().clearCaptured();
    load("map2");
    frames(2);
    EXPECT_TRUE(games->calls.empty());
    EXPECT_TRUE(messages().empty());
}

TEST_F(GamesScreens, LeaderboardAndAchievementButtons) {
    writeScene("buttons", "object Notice shown=false\n"
                          "object Board\n  component GPSLeaderboard leaderboard=\"\" LookAtLBNoAuth=Notice\n"
                          "object Board5\n  component GPSLeaderboard leaderboard=GPGSIds.leaderboard_level_5\n"
                          "object All\n  component GPGLeader\n  component GPGAchivments\n");
    load("buttons");
    frames(1);
    auto* board = engine().find("Board")->get<results::GPSLeaderboard>();
    board->ShowLeaderboards();
    EXPECT_EQ(messages(), std::vector<std::string>{"Cannot show leaderboard: not authenticated"});
    EXPECT_TRUE(engine().find("Notice")->shown());
    kb::Log::get().clearCaptured();
    engine().find("Board5")->get<results::GPSLeaderboard>()->ShowLeaderboards();  // no notice to show: only the line
    // The refusal line starts with the id of the button's own board, directly followed by the
    // text, with no space between them.
    EXPECT_EQ(messages(), std::vector<std::string>{results::GPGSIds::leaderboard_level_5 + "Cannot show leaderboard: not authenticated"});
    EXPECT_EQ(games->leaderboardShows, 0);

    games->signedIn = true;
    engine().find("Board5")->get<results::GPSLeaderboard>()->ShowLeaderboards();
    // Naming a board passes its id on to the service, so the player lands on that board and not on
    // the list of all of them.
    EXPECT_EQ(games->leaderboardsShown, std::vector<std::string>{results::GPGSIds::leaderboard_level_5});

    // The home screen's buttons open every board and the achievements through the interface, signed in or not.
    games->signedIn = false;
    games->activate();
    kb::Object* all = engine().find("All");
    all->get<results::GPGLeader>()->OpenLeaderBoard();
    all->get<results::GPGAchivments>()->OpenAchivPanel();
    // The record keeps growing over the test: the first entry is from the Board5 button above, and
    // the entry without an id is the request for every board.
    EXPECT_EQ(games->leaderboardsShown, (std::vector<std::string>{results::GPGSIds::leaderboard_level_5, ""}));
    EXPECT_EQ(games->achievementShows, 1);

    // The score update sends the player's own best of level 1, never a made-up time.
    games->signedIn = true;
    kb::Log::get().clearCaptured();
    all->get<results::GPGLeader>()->UpdateLeaderBoardScore();
    // The result line is logged from the answer to the report, so it needs a frame to arrive.
    frames(1);
    EXPECT_EQ(messages(), std::vector<std::string>{"UPDATE SCORE FAIL"});
    EXPECT_TRUE(games->reported.empty());
    // The best time is stored in seconds under "Time" and the level's name, and is sent as whole
    // milliseconds: 83.456 becomes 83456. With nothing stored, the update above logged its failure
    // without reporting anything.
    store->setFloat("Timelevel1", 83.456f);
    kb::Log::get().clearCaptured();
    all->get<results::GPGLeader>()->UpdateLeaderBoardScore();
    frames(1);
    EXPECT_EQ(messages(), std::vector<std::string>{"UPDATE SCORE OK"});
    EXPECT_EQ(games->reported, (std::vector<std::pair<std::string, int64_t>>{{results::GPGSIds::leaderboard_level_one, 83456}}));
}

TEST_F(GamesScreens, ScenesNameLeaderboardsByTheirConstant) {
    writeScene("bad", "object B\n  component GPSLeaderboard leaderboard=GPGSIds.leaderboard_level_13\n");
    try {
        load("bad");
        FAIL() << "an unknown constant loaded";
    } catch (const kb::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.scene:2:"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("'GPGSIds.leaderboard_level_13' is not a leaderboard of GPGSIds"), std::string::npos)
            << e.what();
    }
    writeScene("good", "object B\n  component GPSLeaderboard leaderboard=GPGSIds.leaderboard_level_one\n"
                       "object C\n  component GPSLeaderboard leaderboard=my-own-board\n");
    load("good");
    EXPECT_EQ(engine().find("B")->get<results::GPSLeaderboard>()->leaderboard, results::GPGSIds::leaderboard_level_one);
    EXPECT_EQ(engine().find("C")->get<results::GPSLeaderboard>()->leaderboard, "my-own-board");
    std::vector<std::string> ids = results::GPGSIds::all();
    // A set drops duplicates, so its size reaches twelve only when twelve of the ids differ.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 12u) << "twelve different boards";
    for (const auto& id : ids) EXPECT_EQ(id.size(), 18u) << id;
}

TEST_F(GamesScreens, WinsEarnTheAchievementsTheirEventsName) {
    // readAchievements refuses a definition that lacks a text in one of the game's languages, so
    // each of the four carries all nine lines. They cover one win, three wins, a win on level2
    // under 30 seconds, and three droids counted step by step.
    kb::setGamesAchievements(kb::readAchievements("achievement first wins 1\n" + std::string(
                                                      "  Rus a | b\n  Eng a | b\n  Jap a | b\n  Chi a | b\n  Kor a | b\n"
                                                      "  Ger a | b\n  Ita a | b\n  Spa a | b\n  Fra a | b\n") +
                                                      "achievement three wins 3\n" +
                                                      "  Rus a | b\n  Eng a | b\n  Jap a | b\n  Chi a | b\n  Kor a | b\n"
                                                      "  Ger a | b\n  Ita a | b\n  Spa a | b\n  Fra a | b\n"
                                                      "achievement fast under level2 30\n"
                                                      "  Rus a | b\n  Eng a | b\n  Jap a | b\n  Chi a | b\n  Kor a | b\n"
                                                      "  Ger a | b\n  Ita a | b\n  Spa a | b\n  Fra a | b\n"
                                                      "achievement droids droids\n  steps 3\n"
                                                      "  Rus a | b\n  Eng a | b\n  Jap a | b\n  Chi a | b\n  Kor a | b\n"
                                                      "  Ger a | b\n  Ita a | b\n  Spa a | b\n  Fra a | b\n",
                                                  "a.txt"));
    writeScene("x", "object X\n");
    load("x");
    // Wins are counted from the stored best times and not from the calls to levelWon. One level
    // has a time here, which is enough for "first" but not for "three".
    store->setFloat("Timelevel2", 31);
    results::achievements::levelWon("level2", 31);
    EXPECT_TRUE(games->unlocked.empty()) << "signed out: nothing is earned";
    games->signedIn = true;
    // 31 seconds misses the limit of 30, so "fast" is not earned.
    results::achievements::levelWon("level2", 31);
    EXPECT_EQ(games->unlocked, std::vector<std::string>{"first"});
    // With level2 these make three levels with a time, which is what "three" waits for.
    store->setFloat("Timelevel5", 40);
    store->setFloat("Timelevel9", 50);
    games->unlocked.clear();
    // 29.5 is below 30, so "fast" is earned now. "first" is sent again as well: levelWon sends
    // whatever the win satisfies and leaves it to the service to know what was unlocked before.
    results::achievements::levelWon("level2", 29.5f);
    EXPECT_EQ(games->unlocked, (std::vector<std::string>{"first", "three", "fast"}));
    games->unlocked.clear();
    // Each droid is one increment of a counter with three steps, so the first two calls unlock
    // nothing and the unlock comes out of the third.
    for (int i = 0; i < 3; ++i) results::achievements::droidDowned();
    EXPECT_EQ(games->unlocked, std::vector<std::string>{"droids"}) << "the third droid fills it";
    EXPECT_EQ(std::count(games->calls.begin(), games->calls.end(), "incrementAchievement"), 3);
}

// ---- The local provider as the player meets it ----

struct LocalGames : test::SceneTest {
    std::string dir;
    void SetUp() override {
        SceneTest::SetUp();
        // The component type has to be registered under this name before the scene that uses it is
        // loaded.
        kb::Registry::get().add<EscapeReader>("GamesTestEscapeReader");
        dir = test::freshDir("local");
        // The folder has to be set before the first call of gamesService(), which creates the
        // local provider when none is set. It is a fresh folder, so each test starts with no
        // profile and no scores.
        kb::setGamesDataDir(dir);
        kb::setInternetReachable(true);
        writeScene("x", "object Game\n  component GamesTestEscapeReader\n");
        load("x");
    }
    void TearDown() override {
        // The service goes first because it keeps its database in dir, which is deleted further
        // down. The lists of boards, achievements and rivals are global and are emptied for the
        // next test.
        kb::setGamesService(nullptr);
        kb::setGamesDataDir("");
        kb::setGamesLeaderboards({});
        kb::setGamesAchievements({});
        kb::setGamesRivals({});
        kb::setInternetReachable(true);
        fs::remove_all(dir);
        SceneTest::TearDown();
    }
    // The cast is to a reference, so it throws std::bad_cast when another kind of provider is set,
    // and a test cannot go on with the wrong one.
    kb::LocalGamesService& local() { return dynamic_cast<kb::LocalGamesService&>(kb::gamesService()); }
    // Acts as a restart of the game: the old provider is released and a new one reads the same
    // folder. A reference taken from local() earlier is dead after this call.
    kb::LocalGamesService& reopen() {
        kb::setGamesService(nullptr);
        return local();
    }
    // The key is down for one frame and up for the next, so two calls in a row count as two
    // presses and not as one long one.
    void key(kb::Key k) {
        engine().input().pushKey(k, true);
        frames(1);
        engine().input().pushKey(k, false);
        frames(1);
    }
    // Null while no dialog is open, so a test has to assert that the dialog is there before it
    // reads the field.
    kb::TextField* field() {
        kb::Object* d = kb::findSignInDialog();
        return d ? d->find("Panel/NameBox/Name")->get<kb::TextField>() : nullptr;
    }
    std::vector<std::string> rowsOf(const char* overlay = "GamesOverlay") {
        std::vector<std::string> out;
        // The overlay must be open, since its panel is used without a check. Children named "Row"
        // give "label | value" and those named "Line" give their text alone; others, such as
        // titles and buttons, are passed over. The order is that of the panel's children, which is
        // the order on screen.
        kb::Object* panel = kb::findServiceOverlay(overlay)->find("Panel");
        for (int i = 0; i < panel->childCount(); ++i)
            if (kb::Object* r = panel->child(i); r->name() == "Row")
                out.push_back(textOf(r->find("Label")) + " | " + textOf(r->find("Value")));
            else if (r->name() == "Line")
                out.push_back(textOf(r));
        return out;
    }
};

TEST_F(LocalGames, TheSignInDialogTakesATypedNameAndEscapeCancelsItFirst) {
    kb::LocalGamesService& g = local();
    std::vector<std::string> answers;
    // who is captured by value because the answer arrives after ask() has returned, and answers by
    // reference so that all requests write into one list, in the order they are answered.
    auto ask = [&](const char* who) { g.authenticate([&answers, who](bool ok) { answers.push_back(kb::cat(who, ok ? " yes" : " no")); }, false); };
    ask("first");
    frames(1);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->text, "") << "a new player has no name to offer";
    EXPECT_FALSE(kb::findSignInDialog()->find("Panel/Confirm")->get<kb::UIButton>()->interactable);
    ask("second");  // waits on the same dialog
    frames(1);
    int dialogs = 0;
    // Adds one for each visible sign-in overlay among the roots, so a second dialog opened on top
    // of the first would show as 2.
    for (kb::Object* r : engine().roots()) dialogs += r->name() == "SignInOverlay" && r->shown();
    EXPECT_EQ(dialogs, 1);

    // Typing: control characters and anything past the length are dropped;
    // Backspace erases a whole character, and keeps erasing while held.
    engine().input().pushText("Zoë\t\x01 of the hills and far beyond");
    frames(1);
    // The tab and the control byte are gone, and the text stops after 20 characters. These take 21
    // bytes, because ë has two, so the limit is on characters and not on bytes.
    EXPECT_EQ(field()->text, "Zoë of the hills and");
    EXPECT_EQ(kb::utf8Length(field()->text), 20u);
    engine().input().pushKey(kb::Key::Backspace, true);
    frames(1);
    // The press itself erases one character at once, before any repeat.
    EXPECT_EQ(field()->text, "Zoë of the hills an");
    // The repeats come at 0.5, 0.55, 0.6 and 0.65 seconds, and 0.675 lies halfway to the next one
    // at 0.7, so the count does not hang on one frame more or less. The four take away "n", "a",
    // the blank and "s", which leaves "hill".
    runFor(0.675);  // the first repeat at half a second, then one each 0.05 s: four
    engine().input().pushKey(kb::Key::Backspace, false);
    frames(1);
    EXPECT_EQ(field()->text, "Zoë of the hill");
    // " of the hill" is twelve characters with its leading blank, so twelve presses stop right
    // behind the ë.
    for (int i = 0; i < 12; ++i) key(kb::Key::Backspace);
    EXPECT_EQ(field()->text, "Zoë");
    key(kb::Key::Backspace);
    EXPECT_EQ(field()->text, "Zo") << "ë is one character of two bytes";

    // Letters typed into the dialog are not the game's keys, and Escape is the dialog's.
    auto* game = engine().find("Game")->get<EscapeReader>();
    key(kb::Key::Escape);
    EXPECT_EQ(kb::findSignInDialog(), nullptr);
    EXPECT_EQ(game->seen, 0) << "the pause toggle saw the Escape that closed the dialog";
    frames(1);
    // One Escape answers both waiting requests, in the order they were made.
    EXPECT_EQ(answers, (std::vector<std::string>{"first no", "second no"}));
    EXPECT_FALSE(g.authenticated());
    // With the dialog gone the same key reaches the game, which also proves that the reader works
    // and that the 0 above meant something.
    key(kb::Key::Escape);
    EXPECT_EQ(game->seen, 1);

    // Enter confirms, with the blanks at the ends trimmed; the name is kept for next time.
    answers.clear();
    ask("third");
    frames(1);
    engine().input().pushText("  Ann  ");
    frames(1);
    key(kb::Key::Enter);
    EXPECT_EQ(answers, std::vector<std::string>{"third yes"});
    EXPECT_EQ(g.userName(), "Ann");
    EXPECT_EQ(kb::findSignInDialog(), nullptr);
    ask("again");  // signed in: no dialog, yes at once
    frames(1);
    EXPECT_EQ(kb::findSignInDialog(), nullptr);
    EXPECT_EQ(answers.back(), "again yes");
    g.signOut();
    // reopen() destroys the provider g refers to, so from here on only local() may be used. The
    // name was read back from the file and not from memory, and it outlives the sign-out.
    EXPECT_EQ(reopen().lastName(), "Ann");
    EXPECT_FALSE(local().signIn("   ")) << "a blank name is no name";
    EXPECT_FALSE(local().authenticated());
}

TEST_F(LocalGames, RivalsRankBesideEachProfileAndTheWorldRecordIsTheirs) {
    const std::vector<std::string> boards = {"b1", "b2"};
    kb::setGamesLeaderboards(boards);
    // The first number is the level, and level 1 belongs to the first board of the list, so Mira
    // and Lena stand on b1 and Arjun on b2. The 2 at the end is the highest level the reader
    // accepts.
    kb::setGamesRivals(kb::readRivals("1 0:19.421 Mira\n1 0:32.011 Lena\n2 0:30.584 Arjun\n", "rivals.txt", 2));
    kb::LocalGamesService& g = local();
    std::optional<kb::LeaderboardScoreData> got;
    // Asks for scores of b1 and writes the answer as one string: rank, player, a star on the
    // player's own row, and the time. got is emptied first, so an answer left over from the
    // previous call cannot pass for a new one.
    auto load = [&](kb::LeaderboardStart start, int rows, kb::LeaderboardCollection c, kb::LeaderboardTimeSpan span) {
        got.reset();
        g.loadScores("b1", start, rows, c, span, [&](const kb::LeaderboardScoreData& d) { got = d; });
        frames(1);
        EXPECT_TRUE(got.has_value());
        std::string s = got->valid ? "" : "invalid";
        for (auto& r : got->scores) s += kb::cat(s.empty() ? "" : ", ", r.rank, " ", r.player, r.own ? "*" : "", " ", r.formatted);
        return s;
    };
    using S = kb::LeaderboardStart;
    using C = kb::LeaderboardCollection;
    using T = kb::LeaderboardTimeSpan;
    EXPECT_EQ(load(S::TopScores, 1, C::Public, T::AllTime), "invalid") << "signed out";
    g.signIn("Ann");
    EXPECT_EQ(load(S::TopScores, 1, C::Public, T::AllTime), "1 Mira 0:19.42") << "a fresh install has a world record";
    // The count is that of the whole board, both rivals of level 1, although only one row was
    // asked for.
    EXPECT_EQ(got->approximateCount, 2);
    // The time belongs to whoever is signed in at the moment of the call, so Ann's score has to be
    // reported before Bob signs in. No callback is needed for a report.
    g.reportScore(20230, "b1", nullptr);
    g.signIn("Bob");
    g.reportScore(40000, "b1", nullptr);
    // Zero rows means no limit. Players of this install and rivals are merged by time, 19421,
    // 20230, 32011 and 40000 ms, and the star is on Bob because he is the one signed in now.
    EXPECT_EQ(load(S::TopScores, 0, C::Public, T::AllTime), "1 Mira 0:19.42, 2 Ann 0:20.23, 3 Lena 0:32.01, 4 Bob* 0:40.00");
    // Bob is last, so the two rows around him can only be places 3 and 4. The ranks are still
    // those of the whole board.
    EXPECT_EQ(load(S::PlayerCentered, 2, C::Public, T::AllTime), "3 Lena 0:32.01, 4 Bob* 0:40.00");
    // Here the ranks are counted within the selection: Bob is fourth in public and first in his
    // own circle.
    EXPECT_EQ(load(S::TopScores, 0, C::Social, T::AllTime), "1 Bob* 0:40.00") << "the player's own circle";
    EXPECT_EQ(load(S::TopScores, 0, C::Public, T::Daily), "1 Ann 0:20.23, 2 Bob* 0:40.00") << "rivals have no day";

    // One board's screen: its ranking with the player's row marked.
    g.showLeaderboards("b1");
    frames(1);
    EXPECT_EQ(rowsOf(), (std::vector<std::string>{"1.  Mira | 0:19.42", "2.  Ann | 0:20.23", "3.  Lena | 0:32.01",
                                                  "4.  Bob | 0:40.00"}));
    std::vector<kb::Object*> rows;
    kb::Object* panel = kb::findServiceOverlay("GamesOverlay")->find("Panel");
    for (int i = 0; i < panel->childCount(); ++i)
        if (panel->child(i)->name() == "Row") rows.push_back(panel->child(i));
    // An assertion and not an expectation, because the index 3 below would run past the end if a
    // row were missing.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[3]->find("Label")->get<kb::TextLabel>()->color, rows[0]->find("Label")->get<kb::TextLabel>()->color)
        << "the player's row stands out";
}

TEST_F(LocalGames, AchievementsAreEachProfilesOwnAndListedLockedOrUnlocked) {
    std::string nine;
    // One text line for each language, with the language code in both title and description, so a
    // row on the screen shows which language it was taken from.
    for (const std::string& code : kb::languageCodes()) nine += kb::cat("  ", code, " Title ", code, " | What ", code, "\n");
    kb::setGamesAchievements(kb::readAchievements("achievement first wins 1\n" + nine + "achievement hunter droids\n  steps 10\n" +
                                                      nine,
                                                  "achievements.txt"));
    kb::LocalGamesService& g = local();
    g.showAchievements();
    frames(1);
    // An achievement with steps shows its progress where a plain one shows "Locked", even before
    // anybody has signed in.
    EXPECT_EQ(rowsOf(), (std::vector<std::string>{"Title Eng | Locked", "Title Eng | 0 / 10"}));
    EXPECT_EQ(textOf(kb::findServiceOverlay("GamesOverlay")->find("Panel/Row/Detail")), "What Eng");

    g.signIn("Ann");
    g.unlockAchievement("first", nullptr);
    // Four steps of ten: the reopened service must still know the 4, so the counter is kept in the
    // file and not only in memory.
    for (int i = 0; i < 4; ++i) g.incrementAchievement("hunter", 1, nullptr);
    g.unlockAchievement("retired", nullptr);  // no longer defined, still the player's
    store->setString("Language", "Ger");
    // The list is built in the language that is set at this moment. g is dead after the reopening
    // and is not used again.
    reopen().showAchievements();
    frames(1);
    auto rows = rowsOf();
    ASSERT_EQ(rows.size(), 3u);
    // Only the start is compared, up to the first digits of the year, because the rest is the day
    // on which the test runs.
    EXPECT_EQ(rows[0].rfind("Title Ger | Freigeschaltet am 20", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "Title Ger | 4 / 10");
    // An unlocked achievement without a definition has no title in any language, so its id is
    // shown in that place.
    EXPECT_EQ(rows[2].rfind("retired | Freigeschaltet am 20", 0), 0u) << rows[2];

    // Another profile starts with nothing; ten steps fill the counter.
    local().signIn("Bob");
    // 25 steps on a counter of 10 simply fill it: the row shows an unlock, not "25 / 10".
    local().incrementAchievement("hunter", 25, nullptr);
    store->setString("Language", "");
    local().showAchievements();
    frames(1);
    rows = rowsOf();
    // Ann's unlock of "first" does not show for Bob, and with no language set the texts are
    // English.
    EXPECT_EQ(rows[0], "Title Eng | Locked");
    EXPECT_EQ(rows[1].rfind("Title Eng | Unlocked 20", 0), 0u) << rows[1];
}

// Each answer of an unlock or an increment says whether that call is the one
// that unlocked the achievement, in both providers: the game tells the player
// only then.
TEST_F(LocalGames, AnAchievementsAnswerSaysWhetherThisCallUnlockedIt) {
    std::string nine;
    for (const std::string& code : kb::languageCodes()) nine += kb::cat("  ", code, " T | D\n");
    kb::setGamesAchievements(
        kb::readAchievements("achievement first wins 1\n" + nine + "achievement hunter droids\n  steps 3\n" + nine, "a.txt"));
    // This provider is never passed to setGamesService. The test owns it and calls it directly,
    // side by side with the local one, so both have to give the same answers to the same calls.
    auto scripted = std::make_unique<kb::ScriptedGamesService>();
    scripted->signedIn = true;
    kb::ScriptedGamesService* s = scripted.get();
    local().signIn("Ann");
    kb::LocalGamesService& l = local();
    // The casts give both pointers the base type, without which the list in braces would have no
    // single element type.
    for (kb::GamesService* g : {static_cast<kb::GamesService*>(&l), static_cast<kb::GamesService*>(s)}) {
        SCOPED_TRACE(g == s ? "scripted" : "local");
        std::vector<std::string> answers;
        // Builds a callback that writes down which call it belongs to, whether the service
        // accepted it, and whether that very call did the unlocking.
        auto note = [&](const char* what) {
            return [&answers, what](bool ok, bool now) { answers.push_back(kb::cat(what, ok ? " ok" : " refused", now ? " now" : "")); };
        };
        g->unlockAchievement("first", note("unlock"));
        g->unlockAchievement("first", note("unlock again"));
        // The achievement needs three steps, so the third call carries "now". The fourth is still
        // accepted but has nothing left to unlock.
        for (int i = 0; i < 4; ++i) g->incrementAchievement("hunter", 1, note("step"));
        // An increment of zero is refused, not treated as a step that changes nothing.
        g->incrementAchievement("hunter", 0, note("no step"));
        frames(1);
        EXPECT_EQ(answers, (std::vector<std::string>{"unlock ok now", "unlock again ok", "step ok", "step ok", "step ok now",
                                                      "step ok", "no step refused"}));
    }
    // Signed out, nothing is unlocked.
    std::vector<std::string> answers;
    l.signOut();
    l.unlockAchievement("other", [&](bool ok, bool now) { answers.push_back(kb::cat(ok, now)); });
    frames(1);
    // Two zeros, one for each flag: the call was not accepted and it unlocked nothing.
    EXPECT_EQ(answers, std::vector<std::string>{"00"});
}

TEST_F(LocalGames, OfflineEveryRequestFailsAndTheScreensSaySo) {
    kb::setGamesLeaderboards({"b1"});
    // The sign-in has to come before the connection is cut, since the end of the test checks that
    // it survived the time offline.
    local().signIn("Ann");
    kb::setInternetReachable(false);
    kb::LocalGamesService& g = local();
    std::vector<bool> answers;
    auto note = [&](bool ok) { answers.push_back(ok); };
    g.authenticate(note, false);
    g.reportScore(1000, "b1", note);
    g.unlockAchievement("first", [&](bool ok, bool) { note(ok); });
    g.incrementAchievement("hunter", 1, [&](bool ok, bool) { note(ok); });
    std::optional<bool> valid;
    g.loadScores("b1", kb::LeaderboardStart::TopScores, 1, kb::LeaderboardCollection::Public, kb::LeaderboardTimeSpan::AllTime,
                 [&](const kb::LeaderboardScoreData& d) { valid = d.valid; });
    frames(1);
    // One false for each of the four requests. Being out of reach still gives every caller an
    // answer, so nobody is left waiting for one.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false}));
    // A load answers too, with data marked invalid. An optional that was still empty would also
    // fail here.
    EXPECT_EQ(valid, false);
    EXPECT_EQ(kb::findSignInDialog(), nullptr) << "out of reach, the service asks nothing";
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have two
    // different types and could not stand in one list.
    for (auto show : {+[](kb::GamesService& s) { s.showLeaderboards(); }, +[](kb::GamesService& s) { s.showAchievements(); }}) {
        show(g);
        frames(1);
        EXPECT_EQ(rowsOf(), std::vector<std::string>{"No internet connection"});
    }
    kb::setInternetReachable(true);
    EXPECT_TRUE(g.authenticated()) << "the sign-in was kept";
}

TEST_F(LocalGames, AFileFromBeforeProfilesKeptAchievementsGetsThemForItsProfile) {
    // The old file is written by hand below, so no provider may be holding the folder's database
    // meanwhile.
    kb::setGamesService(nullptr);
    {
        // The first layout: no player_achievements table.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir + "/games.sqlite").c_str(), &db), SQLITE_OK);
        const char* sql =
            "CREATE TABLE profile(id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, signed_in INTEGER NOT NULL);"
            "CREATE TABLE scores(leaderboard TEXT NOT NULL, player TEXT NOT NULL, value INTEGER NOT NULL, "
            "time INTEGER NOT NULL, PRIMARY KEY (leaderboard, player));"
            "CREATE TABLE achievements(id TEXT PRIMARY KEY NOT NULL, unlocked INTEGER NOT NULL);"
            "CREATE TABLE leaderboards(id TEXT PRIMARY KEY NOT NULL);"
            "INSERT INTO profile VALUES(1, 'old', 1);"
            "INSERT INTO scores VALUES('b1', 'old', 20000, 1700000000);"
            "INSERT INTO achievements VALUES('first', 1700000000);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the service opens the same file.
        sqlite3_close(db);
    }
    kb::Log::get().clearCaptured();
    kb::LocalGamesService& g = local();
    EXPECT_EQ(g.setAside(), "") << "an older file is not a damaged one";
    EXPECT_TRUE(g.authenticated());
    EXPECT_EQ(g.userName(), "old");
    g.showAchievements();
    frames(1);
    // No definitions are set in this test, so the row is titled with the bare id. That the row
    // exists shows that the unlock from the old table went to the profile "old".
    EXPECT_EQ(rowsOf().at(0).rfind("first | Unlocked 20", 0), 0u);
    // Converting the old layout must not leave an error line in the log, even if the result looks
    // right.
    for (const auto& l : kb::Log::get().captured()) EXPECT_EQ(l.find(" error "), std::string::npos) << l;
}

// ---- The data files ----

TEST(GamesData, BadLinesNameTheirFileAndLine) {
    test::declareGame();  // the game's languages
    std::string nine;
    for (const std::string& code : kb::languageCodes()) nine += kb::cat("  ", code, " T | D\n");
    struct Case {
        bool achievements;
        std::string text;
        const char* error;
    } cases[] = {
        {true, "first wins 1\n", "a.txt:1: expected 'achievement ID EVENT', found 'first'"},
        {true, "achievement first\n", "a.txt:1: expected 'achievement ID EVENT [ARGS]'"},
        {true, "achievement fir/st wins 1\n", "a.txt:1: 'fir/st' is not an id"},
        {true, "  Eng T | D\n", "a.txt:1: an indented line must belong to an 'achievement' line above it"},
        {true, "achievement a wins 1\n  Eng T only\n", "a.txt:2: expected 'CODE TITLE | DESCRIPTION'"},
        {true, "achievement a wins 1\n  Xyz T | D\n", "a.txt:2: expected 'steps N' or a language code"},
        {true, "achievement a wins 1\n  steps 0\n", "a.txt:2: expected 'steps N', N from 1 to 1000000"},
        {true, "achievement a wins 1\n  Eng T | D\n\n# the end\n", "a.txt:1: achievement a has no Rus text"},
        {true, "achievement a wins 1\n" + nine + "achievement a wins 2\n", "a.txt:11: achievement a is defined twice (first on line 1)"},
        {false, "1 0:19.421\n", "r.txt:1: expected 'LEVEL TIME PLAYER'"},
        {false, "13 0:19.421 Mira\n", "r.txt:1: '13' is not a level from 1 to 12"},
        {false, "1 19.421 Mira\n", "r.txt:1: '19.421' is not a time like 1:05.250"},
        {false, "1 0:61.000 Mira\n", "r.txt:1: '0:61.000' is not a time like 1:05.250"},
        {false, "# rivals\n1 0:19.4 Mira\n1 0:20 Mira\n", "r.txt:3: Mira has a second time on level 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            if (c.achievements) kb::readAchievements(c.text, "a.txt");
            else kb::readRivals(c.text, "r.txt", 12);
            ADD_FAILURE() << "read without an error";
        } catch (const kb::AssetError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
            // The whole message must be a single line, including the part after the compared
            // start.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
    // The fraction may have fewer than three digits: .25 is 250 ms, so 1:05.25 is 65250. The
    // player's name is the rest of the line and may hold blanks.
    auto r = kb::readRivals("2 1:05.25 Ana María\n", "r.txt", 12);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value, 65250);
    EXPECT_EQ(r[0].player, "Ana María");
}

TEST(GamesData, TheGamesOwnFilesReadAndEveryEventIsOneTheGameKnows) {
    test::declareGame();  // the game's languages
    const std::string dir = std::string(KNOBBY_ASSETS) + "/games/";
    auto achievements = kb::readAchievements(kb::readDataFile(dir + "achievements.txt"), "achievements.txt");
    ASSERT_GE(achievements.size(), 4u);
    bool droids = false;
    for (const auto& a : achievements) {
        SCOPED_TRACE(a.id);
        // An empty answer means the game knows the event and its arguments; anything else is the
        // complaint. Without this check, an event misspelled in the file would be an achievement
        // nobody could earn.
        EXPECT_EQ(results::achievements::checkEvent(a.event), "");
        // The first word of an event is its kind. More than one step is required, since a single
        // step would unlock on the first droid and show no progress.
        if (a.event[0] == "droids") droids = a.steps > 1;
    }
    EXPECT_EQ(achievements.front().id, "first_level") << "the first level won comes first";
    EXPECT_TRUE(droids) << "the Gunner mode's droids fill an achievement step by step";
    auto rivals = kb::readRivals(kb::readDataFile(dir + "rivals.txt"), "rivals.txt", 12);
    for (int level = 1; level <= 12; ++level)
        EXPECT_GE(std::count_if(rivals.begin(), rivals.end(), [&](const kb::RivalTime& t) { return t.level == level; }), 3)
            << "level " << level << " has a world record and a list on a fresh install";
}

}  // namespace

// ---- The real game ----

struct GamesInTheGame : test::GameTest {
    // Press and release fall in separate steps, so the interface sees the pointer go down on the
    // button and then come up on it.
    void click(const std::string& name) {
        press(name);
        session->step();
        release(name);
        session->step();
    }
    // A missing object counts as not shown, so an EXPECT_FALSE on it also passes when the name is
    // wrong. The tests that rely on it check the same name as shown elsewhere.
    bool shown(const std::string& name) { return find(name) && find(name)->shown(); }
    std::string text(const std::string& name) { return textOf(find(name)); }
    kb::Object* overlay() { return kb::findServiceOverlay("GamesOverlay"); }
    std::vector<std::string> overlayTexts() {
        std::vector<std::string> out;
        std::vector<kb::Object*> stack{overlay()};
        while (!stack.empty()) {
            kb::Object* o = stack.back();
            stack.pop_back();
            // With no overlay open the stack starts with a null, which is skipped here, and the
            // result is an empty list.
            if (!o) continue;
            if (auto* t = o->get<kb::TextLabel>()) out.push_back(t->text);
            // Children are pushed last to first, so they are popped first to last and the texts
            // come out in tree order. The achievement check needs that: it expects the status
            // right behind the title.
            for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
        }
        return out;
    }
    bool overlayHas(const std::string& s) {
        auto t = overlayTexts();
        return std::find(t.begin(), t.end(), s) != t.end();
    }
    void escape() {
        engine().input().pushKey(kb::Key::Escape, true);
        session->step();
        engine().input().pushKey(kb::Key::Escape, false);
        session->step();
    }
    // The shown labels (in the scene and the on-top screens) that read text.
    std::vector<kb::Object*> shownTexts(const std::string& text) {
        std::vector<kb::Object*> out;
        std::vector<kb::Object*> stack(engine().roots().begin(), engine().roots().end());
        while (!stack.empty()) {
            kb::Object* o = stack.back();
            stack.pop_back();
            // A hidden object ends the walk down this branch, so labels below it are not counted.
            if (!o->shown()) continue;
            if (auto* t = o->get<kb::TextLabel>(); t && t->text == text) out.push_back(o);
            for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
        }
        return out;
    }
    void TearDown() override {
        GameTest::TearDown();
        kb::setInternetReachable(true);
        // The static platform pointer would keep the address of the released service, so both are
        // always cleared together.
        kb::setGamesService(nullptr);
        results::GooglePlayServices::platform = nullptr;
    }
};

// The player's road: sign in on the home screen with a typed name, see the
// world record and the leaderboard button on a level map, win the level, find
// the new best on the board and the first achievement unlocked, sign out, and
// find the profile remembered on the next start.
TEST_F(GamesInTheGame, ANewPlayerSignsInWinsAndIsRememberedAfterSigningOut) {
    kb::setGamesService(nullptr);
    results::GooglePlayServices::platform = nullptr;
    start("home");
    runFor(0.2);
    EXPECT_EQ(logLines("НУЖНО ВОЙТИ").size(), 1u) << "nobody is signed in on a fresh install";
    EXPECT_TRUE(shown("SignInLabel"));
    EXPECT_FALSE(shown("SignOutLabel"));
    click("SignIn");
    ASSERT_NE(kb::findSignInDialog(), nullptr);
    engine().input().pushText("Ann");
    runFor(0.1);
    click("Confirm");
    runFor(0.1);
    EXPECT_EQ(logLines("(Zizovidezir) Signed in!").size(), 1u);
    EXPECT_FALSE(shown("SignInLabel"));
    EXPECT_TRUE(shown("SignOutLabel"));
    EXPECT_TRUE(shown("SignInHello"));
    runFor(3.1);
    EXPECT_FALSE(shown("SignInHello"));

    // A level map: the rivals' world record and the leaderboard button.
    start("levelmenu");
    runFor(0.2);
    click("Level1");
    runFor(0.1);
    // The same rival time that a score list gives as "0:19.42" is shown here by the world record,
    // with a comma and all three digits.
    EXPECT_EQ(text("level1/WorldRecord"), "0:19,421");
    EXPECT_TRUE(shown("level1/LEADERBORDL1"));

    // Win it for real (the winning script is full gas from the start).
    start("level1");
    press("Gas");
    // 60 * 40 steps are 40 seconds of play at 60 steps a second. The limit only keeps a lost run
    // from going on for ever; a win leaves the loop earlier.
    for (int i = 0; i < 60 * 40 && !shown("WinPanel"); ++i) session->step();
    ASSERT_TRUE(shown("WinPanel"));
    runFor(0.2);
    // Copied now, because the label goes away with the scene and the text is looked for on the
    // leaderboard later.
    const std::string best = text("BestTime");
    EXPECT_EQ(logLines("log to leaderboard succeeded").size(), 1u);

    start("levelmenu");
    runFor(0.2);
    click("Level1");
    click("LEADERBORDL1");
    ASSERT_NE(overlay(), nullptr);
    // Second place, behind the rival whose 19.421 seconds were shown as the world record above.
    EXPECT_TRUE(overlayHas("2.  Ann")) << ::testing::PrintToString(overlayTexts());
    EXPECT_TRUE(overlayHas(best)) << best << " " << ::testing::PrintToString(overlayTexts());
    escape();
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_TRUE(shown("level1")) << "Escape closed the board, not the map";

    start("home");
    runFor(0.2);
    EXPECT_TRUE(shown("SignOutLabel")) << "still signed in: the look at once";
    click("Achievements");
    ASSERT_NE(overlay(), nullptr);
    auto texts = overlayTexts();
    auto first = std::find(texts.begin(), texts.end(), "First finish");
    ASSERT_NE(first, texts.end());
    // first + 1 is read next, so the title must not be the last text in the list.
    ASSERT_NE(first + 1, texts.end());
    EXPECT_EQ(first[1].rfind("Unlocked ", 0), 0u) << ::testing::PrintToString(texts);
    // The winning script is quick enough for the level's target time too; the rest stay locked.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Unlocked ", 0) == 0; }), 2)
        << ::testing::PrintToString(texts);
    EXPECT_TRUE(overlayHas("Locked"));
    escape();

    // Signing out with the button; the next start offers the name again.
    click("SignIn");
    EXPECT_TRUE(shown("SignedOut"));
    EXPECT_TRUE(shown("SignInLabel"));
    kb::setGamesService(nullptr);  // a new run opens games.sqlite again
    results::GooglePlayServices::platform = nullptr;
    start("home");
    runFor(0.2);
    EXPECT_TRUE(shown("SignInLabel"));
    click("SignIn");
    ASSERT_NE(kb::findSignInDialog(), nullptr);
    // The name comes from the file, as the service was opened anew. It is already in the field, so
    // Confirm works without any typing.
    EXPECT_EQ(kb::findSignInDialog()->find("Panel/NameBox/Name")->get<kb::TextField>()->text, "Ann");
    click("Confirm");
    runFor(0.1);
    EXPECT_TRUE(shown("SignOutLabel"));
    // The level menu shows each map's leaderboard button only while signed in.
    click("SignIn");
    start("levelmenu");
    runFor(0.2);
    // shownSelf() is the button's own switch. The level maps are closed here, so shown() would be
    // false for all twelve whatever the sign-in had done to the buttons.
    for (int i = 1; i <= 12; ++i) EXPECT_FALSE(find(kb::cat("level", i, "/LEADERBORDL", i))->shownSelf()) << i;
}

// Nobody signed in: the buttons of the result panels that need a player ask
// the player to sign in (the local service's dialog), and after a sign-in do
// what was asked; after Cancel the panel's line stands, nothing opens, and
// nothing speaks of a failure. Meanwhile the screens' own start-up sign-in
// never asks anything.
TEST_F(GamesInTheGame, SignedOutResultButtonsAskToSignInFirst) {
    // line is null where the button succeeds without a word, and then no panel line may appear at
    // all. boardsOpen and sent are separate because the two kinds of button do different things
    // after the same sign-in: one opens the list, the other only puts the run on the board.
    struct Case {
        const char* what;
        bool won;            // the win panel, or the loss panel
        const char* button;
        bool confirm;        // the player signs in, or cancels
        const char* line;    // the panel's log line after the answer
        bool boardsOpen;     // the games service's list of leaderboards
        bool sent;           // the run is on the board, with the notice
    } cases[] = {
        {"win, leaderboard, sign in", true, "Panels/WinPanel/Leaderboard", true, nullptr, true, false},
        {"win, leaderboard, cancel", true, "Panels/WinPanel/Leaderboard", false, "(NOOOO !!! authenticated!!!!!!!!!!!!!!!!!!!!!!!!!!!", false, false},
        {"loss, leaderboard, sign in", false, "Panels/LosePanel/Leaderboard", true, nullptr, true, false},
        {"loss, leaderboard, cancel", false, "Panels/LosePanel/Leaderboard", false, "(NOOOO !!! authenticated!!!!!!!!!!!!!!!!!!!!!!!!!!!", false, false},
        {"win, send score, sign in", true, "SendScore", true, "log to leaderboard succeeded", false, true},
        {"win, send score, cancel", true, "SendScore", false, "log to leaderboard failed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kb::setGamesService(nullptr);
        results::GooglePlayServices::platform = nullptr;
        startElsewhere("level1", "");  // a fresh install: nobody has signed in here
        runUntil(6);
        // The run is staged and not driven: the score is set by hand and the trigger is called
        // directly, with the vehicle's collider for a win or the head's for a loss.
        ride::Score::scoreAmount = 3;
        if (c.won) find("Goal")->get<ride::Goal>()->onTriggerEnter2D(*find("Vehicle")->get<kb::Collider2D>());
        else find("LossTrigger")->get<ride::EndGame>()->onTriggerEnter2D(*find("HeadHit")->get<kb::Collider2D>());
        runFor(0.2);
        ASSERT_TRUE(shown(c.won ? "WinPanel" : "LosePanel"));
        ASSERT_FALSE(kb::gamesService().authenticated());
        // Cleared after the panel has come up, so whatever the end of the run logged by itself
        // does not count as an answer to the button.
        kb::Log::get().clearCaptured();

        ASSERT_NE(engine().find(c.button, true), nullptr);
        click(c.button);
        runFor(0.1);
        ASSERT_NE(kb::findSignInDialog(), nullptr) << "the button asks the player to sign in";
        EXPECT_EQ(overlay(), nullptr) << "nothing opens before the answer";
        EXPECT_TRUE(logLines("NOOOO").empty() && logLines("log to leaderboard").empty()) << "no answer before the player's";
        if (c.confirm) {
            engine().input().pushText("Ann");
            runFor(0.1);
            click("Confirm");
        } else {
            click("Cancel");
        }
        runFor(0.2);
        EXPECT_EQ(kb::findSignInDialog(), nullptr);
        EXPECT_EQ(kb::gamesService().authenticated(), c.confirm);
        EXPECT_EQ(overlay() != nullptr, c.boardsOpen);
        if (c.boardsOpen) {
            EXPECT_TRUE(overlayHas("Best times of Ann")) << ::testing::PrintToString(overlayTexts());
        }
        // The two kinds of panel line are counted together, so a second line, or one from the
        // wrong button, fails here. The check below then makes sure that the one line is the
        // expected one.
        EXPECT_EQ(logLines("NOOOO").size() + logLines("log to leaderboard").size(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(logLines(c.line).size(), 1u);
        }
        if (c.won) {
            EXPECT_EQ(shown("ReportOk"), c.sent);
        }
        // onBoard starts empty and is filled only by the answer, which keeps "no answer came"
        // apart from "the board is empty". The social collection holds the player's own score and
        // no rivals, so any row is the run that was just sent.
        int64_t best = 0;
        std::optional<bool> onBoard;
        kb::gamesService().loadScores(results::GPGSIds::leaderboard_level_one, kb::LeaderboardStart::TopScores, 0,
                                      kb::LeaderboardCollection::Social, kb::LeaderboardTimeSpan::AllTime,
                                      [&](const kb::LeaderboardScoreData& d) {
                                          onBoard = !d.scores.empty();
                                          if (*onBoard) best = d.scores.front().value;
                                      });
        runFor(0.1);
        EXPECT_EQ(onBoard.value_or(false), c.sent);
        if (c.sent) {
            // The run's time is in seconds as a float. It is multiplied and cut to whole
            // milliseconds here, and the score on the board has to be that exact number.
            EXPECT_EQ(best, static_cast<int64_t>(ride::timer::totaltime * 1000.0f));
        }
        EXPECT_TRUE(shownTexts("Sign-in failed").empty()) << "a cancel is not a failure";
    }
}

TEST_F(GamesInTheGame, TheStartUpSignInNeverAsksAndCancellingTheSignInButtonIsQuiet) {
    kb::setGamesService(nullptr);
    results::GooglePlayServices::platform = nullptr;
    for (const char* scene : {"home", "levelmenu"}) {
        SCOPED_TRACE(scene);
        // Cleared for each scene, so that the one expected line is the one this scene logged.
        kb::Log::get().clearCaptured();
        start(scene);
        runFor(0.5);
        EXPECT_EQ(kb::findSignInDialog(), nullptr) << "a screen's start signs in silently";
        EXPECT_EQ(logLines("НУЖНО ВОЙТИ").size(), 1u);
    }

    // The home screen's sign-in button: its dialog cancelled closes without a word.
    start("home");
    runFor(0.2);
    kb::Log::get().clearCaptured();
    click("SignIn");
    ASSERT_NE(kb::findSignInDialog(), nullptr);
    click("Cancel");
    runFor(0.2);
    EXPECT_EQ(kb::findSignInDialog(), nullptr);
    EXPECT_FALSE(shown("SignInFailed"));
    EXPECT_TRUE(shownTexts("Sign-in failed").empty());
    EXPECT_TRUE(logLines("(Zizovidezir)").empty());
    EXPECT_TRUE(shown("SignInLabel")) << "still the signed-out look";
    // Escape is the dialog's Cancel: as quiet.
    click("SignIn");
    ASSERT_NE(kb::findSignInDialog(), nullptr);
    escape();
    runFor(0.2);
    EXPECT_EQ(kb::findSignInDialog(), nullptr);
    EXPECT_FALSE(shown("SignInFailed"));
    // The Escape went to the dialog alone, and the home screen did not take it as a wish to leave.
    EXPECT_EQ(engine().activeSceneName(), "home");

    // Out of reach the sign-in does fail, and both the service and the screen say so.
    kb::setInternetReachable(false);
    click("SignIn");
    runFor(0.2);
    EXPECT_EQ(kb::findSignInDialog(), nullptr);
    EXPECT_TRUE(overlayHas("No internet connection")) << ::testing::PrintToString(overlayTexts());
    EXPECT_TRUE(shown("SignInFailed"));
    EXPECT_EQ(logLines("(Zizovidezir) Sign-in failed...").size(), 1u);
    kb::setInternetReachable(true);
}

namespace {

// Every button of the running scene (shown or not, the platform's screens
// aside) whose rectangle meets the given object's.
std::vector<std::string> buttonsUnder(kb::Engine& e, const kb::Object& over) {
    // Gives centre and size in world units. The size is made positive because a mirrored object
    // can have a negative one, which would spoil the overlap test. The object must have a UIRect.
    auto rectOf = [](const kb::Object& o, kb::Vec2& c, kb::Vec2& s) {
        auto* r = o.get<kb::UIRect>();
        c = r->center();
        s = r->worldSize();
        s = {std::fabs(s.x), std::fabs(s.y)};
    };
    kb::Vec2 oc, os;
    rectOf(over, oc, os);
    std::vector<std::string> out;
    std::vector<kb::Object*> stack;
    for (kb::Object* r : e.roots())
        if (!r->onTop() && !r->floating()) stack.push_back(r);
    while (!stack.empty()) {
        kb::Object* o = stack.back();
        stack.pop_back();
        if (o->get<kb::UIButton>() && o->get<kb::UIRect>()) {
            kb::Vec2 c, s;
            rectOf(*o, c, s);
            // Two boxes overlap when their centres are closer than half the sum of their sizes, on
            // both axes; here both sides are doubled. Widths of 100 and 60 with centres 70 apart
            // give 140 < 160, an overlap. At 80 apart it is 160 < 160, so edges that only touch do
            // not count.
            if (std::fabs(c.x - oc.x) * 2 < s.x + os.x && std::fabs(c.y - oc.y) * 2 < s.y + os.y) out.push_back(o->path());
        }
        for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
    }
    return out;
}

}  // namespace

// An achievement a win unlocks is told on screen: its name in the player's
// language, on a card that leaves every button of the level clear, gone by
// itself after its time, with the next one the same win unlocked after it. A
// later win that unlocks nothing new tells nothing. The Gunner mode's play
// scene tells its droid hunter the same way.
TEST_F(GamesInTheGame, AnUnlockIsToldOnScreenInThePlayersLanguageClearOfTheButtonsAndGoesByItself) {
    struct Case {
        const char* language;
        const char* heading;
        const char* first;  // first_level, then quick_start (full gas is quick enough)
        const char* quick;
        const char* hunter;
    } cases[] = {
        {"Ger", "Erfolg freigeschaltet", "Erstes Ziel", "Blitzstart", "Droidenjäger"},
        {"Jap", "実績解除", "初ゴール", "クイックスタート", "ドロイドハンター"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        kb::setGamesService(nullptr);
        results::GooglePlayServices::platform = nullptr;
        startElsewhere("home", "");
        store().setString("Language", c.language);
        // Signs in straight through the provider without the dialog, before the first win, because
        // nothing is unlocked while nobody is signed in.
        ASSERT_TRUE(dynamic_cast<kb::LocalGamesService&>(kb::gamesService()).signIn("Ann"));
        kb::Log::get().clearCaptured();

        // The first round unlocks two achievements and follows the cards; the second repeats the
        // same win with both already unlocked and expects silence.
        for (int win = 0; win < 2; ++win) {
            SCOPED_TRACE(win);
            engine().loadSceneNow("level1");
            press("Gas");
            for (int i = 0; i < 60 * 40 && !shown("WinPanel"); ++i) session->step();
            ASSERT_TRUE(shown("WinPanel"));
            kb::Object* notice = find("Panels/AchievementNotice/Notice");
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(buttonsUnder(engine(), *notice).empty()) << ::testing::PrintToString(buttonsUnder(engine(), *notice));
            runFor(0.1);
            if (win == 1) {
                EXPECT_FALSE(notice->shown()) << "nothing new, nothing told";
                runFor(5);
                EXPECT_FALSE(notice->shown());
                // The log is not cleared between the two wins, so these are the two lines of the
                // first, and the second win has added none.
                EXPECT_EQ(logLines("achievement unlocked").size(), 2u);
                continue;
            }
            ASSERT_TRUE(notice->shown());
            EXPECT_EQ(text("Panels/AchievementNotice/Notice/Heading"), c.heading);
            EXPECT_EQ(text("Panels/AchievementNotice/Notice/Name"), c.first);
            EXPECT_EQ(logLines("achievement unlocked: first_level").size(), 1u);
            // Each card stays four seconds. 0.1 seconds have passed, so this reaches 3.9 with the
            // first card still up, the next step reaches 4.1 with the second, and four more reach
            // 8.1, when both are over.
            runFor(3.8);
            EXPECT_EQ(text("Panels/AchievementNotice/Notice/Name"), c.first) << "up for four seconds";
            runFor(0.2);
            EXPECT_TRUE(notice->shown());
            EXPECT_EQ(text("Panels/AchievementNotice/Notice/Name"), c.quick) << "then the next one";
            runFor(4);
            EXPECT_FALSE(notice->shown()) << "and it goes by itself";
        }

        // The droid hunter fills up as droids go down, in the Gunner mode's play scene.
        engine().loadSceneNow("GameScene");
        runFor(0.1);
        // Ten droids are enough to fill the counter, and the card for it can only appear once the
        // last step has been taken.
        for (int i = 0; i < 10; ++i) results::achievements::droidDowned();
        runFor(0.1);
        kb::Object* notice = find("AchievementNotice/Notice");
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(notice->shown());
        EXPECT_EQ(text("AchievementNotice/Notice/Name"), c.hunter);
        find("EndMenu")->setShown(true);
        EXPECT_TRUE(buttonsUnder(engine(), *notice).empty()) << ::testing::PrintToString(buttonsUnder(engine(), *notice));
        runFor(4);
        EXPECT_FALSE(notice->shown());
        // The session is ended here, before the next language's round releases the games service
        // the session was using.
        session.reset();
    }
}
