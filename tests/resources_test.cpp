// The resources service (sprites, sounds, text resources by name under one
// root) and the game run from assets that are not the source tree's: named by
// --assets, beside a copied binary, and as `cmake --install` lays the game out.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/resources.h"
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

}  // namespace
