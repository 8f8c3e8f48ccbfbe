// The Gunner mode: the level script loader, terrain shaping and the two
// builders, the rail path, the game manager, and rides of the real levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gunner/floating_controller.h"
#include "gunner/floor_controller.h"
#include "gunner/game_manager.h"
#include "gunner/level_manager.h"
#include "gunner/movement.h"
#include "platform/core/app.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render3d.h"
#include "platform/ui/ui.h"
#include "tests/harness.h"

namespace {

using gunner::FloatingController;
using gunner::FloorController;
using gunner::GameManager;
using gunner::LevelManager;
using gunner::Movement;
using kb::Vec3;

void expectNear(const std::vector<Vec3>& got, const std::vector<Vec3>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_LT(kb::distance(got[i], want[i]), 1e-3f) << what << ": point " << i << " is " << got[i].x << "," << got[i].y << "," << got[i].z;
}

size_t logCount(const std::string& text) {
    size_t n = 0;
    for (auto& l : kb::Log::get().captured()) n += l.find(text) != std::string::npos;
    return n;
}

std::vector<std::u16string> u16lines(std::initializer_list<const char16_t*> lines) {
    std::vector<std::u16string> out;
    for (auto* l : lines) out.emplace_back(l);
    return out;
}

// Top-level shown objects of this name: the builders' copies (the templates sit hidden under Templates).
std::vector<kb::Object*> copiesNamed(kb::Engine& e, const std::string& name) {
    std::vector<kb::Object*> out;
    for (kb::Object* o : e.roots())
        if (o->name() == name && o->shown() && !o->destroyed()) out.push_back(o);
    return out;
}

// ---- The loader ----------------------------------------------------------------------------

struct LevelScripts : test::SceneTest {
    LevelManager loader;
    void script(int level, const std::string& text) { test::writeFile(assets + "/levels/gunner" + std::to_string(level) + ".txt", text); }
};

TEST_F(LevelScripts, LinesGoToTheirSectionsByKind) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::u16string> floor, ceiling, floating;
    } cases[] = {
        {"comments and empty lines only", "! a level\n\n   \n  ! indented comment\n", {}, {}, {}},
        {"headers with blanks round them; the same word in lower case is data",
         "  [FLOOR]  \n12\n[floor]\n[FLOATING]\n3\n", u16lines({u"12", u"[floor]"}), {}, u16lines({u"3"})},
        {"a repeated header continues its list; sections interleave",
         "[FLOOR]\na\n[CEILING]\nc\n[FLOOR]\nb\n[FLOATING]\n[WALLS]\n", u16lines({u"a", u"b"}), u16lines({u"c"}), u16lines({u"[WALLS]"})},
        {"carriage returns are dropped", "[FLOOR]\r\n1#\r\n\r\n#1\r\n", u16lines({u"1#", u"#1"}), {}, {}},
        {"blanks at the ends are no cells; inner ones are", "[FLOOR]\n  #11#  \n 1 1\t\n", u16lines({u"#11#", u"1 1"}), {}, {}},
        {"one cell per character of the text, not per byte", "[FLOATING]\n1é2\n", {}, {}, u16lines({u"1\u00e92"})},
    };
    int level = 10;
    for (const Case& c : cases) {
        script(level, c.text);
        loader.LoadLevel(level);
        EXPECT_EQ(loader.Level(), level) << c.what;
        EXPECT_EQ(loader.FloorScript(), c.floor) << c.what;
        EXPECT_EQ(loader.CeilingScript(), c.ceiling) << c.what;
        EXPECT_EQ(loader.FloatingScript(), c.floating) << c.what;
        ++level;
    }
    EXPECT_EQ(logCount("**** Loading Level 1"), 6u) << "one line per load";

    // A caller's copy is its own.
    std::vector<std::u16string> copy = loader.FloatingScript();
    copy.clear();
    EXPECT_EQ(loader.FloatingScript().size(), 1u);
}

TEST_F(LevelScripts, ADataLineBeforeAnyHeaderOrAMissingScriptStopsTheLoad) {
    script(3, "[FLOOR]\n1\n");
    loader.LoadLevel(3);
    script(4, "! a comment first\n   112  \n[FLOOR]\n1\n");
    try {
        loader.LoadLevel(4);
        FAIL() << "loaded";
    } catch (const gunner::LevelScriptError& e) {
        EXPECT_STREQ(e.what(), "Syntax error at 112, unset section");
        EXPECT_EQ(e.line, 2);
        EXPECT_EQ(e.where(), assets + "/levels/gunner4.txt:2: Syntax error at 112, unset section");
    }
    EXPECT_EQ(loader.Level(), 4);
    EXPECT_TRUE(loader.FloorScript().empty()) << "the earlier level's lines are gone";
    try {
        loader.LoadLevel(5);
        FAIL() << "loaded";
    } catch (const gunner::LevelScriptError& e) {
        EXPECT_EQ(e.where(), assets + "/levels/gunner5.txt:0: no level script 'gunner5'");
    }
    EXPECT_EQ(loader.Level(), 5);
}

