// A level's winning run, played again, is the same run: the bike's state hashed
// at every physics step (app/step_hash.h) matches between two runs in one
// process and between two runs of the knobby program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/session.h"
#include "app/step_hash.h"
#include "platform/play/driver.h"
#include "tests/harness.h"

namespace {

// The last level: gas, brake and coasting through the loop, the track's halves
// switched by its gates, about 80 s of riding.
constexpr const char* kLevel = "level12";
const std::string kScript = std::string(KNOBBY_ASSETS) + "/scripts/" + kLevel + ".win";

struct Determinism : ::testing::Test {
    std::string dir;
    int runs = 0;
    void SetUp() override {
        dir = test::freshDir("determinism");
        kb::Log::get().setEcho(false);
    }
    void TearDown() override {
        kb::Log::get().setEcho(true);
        std::filesystem::remove_all(dir);
    }
    // A fresh data directory per run, so nothing stored by one run reaches the next.
    std::string nextDataDir() { return dir + "/data" + std::to_string(++runs); }

    // The script played here, as the command line plays it; the run must end in the win.
    std::vector<uint64_t> runHere() {
        knobby::Options o;
        o.headless = true;
        o.scene = kLevel;
        o.dataDir = nextDataDir();
        knobby::Session s(o);
        s.useHeadless();
        kb::Driver driver = kb::Driver::load(kScript);
        s.start();
        const knobby::StepHash& hash = knobby::watchBikeSteps(s.engine());
        EXPECT_EQ(s.runHeadless(&driver), 0);
        kb::Object* win = s.engine().find("WinPanel");
        EXPECT_TRUE(win && win->shown()) << "the script no longer wins " << kLevel;
        return hash.hashes();
    }

    // The script played by the knobby program, its hashes read back from KNOBBY_STEP_HASH.
    std::vector<uint64_t> runProgram() {
        std::string data = nextDataDir(), file = data + ".steps";
        std::string cmd = "KNOBBY_STEP_HASH=" + file + " " + KNOBBY_BIN + " --headless --scene " + kLevel + " --script " + kScript +
                          " --data-dir " + data + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::vector<uint64_t> out;
        std::ifstream in(file);
        size_t step;
        std::string hex;
        while (in >> step >> hex) {
            EXPECT_EQ(step, out.size()) << file;
            out.push_back(std::stoull(hex, nullptr, 16));
        }
        return out;
    }
};

// Where two runs part: "same" or the first step that differs.
std::string firstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "differ from step " + std::to_string(i);
    if (a.size() != b.size()) return "differ in length: " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " steps";
    return "same";
}

TEST_F(Determinism, AWinningRunRepeatsStepForStepInOneProcess) {
    auto first = runHere();
    auto second = runHere();
    // 50 steps a second for the whole ride.
    EXPECT_GT(first.size(), 3000u);
    EXPECT_EQ(firstDifference(first, second), "same");
}

TEST_F(Determinism, AWinningRunRepeatsStepForStepInTwoProcesses) {
    auto first = runProgram();
    auto second = runProgram();
    EXPECT_GT(first.size(), 3000u);
    EXPECT_EQ(firstDifference(first, second), "same");
    // And the program rides exactly as the game does inside this process.
    EXPECT_EQ(firstDifference(first, runHere()), "same");
}

}  // namespace
