// The team's tools (tools/): each answers --help with its usage, and a bad
// command line with its usage on standard error, status 2 and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

// status is the exit code, or -1 when the command could not be run or did not end by exiting, so
// such an end matches neither the 0 nor the 2 the tests expect.
struct Outcome {
    int status;
    std::string out, err;
};

// A missing file and an empty one both come back as "": inserting nothing sets only the stream's
// fail bit, and str() still returns what was gathered.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every tool: the built programs (one per tools/*.cpp) and the scripts.
std::vector<std::string> toolCommands(bool& python) {
    std::vector<std::string> out;
    const fs::path src = KNOBBY_TOOLS_SOURCE;
    // The caller gets this answer too, so that it can report the scripts left out of the list.
    python = std::system("command -v python3 >/dev/null 2>&1") == 0;
    for (const auto& e : fs::directory_iterator(src)) {
        const fs::path& p = e.path();
        // A source maps to the program of the same stem: find_route.cpp gives find_route under the
        // built folder.
        if (p.extension() == ".cpp") out.push_back((fs::path(KNOBBY_TOOLS_BUILT) / p.stem()).string());
        else if (p.extension() == ".py" && python) out.push_back("python3 " + p.string());
    }
    // This script has no extension, so the loop above passes over it.
    out.push_back((src / "check-levels").string());
    // Directory order is unspecified; sorting keeps runs and their traces in one order.
    std::sort(out.begin(), out.end());
    return out;
}

struct Tools : ::testing::Test {
    std::string dir;
    void SetUp() override { dir = test::freshDir("tools"); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a tool in an empty folder of its own; the folder must stay empty.
    Outcome run(const std::string& command, const std::string& args) {
        const fs::path cwd = fs::path(dir) / "cwd";
        fs::remove_all(cwd);
        fs::create_directories(cwd);
        // The captured streams go beside cwd, not into it, or they would break the check that it
        // stays empty.
        const std::string out = dir + "/out", err = dir + "/err";
        // The paths are quoted, but command and args are not: the shell must split "python3 x.py"
        // and "one two three" into words.
        std::string cmd = "cd '" + cwd.string() + "' && " + command + " " + args + " >'" + out + "' 2>'" + err + "'";
        int st = std::system(cmd.c_str());
        Outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out), slurp(err)};
        // An ASSERT_ macro returns without a value, which a function returning Outcome cannot do,
        // hence EXPECT_.
        EXPECT_TRUE(fs::is_empty(cwd)) << command << " " << args << " wrote into its folder";
        return r;
    }
};

TEST_F(Tools, HelpPrintsUsageAndABadCommandLinePrintsItOnStandardErrorWithStatusTwo) {
    bool python = false;
    auto tools = toolCommands(python);
    // This floor keeps the loops below from passing on an empty list.
    ASSERT_GE(tools.size(), 4u) << "gen_sounds, check_levels, find_route and check-levels at least";
    if (!python) std::fprintf(stderr, "python3 is missing: the tools/*.py scripts are not checked\n");
    for (const std::string& tool : tools) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(tool + " " + help);
            Outcome r = run(tool, help);
            EXPECT_EQ(r.status, 0) << r.err;
            // rfind with position 0 can match only at the start, so the usage must come first; the
            // error case below accepts it anywhere.
            EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
        struct Bad {
            const char* args;
            const char* why;
        } bad[] = {
            {"--no-such-option", "an unknown option"},
            {"one two three", "too many arguments"},
        };
        for (const Bad& b : bad) {
            SCOPED_TRACE(tool + " " + b.args + ": " + b.why);
            Outcome r = run(tool, b.args);
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
        }
    }
}

// find_route takes only whole positive counts and a script it can read to start
// from, and writes nothing when it refuses; given a start that leans where the
// gas alone wins, it writes the gas alone.
TEST_F(Tools, FindRouteChecksItsValuesAndWritesTheFewestInputs) {
    const std::string tool = (fs::path(KNOBBY_TOOLS_BUILT) / "find_route").string();
    // The output path lies outside cwd, which run() empties and requires to stay empty.
    const std::string out = dir + "/level1.win";
    struct Bad {
        const char* args;
        const char* says;
    } bad[] = {
        {"--tries 0", "not a valid value for --tries"},
        {"--tries 1.5", "not a valid value for --tries"},
        {"--jobs x", "not a valid value for --jobs"},
        {"--from /no/such/script.win", "cannot read /no/such/script.win"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args);
        // The level and output are the same for each case, so the refusals differ only by the
        // arguments added last.
        Outcome r = run(tool, std::string("--level level1 --out '") + out + "' " + b.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    const std::string from = dir + "/lean.win";
    // The temporary stream closes at the end of this statement, so the whole script is on disk
    // before the tool reads it. It leans from 6 to 6.5 and lets the gas go from 9 to 9.5.
    std::ofstream(from) << "0 press Gas\n6 key right down\n6.5 key right up\n9 release Gas\n9.5 press Gas\n";
    Outcome r = run(tool, "--level level1 --jobs 2 --seconds 20 --out '" + out + "' --from '" + from + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string script = slurp(out);
    EXPECT_NE(script.find("gas held from 0"), std::string::npos) << script;
    // Neither the lean nor the gap in the gas may survive from the starting script.
    EXPECT_EQ(script.find("key "), std::string::npos) << script;
    EXPECT_EQ(script.find("release Gas"), std::string::npos) << script;
}

}  // namespace