TEST_F(LevelScripts, FloorHeightsAreTheDigitsCountedFromTheTop) {
    script(0, "[FLOOR]\n9A\n7\n");
    loader.LoadLevel(0);
    EXPECT_EQ(loader.GetFloorHeight(0, 0), 9);
    EXPECT_EQ(loader.GetFloorHeight(0, 1), 0) << "letters are no digits here";
    EXPECT_EQ(loader.GetFloorHeight(1, 0), 7);
    EXPECT_EQ(loader.GetFloorHeight(1, 1), 0) << "past the line's end";
    EXPECT_EQ(loader.GetFloorHeight(2, 0), 0) << "past the section's end";
}

// ---- A small play scene ------------------------------------------------------------------------

// A play scene of the test's own: a 513 terrain of the given size at the
// origin with both builders, a player on the rail, a manager with an end menu,
// and templates; levels are the test's scripts.
struct GunnerScene : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        writeFile("scenes/home.scene", "object Home\n");
        writePrefab("manager",
                    "object GameManager\n"
                    "  component GameManager mEndMenu=EndMenu restartMenuButton=EndMenu/Restart mainMenuButton=EndMenu/Menu\n"
                    "  object EndMenu pos=640,360 shown=false\n"
                    "    component UIRect size=600,300\n"
                    "    object Restart pos=-150,0\n"
                    "      component UIRect size=100,80\n"
                    "      component UIButton onClick=GameManager:RestartLevel\n"
                    "    object Next pos=0,0\n"
                    "      component UIRect size=100,80\n"
                    "      component UIButton onClick=GameManager:NextLevel\n"
                    "    object Menu pos=150,0\n"
                    "      component UIRect size=100,80\n"
                    "      component UIButton onClick=GameManager:GoMainMenu\n");
    }
    void writeFile(const std::string& rel, const std::string& text) { test::writeFile(assets + "/" + rel, text); }
    void level(int n, const std::string& floor, const std::string& floating) {
        writeFile("levels/gunner" + std::to_string(n) + ".txt", "[FLOOR]\n" + floor + "\n[FLOATING]\n" + floating + "\n");
    }
    void play(const std::string& size = "200,50,400") {
        writeScene("play",
                   "object Terrain\n"
                   "  component Terrain resolution=513 size=" + size + "\n"
                   "  component FloorController cubemesh=Templates/InvisibleBlock fog=Templates/Fog door=Templates/Door\n"
                   "  component FloatingController block=Templates/Block doorbell=Templates/Doorbell coin=Templates/Coin\n"
                   "object Player\n"
                   "  component RigidBody3D useGravity=false freezeRotation=1,1,1\n"
                   "  component CapsuleCollider3D radius=0.5 height=1.6\n"
                   "  component Movement terrainController=Terrain\n"
                   "object GameManager prefab=manager\n"
                   "  set . GameManager.mPlayer=Player\n"
                   "object Templates shown=false\n"
                   "  object InvisibleBlock\n"
                   "    component BoxCollider3D\n"
                   "    component MeshRenderer\n"
                   "  object Fog scale=4,2,4\n"
                   "    component MeshRenderer mesh=sphere\n"
                   "  object Door rot=0,30,0\n"
                   "  object Block\n"
                   "    component BoxCollider3D\n"
                   "  object Doorbell rot=0,0,45 scale=3\n"
                   "  object Coin rot=90,0,0 scale=2,0.1,2\n");
        load("play");
        frames(1);
    }
    kb::Object* find(const std::string& name) { return engine().find(name); }
    FloorController& floor() { return *find("Terrain")->get<FloorController>(); }
    FloatingController& floating() { return *find("Terrain")->get<FloatingController>(); }
    Movement& movement() { return *find("Player")->get<Movement>(); }
    GameManager& manager() { return *GameManager::Instance(); }
    const std::vector<float>& samples() { return find("Terrain")->get<kb::Terrain>()->samples(); }
    float sample(int z, int x) { return samples()[static_cast<size_t>(z) * 513 + static_cast<size_t>(x)]; }
    // The player stays where a test puts it: no steering, no speed.
    void holdPlayer() {
        movement().current = -1;
        find("Player")->get<kb::RigidBody3D>()->setVelocity({});
    }
};

TEST_F(GunnerScene, TheHeightRule) {
    level(0, "#", "1");
    play();
    std::map<char16_t, float> rule = {{u'#', 0},       {u'0', 0},          {u'1', 0.0625f}, {u'9', 0.5625f}, {u'A', 0.625f},
                                      {u'F', 0.9375f}, {u'a', -1},         {u'f', -1},      {u'g', -1},      {u'G', -1},
                                      {u'-', -1},      {u' ', -1},         {u'B', 0.6875f}, {u'S', -1},      {u'\u00e9', -1}};
    for (auto [ch, h] : rule) EXPECT_FLOAT_EQ(floor().GetHeightForSymbol(ch), h) << gunner::utf8(ch);
}

