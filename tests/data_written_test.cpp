// Whatever the game keeps is said to be written as it is written: the browser
// copies its data directory out of memory on that word, so a write that is not
// said is a write a reload loses.
#include <gtest/gtest.h>

#include <functional>

#include "platform/backends/online/report_queue.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/core/app.h"
#include "platform/play/replay_file.h"
#include "platform/store/store.h"
#include "tests/harness.h"

namespace {

int g_written = 0;

struct DataWritten : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = test::freshDir("written");
        g_written = 0;
        kb::setDataWrittenListener([] { ++g_written; });
    }
    void TearDown() override {
        kb::setDataWrittenListener(nullptr);
        std::filesystem::remove_all(dir);
    }
};

kb::ReplayData aReplay() {
    kb::ReplayData r;
    r.scene = "level1";
    r.outcome = kb::ReplayData::Won;
    r.runTime = 12.5f;
    r.inputs = "0 quit\n";
    return r;
}

TEST_F(DataWritten, EveryKindOfWriteIsSaidAndReadingIsNot) {
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> write;
    };
    const Case cases[] = {
        {"a setting", [](const std::string& d) { kb::Store::open(d + "/settings.sqlite")->setInt("Sound", 1); }},
        {"a best time lowered",
         [](const std::string& d) { kb::Store::open(d + "/settings.sqlite")->setFloat("BestTime1", 30.f); }},
        {"a replay",
         [](const std::string& d) {
             std::string why;
             ASSERT_TRUE(kb::saveReplay(d + "/replays/best.replay", aReplay(), why)) << why;
         }},
        {"a new replay",
         [](const std::string& d) {
             std::string why;
             ASSERT_TRUE(kb::saveNewReplay(d + "/replays/new.replay", aReplay(), why)) << why;
         }},
        {"a games profile",
         [](const std::string& d) {
             kb::LocalGamesService games(d + "/games.sqlite", {});
             ASSERT_TRUE(games.signIn("Rider"));
         }},
        // The online service's queue and session file (written the same way).
        {"a report waiting for the games server",
         [](const std::string& d) { kb::ReportQueue(d + "/online_queue.json").add("board1", 12500, "1"); }},
        {"a report the games server answered",
         [](const std::string& d) {
             kb::ReportQueue q(d + "/online_queue.json");
             ASSERT_FALSE(q.items().empty());
             q.remove(q.items().front().id);
         }},
    };
    for (const Case& c : cases) {
        const int before = g_written;
        c.write(dir);
        EXPECT_GT(g_written, before) << c.what;
    }
    // Opening what is there and reading it writes nothing.
    const int before = g_written;
    auto store = kb::Store::open(dir + "/settings.sqlite");
    EXPECT_EQ(store->getInt("Sound"), 1);
    kb::ReplayData back;
    std::string why;
    EXPECT_TRUE(kb::loadReplay(dir + "/replays/best.replay", back, why)) << why;
    EXPECT_EQ(g_written, before);
}

}  // namespace
