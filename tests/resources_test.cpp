// The resources service (sprites, sounds, text resources by name under one
// root) and the game run from assets that are not the source tree's: named by
// --assets, beside a copied binary, and as `cmake --install` lays the game out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <sys/wait.h>

#include "platform/audio/audio.h"
#include "platform/render/render.h"
#include "platform/core/resources.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

struct ResourceFiles : test::SceneTest {};

TEST_F(ResourceFiles, TextsAreReadOnceByNameAndAMissingOneIsNull) {
    kb::Resources& res = engine().resources();
    EXPECT_EQ(res.root(), assets);
    test::writeFile(assets + "/levels/gunner7.txt", "[FLOOR]\r\n1g1G\r\n");
    const std::string* text = res.text("gunner7");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "[FLOOR]\r\n1g1G\r\n") << "handed over as it is on disk";
    test::writeFile(assets + "/levels/gunner7.txt", "changed");
    EXPECT_EQ(res.text("gunner7"), text) << "read once";
    EXPECT_EQ(*text, "[FLOOR]\r\n1g1G\r\n");

    EXPECT_EQ(res.text("gunner8"), nullptr);
    EXPECT_TRUE(kb::Log::get().captured().empty()) << "a missing text is no error of its own";
    test::writeFile(assets + "/levels/gunner8.txt", "late");
    ASSERT_NE(res.text("gunner8"), nullptr) << "a missing text is looked for again";
    EXPECT_EQ(*res.text("gunner8"), "late");

    fs::create_directories(assets + "/levels/folder.txt");
    EXPECT_EQ(res.text("folder"), nullptr);
    EXPECT_EQ(res.text("folder"), nullptr);
    EXPECT_EQ(kb::Log::get().captured().size(), 1u) << "an unreadable text is reported once";
}

TEST_F(ResourceFiles, SpritesAndSoundsComeFromTheEnginesRootOnce) {
    test::writeFile(assets + "/sprites/box.shape", "rect #ffffff 0,0 1,1\n");
    const kb::ShapeMesh& box = engine().resources().sprite("box");
    EXPECT_EQ(&box, &kb::loadShape("box")) << "the old entry point is the same service";
    EXPECT_EQ(kb::loadClip("nothing"), nullptr);
    EXPECT_EQ(engine().resources().clip("nothing"), nullptr);
    ASSERT_EQ(kb::Log::get().captured().size(), 1u) << "a missing sound is reported once";
    EXPECT_NE(kb::Log::get().captured()[0].find(assets + "/sounds/nothing.wav"), std::string::npos);

    // A second engine reads its own root afresh.
    std::string other = test::freshDir("other");
    test::writeFile(other + "/sprites/box.shape", "rect #ffffff 0,0 2,1\nrect #ffffff 3,0 4,1\n");
    eng = std::make_unique<kb::Engine>(other);
    EXPECT_EQ(kb::loadShape("box").triangles.size(), 12u);
    eng.reset();
    fs::remove_all(other);
}

// ---- The game from elsewhere ------------------------------------------------------------------

using test::Outcome;

Outcome run(const std::string& cmd) { return test::runCommand(cmd); }

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Relocated : ::testing::Test {
    std::string dir;
    void SetUp() override { dir = test::freshDir("relocated"); }
    void TearDown() override { fs::remove_all(dir); }
    // A copy of the game's assets with one scene of its own, "elsewhere" (level1 under
    // another name, at the end of the build list), which the source tree does not have.
    void copyAssets(const std::string& to) {
        fs::create_directories(to);
        fs::copy(KNOBBY_ASSETS, to, fs::copy_options::recursive);
        addElsewhere(to);
    }
    void addElsewhere(const std::string& assets) {
        fs::copy_file(assets + "/scenes/level1.scene", assets + "/scenes/elsewhere.scene");
        std::ofstream(assets + "/scenes/build.list", std::ios::app) << "elsewhere\n";
    }
    // The line a run logs when it has loaded "elsewhere" from its own build list.
    static std::string loadedElsewhere() {
        return "scene elsewhere index " + std::to_string(kb::BuildList::load(std::string(KNOBBY_ASSETS) + "/scenes/build.list").names.size());
    }
    std::string dataDir() { return " --data-dir " + dir + "/data"; }
};

TEST_F(Relocated, AssetsNamedOnTheCommandLineRunALevelToItsWin) {
    const std::string copy = dir + "/my assets";
    copyAssets(copy);
    test::writeFile(dir + "/win.script", "0 press Gas\n40 dump WinPanel\n40 quit\n");
    Outcome r = run("cd / && " + std::string(KNOBBY_BIN) + " --headless --assets '" + copy + "' --scene elsewhere --script " +
                    dir + "/win.script" + dataDir());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(loadedElsewhere()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("dump WinPanel shown=1"), std::string::npos) << "level1's winning drive wins its copy\n" << r.out;

    // A folder that is not the game's assets is a bad command line.
    for (const std::string& bad : {dir + "/nowhere", dir, copy + "/scenes"}) {
        Outcome b = run(std::string(KNOBBY_BIN) + " --headless --assets '" + bad + "'" + dataDir());
        EXPECT_EQ(b.status, 2) << bad << "\n" << b.out;
        EXPECT_NE(b.out.find("--assets '" + bad + "' is not the game's assets folder"), std::string::npos) << b.out;
        EXPECT_EQ(std::count(b.out.begin(), b.out.end(), '\n'), 1) << b.out;
    }
}