// Rows and columns take whole samples, rounded to the nearest (halves to the
// even one), so the cells of a section tile the heightmap exactly.
TEST_F(GunnerScene, CellsCoverTheirSamplesAt513) {
    struct Case {
        int cells;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {2, {{0, 256}, {256, 513}}},
        {3, {{0, 171}, {171, 342}, {342, 513}}},
        {4, {{0, 128}, {128, 256}, {256, 385}, {385, 513}}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < c.cells; ++i) {
            gunner::SampleRange r = gunner::cellSamples(i, 513.f / static_cast<float>(c.cells));
            EXPECT_EQ(std::make_pair(r.begin, r.end), c.ranges[static_cast<size_t>(i)]) << c.cells << " cells, cell " << i;
        }

    // The floor walk writes exactly those samples: 3 rows (row 0 is the last
    // line), 4 columns, each raised cell to its own height.
    level(0, "#2#1\n####\n3##F", "-1");  // the path clear of the walls
    play();
    const std::vector<std::pair<Vec3, float>> probes = {
        {{0, 0, 0}, 0.1875f},   {{127, 0, 170}, 0.1875f}, {{128, 0, 0}, 0},        {{384, 0, 170}, 0},
        {{385, 0, 0}, 0.9375f}, {{512, 0, 170}, 0.9375f}, {{0, 0, 171}, 0},        {{512, 0, 341}, 0},
        {{127, 0, 342}, 0},     {{128, 0, 342}, 0.125f},  {{255, 0, 512}, 0.125f}, {{256, 0, 512}, 0},
        {{385, 0, 342}, 0.0625f}, {{512, 0, 512}, 0.0625f},
    };
    for (auto& [at, h] : probes) EXPECT_FLOAT_EQ(sample(static_cast<int>(at.z), static_cast<int>(at.x)), h) << at.x << "," << at.z;
}

TEST_F(GunnerScene, TheFloorWalkOf1g1G) {
    level(0, "1g1G", "1");
    play("40,50,400");
    ASSERT_EQ(floor().blocks().size(), 2u);
    const Vec3 blockScale{40.f / 513 + 10, 50 * 2 * 0.0625f, 400.f / 513 + 400};
    for (int i = 0; i < 2; ++i) {
        kb::Object* block = floor().blocks()[static_cast<size_t>(i)].get();
        EXPECT_EQ(block->position(), (Vec3{i == 0 ? 5.f : 25.f, 0, 200})) << i;
        EXPECT_EQ(block->localScale(), blockScale);
        EXPECT_EQ(block->rotation(), kb::Quat::identity());
        EXPECT_TRUE(block->shown());
        EXPECT_FALSE(block->get<kb::MeshRenderer>()->enabled()) << "the block is not drawn";
        EXPECT_TRUE(block->get<kb::BoxCollider3D>()->active()) << "but it is solid";
    }
    ASSERT_EQ(floor().ldoors.size(), 1u);
    ASSERT_EQ(floor().rdoors.size(), 1u);
    kb::Object* left = floor().ldoors[0].get();
    kb::Object* right = floor().rdoors[0].get();
    // At 0.6 of the row (0.6 * 400 is 240 within a float's rounding).
    EXPECT_LT(kb::distance(left->position(), {5, 50.f / 3, 240}), 1e-4f);
    EXPECT_LT(kb::distance(right->position(), {35, 50.f / 3, 240}), 1e-4f);
    EXPECT_EQ(left->localScale(), (Vec3{1, 1, 3.125f}));
    EXPECT_EQ(left->rotation(), find("Templates/Door")->rotation());
    EXPECT_FLOAT_EQ(sample(256, 0), 0.0625f) << "the 1 cells are raised";
    EXPECT_FLOAT_EQ(sample(256, 200), 0) << "the door cells stay flat";

    // The doors wait for the player to pass 0.88 of the depth, then slide to
    // the terrain's edges, keeping the height and depth of the first door.
    holdPlayer();
    find("Player")->setPosition({20, 5, 351.9f});
    frames(3);
    EXPECT_FALSE(floor().opening);
    find("Player")->setPosition({20, 5, 352});
    frames(1);
    EXPECT_TRUE(floor().opening);
    EXPECT_EQ(floor().lopened, (Vec3{0, left->position().y, left->position().z}));
    EXPECT_EQ(floor().ropened, (Vec3{40, right->position().y, right->position().z}));
    runFor(8);
    EXPECT_NEAR(left->position().x, 0, 0.05f);
    EXPECT_NEAR(right->position().x, 40, 0.05f);
    EXPECT_FLOAT_EQ(left->position().z, 240);

    // The same level number again rebuilds nothing, open doors included.
    floor().ResetLevel();
    frames(1);
    EXPECT_EQ(floor().ldoors[0].get(), left);
    EXPECT_NEAR(left->position().x, 0, 0.05f);
}

TEST_F(GunnerScene, FloatingObjectsAndTheLinesAboutTheRest) {
    // Floor and floating sections of different lengths: a coin reads the floor
    // line as far from the top of its section as its own line is from the top.
    level(0, "7A#g\n####\n####\n####\n2###", "RRRR\n-1B1\n---S\nT-#-");
    play();
    std::vector<std::string> lines;
    for (auto& l : kb::Log::get().captured())
        if (l.find("Building ") != std::string::npos || l.find("Don't know whata ") != std::string::npos) lines.push_back(l.substr(l.find(" info ") + 6));
    // Two builds at the start (the floor builder's and the floating builder's
    // own), each in reading order: bottom line first, left to right.
    const std::vector<std::string> oneBuild = {"Don't know whata # represents!", "Don't know whata 1 represents!", "Building Block",
                                               "Don't know whata 1 represents!"};
    std::vector<std::string> two = oneBuild;
    two.insert(two.end(), oneBuild.begin(), oneBuild.end());
    EXPECT_EQ(lines, two);

    const float xS = 50, zS = 100, yS = 5;
    std::vector<kb::Object*> coins = copiesNamed(engine(), "Coin");
    ASSERT_EQ(coins.size(), 4u);
    const float floorDigit[] = {7, 0, 0, 0};  // "7A#g": "A" and "g" are no digits
    for (int j = 0; j < 4; ++j) {
        kb::Object* coin = coins[static_cast<size_t>(j)];
        EXPECT_EQ(coin->position(), (Vec3{xS * (0.5f + static_cast<float>(j)), yS * 0.5f + yS * floorDigit[j], zS * 3.25f})) << j;
        EXPECT_EQ(coin->rotation(), find("Templates/Coin")->localRotation());
        EXPECT_EQ(coin->localScale(), (Vec3{2, 0.1f, 2})) << "the template's";
    }
    std::vector<kb::Object*> blocks = copiesNamed(engine(), "Block");
    ASSERT_EQ(blocks.size(), 2u) << "the tall block (row 1), then the block (row 2)";
    EXPECT_EQ(blocks[0]->position(), (Vec3{xS * 3.25f, 25 + 11 / 2.1f, zS * 1.025f}));
    EXPECT_EQ(blocks[0]->localScale(), (Vec3{xS * 1.25f, 11 * 0.5f * 50 * 0.0625f, zS * 0.9f}));
    EXPECT_EQ(blocks[1]->position(), (Vec3{xS * 2.25f, 25, zS * 2.5f}));
    EXPECT_EQ(blocks[1]->localScale(), (Vec3{xS, 3.125f, zS}));
    std::vector<kb::Object*> bells = copiesNamed(engine(), "Doorbell");
    ASSERT_EQ(bells.size(), 1u);
    EXPECT_EQ(bells[0]->position(), (Vec3{xS * 0.25f, 25, zS * 0.5f}));
    EXPECT_EQ(floating().mObjects.size(), 7u);
}

// The floating section's height characters are the path, "#" is not; nearest
// point next, the earliest read of equally near ones, and a last point at 0.99
// of the depth.
TEST_F(GunnerScene, ThePathOfTheFloatingSection) {
    level(0, "#", "1\n1");
    play("300,50,100");
    const float y = 50 * 0.0625f * 0.3f + 0.0625f * 50;
    expectNear(movement().path, {{60, y, 15}, {60, y, 65}, {60, y, 99}}, "two lines of one point over a depth of 100");
    EXPECT_EQ(find("Player")->position(), movement().path[0]) << "the player starts on the first point";

    struct Case {
        const char* what;
        std::vector<std::u16string> script;
        std::vector<Vec3> path;
    } cases[] = {
        // Columns 50 wide, rows 50 deep: from (10, 15) the next point along the
        // row and the one above are both 50 away; the row's was read first.
        {"a tie goes to the point read first", u16lines({u"1-----", u"11----"}), {{10, y, 15}, {60, y, 15}, {10, y, 65}, {10, y, 99}}},
        {"B is a point of level 11; # S R T - are none", u16lines({u"B", u"#SRT-"}),
         {{60, 50 * 0.0625f * 0.3f + 0.6875f * 50, 65}, {60, 50 * 0.0625f * 0.3f + 0.6875f * 50, 99}}},
        {"nearest first leaves a point behind and comes back for it", u16lines({u"-1--", u"1-11"}),
         {{15, y, 15}, {90, y, 65}, {165, y, 15}, {240, y, 15}, {240, y, 99}}},
    };
    for (auto& c : cases) expectNear(movement().ReadPath(c.script), c.path, c.what);
    EXPECT_THROW(movement().ReadPath(u16lines({u"#-RST"})), std::out_of_range) << "no point at all";
}

TEST_F(GunnerScene, TheBodyIsSteeredPointToPointAndTheEndShowsTheMenu) {
    level(0, "#", "1\n1");
    play("200,50,100");
    kb::setPointerCaptured(true);
    runFor(2);
    EXPECT_EQ(movement().current, 1) << "placed on the first point, it heads for the second at once";
    EXPECT_GT(find("Player")->position().z, 20);
    EXPECT_LE(find("Player")->get<kb::RigidBody3D>()->velocity().length(), 20.001f);
    EXPECT_FALSE(manager().IsMenuShowing());
    runFor(6);
    EXPECT_EQ(movement().current, 2);
    EXPECT_TRUE(manager().IsMenuShowing());
    EXPECT_EQ(engine().eventSystem().selected(), find("GameManager/EndMenu/Restart"));
    EXPECT_FALSE(kb::pointerCaptured()) << "a menu lets the pointer go";
    EXPECT_NEAR(find("Player")->position().z, 99, 2.5f);
    EXPECT_EQ(manager().PlayerPosition(), find("Player")->position());

    // A selection already made stays; a shown menu stays as it is.
    engine().eventSystem().setSelected(find("GameManager/EndMenu/Menu"));
    manager().ShowEndMenu();
    EXPECT_EQ(engine().eventSystem().selected(), find("GameManager/EndMenu/Menu"));

    // Restart: the same level, not rebuilt, the body back on the first point
    // with its speed kept.
    engine().eventSystem().setSelected(find("GameManager/EndMenu/Restart"));
    engine().input().pushKey(kb::Key::Enter, true);
    frames(1);
    engine().input().pushKey(kb::Key::Enter, false);
    EXPECT_FALSE(manager().IsMenuShowing());
    EXPECT_TRUE(kb::pointerCaptured());
    EXPECT_EQ(logCount("**** Loading Level"), 1u);
    EXPECT_NEAR(find("Player")->position().z, 15, 0.5f);
    EXPECT_EQ(movement().current, 0);
}

TEST_F(GunnerScene, TheNextLevelTakesAwayEveryBlockMarkerAndDoorOfTheLast) {
    level(0, "1-g1G-", "1");
    level(1, "##g#G#\n######", "1");
    play();
    EXPECT_EQ(copiesNamed(engine(), "InvisibleBlock").size(), 2u);
    EXPECT_EQ(copiesNamed(engine(), "Fog").size(), 2u);
    EXPECT_EQ(copiesNamed(engine(), "Door").size(), 2u);
    floor().OpenDoors();
    runFor(1);

    manager().NextLevel();
    frames(1);
    EXPECT_EQ(manager().Level(), 1);
    EXPECT_EQ(logCount("**** Loading Level 1"), 1u);
    EXPECT_TRUE(copiesNamed(engine(), "InvisibleBlock").empty());
    EXPECT_TRUE(copiesNamed(engine(), "Fog").empty());
    std::vector<kb::Object*> doors = copiesNamed(engine(), "Door");
    ASSERT_EQ(doors.size(), 2u) << "only the new level's doors";
    EXPECT_FALSE(floor().opening);
    runFor(1);
    EXPECT_LT(kb::distance(doors[0]->position(), {50, 50.f / 3, 320}), 1e-3f) << "closed where built";
    float sum = 0;
    for (float s : samples()) sum += s;
    EXPECT_EQ(sum, 0) << "the last level's raised cells are flat again";

    manager().NextLevel();
    frames(1);
    EXPECT_EQ(manager().Level(), 0) << "two levels, taken in turn";
    EXPECT_EQ(copiesNamed(engine(), "InvisibleBlock").size(), 2u);
    EXPECT_EQ(copiesNamed(engine(), "Door").size(), 2u);
}

// A script that cannot be loaded is one error line naming it, and the player
// goes back to the menu scene (home while the mode has no menu scene).
TEST_F(GunnerScene, AScriptThatFailsToLoadIsOneErrorAndTheMenu) {
    struct Case {
        const char* what;
        std::string text;  // empty: no script at all
        std::string error;
    } cases[] = {
        {"a data line before any header", "1g1G\n[FLOOR]\n1", "/levels/gunner0.txt:1: Syntax error at 1g1G, unset section"},
        {"no script", "", "/levels/gunner0.txt:0: no level script 'gunner0'"},
        {"no path point", "[FLOOR]\n1\n[FLOATING]\n-RS-", "/levels/gunner0.txt:0: the [FLOATING] section has no path point"},
    };
    for (const Case& c : cases) {
        // Each case in an engine of its own: text resources are read once.
        TearDown();
        SetUp();
        if (!c.text.empty()) writeFile("levels/gunner0.txt", c.text);
        kb::setPointerCaptured(true);
        play();
        frames(2);
        std::vector<std::string> errors;
        for (auto& l : kb::Log::get().captured())
            if (l.find(" error ") != std::string::npos) errors.push_back(l);
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_NE(errors[0].find(assets + c.error), std::string::npos) << errors[0];
        EXPECT_EQ(engine().activeSceneName(), "home") << c.what;
        EXPECT_FALSE(kb::pointerCaptured()) << c.what;
    }
}

TEST_F(GunnerScene, ALaterManagerReplacesTheKeptOne) {
    level(0, "#", "1\n1");
    play();
    GameManager* first = &manager();
    EXPECT_TRUE(find("GameManager")->kept());
    load("play");
    GameManager* second = &manager();
    EXPECT_NE(first, second);
    frames(1);
    std::vector<kb::Object*> managers = copiesNamed(engine(), "GameManager");
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->get<GameManager>(), second);
    // The new menu's buttons answer the new manager.
    second->ShowEndMenu();
    engine().input().pushKey(kb::Key::Enter, true);
    frames(1);
    EXPECT_FALSE(second->IsMenuShowing());
    EXPECT_THROW(second->IncrementHits(), std::logic_error);
}

