// Every Ride level of the build list is won by its script (assets/scripts/NAME.win)
// with all three pickups in more than 7 s: the check of tools/check_levels, one test per level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/level_check.h"
#include "platform/log.h"

namespace {

// The levels to check; a build list that cannot be read gives none (BuildListNamesLevels fails then).
std::vector<std::string> levelsOfTheBuildList() {
    try {
        return knobby::listedLevels(KNOBBY_ASSETS);
    } catch (const std::exception&) {
        return {};
    }
}

struct LevelScript : ::testing::TestWithParam<std::string> {
    static std::vector<knobby::LevelRun>& runs() {
        static std::vector<knobby::LevelRun> all;
        return all;
    }
    // The whole table once the levels are played, as check_levels prints it.
    static void TearDownTestSuite() {
        if (!runs().empty()) std::fputs(knobby::levelTable(runs()).c_str(), stdout);
        runs().clear();
    }
};

TEST_P(LevelScript, WinsWithEveryPickupInMoreThanSevenSeconds) {
    kb::Log::get().setEcho(false);
    knobby::LevelRun run = knobby::checkLevel(KNOBBY_ASSETS, GetParam());
    kb::Log::get().setEcho(true);
    runs().push_back(run);
    EXPECT_EQ(knobby::runFailure(run), "") << knobby::levelTable({run});
}

INSTANTIATE_TEST_SUITE_P(Listed, LevelScript, ::testing::ValuesIn(levelsOfTheBuildList()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LevelScript);

TEST(LevelCheck, BuildListNamesLevels) {
    std::vector<std::string> levels;
    ASSERT_NO_THROW(levels = knobby::listedLevels(KNOBBY_ASSETS));
    EXPECT_FALSE(levels.empty()) << "no level<N> scene in " << KNOBBY_ASSETS << "/scenes/build.list";
    for (const auto& name : levels) EXPECT_EQ(name.rfind("level", 0), 0u) << name;
}

// Only a win with every pickup in more than 7 s passes.
TEST(LevelCheck, JudgesTheRunsEnd) {
    using knobby::RunEnd;
    struct Case {
        RunEnd end;
        int pickups;
        float runTime;
        bool passes;
    } cases[] = {
        {RunEnd::Won, 3, 20.0f, true},  {RunEnd::Won, 3, 7.01f, true},   {RunEnd::Won, 3, 7.0f, false},
        {RunEnd::Won, 2, 20.0f, false}, {RunEnd::Lost, 3, 20.0f, false}, {RunEnd::Quit, 3, 20.0f, false},
        {RunEnd::Stopped, 3, 20.0f, false}, {RunEnd::NoScript, 0, 0, false}, {RunEnd::Error, 0, 0, false},
    };
    for (const auto& c : cases) {
        knobby::LevelRun run;
        run.level = "level1";
        run.end = c.end;
        run.pickups = c.pickups;
        run.runTime = c.runTime;
        EXPECT_EQ(knobby::runFailure(run).empty(), c.passes) << knobby::levelTable({run});
    }
}

// A script that stops short of the goal is reported as not won, with what it had
// by then, and a bad script line comes back as an error naming the file and line.
TEST(LevelCheck, PlaysTheScriptToItsQuit) {
    kb::Log::get().setEcho(false);
    knobby::LevelRun shortRun = knobby::playScript(KNOBBY_ASSETS, "level1", "0 press Gas\n10 quit\n", "short.win");
    knobby::LevelRun badRun = knobby::playScript(KNOBBY_ASSETS, "level1", "0 press Gas\n5 jump\n", "bad.win");
    kb::Log::get().setEcho(true);
    EXPECT_EQ(shortRun.end, knobby::RunEnd::Quit);
    EXPECT_LT(shortRun.pickups, 3);
    EXPECT_NEAR(shortRun.gameTime, 10.0, 0.05);
    EXPECT_GT(shortRun.physicsSteps, 400u);
    EXPECT_NE(knobby::runFailure(shortRun), "");
    EXPECT_EQ(badRun.end, knobby::RunEnd::Error);
    EXPECT_NE(badRun.error.find("bad.win:2:"), std::string::npos) << badRun.error;
}

}  // namespace
