// The online games service against a small games server of the test's own
// (tests/fake_games_server.h): the account dialog, the session kept in the
// data directory, reports with their replays, the queue that keeps reports
// while the server is down and sends each exactly once, boards and world
// records, and the game choosing the service from its command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/options.h"
#include "platform/backends/online/http_worker.h"
#include "platform/backends/online/online_games.h"
#include "platform/backends/online/report_queue.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/core/app.h"
#include "platform/play/driver.h"
#include "platform/play/replay_file.h"
#include "platform/services/games_screens.h"
#include "platform/services/games_service.h"
#include "platform/services/service_overlay.h"
#include "platform/ui/text_field.h"
#include "results/gpgs_ids.h"
#include "ride/replays.h"
#include "ride/timer.h"
#include "tests/fake_games_server.h"
#include "tests/harness.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so the bytes can be compared with a decoded replay unchanged. A file that cannot
// be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A won run of a level as its replay file holds it.
kb::ReplayData wonRun(const std::string& scene, float seconds) {
    // The end step counts 50 steps to the second and drops the fraction: 12.345 s gives 617.25,
    // kept as 617. Tests that compare times read runTime, which keeps the fraction.
    kb::ReplayData r;
    r.scene = scene;
    r.outcome = kb::ReplayData::Won;
    r.runTime = seconds;
    r.endStep = static_cast<uint32_t>(seconds * 50);
    r.inputs = "0.0000 @0 quit\n";
    return r;
}

const std::string kBoard = "board_one";

std::string textOf(kb::Object* o) { return o && o->get<kb::TextLabel>() ? o->get<kb::TextLabel>()->text : "<none>"; }

// Holds one fake server, one data directory and the service between them. A test calls
// startService again to play the next run of the game: the directory and the server carry over,
// the service object does not. Requests are made on the test thread, and until() runs the frames
// that bring their answers back.
struct OnlineGames : test::SceneTest {
    test::FakeGamesServer server;
    std::string data;
    // Borrowed: setGamesService owns the service. The pointer dangles once the service is replaced
    // or dropped, so a test that drops it by hand must clear this too.
    kb::OnlineGamesService* online = nullptr;
    std::string proofPath;  // what the score proof answers for every board

    void SetUp() override {
        SceneTest::SetUp();
        data = test::freshDir("online");
        writeScene("empty", "");
        // The scene and the list that names it are both on disk before load asks for the scene.
        test::writeFile(assets + "/scenes/build.list", "empty\n");
        load("empty");
        // The lambda reads proofPath when it is called, not now, so a test can name or change the
        // replay file after the service has started. It holds this, so TearDown has to take it out
        // again.
        kb::setGamesScoreProof([this](const std::string&) { return proofPath; });
    }
    void TearDown() override {
        // The service goes first, while the server and the data directory it works with still
        // exist. The proof and the internet flag are global: left as they are, a test that ended
        // early while offline would pass its state on to the next one. The directory is removed
        // last.
        kb::setGamesService(nullptr);
        kb::setGamesScoreProof({});
        kb::setInternetReachable(true);
        SceneTest::TearDown();
        fs::remove_all(data);
    }
    // A service of a new run of the game on the data directory (the last one goes).
    kb::OnlineGamesService& startService(const std::string& url = "") {
        // The old service is let go before the new one is built, so two of them do not have the
        // same database, session and queue files in use at once.
        kb::setGamesService(nullptr);
        auto local = std::make_unique<kb::LocalGamesService>(data + "/games.sqlite", std::vector<std::string>{kBoard});
        auto s = std::make_unique<kb::OnlineGamesService>(url.empty() ? server.url() : url, data, std::move(local));
        s->setBoards({kBoard});
        // Taken before the move below, after which s is empty.
        online = s.get();
        kb::setGamesService(std::move(s));
        online->activate();
        online->resume();
        return *online;
    }
    // Frames until pred holds, for at most seconds of wall-clock time (the
    // server answers on real threads).
    bool until(const std::function<bool()>& pred, double seconds = 5) {
        // The condition is tested before the clock, so one that already holds costs no frame. The
        // limit is real time because the answers come from real threads, however fast the frames
        // run; the short sleep gives those threads a chance to work. Returns false when time runs
        // out, so callers wrap it in an assertion.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    kb::AccountDialog* dialog() {
        // Looked up anew on every call, because a refused sign-in brings the dialog back and a
        // kept pointer could be to one that has gone. Null while no dialog is open.
        kb::Object* d = kb::findAccountDialog();
        return d ? d->get<kb::AccountDialog>() : nullptr;
    }
    // Signs in through the dialog as the player would; the outcome.
    // The answer of the last sign-in asked for (it may come after signInWith returns).
    std::optional<kb::SignInStatus> signInAnswer;
    // Opens the dialog, fills it in and waits for one of two ends: an answer, or the dialog back
    // on screen after a refusal. An empty result therefore means that the sign-in is still open,
    // or that no dialog came up in time. After a refusal the caller must cancel or finish the
    // dialog before the next sign-in.
    std::optional<kb::SignInStatus> signInWith(const std::string& name, const std::string& password, bool create) {
        // Cleared first, or the answer to an earlier sign-in would pass for this one.
        signInAnswer.reset();
        online->authenticateWithStatus([this](kb::SignInStatus s) { signInAnswer = s; }, false);
        if (!until([&] { return dialog() != nullptr; })) return signInAnswer;
        dialog()->name->setText(name);
        dialog()->password->setText(password);
        if (create) dialog()->Create();
        else dialog()->Confirm();
        until([&] { return signInAnswer.has_value() || dialog() != nullptr; });
        return signInAnswer;
    }
    void signUp(const std::string& name = "Ann Rider") {
        // Tests that sign the same account in again later use this same password. A failed ASSERT
        // here leaves only this helper; the test itself goes on.
        ASSERT_EQ(signInWith(name, "long enough", true), kb::SignInStatus::SignedIn);
    }
    // Keeps a replay of a won run of s seconds where the proof finds it.
    void bestRun(float s) {
        // Every call writes the same file, so a second one replaces the best run, as a better run
        // in the game would.
        proofPath = data + "/best.replay";
        std::string why;
        ASSERT_TRUE(kb::saveReplay(proofPath, wonRun("level1", s), why)) << why;
    }
};