// ---- The real levels ----------------------------------------------------------------------------

// Tells of every collision the player's body begins.
std::vector<std::string> g_touches;
class TouchLog : public kb::Component {
public:
    void onCollisionEnter3D(kb::Collider3D& other) override {
        g_touches.push_back(other.object().path() + kb::cat(" at z ", object().position().z));
    }
};

struct GunnerRide : test::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        kb::Registry::get().add<TouchLog>("GunnerTestTouchLog");
        g_touches.clear();
    }
    // The Escape key pressed in one frame and let go in the next.
    void escape() {
        engine().input().pushKey(kb::Key::Escape, true);
        session->step();
        engine().input().pushKey(kb::Key::Escape, false);
        session->step();
    }
    // Runs until the end menu shows; the game time that took.
    double rideToTheEnd(double limit) {
        double t0 = engine().time().time;
        while (!find("EndMenu")->shown() && engine().time().time - t0 < limit) session->step();
        return engine().time().time - t0;
    }
};

// Both levels ride from start to end menu without touching a wall, block or
// door, the doors opening on the way; the second through the end menu's Next.
TEST_F(GunnerRide, BothLevelsRideCleanToTheEndMenu) {
    start("GameScene");
    find("Player")->addComponent("GunnerTestTouchLog");
    session->step();
    FloorController& floor = *find("Terrain")->get<FloorController>();
    kb::Object* leftDoor = floor.ldoors.at(0).get();
    const float closedAt = leftDoor->position().x;
    const double first = rideToTheEnd(120);
    ASSERT_TRUE(find("EndMenu")->shown()) << "no end menu in two minutes";
    EXPECT_GE(first, 60) << "a ride of a minute at least";
    EXPECT_TRUE(floor.opening);
    EXPECT_LT(leftDoor->position().x, closedAt - 30) << "the doors slid open";
    EXPECT_EQ(logLines("**** Loading Level").size(), 1u);
    EXPECT_EQ(logLines("**** Loading Level 0").size(), 1u);
    EXPECT_EQ(engine().eventSystem().selected(), find("GameManager/EndMenu/Restart"));
    EXPECT_GT(find("Player")->position().z, 390);
    EXPECT_TRUE(logLines(" error ").empty());

    press("Next");
    session->step();
    release("Next");
    // The fader darkens first; the next level opens once it is black.
    for (int i = 0; i < 120 && find("EndMenu")->shown(); ++i) session->step();
    EXPECT_FALSE(find("EndMenu")->shown());
    EXPECT_EQ(logLines("**** Loading Level 1").size(), 1u);
    EXPECT_GE(rideToTheEnd(120), 60) << "a ride of a minute at least";
    ASSERT_TRUE(find("EndMenu")->shown()) << "no end menu in gunner1";
    EXPECT_TRUE(g_touches.empty()) << g_touches.size() << " touches, the first " << g_touches.front() << ", the last " << g_touches.back();
}

