// The knobby command line and driver script, run as a player's tools would run them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "app/options.h"
#include "platform/play/driver.h"
#include "platform/play/replay_file.h"
#include "tests/harness.h"

namespace {

using test::Outcome;

// Both strings go into a shell command as they stand. That lets env hold variable assignments as
// well as a wrapper such as timeout 60 or env -u DISPLAY, and lets '' in args reach the game as an
// empty argument. A path with a space in it would be split in two.
Outcome knobby(const std::string& args, const std::string& env = "") {
    return test::runCommand(env + " " + KNOBBY_BIN + " " + args);
}

// The newline that ends the text adds no empty entry: "a\n" gives one line and "" gives none, so a
// size of 1 means exactly one line was printed. A blank line in between does count: "a\n\n" gives
// two.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t e = s.find('\n', start);
        // With no newline left, e is npos and the length is far too large; substr cuts it to what
        // remains, and the loop stops on the next line.
        out.push_back(s.substr(start, e - start));
        if (e == std::string::npos) break;
        start = e + 1;
    }
    return out;
}

// Each test works in its own directory, and TearDown removes it even when an ASSERT or a skip has
// left the test body early.
struct CommandLine : ::testing::Test {
    std::string dir;
    void SetUp() override { dir = test::freshDir("cli"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The file name is fixed, so a second call replaces the first script. A test with several
    // scripts must finish one run before it writes the next.
    std::string script(const std::string& text) {
        std::string path = dir + "/run.script";
        test::writeFile(path, text);
        return path;
    }
    // The data directory lies below dir, apart from the script, so what the game writes there
    // cannot mix with a test's own files. Callers add their options with a leading space.
    std::string common() { return "--headless --data-dir " + dir + "/data"; }
};

TEST_F(CommandLine, BadCommandLinesExitTwoWithOneLine) {
    test::writeFile(dir + "/afile", "x");
    // A name of 300 characters is over the 255 that common Linux file systems allow for one path
    // component, so this directory cannot be made.
    std::string longDir(300, 'd');
    std::string asFile = "--headless --data-dir " + dir + "/afile", tooLong = "--headless --data-dir /tmp/" + longDir;
    // The list mixes unknown options, missing values, malformed or non-finite numbers, options
    // that do not go together and data directories that cannot be used. The last two entries point
    // into asFile and tooLong, which must outlive the loop.
    for (const char* args : {"--bogus", "--headless --fps zero", "--windowed 12x", "--headless --fullscreen",
                             "--headless --script", "--headless --seed -1", "--headless --fps nan", "--headless --seconds nan",
                             "--headless --seconds inf", "--headless --fps -inf", "--headless --data-dir ''",
                             asFile.c_str(), tooLong.c_str()}) {
        Outcome r = knobby(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
        EXPECT_EQ(lines(r.out).size(), 1u) << args << "\n" << r.out;
    }
    Outcome help = knobby("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
}

// Good values go straight to parseOptions, so no game has to start and the parsed number can be
// read. Bad ones go through the built game, because the exit status and the single line of output
// are what is checked.
TEST_F(CommandLine, FpsCapTakesFramesPerSecondOrZeroForNone) {
    struct Good {
        const char* value;
        double cap;
    } goods[] = {{"30", 30}, {"59.94", 59.94}, {"1", 1}, {"1000", 1000}, {"0", 0}};
    for (const Good& g : goods) {
        // No null pointer ends this array, so the parser has to go by the count of 3 it is given.
        const char* argv[] = {"knobby", "--fps-cap", g.value};
        knobby::Options o;
        std::string error;
        EXPECT_EQ(knobby::parseOptions(3, argv, o, error), knobby::ParseResult::Run) << g.value << ": " << error;
        // The comparison is exact: 59.94 must be kept as a double, since a trip through float
        // would already change it.
        EXPECT_EQ(o.fpsCap, g.cap) << g.value;
    }
    // A negative cap stands for an option that was not given, which keeps it apart from 0, an
    // explicit request for no cap.
    EXPECT_LT(knobby::Options{}.fpsCap, 0) << "no cap asked: the window's own pace";
    // 0.5 and 1001 lie just outside the range 1 to 1000, and 30fps starts with a good number but
    // has text after it. In the last entry the value is fine, and it is the combination with
    // --headless that is refused.
    for (const char* args : {"--fps-cap", "--fps-cap abc", "--fps-cap -1", "--fps-cap 0.5", "--fps-cap 1001",
                             "--fps-cap nan", "--fps-cap inf", "--fps-cap 30fps", "--fps-cap ''",
                             "--headless --fps-cap 30"}) {
        Outcome r = knobby(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
        ASSERT_EQ(lines(r.out).size(), 1u) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("--fps-cap"), std::string::npos) << r.out;
    }
    EXPECT_NE(knobby("--help").out.find("--fps-cap N"), std::string::npos);
}

// SDL's offscreen window swaps without waiting for any display: the game
// finds that out and caps itself, or keeps the cap it was given.
TEST_F(CommandLine, TheWindowPacesItselfWhenTheDisplayDoesNot) {
    // mostFrames is the upper limit for a run of two seconds, and 0 means no limit is checked. The
    // first case allows 60 * 2 + 40 = 160 frames, the 40 being room for the fast frames before the
    // cap sets in; a cap given from the start needs only 20 * 2 + 2 = 42.
    struct Case {
        const char* args;
        const char* says;
        int mostFrames;
    } cases[] = {
        // Vsync refused or found wanting (those frames come as fast as they can):
        // capped at the display's refresh rate, 60 when it names none.
        {"", "; frames capped at 60 per second", 60 * 2 + 40},
        {"--fps-cap 20", "window: frames capped at 20 per second (--fps-cap)", 20 * 2 + 2},
        {"--fps-cap 0", "window: vsync off; frames uncapped (--fps-cap 0)", 0},
    };
    // The offscreen window draws with Mesa's software GL, whose shader compiler
    // deadlocks the sanitizers' slow stack unwinding and leaves allocations of
    // its own unloaded library at exit: a sanitized run unwinds fast and checks
    // memory errors, not leaks (the headless tests check those). A run that
    // hangs fails instead of holding up the suite.
    const std::string env = "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                            "LSAN_OPTIONS=\"$LSAN_OPTIONS:fast_unwind_on_malloc=1\" timeout 120";
    for (const Case& c : cases) {
        Outcome r = knobby(std::string("--data-dir ") + dir + "/window --seconds 2 " + c.args, env);
        // Only this one message with status 1 skips the test, since the machine then has no
        // offscreen window to offer. Any other failure falls through to the assertion below.
        if (r.status == 1 && r.out.find("cannot open a window") != std::string::npos)
            GTEST_SKIP() << "no offscreen window here: " << r.out;
        ASSERT_EQ(r.status, 0) << c.args << "\n" << r.out;
        // Counts the lines that tell how the window is paced. There must be exactly one, so a game
        // that announces vsync and later a cap as well fails here.
        size_t pacing = 0;
        for (const std::string& l : lines(r.out))
            if (l.find("window: vsync") != std::string::npos || l.find("window: frames capped") != std::string::npos) {
                ++pacing;
                EXPECT_NE(l.find(c.says), std::string::npos) << l;
            }
        EXPECT_EQ(pacing, 1u) << c.args << "\n" << r.out;
        size_t at = r.out.find(" frames in ");
        ASSERT_NE(at, std::string::npos) << r.out;
        // Takes the number in front of " frames in ". In "drew 118 frames in", at is the space
        // after 118, the backward search finds the space before it, and stoi reads 118 and stops
        // at the next space.
        int frames = std::stoi(r.out.substr(r.out.rfind(' ', at - 1) + 1));
        // There is no lower limit, because a slow machine may draw fewer frames than the cap
        // allows.
        if (c.mostFrames > 0) { EXPECT_LE(frames, c.mostFrames) << r.out; }
    }
}

// --offline: the sign-in screen says there is no internet, once, and asks the
// service nothing; the sign-in button then fails without a dialog.
TEST_F(CommandLine, OfflineTheGamesServiceIsOutOfReach) {
    // The click comes at 0.5 and the dumps at 0.6, so the game has a moment to react before its
    // state is printed. The same script serves both runs below.
    std::string path = script("0.5 click SignIn\n0.6 dump SignInFailed\n0.6 dump SignInOverlay\n1 quit\n");
    auto count = [](const std::string& out, const std::string& what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    Outcome off = knobby(common() + " --offline --script " + path);
    EXPECT_EQ(off.status, 0) << off.out;
    EXPECT_EQ(count(off.out, "Error. Check internet connection!"), 1u) << off.out;
    EXPECT_EQ(count(off.out, "LOGIN"), 0u) << off.out;
    EXPECT_EQ(count(off.out, "НУЖНО ВОЙТИ"), 0u) << off.out;
    EXPECT_EQ(count(off.out, "(Zizovidezir) Sign-in failed..."), 1u) << off.out;
    EXPECT_NE(off.out.find("dump SignInFailed shown=1"), std::string::npos) << off.out;
    EXPECT_NE(off.out.find("dump SignInOverlay missing"), std::string::npos) << off.out;

    // The counterpart with the service in reach. Here the overlay is dumped as shown, which proves
    // that "missing" above comes from --offline and not from a wrong object name.
    Outcome on = knobby(common() + " --script " + path);
    EXPECT_EQ(on.status, 0) << on.out;
    EXPECT_EQ(count(on.out, "Error. Check internet connection!"), 0u) << on.out;
    EXPECT_NE(on.out.find("dump SignInOverlay shown=1"), std::string::npos) << on.out;
    EXPECT_NE(knobby("--help").out.find("--offline"), std::string::npos);
}

TEST_F(CommandLine, ARecordingOntoThePlayedScriptIsRefusedAndTheScriptKept) {
    std::string path = script("1 quit\n");
    // The second spelling leads to the same file by a different string, so comparing the two paths
    // as text would not be enough to refuse it.
    for (std::string record : {path, dir + "/./run.script"}) {
        Outcome r = knobby(common() + " --script " + path + " --record " + record);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("--record would write over the --script"), std::string::npos) << r.out;
        // Opening the recording for writing would have emptied the script, so its content is read
        // back as well as the message checked.
        std::ifstream in(path);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "1 quit\n");
    }
}

TEST_F(CommandLine, ScriptsAndRecordingsMustBeRealFiles) {
    std::filesystem::create_directories(dir + "/adir");
    // /dev/zero can be opened but never ends, so reading it as a script would not finish.
    // /dev/full can be opened too, but each write to it fails for lack of space, so a successful
    // open does not prove that a recording can be kept.
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"--script " + dir + "/adir", "a script must be a regular file"},
        {"--script /dev/zero", "a script must be a regular file"},
        {"--script " + dir + "/missing.script", "cannot open script"},
        {"--record /dev/full", "cannot record to /dev/full"},
    };
    for (auto& c : cases) {
        // The time limit ends a run that wrongly accepts its file, so the test fails instead of
        // hanging.
        Outcome r = knobby(common() + " --seconds 1 " + c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
        EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

TEST_F(CommandLine, AScriptMayStartWithAByteOrderMarkAndNamesItselfInItsErrors) {
    // The literal is split because a hex escape takes in every hex digit that follows: joined,
    // \xBF and the 0 of 0.5 would be read as one escape.
    std::string path = script("\xEF\xBB\xBF" "0.5 click NoSuchButton\n1 quit\n");
    Outcome r = knobby(common() + " --scene level1 --script " + path);
    EXPECT_EQ(r.status, 0) << r.out;
    // A click on an object that is not there is reported and the run goes on to its quit, hence
    // status 0. The byte order mark neither spoils the time 0.5 nor shifts the line number.
    EXPECT_NE(r.out.find(path + ":1: no shown object named NoSuchButton"), std::string::npos) << r.out;
}

TEST_F(CommandLine, WithoutADisplayTheWindowedGameSaysSoAndNamesHeadless) {
    // Both display variables are removed so that a desktop on the machine running the tests is not
    // used. The result is status 1, distinct from the 2 of a bad command line.
    Outcome r = knobby("--data-dir " + dir + "/data", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
    EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
}

TEST_F(CommandLine, ABadScriptLineNamesFileAndLineAndExitsTwo) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"0.5 press Gas\n1.0 jump\n", ":2: unknown command 'jump'"},
        {"# ok\n\nsoon quit\n", ":3: 'soon' is not a time"},
        {"1 key f1 down\n", ":1: unknown key 'f1'"},
        {"2 quit\n1 quit\n", ":2: time 1 is earlier"},
        {"1 press\n", ":1: expected 'press NAME'"},
        {"0.5 sounds\n1 dump \"Main Camera\n", ":2: no closing quote after \"Main Camera"},
        {"1 click Gas\nnan quit\n", ":2: 'nan' is not a time"},
        {"inf quit\n", ":1: 'inf' is not a time"},
        {"1 mouse nan 0\n", ":1: mouse needs two numbers"},
        {"1 wheel up 1\n", ":1: wheel needs two numbers"},
        {"1 wheel 1\n", ":1: expected 'wheel DX DY'"},
    };
    for (auto& c : cases) {
        std::string path = script(c.text);
        Outcome r = knobby(common() + " --scene level1 --script " + path);
        EXPECT_EQ(r.status, 2) << c.text << r.out;
        // A run that starts prints its scene line first, so a single line of output shows that the
        // whole script is checked before anything plays, even when its first lines are good.
        ASSERT_EQ(lines(r.out).size(), 1u) << r.out;
        EXPECT_NE(r.out.find(path + c.where), std::string::npos) << r.out;
    }
}

TEST_F(CommandLine, ScriptDrivesTheLevelAndDumpsStateAndStore) {
    std::string path = script(
        "# hold the gas from the start; the bike waits for GO\n"
        "0.1 press Gas\n"
        "3.0 dump Vehicle\n"
        "8.0 dump Vehicle\n"
        "8.0 dump Countdown\n"
        "8.0 store\n"
        "8.5 quit\n");
    Outcome r = knobby(common() + " --scene level1 --script " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    auto out = lines(r.out);
    EXPECT_EQ(out.front(), "0.000 info scene level1 index 3");
    std::vector<std::string> dumps;
    for (auto& l : out)
        if (l.find(" dump ") != std::string::npos) dumps.push_back(l);
    ASSERT_EQ(dumps.size(), 3u) << r.out;
    // A search from position 0 backwards can only match at the very start, so this asks whether
    // the line begins with the text. The same form is used on the last line below.
    EXPECT_EQ(dumps[0].rfind("3.000 info dump Vehicle shown=1 pos=", 0), 0u) << dumps[0];
    EXPECT_NE(dumps[2].find("dump Countdown shown=0 pos="), std::string::npos) << dumps[2];
    EXPECT_NE(dumps[2].find(" text=\"-1\""), std::string::npos) << dumps[2];
    // stof reads the first number after "pos=" and stops at the character that cannot belong to
    // it, which leaves the x coordinate.
    float x3 = std::stof(dumps[0].substr(dumps[0].find("pos=") + 4));
    float x8 = std::stof(dumps[1].substr(dumps[1].find("pos=") + 4));
    EXPECT_GT(x8, x3 + 10) << "the bike drove forward after GO";
    EXPECT_EQ(out.back().rfind("8.500", 0), std::string::npos) << "the run ends before the frame at 8.5";
    // The log file holds the same lines.
    std::ifstream log(dir + "/data/knobby.log");
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, out.front());
}

TEST_F(CommandLine, TheSameScriptGivesTheSameRun) {
    std::string path = script("0 press Gas\n6 dump Vehicle\n6 dump Head\n6 quit\n");
    Outcome a = knobby(common() + " --scene level1 --script " + path);
    Outcome b = knobby(common() + " --scene level1 --script " + path);
    EXPECT_EQ(a.status, 0);
    // The second run starts on the data directory the first one left, and the output is compared
    // whole, times and positions included. Anything that varies between runs, such as a clock
    // reading in a log line, would break this.
    EXPECT_EQ(a.out, b.out);
}

// A scene on the command line is a name from the build list ("Home" answers
// home, as the lookup does): a path, even one to a scene file, an empty name or
// an unknown one is a bad command line, and nothing is written anywhere.
TEST_F(CommandLine, TheStartSceneIsANameFromTheBuildList) {
    struct Case {
        const char* scene;
        int status;
        const char* says;
    } cases[] = {
        {"../scenes/level1", 2, "--scene: no scene named '../scenes/level1' in the build list (home, levelmenu, loading, level1,"},
        {"scenes/level1", 2, "--scene: no scene named 'scenes/level1' in the build list"},
        {"level1.scene", 2, "--scene: no scene named 'level1.scene' in the build list"},
        {"nosuch", 2, "--scene: no scene named 'nosuch' in the build list"},
        {"''", 2, "--scene needs a scene name, found ''"},
        {"Home", 0, "scene home index 0"},
        {"level1", 0, "scene level1 index 3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // Each case gets its own directory, data0, data1 and so on; otherwise one made by an
        // earlier case would spoil the check that a refused run creates none.
        const std::string data = dir + "/data" + std::to_string(n++);
        Outcome r = knobby("--headless --data-dir " + data + " --seconds 0.5 --scene " + c.scene);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // An accepted scene really runs, prints more than one line and may write its data, so the
        // checks below hold for refusals only.
        if (c.status == 0) continue;
        EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
        EXPECT_FALSE(std::filesystem::exists(data)) << "a bad command line writes nothing";
    }
}

// So is the level a replay names.
TEST_F(CommandLine, AReplaysLevelIsANameFromTheBuildList) {
    // Apart from the level, the replay agrees with itself: 150 steps in 3 seconds, with the quit
    // at that same step. saveReplay accepts the bad name, so the refusal has to come when the
    // replay is played.
    kb::ReplayData run;
    run.scene = "../scenes/level1";
    run.outcome = kb::ReplayData::Lost;
    run.runTime = 3;
    run.endStep = 150;
    run.inputs = "0 @0 press Gas\n3 @150 quit\n";
    std::string why;
    ASSERT_TRUE(kb::saveReplay(dir + "/away.replay", run, why)) << why;
    // The empty mode is the windowed game. The mode is also part of the directory name, so the two
    // runs do not share one.
    for (const char* mode : {"--headless", ""}) {
        SCOPED_TRACE(mode);
        const std::string data = dir + "/data" + mode;
        // Watched in a window it would run until closed: a run that plays at all fails in time.
        Outcome r = knobby(std::string(mode) + " --data-dir " + data + " --replay " + dir + "/away.replay", "SDL_VIDEODRIVER=offscreen timeout 60");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(dir + "/away.replay:0: its level '../scenes/level1' is not a scene of the build list"), std::string::npos)
            << r.out;
        EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
        EXPECT_FALSE(std::filesystem::exists(data));
    }
}

TEST_F(CommandLine, SecondsEndTheRunAndAMissingSceneIsAnAssetError) {
    // No script is given, so the time limit alone has to end this run with status 0.
    Outcome r = knobby(common() + " --scene level1 --seconds 1");
    EXPECT_EQ(r.status, 0) << r.out;
    Outcome bad = knobby(common() + " --scene nowhere");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("no scene named 'nowhere'"), std::string::npos) << bad.out;
}

}  // namespace