TEST_F(OnlineGames, SigningUpKeepsASessionThatTheNextRunFindsWithoutTheTokenInTheLog) {
    startService();
    signUp();
    EXPECT_TRUE(online->authenticated());
    EXPECT_EQ(online->userName(), "Ann Rider");
    const std::string file = data + "/online_session.json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the player may read the session";
    std::string token;
    {
        // The server's own threads use this map as well. The lock sits in a block of its own so
        // that it is released before frames run again: a request waiting on the mutex would
        // otherwise never be answered.
        std::lock_guard<std::mutex> lock(server.mutex);
        ASSERT_EQ(server.sessions.size(), 1u);
        token = server.sessions.begin()->first;
    }
    // Shows that the token taken from the server is the one really stored, which gives the search
    // through the log below its meaning.
    EXPECT_NE(readAll(file).find(token), std::string::npos);
    for (const std::string& line : kb::Log::get().captured()) EXPECT_EQ(line.find(token), std::string::npos) << line;

    // The next run: signed in at once, the session checked with the server.
    startService();
    // Checked before the test has run a frame, so the signed-in state comes from the session file
    // and not from an answer of the server.
    EXPECT_TRUE(online->authenticated());
    std::optional<kb::SignInStatus> silent;
    // The last argument asks for a silent sign-in: the stored session is checked and the player
    // sees no dialog. The tests that pass false get the dialog.
    online->authenticateWithStatus([&](kb::SignInStatus s) { silent = s; }, true);
    ASSERT_TRUE(until([&] { return silent.has_value(); }));
    EXPECT_EQ(*silent, kb::SignInStatus::SignedIn);

    // A session the server no longer knows is dropped, file and all.
    {
        std::lock_guard<std::mutex> lock(server.mutex);
        // The token on disk stays as it was but now matches nothing on the server, as with a
        // session that was ended there.
        server.sessions.clear();
    }
    startService();
    silent.reset();
    online->authenticateWithStatus([&](kb::SignInStatus s) { silent = s; }, true);
    ASSERT_TRUE(until([&] { return silent.has_value(); }));
    EXPECT_EQ(*silent, kb::SignInStatus::Failed);
    EXPECT_FALSE(online->authenticated());
    EXPECT_FALSE(fs::exists(file));
}