// A level whose path cannot be ridden (the player would ride nowhere for
// ever) is one error line naming its script and the line of the path point
// the player cannot get to, and the player goes back to the Gunner menu, as
// for a script that fails to load.
TEST_F(GunnerRide, APathThatCannotBeRiddenIsOneErrorAndTheMenu) {
    namespace fs = std::filesystem;
    const std::vector<std::string> real = test::fileLines(std::string(KNOBBY_ASSETS) + "/levels/gunner0.txt");
    // The real level's lines with its sections picked apart.
    const auto header = [&](const std::string& name) { return std::find(real.begin(), real.end(), name) - real.begin(); };
    const long floorAt = header("[FLOOR]"), floatingAt = header("[FLOATING]");
    ASSERT_LT(floorAt, floatingAt);
    const std::vector<std::string> head(real.begin(), real.begin() + floorAt), floor(real.begin() + floorAt, real.begin() + floatingAt),
        floating(real.begin() + floatingAt, real.end());
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::string out;
        for (const auto& part : parts)
            for (const std::string& l : part) out += l + "\n";
        return out;
    };
    auto isPathLine = [](const std::string& l) { return !l.empty() && l[0] != '!' && l[0] != '[' && l.find_first_of("0123456789ABCDEF") != std::string::npos; };
    // One path point: the start alone, so the path runs straight at the far end, into the low wall.
    std::vector<std::string> onePoint = floating;
    bool kept = false;
    for (auto it = onePoint.rbegin(); it != onePoint.rend(); ++it)
        if (isPathLine(*it)) {
            if (kept) *it = std::string(it->size(), '-');
            kept = true;
        }
    // Walls everywhere: every floor cell raised to the top.
    std::vector<std::string> walls = floor;
    for (std::string& l : walls)
        if (!l.empty() && l[0] != '!' && l[0] != '[') l = std::string(l.size(), 'F');
    const int lastLine = static_cast<int>(real.size() - (std::find_if(real.rbegin(), real.rend(), isPathLine) - real.rbegin()));

    struct Case {
        const char* what;
        std::string text;
        int line;  // the line the error names; 0: any line of the floating section
        const char* says;
    } cases[] = {
        {"one path point", join({head, floor, onePoint}), lastLine, "the player stopped at"},
        // The floor pasted twice: the walls stand in rows the path was not laid for.
        {"a repeated section", join({head, floor, floor, floating}), 0, "is inside a wall"},
        {"walls everywhere", join({head, walls, floating}), lastLine, "is inside a wall"},
    };
    for (const Case& c : cases) {
        // The game's assets with this level script in place of the first level's.
        const std::string assets = test::freshDir("assets");
        for (const auto& entry : fs::directory_iterator(KNOBBY_ASSETS))
            if (entry.path().filename() != "levels") fs::create_directory_symlink(entry.path(), fs::path(assets) / entry.path().filename());
        test::writeFile(assets + "/levels/gunner0.txt", c.text);
        fs::copy_file(std::string(KNOBBY_ASSETS) + "/levels/gunner1.txt", assets + "/levels/gunner1.txt");
        kb::Log::get().clearCaptured();
        knobby::Options o;
        o.scene = "GameScene";
        o.dataDir = dataDir;
        o.assetsDir = assets;
        start(o);
        for (int i = 0; i < 60 * 40 && engine().activeSceneName() == "GameScene"; ++i) session->step();
        const std::vector<std::string> errors = logLines(" error ");
        const std::string file = assets + "/levels/gunner0.txt:";
        EXPECT_EQ(errors.size(), 1u) << c.what << (errors.empty() ? ": no error" : ": " + errors[0]);
        if (errors.size() == 1 && errors[0].find(file) != std::string::npos) {
            const int line = std::atoi(errors[0].c_str() + errors[0].find(file) + file.size());
            if (c.line) EXPECT_EQ(line, c.line) << c.what << ": " << errors[0];
            else EXPECT_GT(line, static_cast<int>(floorAt + 2 * (floatingAt - floorAt))) << c.what << ": " << errors[0];
            EXPECT_NE(errors[0].find(": the path cannot be ridden: "), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(c.says), std::string::npos) << c.what << ": " << errors[0];
        } else {
            ADD_FAILURE() << c.what << ": no one error naming " << file;
        }
        EXPECT_EQ(engine().activeSceneName(), "MainMenu") << c.what;
        EXPECT_FALSE(kb::pointerCaptured()) << c.what;
        session.reset();
        fs::remove_all(assets);
    }
}

