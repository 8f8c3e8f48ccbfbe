// The real game, headless, against the real knobby-server over a real
// PostgreSQL and Redis (./test starts them, as for the server's other tests):
// players sign up through the account dialog, win level1 by its committed
// script, the server takes each run by its replay, the boards show the
// players with the server's times, the world record's run rides as a ghost,
// and a report made while the server is down reaches it once it is back.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <pqxx/pqxx>
#include <string>
#include <thread>

#include "platform/backends/online/online_games.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/play/replay_file.h"
#include "platform/services/games_screens.h"
#include "platform/services/games_service.h"
#include "platform/services/service_overlay.h"
#include "platform/ui/text_field.h"
#include "results/gpgs_ids.h"
#include "ride/replays.h"
#include "ride/timer.h"
#include "server/server.h"
#include "tests/server/scratch_services.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

const std::string& levelOne() { return results::GPGSIds::leaderboard_level_one; }

// The game headless with its online service at a knobby-server of the test's
// own, on a database and Redis key prefix of its own.
struct OnlinePlay : test::GameTest {
    test::ScratchServices services;
    server::Config& config = services.config;
    std::unique_ptr<server::GamesServer> server;
    std::string url;

    void SetUp() override {
        test::GameTest::SetUp();
        if (const std::string why = test::ScratchServices::missing(); !why.empty()) {
            if (test::ScratchServices::mustRun()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        services.open("play_");
        startServer();
        url = "http://127.0.0.1:" + std::to_string(config.port);
    }
    void TearDown() override {
        session.reset();
        server.reset();
        if (const std::string error = services.close(); !error.empty()) ADD_FAILURE() << error;
        test::GameTest::TearDown();
    }
    // (Re)starts the server; after the first start, on the same port.
    void startServer() {
        server.reset();
        server = std::make_unique<server::GamesServer>(config);
        server->start();
        config.port = server->port();
    }
    long long count(const std::string& sql) {
        pqxx::connection c(config.postgres);
        pqxx::nontransaction t(c);
        return t.exec1(sql)[0].as<long long>();
    }

    void play(const std::string& dir, const std::string& scene) {
        knobby::Options o;
        o.scene = scene;
        o.dataDir = dir;
        o.gamesServer = url;
        start(o);
    }
    // Frames (1/60 s of the game's clock each) until pred holds, for at most
    // seconds of wall-clock time: the server answers on real threads.
    bool until(const std::function<bool()>& pred, double seconds = 60) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            session->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A new account made through the account dialog on the home screen, once
    // the home screen's own silent sign-in has found none.
    void signUp(const std::string& dir, const std::string& name) {
        play(dir, "home");
        runFor(0.5);
        kb::PlayerServices::authenticate(nullptr);
        ASSERT_TRUE(until([] { return kb::findAccountDialog() != nullptr; }));
        auto* dialog = kb::findAccountDialog()->get<kb::AccountDialog>();
        dialog->name->setText(name);
        dialog->password->setText("long enough");
        dialog->Create();
        ASSERT_TRUE(until([] { return kb::gamesService().authenticated(); })) << test::textsUnder(*kb::findAccountDialog()).back();
        EXPECT_EQ(kb::gamesService().userName(), name);
    }
    // Rides level1 by a driver script until the win panel shows.
    void winLevel1(const std::string& script = std::string(KNOBBY_ASSETS) + "/scripts/level1.win") {
        kb::Driver d = kb::Driver::load(script);
        auto won = [this] {
            kb::Object* w = engine().find("WinPanel");
            return w && w->shown();
        };
        double t = engine().time().unscaledTime;
        const double end = t + 60;
        while (!won() && t < end) {
            t = engine().time().unscaledTime + 1.0 / 60;
            d.run(engine(), t);
            session->step();
        }
        ASSERT_TRUE(won());
    }
    // The reports the server has taken, as the game logs their answers.
    size_t reportsTaken() { return logLines("games: " + levelOne() + " ").size(); }
    // Frames until n reports are taken or one is refused; the refusals' reasons.
    std::vector<std::string> awaitReports(size_t n) {
        until([&] { return reportsTaken() >= n || !logLines(" refused: ").empty(); });
        return logLines(" refused: ");
    }
    // The rows of the games overlay once it opens.
    std::vector<std::string> overlayTexts() {
        if (!until([] { return kb::findServiceOverlay("GamesOverlay") != nullptr; })) return {};
        return test::textsUnder(*kb::findServiceOverlay("GamesOverlay"));
    }
    void closeOverlay() {
        if (kb::Object* o = kb::findServiceOverlay("GamesOverlay")) o->get<kb::ServiceOverlay>()->Close();
        session->step();
    }
};

// The time a replay of the run gives, as the server stores it (whole ms).
int64_t replayMs(const std::string& file) {
    kb::ReplayData d;
    std::string why;
    EXPECT_TRUE(kb::loadReplay(file, d, why)) << why;
    return std::llround(static_cast<double>(d.runTime) * 1000.0);
}

TEST_F(OnlinePlay, TwoPlayersWinLevelOneSeeEachOtherOnTheBoardAndTheSecondRacesTheWorldRecord) {
    // The first player: a new account, a win by the committed script.
    const std::string ann = test::freshDir("ann");
    otherDirs.push_back(ann);
    signUp(ann, "Ann Rider");
    play(ann, "level1");
    ASSERT_TRUE(kb::gamesService().authenticated()) << "the next run finds the session";
    winLevel1();
    ASSERT_EQ(awaitReports(1), std::vector<std::string>{});
    ASSERT_EQ(reportsTaken(), 1u) << "the server answers the report";
    ASSERT_EQ(count("SELECT count(*) FROM runs"), 1);
    const int64_t annMs = count("SELECT ms FROM runs");
    EXPECT_EQ(annMs, replayMs(ann + "/replays/level1.last.replay")) << "the time the run's replay gives";
    // The achievement the first finish unlocks is kept by the server too.
    const std::string firstFinish =
        "SELECT count(*) FROM achievements a JOIN players p ON p.id = a.player "
        "WHERE p.name = 'Ann Rider' AND a.id = 'first_level' AND a.unlocked";
    for (int i = 0; i < 200 && count(firstFinish) == 0; ++i) runFor(0.1);
    EXPECT_EQ(count(firstFinish), 1);

    // The win panel's Leaderboard button: the player's best on level one, the server's time.
    kb::Object* leaderboard = find("WinPanel")->find("Leaderboard");
    ASSERT_NE(leaderboard, nullptr);
    engine().input().pushObjectPointer(leaderboard, true);
    session->step();
    engine().input().pushObjectPointer(leaderboard, false);
    const auto boards = overlayTexts();
    EXPECT_TRUE(test::has(boards, kb::millisecondsText(annMs))) << "the overview shows the server's time: "
                                                                 << ::testing::PrintToString(boards);
    closeOverlay();

    // The second player, on a data directory of their own, wins slower.
    signUp(dataDir, "Bea");
    play(dataDir, "level1");
    const std::string slower = dataDir + "/slower.script";
    test::writeFile(slower, "0 press Gas\n8 release Gas\n10 press Gas\n60 quit\n");
    winLevel1(slower);
    ASSERT_EQ(awaitReports(2), std::vector<std::string>{});
    ASSERT_EQ(reportsTaken(), 2u);
    ASSERT_EQ(count("SELECT count(*) FROM runs"), 2);
    const int64_t beaMs = count("SELECT ms FROM runs r JOIN players p ON p.id = r.player WHERE p.name = 'Bea'");
    ASSERT_GT(beaMs, annMs);

    // Both see each other on level one's board, each with the server's time.
    for (const std::string& dir : {dataDir, ann}) {
        SCOPED_TRACE(dir);
        play(dir, "home");
        kb::gamesService().showLeaderboards(levelOne());
        const auto rows = overlayTexts();
        EXPECT_TRUE(test::has(rows, "1.  Ann Rider"));
        EXPECT_TRUE(test::has(rows, "2.  Bea"));
        EXPECT_TRUE(test::has(rows, kb::millisecondsText(annMs)));
        EXPECT_TRUE(test::has(rows, kb::millisecondsText(beaMs)));
        closeOverlay();
    }

    // The second player's next ride: the world record's run is downloaded and rides as a ghost.
    play(dataDir, "level1");
    auto rival = [this] { return engine().find("RivalGhost", true)->get<ride::Ghost>(); };
    ASSERT_TRUE(until([&] { return rival()->riding(); }));
    EXPECT_EQ(std::llround(static_cast<double>(rival()->run().runTime) * 1000.0), annMs) << "the world record's run";
    EXPECT_TRUE(fs::exists(dataDir + "/replays/level1.rival.replay"));
    EXPECT_NE(engine().find("RivalGhostRider"), nullptr);
}

TEST_F(OnlinePlay, AWinWhileTheServerIsDownIsQueuedAndReachesItOnceItIsBack) {
    signUp(dataDir, "Ann Rider");
    play(dataDir, "level1");
    server.reset();  // down at report time
    winLevel1();
    ASSERT_TRUE(until([&] { return fs::exists(dataDir + "/online_queue.json") || !logLines("queued").empty(); }, 10));
    for (int i = 0; i < 120; ++i) session->step();
    EXPECT_EQ(reportsTaken(), 0u);

    startServer();
    ASSERT_EQ(awaitReports(1), std::vector<std::string>{});
    ASSERT_EQ(reportsTaken(), 1u) << "sent when the server answers again";
    // A further while, and a new run of the game: nothing is sent twice.
    for (int i = 0; i < 600; ++i) session->step();
    play(dataDir, "home");
    runFor(6);
    EXPECT_EQ(count("SELECT count(*) FROM runs"), 1);
    EXPECT_EQ(count("SELECT ms FROM runs"), replayMs(dataDir + "/replays/level1.last.replay"));
    EXPECT_EQ(reportsTaken(), 1u);
}

}  // namespace
