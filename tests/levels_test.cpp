// Every Ride level of the build list is won by its script (assets/scripts/NAME.win)
// with all three pickups in more than 7 s: the check of tools/check_levels, one test per level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/level_check.h"
#include "platform/core/log.h"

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
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });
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

namespace {

// A moment counts once however many inputs change in it, a moment that leaves the
// held inputs as they were counts nothing, and the first input is the start, not a change.
TEST(LevelDifficulty, CountsTheInputChangesOfAScript) {
    struct Case {
        const char* what;
        const char* script;
        int changes;
    } cases[] = {
        {"the gas alone", "0 press Gas\n60 quit\n", 0},
        {"a brake between stretches of gas",
         "0 press Gas\n9 release Gas\n9 press Brake\n9.5 release Brake\n9.5 press Gas\n60 quit\n", 2},
        {"a coast", "0 press Gas\n9 release Gas\n10 press Gas\n", 2},
        {"a lean with the gas held", "0 press Gas\n9 key right down\n9.3 key right up\n", 2},
        {"two leans and a coast", "0 press Gas\n9 key a down\n9.3 key a up\n12 key d down\n12.2 key d up\n14 release Gas\n",
         5},
        {"let go and taken again in one moment", "0 press Gas\n9 release Gas\n9 press Gas\n", 0},
        {"a click is a change", "0 press Gas\n9 click Pause\n", 1},
        {"dumps, stores and the quit are no input", "0 press Gas\n5 dump Vehicle\n6 store\n7 sounds\n8 quit\n", 0},
        {"comments and a late first input", "# a comment\n\n4 key up down\n9 key up up\n", 1},
        {"a finger on the gas, another leaning a moment",
         "0 touch 0 down 1150 120\n9 touch 1 down 80 305\n9.3 touch 1 up 80 305\n", 2},
        {"a finger sliding from the gas to the brake and back",
         "0 touch 0 down 1150 120\n9 touch 0 move 130 120\n10 touch 0 move 1150 120\n", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(knobby::inputChanges(c.script, "case.win"), c.changes) << c.what;
    EXPECT_THROW(knobby::inputChanges("0 press Gas\n5 jump\n", "bad.win"), kb::AssetError);
}

// The gas held the whole way never crawls; a bike let go of at speed rolls to a
// stop, and the meter sees that stretch, shorter than the ride.
TEST(LevelDifficulty, MeasuresTheCrawlOfARun) {
    kb::Log::get().setEcho(false);
    knobby::LevelRun held = knobby::checkLevel(KNOBBY_ASSETS, "level1");
    knobby::LevelRun rolled = knobby::playScript(KNOBBY_ASSETS, "level1", "0 press Gas\n6.5 release Gas\n16 quit\n", "roll.win");
    kb::Log::get().setEcho(true);
    ASSERT_EQ(knobby::runFailure(held), "");
    EXPECT_LT(held.crawlMetres, knobby::kCrawlMetres);
    EXPECT_GT(held.furthest, 200);
    EXPECT_EQ(rolled.end, knobby::RunEnd::Quit);
    EXPECT_GT(rolled.crawlMetres, 0.5);
    EXPECT_GT(rolled.crawlSeconds, 1.0);
    EXPECT_LT(rolled.crawlMetres, rolled.furthest);
}

// The table shows the crawl, the policies won, the inputs and their sum where
// measured, and a dash where not.
TEST(LevelDifficulty, TableShowsTheFigureWhereMeasured) {
    knobby::LevelRun measured;
    measured.level = "level7";
    measured.end = knobby::RunEnd::Won;
    measured.pickups = 3;
    measured.runTime = 30;
    measured.crawlMetres = 12.4;
    measured.crawlSeconds = 3.5;
    measured.crawlFrom = 120.2;
    measured.policiesWon = 4;
    measured.policiesPlayed = 12;
    measured.inputs = 6;
    knobby::LevelRun bare = measured;
    bare.level = "level8";
    bare.crawlMetres = 2;
    bare.policiesWon = -1;
    bare.policiesPlayed = 0;
    bare.inputs = -1;
    EXPECT_EQ(knobby::difficulty(measured), 14);
    EXPECT_EQ(knobby::difficulty(bare), -1);
    std::string table = knobby::levelTable({measured, bare});
    EXPECT_NE(table.find("crawl"), std::string::npos) << table;
    EXPECT_NE(table.find("difficulty"), std::string::npos) << table;
    EXPECT_NE(table.find("12 m 3.5 s at 120    4/12      6       14          ok"), std::string::npos) << table;
    EXPECT_NE(table.find("-                    -         -       -           ok"), std::string::npos) << table;
}

}  // namespace

namespace {

knobby::LevelRun ride(const char* level, knobby::Lean lean, bool brake, bool steady) {
    kb::Log::get().setEcho(false);
    knobby::LevelRun run = knobby::playPolicy(KNOBBY_ASSETS, level, {lean, brake, steady});
    kb::Log::get().setEcho(true);
    return run;
}

bool sameRide(const knobby::LevelRun& a, const knobby::LevelRun& b) {
    return a.end == b.end && a.physicsSteps == b.physicsSteps && a.runTime == b.runTime && a.furthest == b.furthest;
}

// Each choice of a policy shows in its ride: the steady rider takes longer over
// level 1 than the one flat out; the brake before take-off edges and hazards
// changes nothing on level 1, which has none, and changes the ride on level 12;
// the timed lean changes even level 1, and the balance, which waits for the bike
// to pitch, changes nothing there but changes level 6, whose crest tips the bike.
TEST(LevelDifficulty, EachPolicyChoiceRidesDifferently) {
    using knobby::Lean;
    knobby::LevelRun gas = ride("level1", Lean::None, false, false);
    knobby::LevelRun steady = ride("level1", Lean::None, false, true);
    ASSERT_EQ(knobby::runFailure(gas), "");
    ASSERT_EQ(knobby::runFailure(steady), "");
    EXPECT_GT(steady.runTime, gas.runTime + 2);
    EXPECT_TRUE(sameRide(ride("level1", Lean::None, true, false), gas));
    EXPECT_FALSE(sameRide(ride("level12", Lean::None, true, false), ride("level12", Lean::None, false, false)));
    EXPECT_FALSE(sameRide(ride("level1", Lean::Timer, false, false), gas));
    EXPECT_TRUE(sameRide(ride("level1", Lean::Balance, false, false), gas));
    EXPECT_FALSE(sameRide(ride("level6", Lean::Balance, false, false), ride("level6", Lean::None, false, false)));
}

}  // namespace

namespace {

// The levels get harder in build order: each level's difficulty is above the one
// before it, and no winning script crawls.
TEST(LevelDifficulty, RisesFromLevelToLevel) {
    std::vector<std::string> levels = levelsOfTheBuildList();
    ASSERT_FALSE(levels.empty());
    kb::Log::get().setEcho(false);
    std::vector<knobby::LevelRun> runs;
    for (const auto& level : levels) runs.push_back(knobby::checkLevel(KNOBBY_ASSETS, level, true));
    kb::Log::get().setEcho(true);
    const std::string table = knobby::levelTable(runs);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_GE(knobby::difficulty(runs[i]), 0) << table;
        EXPECT_LT(runs[i].crawlMetres, knobby::kCrawlMetres) << runs[i].level << " crawls\n" << table;
        if (i > 0) {
            EXPECT_GT(knobby::difficulty(runs[i]), knobby::difficulty(runs[i - 1])) << runs[i].level << "\n" << table;
        }
    }
}

}  // namespace