// Menu leaves for the Gunner menu once the fader is black, and its Back for
// home; the manager kept from the play scene (its end menu has a "Menu" too)
// takes none of the home scene's references, nor the back key.
TEST_F(GunnerRide, MenuGoesToTheGunnerMenuAndBackHome) {
    start("GameScene");
    session->step();
    GameManager::Instance()->ShowEndMenu();
    press("Menu");
    session->step();
    release("Menu");
    runFor(0.1);
    EXPECT_EQ(logLines("Going Main Menu!").size(), 1u);
    EXPECT_EQ(engine().activeSceneName(), "GameScene") << "the fade comes first";
    runFor(6);
    ASSERT_EQ(engine().activeSceneName(), "MainMenu");
    EXPECT_EQ(engine().fatalError(), "");
    EXPECT_FALSE(kb::pointerCaptured());
    EXPECT_FALSE(find("EndMenu")->shownSelf()) << "the kept end menu does not cover the menus";
    press("Back");
    session->step();
    release("Back");
    runFor(1.5);
    ASSERT_EQ(engine().activeSceneName(), "home");
    escape();
    runFor(0.5);
    EXPECT_EQ(logLines("Going Main Menu!").size(), 1u);
    press("Language");
    session->step();
    release("Language");
    runFor(0.1);
    EXPECT_TRUE(find("LanguagePanel")->shown()) << "home's own buttons answer";
}