// Each refusal has to leave the request open: no answer yet, the dialog back with the reason in
// its note, the name kept and the password emptied. Only the cancel afterwards answers the request
// that signInWith made.
TEST_F(OnlineGames, ARefusedSignInAsksAgainSayingWhyUntilThePlayerCancels) {
    server.addAccount("Bea", "the right one");
    startService();
    // Each row is meant to fail for one reason. A wrong password and an unknown name get the same
    // text. "Bo" comes with a good password, so the name is what is refused; "Cid" comes with a
    // short password and is told about that.
    struct Case {
        const char* name;
        const char* password;
        bool create;
        kb::GamesText says;
    } cases[] = {
        {"Bea", "a wrong one", false, kb::GamesText::BadLogin},
        {"Nobody", "whatever it is", false, kb::GamesText::BadLogin},
        {"Bea", "long enough", true, kb::GamesText::NameTaken},
        {"Bo", "long enough", true, kb::GamesText::BadName},
        {"Cid", "short", true, kb::GamesText::BadPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(signInWith(c.name, c.password, c.create).has_value()) << "the dialog comes back instead of an answer";
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(textOf(kb::findAccountDialog()->find("Panel/Note")), kb::gamesText(c.says));
        EXPECT_EQ(dialog()->name->text, c.name) << "the name stays typed";
        EXPECT_TRUE(dialog()->password->text.empty()) << "the password is typed again";
        // Also clears the way for the next case: signInWith waits for a dialog to appear and would
        // otherwise take this one for its own.
        dialog()->Cancel();
        ASSERT_TRUE(until([&] { return signInAnswer.has_value(); }));
        EXPECT_EQ(*signInAnswer, kb::SignInStatus::Cancelled);
    }
    EXPECT_FALSE(online->authenticated());
    // The right password signs in.
    EXPECT_EQ(signInWith("Bea", "the right one", false), kb::SignInStatus::SignedIn);
    EXPECT_EQ(online->userName(), "Bea");
}

TEST_F(OnlineGames, CancellingTheDialogAnswersCancelled) {
    startService();
    std::optional<kb::SignInStatus> got;
    online->authenticateWithStatus([&](kb::SignInStatus s) { got = s; }, false);
    ASSERT_TRUE(until([&] { return dialog() != nullptr; }));
    dialog()->Cancel();
    ASSERT_TRUE(until([&] { return got.has_value(); }));
    EXPECT_EQ(*got, kb::SignInStatus::Cancelled);
}

// Follows one report from end to end: 12.345 s is reported as 12345 ms, and the server must
// receive that number, the board, a 32 character id and the replay file byte for byte. Once it is
// answered the report has left both the queue in memory and the file on disk.
TEST_F(OnlineGames, ABestTimeGoesWithItsReplayAndAnIdAndIsAnsweredByTheServer) {
    startService();
    signUp();
    bestRun(12.345f);
    std::optional<bool> ok;
    online->reportScore(12345, kBoard, [&](bool s) { ok = s; });
    ASSERT_TRUE(until([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    ASSERT_EQ(server.recordCount(), 1u);
    const auto r = server.records[0];
    EXPECT_EQ(r.board, kBoard);
    EXPECT_EQ(r.ms, 12345);
    EXPECT_EQ(r.reportId.size(), 32u);
    std::string bytes;
    ASSERT_TRUE(kb::base64Decode(r.replay, bytes));
    EXPECT_EQ(bytes, readAll(proofPath)) << "the replay is the best run's file";
    EXPECT_TRUE(online->queue()->items().empty());
    EXPECT_EQ(readAll(data + "/online_queue.json").find(kBoard), std::string::npos);
}

TEST_F(OnlineGames, AReportMadeBeforeItsReplayIsWrittenWaitsForIt) {
    startService();
    signUp();
    // The file now holds a run of 20 s while 15000 ms is about to be reported. The service cannot
    // send whatever the proof names; it has to see that the times differ and hold the report back.
    bestRun(20.0f);  // the best before this run
    std::optional<bool> ok;
    online->reportScore(15000, kBoard, [&](bool s) { ok = s; });
    // Gives a wrong early send the time to happen before the right replay is there.
    frames(2);
    bestRun(15.0f);  // the run's replay, written at the end of its frame
    ASSERT_TRUE(until([&] { return ok.has_value(); }));
    ASSERT_EQ(server.recordCount(), 1u);
    std::string bytes;
    ASSERT_TRUE(kb::base64Decode(server.records[0].replay, bytes));
    kb::ReplayData sent;
    std::string why;
    ASSERT_TRUE(kb::decodeReplay(bytes, sent, why)) << why;
    EXPECT_FLOAT_EQ(sent.runTime, 15.0f) << "the replay of this run, not of the best before it";
}

TEST_F(OnlineGames, AReportTheServerRefusesLeavesTheQueueWithItsReason) {
    startService();
    signUp();
    bestRun(9.0f);
    // The server is up and says no. That is a final answer, so the game hears false and the report
    // is dropped, unlike a server that does not answer, where the report stays queued.
    server.refuseWith = "recorded with another version of the level";
    std::optional<bool> ok;
    online->reportScore(9000, kBoard, [&](bool s) { ok = s; });
    ASSERT_TRUE(until([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    EXPECT_TRUE(online->queue()->items().empty()) << "a refused report is not sent again";
    bool said = false;
    for (const std::string& l : kb::Log::get().captured())
        said |= l.find("recorded with another version of the level") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(OnlineGames, ServerDownThenUpSendsAQueuedReportExactlyOnce) {
    startService();
    signUp();
    bestRun(30.5f);
    // Stopped after the sign-up, which needs the server, and before the report, so the very first
    // send fails.
    server.stop();
    std::optional<bool> ok;
    online->reportScore(30500, kBoard, [&](bool s) { ok = s; });
    ASSERT_TRUE(until([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok) << "the local provider's answer: it keeps the time";
    EXPECT_FALSE(online->reachable());
    ASSERT_EQ(online->queue()->items().size(), 1u);
    EXPECT_NE(readAll(data + "/online_queue.json").find("30500"), std::string::npos) << "kept on disk";
    // Boards while it is down: the local provider's.
    std::optional<kb::LeaderboardScoreData> rows;
    online->loadScores(kBoard, kb::LeaderboardStart::TopScores, 5, kb::LeaderboardCollection::Public,
                       kb::LeaderboardTimeSpan::AllTime, [&](const kb::LeaderboardScoreData& d) { rows = d; });
    ASSERT_TRUE(until([&] { return rows.has_value(); }));
    ASSERT_TRUE(rows->valid);
    ASSERT_EQ(rows->scores.size(), 1u);
    EXPECT_EQ(rows->scores[0].value, 30500);
    // The row comes from the local provider but carries the name of the signed-in account.
    EXPECT_EQ(rows->scores[0].player, "Ann Rider");
    // Both the report and the board load have met the dead server by now, yet the player's log has
    // the notice once, not once for each failed request.
    size_t notices = 0;
    for (const std::string& l : kb::Log::get().captured()) notices += l.find("does not answer") != std::string::npos;
    EXPECT_EQ(notices, 1u);

    server.start();
    // Longer than the usual limit, since nothing tells the service that the server is back: it has
    // to find out with its own probes.
    ASSERT_TRUE(until([&] { return online->queue()->items().empty(); }, 15));
    EXPECT_EQ(server.recordCount(), 1u);
    // One post and one record together show that the report was not sent twice; the record count
    // alone could hide a repeat, because the server merges posts with the same id.
    EXPECT_EQ(server.posts(), 1);
    EXPECT_TRUE(online->reachable());
    frames(400);  // the probes stop: nothing more is sent
    EXPECT_EQ(server.posts(), 1);
}

// The dangerous moment is when the server has recorded a report but the game never learns of it.
// The game must send it again, and the id kept in the queue file lets the server see that it is
// the same report: two posts, one record.
TEST_F(OnlineGames, AGameStoppedBetweenTheSendAndTheAnswerSendsTheReportAgainAsTheSameReport) {
    startService();
    signUp();
    bestRun(25.0f);
    {
        std::lock_guard<std::mutex> lock(server.mutex);
        server.holdScores = true;
    }
    online->reportScore(25000, kBoard, nullptr);
    {
        std::unique_lock<std::mutex> lock(server.mutex);
        // This wait runs no frames, so the report has to leave on the strength of reportScore
        // alone, its replay being on disk already. The wait gives up the mutex while it sleeps,
        // which lets the server's thread count the held request.
        ASSERT_TRUE(server.heldChanged.wait_for(lock, std::chrono::seconds(5), [&] { return server.held == 1; }));
    }
    // The game stops while the server has taken the report but not answered it.
    kb::setGamesService(nullptr);
    online = nullptr;
    // Let go only after the service is gone, so the answer finds nobody to take the report out of
    // the queue.
    server.release();
    ASSERT_EQ(server.recordCount(), 1u);
    EXPECT_NE(readAll(data + "/online_queue.json").find("25000"), std::string::npos) << "the queue still holds it";

    // The next run sends it again under the same id: still one report.
    startService();
    ASSERT_TRUE(until([&] { return online->queue()->items().empty(); }));
    EXPECT_EQ(server.posts(), 2);
    EXPECT_EQ(server.recordCount(), 1u);
    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_EQ(server.best[kBoard].size(), 1u);
}

// A queued report belongs to the account that made it. Ann's report fails while the server is
// down, stays in the queue while another account is signed in, and goes out when Ann signs in
// again.
TEST_F(OnlineGames, ReportsOfASignedOutAccountWaitForItsNextSignIn) {
    startService();
    signUp("Ann Rider");
    bestRun(40.0f);
    server.stop();
    online->reportScore(40000, kBoard, nullptr);
    // Waits until the send has really failed; signing out sooner would test a report still on its
    // way.
    ASSERT_TRUE(until([&] { return !online->reachable(); }));
    online->signOut();
    server.start();
    signUp("Other One");
    // Time enough for a report to go out under the wrong account, if the service were to do that.
    frames(30);
    EXPECT_EQ(server.recordCount(), 0u) << "never sent under another account";
    EXPECT_EQ(online->queue()->items().size(), 1u);
    online->signOut();
    EXPECT_EQ(signInWith("Ann Rider", "long enough", false), kb::SignInStatus::SignedIn);
    ASSERT_TRUE(until([&] { return server.recordCount() == 1u; }));
    EXPECT_EQ(server.records[0].ms, 40000);
}

TEST_F(OnlineGames, BoardsAndTheWorldRecordComeFromTheServer) {
    // The replays are plain text here, not real runs: the service hands them on without reading
    // them, so loadTopRuns can be checked against the same words.
    server.addBest(kBoard, "Quick", 9000, kb::base64Encode("quick run"));
    server.addBest(kBoard, "Slow", 50000, kb::base64Encode("slow run"));
    startService();
    signUp();
    bestRun(20.0f);
    online->reportScore(20000, kBoard, nullptr);
    ASSERT_TRUE(until([&] { return online->queue()->items().empty(); }));

    // The board stands at Quick 9000, Ann Rider 20000, Slow 50000. The first two rows test the row
    // limit, with one row and with more than there are. Centred on the player with two rows, the
    // window holds Ann and the one above her. The social board holds only Ann.
    struct Case {
        kb::LeaderboardStart start;
        kb::LeaderboardCollection collection;
        int rows;
        std::vector<std::string> players;
    } cases[] = {
        {kb::LeaderboardStart::TopScores, kb::LeaderboardCollection::Public, 1, {"Quick"}},
        {kb::LeaderboardStart::TopScores, kb::LeaderboardCollection::Public, 10, {"Quick", "Ann Rider", "Slow"}},
        {kb::LeaderboardStart::PlayerCentered, kb::LeaderboardCollection::Public, 2, {"Quick", "Ann Rider"}},
        {kb::LeaderboardStart::TopScores, kb::LeaderboardCollection::Social, 10, {"Ann Rider"}},
    };
    for (const Case& c : cases) {
        std::optional<kb::LeaderboardScoreData> got;
        online->loadScores(kBoard, c.start, c.rows, c.collection, kb::LeaderboardTimeSpan::AllTime,
                           [&](const kb::LeaderboardScoreData& d) { got = d; });
        ASSERT_TRUE(until([&] { return got.has_value(); }));
        ASSERT_TRUE(got->valid);
        std::vector<std::string> players;
        for (auto& s : got->scores) players.push_back(s.player);
        EXPECT_EQ(players, c.players) << c.rows;
        for (auto& s : got->scores) {
            EXPECT_EQ(s.own, s.player == "Ann Rider");
            EXPECT_EQ(s.formatted, kb::millisecondsText(s.value));
        }
    }
    // The world record's ghost: the top runs with their replays.
    std::optional<std::vector<kb::LeaderboardRun>> runs;
    online->loadTopRuns(kBoard, 2, [&](const std::vector<kb::LeaderboardRun>& r) { runs = r; });
    ASSERT_TRUE(until([&] { return runs.has_value(); }));
    ASSERT_EQ(runs->size(), 2u);
    EXPECT_EQ((*runs)[0].score.player, "Quick");
    EXPECT_EQ((*runs)[0].score.rank, 1);
    EXPECT_EQ((*runs)[0].replay, "quick run");
    EXPECT_EQ((*runs)[1].replay, readAll(proofPath));
    // One board's screen: the ranking, the player's row marked.
    online->showLeaderboards(kBoard);
    ASSERT_TRUE(until([&] { return kb::findServiceOverlay("GamesOverlay") != nullptr; }));
    auto texts = test::textsUnder(*kb::findServiceOverlay("GamesOverlay"));
    EXPECT_TRUE(test::has(texts, "2.  Ann Rider"));
    EXPECT_TRUE(test::has(texts, kb::millisecondsText(9000)));
}

// Four single steps on an achievement that the server unlocks at the third. The second flag of the
// answer is true for that step alone: the fourth still succeeds but unlocks nothing new, so no
// second notice would be shown.
TEST_F(OnlineGames, AchievementsGoToTheServerAndTellWhenTheyUnlock) {
    startService();
    signUp();
    struct Step {
        int steps;  // 0: an unlock
        bool now;
    } steps[] = {{1, false}, {1, false}, {1, true}, {1, false}};
    for (const Step& s : steps) {
        std::optional<std::pair<bool, bool>> got;
        online->incrementAchievement("many", s.steps, [&](bool ok, bool now) { got = std::make_pair(ok, now); });
        ASSERT_TRUE(until([&] { return got.has_value(); }));
        EXPECT_TRUE(got->first);
        EXPECT_EQ(got->second, s.now);
    }
    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_TRUE(server.achievements["1/many"].first);
}

TEST_F(OnlineGames, NoFrameWaitsOnAServerThatHangs) {
    // A port that takes the connection and never answers.
    httplib::Server hang;
    // One request to a connection, so no idle connection is left open to hold up the stop at the
    // end.
    hang.set_keep_alive_max_count(1);
    hang.Get("/v1/boards/board_one", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("{}", "application/json");
    });
    // Bound before the thread starts, so the port is known and free of clashes with other
    // programs; the thread then only listens.
    const int port = hang.bind_to_any_port("127.0.0.1");
    std::thread t([&] { hang.listen_after_bind(); });
    while (!hang.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    startService("http://127.0.0.1:" + std::to_string(port));
    bool answered = false;
    auto before = std::chrono::steady_clock::now();
    online->loadScores(kBoard, 5, [&](const std::vector<kb::LeaderboardScore>&) { answered = true; });
    frames(10);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    // The handler sleeps 1.5 s, so a load that blocked a frame would take the ten frames well past
    // half a second.
    EXPECT_LT(took, 0.5) << "ten frames while the server thinks";
    EXPECT_FALSE(answered);
    EXPECT_TRUE(until([&] { return answered; }));
    // Stop comes before join, because the listening call in the thread returns only when the
    // server is stopped.
    hang.stop();
    t.join();
}

TEST_F(OnlineGames, AnswersOfTheWrongShapeAreSaidAndNeverStopTheGame) {
    httplib::Server odd;
    odd.set_keep_alive_max_count(1);
    struct Case {
        const char* body;
        bool valid;  // the load still answers, as an empty board or as no board
    } cases[] = {
        {"not json at all", false},
        {R"({"entries": "none"})", false},
        {R"({"entries": [{"rank": "first", "ms": "fast", "player": 7}]})", false},
        {R"({"entries": [{"rank": 1, "ms": 9000, "player": {"id": 3, "name": "Num"}}], "count": 1})", true},
    };
    // The handler reads this by reference, so one server serves every case. It is changed only
    // between loads, when the request of the case before has been dealt with.
    std::string body;
    odd.Get(R"(/v1/boards/([^/]+))", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json");
    });
    const int port = odd.bind_to_any_port("127.0.0.1");
    std::thread t([&] { odd.listen_after_bind(); });
    while (!odd.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    startService("http://127.0.0.1:" + std::to_string(port));
    for (const Case& c : cases) {
        body = c.body;
        std::optional<kb::LeaderboardScoreData> got;
        // An answer of the wrong shape may show itself as an invalid board or as a new line in the
        // log, so the wait below takes whichever comes first. Counting the lines beforehand keeps
        // earlier messages from passing for it.
        const size_t lines = kb::Log::get().captured().size();
        online->loadScores(kBoard, kb::LeaderboardStart::TopScores, 5, kb::LeaderboardCollection::Public,
                           kb::LeaderboardTimeSpan::AllTime, [&](const kb::LeaderboardScoreData& d) { got = d; });
        const bool answered = until([&] { return got.has_value() || kb::Log::get().captured().size() > lines; });
        EXPECT_TRUE(answered) << c.body;
        if (c.valid) {
            ASSERT_TRUE(got.has_value()) << c.body;
            EXPECT_TRUE(got->valid);
            ASSERT_EQ(got->scores.size(), 1u);
            EXPECT_EQ(got->scores[0].player, "Num");
        } else if (got) {
            EXPECT_FALSE(got->valid) << c.body;
        }
    }
    odd.stop();
    t.join();
}

TEST_F(OnlineGames, ADamagedQueueIsKeptAsideAndTheGameGoesOn) {
    // Cut off in the middle of a report, as a write that was interrupted would leave it. It has to
    // be there before the service starts, which is when the queue is read.
    test::writeFile(data + "/online_queue.json", "{\"reports\": [ {\"id\": ");
    startService();
    EXPECT_TRUE(online->queue()->items().empty());
    bool aside = false;
    // rfind with position 0 tests whether the name begins with the prefix; what follows it differs
    // from run to run.
    for (auto& e : fs::directory_iterator(data)) aside |= e.path().filename().string().rfind("online_queue.json.corrupt-", 0) == 0;
    EXPECT_TRUE(aside) << "never deleted";
    bool said = false;
    for (const std::string& l : kb::Log::get().captured()) said |= l.find("online_queue.json:1: damaged report queue") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST(Base64, RoundTripsAndRefusesWhatIsNotBase64) {
    // Lengths 0 to 3 go through each form of padding: none, two signs, one sign, none. The last
    // string is built with its length, because it begins with a zero byte and would otherwise be
    // empty.
    for (std::string s : {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("\0\xff\x10\x80", 4)}) {
        std::string back;
        ASSERT_TRUE(kb::base64Decode(kb::base64Encode(s), back));
        EXPECT_EQ(back, s);
    }
    EXPECT_EQ(kb::base64Encode("Knobby"), "S25vYmJ5");
    std::string out;
    // In order: a length that is not a multiple of four, a letter after the padding, three padding
    // signs where two are the most, and a sign outside the alphabet.
    for (const char* bad : {"abc", "ab=c", "a===", "ab$d"}) EXPECT_FALSE(kb::base64Decode(bad, out)) << bad;
}

// Accepted are http or https with a host, and the word local. Refused are an address without a
// scheme, a scheme without a host, an address with a path, and another scheme. The error must name
// the option, so the player knows which one to mend.
TEST(GamesServerOption, TakesAnAddressOrLocalAndRefusesTheRest) {
    struct Case {
        const char* value;
        bool ok;
    } cases[] = {{"http://127.0.0.1:8787", true}, {"https://games.example.org", true}, {"local", true},
                 {"127.0.0.1:8787", false},       {"http://", false},                  {"http://host/path", false},
                 {"ftp://host", false}};
    for (const Case& c : cases) {
        const char* argv[] = {"knobby", "--games-server", c.value};
        knobby::Options o;
        std::string error;
        auto r = knobby::parseOptions(3, argv, o, error);
        EXPECT_EQ(r == knobby::ParseResult::Run, c.ok) << c.value << ": " << error;
        if (c.ok) EXPECT_EQ(o.gamesServer, c.value);
        else EXPECT_NE(error.find("--games-server"), std::string::npos);
    }
}

}  // namespace

namespace {

// The real game headless, its games service the online one at the test's server.
struct OnlineGame : test::GameTest {
    test::FakeGamesServer server;

    void startOnline(const std::string& scene) {
        knobby::Options o;
        o.scene = scene;
        o.dataDir = dataDir;
        o.gamesServer = server.url();
        start(o);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            session->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Like the other fixture's wait, but it steps the game session itself, and allows more time
    // because whole levels are running.
    bool until(const std::function<bool()>& pred, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            session->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Signs in through the account dialog on the home screen, once its own
    // silent sign-in has failed (its failure signs out); the session lasts.
    void signIn(knobby::Options o, const std::string& name) {
        // The options are a copy, so the scene and server set here do not reach the caller, who
        // has to set them again for the next start. The account must already exist with the
        // password used below.
        o.scene = "home";
        o.gamesServer = server.url();
        start(o);
        runFor(0.5);
        kb::PlayerServices::authenticate(nullptr);
        ASSERT_TRUE(until([] { return kb::findAccountDialog() != nullptr; }));
        auto* dialog = kb::findAccountDialog()->get<kb::AccountDialog>();
        dialog->name->setText(name);
        dialog->password->setText("long enough");
        dialog->Confirm();
        ASSERT_TRUE(until([] { return kb::gamesService().authenticated(); }));
    }
    // Rides level1 by its committed winning script.
    void winLevel1() {
        // Each pass gives the script a time one sixtieth of a second ahead of the engine's clock
        // and then steps, so input due in the coming frame is in place when that frame runs. The
        // limit is 45 s of game time, not of real time, so a slow machine does not fail the ride.
        kb::Driver script = kb::Driver::load(std::string(KNOBBY_ASSETS) + "/scripts/level1.win");
        auto won = [this] {
            kb::Object* w = engine().find("WinPanel");
            return w && w->shown();
        };
        double t = engine().time().unscaledTime;
        const double end = t + 45;
        while (!won() && t < end) {
            t = engine().time().unscaledTime + 1.0 / 60;
            script.run(engine(), t);
            session->step();
        }
        ASSERT_TRUE(won());
    }
};

TEST_F(OnlineGame, AWonLevelReachesTheServerWithTheReplayOfThatRun) {
    const std::string id = server.addAccount("Ann Rider", "long enough");
    startOnline("home");
    // The cast gives null for any other provider, so it tells which service the game chose.
    auto* online = dynamic_cast<kb::OnlineGamesService*>(&kb::gamesService());
    ASSERT_NE(online, nullptr) << "--games-server chooses the online service";
    EXPECT_EQ(online->server(), server.url());
    // Signed in through the account dialog, once the home screen's own silent
    // sign-in has failed (its failure signs out).
    runFor(0.5);
    kb::PlayerServices::authenticate(nullptr);
    ASSERT_TRUE(until([] { return kb::findAccountDialog() != nullptr; }));
    auto* dialog = kb::findAccountDialog()->get<kb::AccountDialog>();
    dialog->name->setText("Ann Rider");
    dialog->password->setText("long enough");
    dialog->Confirm();
    ASSERT_TRUE(until([] { return kb::gamesService().authenticated(); }));

    // The next run of the game finds the session and rides the level.
    startOnline("level1");
    ASSERT_TRUE(kb::gamesService().authenticated());
    winLevel1();
    // Read straight after the win, before the wait below steps the game further.
    const float run = ride::timer::totaltime;
    ASSERT_TRUE(until([&] { return server.recordCount() == 1; }));
    const auto r = server.records[0];
    EXPECT_EQ(r.board, results::GPGSIds::leaderboard_level_one);
    // The fraction of a millisecond is cut off, not rounded: a run of 12.3456 s is reported as
    // 12345.
    EXPECT_EQ(r.ms, static_cast<int64_t>(run * 1000.0f));
    EXPECT_EQ(r.player, id);
    std::string bytes, why;
    ASSERT_TRUE(kb::base64Decode(r.replay, bytes));
    kb::ReplayData sent;
    ASSERT_TRUE(kb::decodeReplay(bytes, sent, why)) << why;
    EXPECT_EQ(sent.scene, "level1");
    EXPECT_EQ(sent.outcome, kb::ReplayData::Won);
    EXPECT_FLOAT_EQ(sent.runTime, run);
    // Waited for rather than checked, since the server has the record before the game hears the
    // answer and logs it.
    EXPECT_TRUE(until([&] { return !logLines("log to leaderboard succeeded").empty(); }));
}

// With no option given, the stored setting decides, and it is read when the game starts, so each
// change needs a new start. A value that is not an address leaves the local service in place and
// is logged once.
TEST_F(OnlineGame, TheStoredSettingChoosesTheServerAndTheLocalServiceStaysTheDefault) {
    start("home");
    EXPECT_EQ(dynamic_cast<kb::OnlineGamesService*>(&kb::gamesService()), nullptr);
    store().setString("GamesServer", server.url());
    start("home");
    auto* online = dynamic_cast<kb::OnlineGamesService*>(&kb::gamesService());
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(online->server(), server.url());
    store().setString("GamesServer", "not an address");
    start("home");
    EXPECT_EQ(dynamic_cast<kb::OnlineGamesService*>(&kb::gamesService()), nullptr);
    EXPECT_EQ(logLines("settings.sqlite: GamesServer needs http://").size(), 1u);
}

}  // namespace

namespace {

TEST_F(OnlineGame, TheWorldRecordsGhostRidesBesideTheOwnAndAListedRunCanBePickedToRace) {
    // One player wins level1 and holds the world record with that run.
    server.addAccount("Quick", "long enough");
    {
        knobby::Options o;
        // A directory apart from Ann's, so that the two players do not share a session, a queue or
        // a best run.
        o.dataDir = test::freshDir("quick");
        otherDirs.push_back(o.dataDir);
        signIn(o, "Quick");
        o.scene = "level1";
        o.gamesServer = server.url();
        start(o);
        winLevel1();
        ASSERT_TRUE(until([&] { return server.recordCount() == 1; }));
    }
    // Copied now, because the next ride writes over this global.
    const float record = ride::timer::totaltime;
    // Another listed run, slower: the same ride with a later finish.
    std::string bytes, why;
    ASSERT_TRUE(kb::base64Decode(server.records[0].replay, bytes));
    kb::ReplayData slower;
    ASSERT_TRUE(kb::decodeReplay(bytes, slower, why)) << why;
    // The score sent below is worked out from this same runTime, so the listed time and its replay
    // agree; the five seconds put the run last of the three.
    slower.runTime += 5;
    server.addBest(results::GPGSIds::leaderboard_level_one, "Steady", static_cast<int64_t>(slower.runTime * 1000.0f),
                   kb::base64Encode(kb::encodeReplay(slower)));

    // A second player, on a data directory of their own, with a best run of their own.
    server.addAccount("Ann Rider", "long enough");
    knobby::Options o;
    o.dataDir = dataDir;
    signIn(o, "Ann Rider");
    startOnline("level1");
    winLevel1();
    ASSERT_TRUE(until([&] { return server.recordCount() == 2; }));
    const float own = ride::timer::totaltime;
    startOnline("level1");
    // Found again on each call, because startOnline begins a new run and objects of the one before
    // are no longer valid.
    auto rival = [this] { return engine().find("RivalGhost", true)->get<ride::Ghost>(); };
    ASSERT_TRUE(until([&] { return rival()->riding(); }));
    EXPECT_FLOAT_EQ(rival()->run().runTime, record) << "the world record's run";
    auto* mine = engine().find("Replays", true)->get<ride::Ghost>();
    ASSERT_TRUE(mine->riding()) << "the player's own best rides beside it";
    EXPECT_FLOAT_EQ(mine->run().runTime, own);
    EXPECT_NE(engine().find("RivalGhostRider"), nullptr);
    EXPECT_NE(engine().find("Ghost"), nullptr);
    EXPECT_TRUE(fs::exists(dataDir + "/replays/level1.rival.replay")) << "kept for a run without the server";

    // The board's screen: the other runs can be picked; the player's own cannot.
    kb::gamesService().showLeaderboards(results::GPGSIds::leaderboard_level_one);
    ASSERT_TRUE(until([] { return kb::findServiceOverlay("GamesOverlay") != nullptr; }));
    kb::Object* overlay = kb::findServiceOverlay("GamesOverlay");
    // Ann is second, between the record and Steady, so buttons are looked for at ranks 1 and 3.
    ASSERT_NE(overlay->find("Panel/Race1"), nullptr);
    ASSERT_NE(overlay->find("Panel/Race3"), nullptr);
    EXPECT_EQ(test::textsUnder(*overlay->find("Panel/Race3"))[0], "3.  Steady");
    // A pick is a press and a release with a step between them, so that the game sees both.
    engine().input().pushObjectPointer(overlay->find("Panel/Race3"), true);
    session->step();
    engine().input().pushObjectPointer(overlay->find("Panel/Race3"), false);
    session->step();
    EXPECT_EQ(store().getString("Rivallevel1"), "chosen");
    EXPECT_EQ(kb::findServiceOverlay("GamesOverlay"), nullptr) << "the screen closes on a pick";
    EXPECT_EQ(logLines("ghost of Steady").size(), 1u);

    // From now on the picked run rides, not the world record.
    startOnline("level1");
    runFor(0.5);
    ASSERT_TRUE(rival()->riding());
    EXPECT_FLOAT_EQ(rival()->run().runTime, slower.runTime);
    // Leaves time for a late answer of the server to arrive, which must not put the world record
    // back in place of the picked run.
    frames(30);
    EXPECT_FLOAT_EQ(rival()->run().runTime, slower.runTime);
}

}  // namespace

namespace {

// Two waits meet here: the report is held for a replay not yet on disk, and meanwhile another
// request finds the server gone. The report must not leave the game without an answer, so the
// local one is given while the report itself stays queued.
TEST_F(OnlineGames, AReportWaitingForItsReplayWhenTheServerGoesSilentHearsTheLocalAnswer) {
    startService();
    signUp();
    proofPath = data + "/best.replay";  // not written yet: the run's frame has not ended
    std::optional<bool> ok;
    online->reportScore(18000, kBoard, [&](bool s) { ok = s; });
    server.stop();
    bool loaded = false;
    // The held report sends nothing, so it takes this load to find out that the server is silent.
    online->loadScores(kBoard, 5, [&](const std::vector<kb::LeaderboardScore>&) { loaded = true; });
    ASSERT_TRUE(until([&] { return loaded; }));
    EXPECT_FALSE(online->reachable());
    bestRun(18.0f);
    ASSERT_TRUE(until([&] { return ok.has_value(); })) << "the game is answered while the report waits";
    EXPECT_TRUE(*ok);
    EXPECT_EQ(online->queue()->items().size(), 1u);
    server.start();
    ASSERT_TRUE(until([&] { return online->queue()->items().empty(); }, 15));
    EXPECT_EQ(server.recordCount(), 1u);
}

TEST_F(OnlineGames, AchievementsMadeWhileTheServerIsDownReachItOnceWhenItIsBack) {
    startService();
    signUp();
    server.stop();
    struct Step {
        const char* id;
        int steps;  // 0: an unlock
    } steps[] = {{"first", 0}, {"many", 1}, {"many", 1}};
    for (const Step& st : steps) {
        std::optional<std::pair<bool, bool>> got;
        auto done = [&](bool ok, bool now) { got = std::make_pair(ok, now); };
        if (st.steps == 0) online->unlockAchievement(st.id, done);
        else online->incrementAchievement(st.id, st.steps, done);
        ASSERT_TRUE(until([&] { return got.has_value(); })) << st.id;
        EXPECT_TRUE(got->first) << "the local service answers";
    }
    // The two steps on "many" stay two entries and are not merged, which is why three posts are
    // expected later.
    EXPECT_EQ(online->queue()->items().size(), 3u);
    EXPECT_NE(readAll(data + "/online_queue.json").find("\"achievement\": \"many\""), std::string::npos);
    server.start();
    ASSERT_TRUE(until([&] { return online->queue()->items().empty(); }, 15));
    std::lock_guard<std::mutex> lock(server.mutex);
    // Of the pair, the first tells whether the achievement is unlocked and the second counts its
    // steps. Two steps for "many" show that neither was lost or sent twice.
    EXPECT_TRUE(server.achievements["1/first"].first);
    EXPECT_EQ(server.achievements["1/many"].second, 2) << "each step once";
    EXPECT_EQ(server.achievementPosts, 3);
}

// Differs from a server that is down: with no internet the local service refuses too, so the game
// hears false. The answer and the queue are separate matters, and the report is kept all the same.
TEST_F(OnlineGames, OfflineAReportIsKeptAndTheGameHearsTheLocalServicesNo) {
    startService();
    signUp();
    bestRun(33.0f);
    kb::setInternetReachable(false);
    std::optional<bool> ok;
    online->reportScore(33000, kBoard, [&](bool s) { ok = s; });
    ASSERT_TRUE(until([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok) << "no internet: the local service takes no report either";
    EXPECT_EQ(online->queue()->items().size(), 1u) << "but the report is kept";
    // The server is running the whole time, so no posts means that the service held back by
    // itself.
    EXPECT_EQ(server.posts(), 0);
    kb::setInternetReachable(true);
    ASSERT_TRUE(until([&] { return online->queue()->items().empty(); }, 15));
    EXPECT_EQ(server.recordCount(), 1u);
}

TEST_F(OnlineGames, AnUnlockTheServerDoesNotHearIsToldByTheLocalService) {
    startService();
    signUp();
    server.stop();
    std::optional<std::pair<bool, bool>> got;
    online->unlockAchievement("first", [&](bool ok, bool now) { got = std::make_pair(ok, now); });
    ASSERT_TRUE(until([&] { return got.has_value(); }));
    EXPECT_TRUE(got->first);
    // The flag has to come from the local service, since the server never heard of the unlock;
    // were it false, the player would see no notice.
    EXPECT_TRUE(got->second) << "the notice still shows: this unlocked it";
}

}  // namespace