TEST_F(Relocated, ACopiedOrInstalledGameFindsTheAssetsBesideItsBinary) {
    // A folder with the binary and its assets side by side.
    fs::create_directories(dir + "/side");
    fs::copy_file(KNOBBY_BIN, dir + "/side/knobby");
    copyAssets(dir + "/side/assets");
    // The layout `cmake --install` makes: PREFIX/bin/knobby, PREFIX/share/knobby/assets.
    Outcome inst = run(std::string(KNOBBY_CMAKE) + " --install " + KNOBBY_BUILD_DIR + " --prefix " + dir + "/prefix");
    ASSERT_EQ(inst.status, 0) << inst.out;
    ASSERT_TRUE(fs::exists(dir + "/prefix/bin/knobby")) << inst.out;
    ASSERT_TRUE(fs::exists(dir + "/prefix/share/knobby/assets/scenes/build.list")) << inst.out;
    addElsewhere(dir + "/prefix/share/knobby/assets");

    for (const std::string& bin : {dir + "/side/knobby", dir + "/prefix/bin/knobby"}) {
        Outcome r = run("cd / && " + bin + " --headless --scene elsewhere --seconds 0.5" + dataDir());
        EXPECT_EQ(r.status, 0) << bin << "\n" << r.out;
        EXPECT_NE(r.out.find(loadedElsewhere()), std::string::npos) << bin << "\n" << r.out;
    }
}

// The game's own lists, broken: each is one "FILE:LINE:" error, status 2,
// before the data directory is touched.
TEST_F(Relocated, ABrokenBuildListOrGamesFileIsOneErrorAndWritesNothing) {
    const std::string copy = dir + "/assets";
    copyAssets(copy);
    const std::string list = copy + "/scenes/build.list", achievements = copy + "/games/achievements.txt";
    const std::string listText = wholeFile(list), achievementsText = wholeFile(achievements);
    // The line of the achievement first_level in the game's own file.
    const std::string first = "achievement first_level wins 1";
    const int firstLine = 1 + static_cast<int>(std::count(achievementsText.begin(), achievementsText.begin() +
                                                          static_cast<std::ptrdiff_t>(achievementsText.find(first)), '\n'));
    struct Case {
        std::string list, achievements;  // what the files hold ("" as they are)
        std::string error;
    } cases[] = {
        {"# nothing here\n", "", list + ":0: the build list names no scene"},
        {"home\nlevelmenu\nhome\n", "", list + ":3: scene 'home' is listed twice (first on line 1)"},
        {"home\nnosuch\n", "", list + ":2: scene 'nosuch' has no file " + copy + "/scenes/nosuch.scene"},
        {"home\n../scenes/level1\n", "", list + ":2: '../scenes/level1' is not a scene name (letters, digits, _ and -, at most 64)"},
        {"home\nlevel 1\n", "", list + ":2: 'level 1' is not a scene name (letters, digits, _ and -, at most 64)"},
        {"", "jumps 3", achievements + ":" + std::to_string(firstLine) + ": achievement first_level: unknown event 'jumps'"},
        {"", "under level99 25",
         achievements + ":" + std::to_string(firstLine) + ": achievement first_level: 'level99' is not a Ride level (level1 to level12)"},
        {"", "wins 13", achievements + ":" + std::to_string(firstLine) + ": achievement first_level: expected 'wins N', N from 1 to 12"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        test::writeFile(list, c.list.empty() ? listText : c.list);
        std::string a = achievementsText;
        if (!c.achievements.empty()) a.replace(a.find(first), first.size(), "achievement first_level " + c.achievements);
        test::writeFile(achievements, a);
        const std::string data = dir + "/data" + std::to_string(n++);
        Outcome r = run(std::string(KNOBBY_BIN) + " --headless --assets " + copy + " --seconds 0.5 --data-dir " + data);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out, "knobby: " + c.error + "\n");
        EXPECT_FALSE(fs::exists(data)) << "nothing written";
    }
    // A scene that is a folder is no scene of the build list.
    test::writeFile(list, listText);
    test::writeFile(achievements, achievementsText);
    fs::remove(copy + "/scenes/level5.scene");
    fs::create_directories(copy + "/scenes/level5.scene");
    Outcome r = run(std::string(KNOBBY_BIN) + " --headless --assets " + copy + " --seconds 0.5" + dataDir());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "knobby: " + list + ":9: scene 'level5' is a folder, not a file: " + copy + "/scenes/level5.scene\n");
}

}  // namespace