// The driver script beside the Ride's plays gunner0 to its end menu.
TEST_F(GunnerRide, TheDriverScriptRidesGunner0ToTheEndMenu) {
    start("GameScene");
    kb::Driver script = kb::Driver::load(std::string(KNOBBY_ASSETS) + "/scripts/gunner0.play");
    for (double t = 0; t < 90;) {
        t = engine().time().unscaledTime + 1.0 / 60;
        if (!script.run(engine(), t)) break;
        session->step();
    }
    EXPECT_EQ(logLines("dump EndMenu shown=1").size(), 1u);
    // Droids hit (a bullet that comes to rest by a downed droid may meet it again as it falls).
    std::set<std::string> hit;
    for (const std::string& l : logLines("  Hit a android")) hit.insert(l.substr(l.find("Hit a ") + 6, l.find(" at ") - l.find("Hit a ") - 6));
    EXPECT_GE(hit.size(), 9u) << "the script downs droids on the way";
    const size_t downed = hit.size();
    EXPECT_EQ(find("GameManager/EndMenu/Droids")->get<kb::TextLabel>()->text, kb::cat("Droids downed: ", downed, " of 22"));
    EXPECT_EQ(find("GameManager/EndMenu/LevelNumber")->get<kb::TextLabel>()->text, "Level 1 of 2");
    EXPECT_FALSE(find("Hud/Crosshair")->shown()) << "no crosshair over the end menu";
    EXPECT_TRUE(logLines(" error ").empty());
}

// A pad alone plays gunner0 (its right stick aims, its trigger shoots), downs
// droids, and at the end menu its D-pad and A go on to the next level.
TEST_F(GunnerRide, ThePadScriptDownsDroidsAndGoesOnToTheNextLevel) {
    start("GameScene");
    kb::Driver script = kb::Driver::load(std::string(KNOBBY_ASSETS) + "/scripts/gunner0_pad.play");
    for (const kb::DriverCommand& c : script.commands())
        EXPECT_TRUE(c.kind == kb::DriverCommand::PadCmd || c.kind == kb::DriverCommand::PadAxisCmd ||
                    c.kind == kb::DriverCommand::Dump || c.kind == kb::DriverCommand::Quit)
            << "line " << c.line << " is no pad's";
    for (double t = 0; t < 90;) {
        t = engine().time().unscaledTime + 1.0 / 60;
        if (!script.run(engine(), t)) break;
        session->step();
    }
    std::set<std::string> downed;
    for (const std::string& l : logLines("  Hit a android")) downed.insert(l.substr(l.find("Hit a ") + 6, l.find(" at ") - l.find("Hit a ") - 6));
    EXPECT_GE(downed.size(), 9u) << "the stick aims as well as gunner0.play's mouse";
    EXPECT_EQ(logLines("dump EndMenu shown=1").size(), 1u);
    EXPECT_EQ(logLines("**** Loading Level 1").size(), 1u) << "the D-pad moved to Next and A pressed it";
    EXPECT_TRUE(logLines(" error ").empty());
}

// The script that plays both levels downs at least nine droids in each (the
// second level has those the first left standing), rings a doorbell in each
// and reaches both end menus.
TEST_F(GunnerRide, TheBothLevelsScriptDownsNineInEachAndReachesBothEndMenus) {
    start("GameScene");
    kb::Driver script = kb::Driver::load(std::string(KNOBBY_ASSETS) + "/scripts/gunner1.play");
    int downedInFirst = -1, standingInSecond = -1;
    for (double t = 0; t < 180;) {
        t = engine().time().unscaledTime + 1.0 / 60;
        if (!script.run(engine(), t)) break;
        session->step();
        if (downedInFirst < 0 && GameManager::Instance()->Level() == 1) {
            downedInFirst = 22 - GameManager::Instance()->droidsStanding;
            standingInSecond = GameManager::Instance()->droidsStanding;
        }
    }
    EXPECT_GE(downedInFirst, 9);
    EXPECT_GE(standingInSecond, 12) << "a first ride of the second level has twelve droids to shoot";
    EXPECT_GE(GameManager::Instance()->droidsDowned, 9) << "downed in the second level";
    EXPECT_EQ(GameManager::Instance()->droidCount, standingInSecond);
    EXPECT_EQ(logLines("Ding dong!").size(), 2u);
    EXPECT_EQ(logLines("dump EndMenu shown=1").size(), 1u);
    EXPECT_EQ(logLines("Gunner level 0 score ").size(), 1u);
    EXPECT_EQ(logLines("Gunner level 1 score ").size(), 1u);
    EXPECT_EQ(find("GameManager/EndMenu/LevelNumber")->get<kb::TextLabel>()->text, "Level 2 of 2");
    EXPECT_TRUE(logLines(" error ").empty());
}

}  // namespace
