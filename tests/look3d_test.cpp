// The 3D pass's looks: texture files, materials and textures in the draw list,
// the sky, the smoothed tops of a blocky terrain, and the Gunner mode's
// spinning coins and dressed scene.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gunner/spinning.h"
#include "platform/core/fields.h"
#include "platform/core/resources.h"
#include "platform/render/draw_list.h"
#include "platform/render/render3d.h"
#include "tests/harness.h"

namespace {

using kb::Vec3;

// ---- Texture files ---------------------------------------------------------------------------

TEST(TextureFile, ReadsRgbRowsAndNamesTheHeaderLineOfAFault) {
    static const char kFile[] = "P6\n# a comment\n2 1\n255\n\xff\x00\x00\x00\x80\xff";
    kb::TextureImage a = kb::parseTexture(std::string(kFile, sizeof kFile - 1), "t.ppm");
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 1);
    EXPECT_EQ(a.rgba, (std::vector<uint8_t>{0xff, 0, 0, 0xff, 0, 0x80, 0xff, 0xff}));
    kb::TextureImage b = kb::parseTexture(std::string("P6 1 1 255 abc"), "u.ppm");
    EXPECT_NE(a.serial, b.serial) << "each picture read is told apart";

    struct Case {
        std::string bytes, says;
    };
    const Case cases[] = {
        {"P3\n1 1\n255\n1 2 3\n", "t.ppm:1: texture: not a binary PPM (it must begin with \"P6\")"},
        {"P6\n# no height\n2 \n", "t.ppm:4: texture: expected the height (a whole number)"},
        {"P6\n2 x\n255\n", "t.ppm:2: texture: expected the height (a whole number)"},
        {"P6\n2 2\n65535\n", "t.ppm:3: texture: the largest value must be 255"},
        {"P6\n0 2\n255\n", "t.ppm:2: texture: width and height must be at least 1"},
        {"P6\n5000 2\n255\n", "t.ppm:2: texture: at most 4096 pixels a side"},
        {"P6\n2 2\n255", "t.ppm:3: texture: no pixels after the header"},
        {"P6\n2 2\n255\nabc", "t.ppm:3: texture: 2 x 2 needs 12 bytes of pixels, the file has 3"},
    };
    for (const Case& c : cases) {
        try {
            kb::parseTexture(c.bytes, "t.ppm");
            ADD_FAILURE() << "read: " << c.bytes;
        } catch (const kb::FieldError& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
        }
    }
}

struct Look3D : test::SceneTest {
    kb::DrawList list;
    void build() { kb::buildDrawList(engine(), list); }
    void writeTexture(const std::string& name, const std::string& bytes) {
        test::writeFile(assets + "/textures/" + name + ".ppm", bytes);
    }
    size_t errorsNaming(const std::string& what) {
        size_t n = 0;
        for (auto& l : kb::Log::get().captured())
            if (l.find("error") != std::string::npos && l.find(what) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(Look3D, ATextureIsReadOnceAndAMissingOrBadOneIsOneErrorLineAndNoPicture) {
    writeTexture("good", std::string("P6\n1 1\n255\n\x10\x20\x30", 14));
    writeTexture("bad", "P6\n1 1\n255\n");
    kb::Resources& r = engine().resources();
    const kb::TextureImage* good = r.texture("good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->name, "good");
    EXPECT_EQ(good->rgba, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xff}));
    EXPECT_EQ(r.texture("good"), good) << "kept, not read again";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.texture("missing"), nullptr);
        EXPECT_EQ(r.texture("bad"), nullptr);
    }
    EXPECT_EQ(errorsNaming("textures/missing.ppm:0: no texture named 'missing'"), 1u);
    EXPECT_EQ(errorsNaming("textures/bad.ppm:3: texture: 1 x 1 needs 3 bytes of pixels, the file has 0"), 1u);
}

// ---- Materials and the sky in the draw list --------------------------------------------------

TEST_F(Look3D, MeshesAndTerrainsCarryTheirMaterialsAndTheSkyHasItsSunWhereTheLightComesFrom) {
    writeTexture("rock", std::string("P6\n1 1\n255\n\x80\x80\x80", 14));
    writeTexture("grass", std::string("P6\n1 1\n255\n\x20\xa0\x20", 14));
    writeScene("s",
               "object Cam tag=MainCamera pos=3,4,-10\n"
               "  component Camera projection=perspective farClip=400\n"
               "object Sun rot=30,150,0\n"
               "  component DirectionalLight\n"
               "  component Sky sunSize=6 hillHeight=5\n"
               "object Block pos=0,0,5\n"
               "  component MeshRenderer texture=rock textureScale=8 shine=0.5 glow=0.25\n"
               "object Plain pos=0,0,6\n"
               "  component MeshRenderer mesh=bell\n"
               "object Ground\n"
               "  component Terrain resolution=33 size=16,4,16\n"
               "  component TerrainMeshRenderer topTexture=grass sideTexture=rock textureScale=4\n");
    load("s");
    build();
    ASSERT_EQ(list.opaque.size(), 2u);
    const kb::MeshInstance& block = list.opaque[0];
    ASSERT_NE(block.texture, nullptr);
    EXPECT_EQ(block.texture->name, "rock");
    EXPECT_EQ(block.textureScale, 8);
    EXPECT_EQ(block.shine, 0.5f);
    EXPECT_EQ(block.glow, 0.25f);
    EXPECT_EQ(list.opaque[1].texture, nullptr);
    EXPECT_EQ(list.opaque[1].mesh, kb::MeshId::Bell);
    ASSERT_EQ(list.terrains.size(), 1u);
    ASSERT_NE(list.terrains[0].top, nullptr);
    ASSERT_NE(list.terrains[0].side, nullptr);
    EXPECT_EQ(list.terrains[0].top->name, "grass");
    EXPECT_EQ(list.terrains[0].side->name, "rock");
    EXPECT_EQ(list.terrains[0].textureScale, 4);

    // The sky: round the camera, just inside its far plane.
    ASSERT_NE(list.sky.mesh, nullptr);
    EXPECT_TRUE(list.has3D());
    EXPECT_EQ(list.sky.world, kb::Mat4::trs({3, 4, -10}, kb::Quat{}, {360, 360, 360}));
    // Its brightest point is the sun, against the light's direction.
    const Vec3 sun = engine().find("Sun")->forward() * -1.f;
    const kb::MeshVertex* brightest = nullptr;
    auto brightness = [](uint32_t rgba) { return (rgba >> 24) + ((rgba >> 16) & 0xff) + ((rgba >> 8) & 0xff); };
    for (const kb::MeshVertex& v : list.sky.mesh->vertices)
        if (!brightest || brightness(v.rgba) > brightness(brightest->rgba)) brightest = &v;
    EXPECT_GT(kb::dot(kb::normalize(brightest->position), sun), std::cos(3 * kb::kDegToRad));
    // The hills stand round the horizon, in front of the dome: below their top
    // height everywhere, and above the horizon somewhere in every quarter.
    float highest[4] = {-1, -1, -1, -1};
    for (const kb::MeshVertex& v : list.sky.mesh->vertices)
        if (v.position.length() < 0.975f && v.position.length() > 0.95f) {
            const Vec3 d = kb::normalize(v.position);
            EXPECT_LT(d.y, std::sin(5.01f * kb::kDegToRad));
            int quarter = static_cast<int>((std::atan2(d.z, d.x) + kb::kPi) / (kb::kPi / 2)) % 4;
            highest[quarter] = std::max(highest[quarter], d.y);
        }
    for (float h : highest) EXPECT_GT(h, std::sin(1 * kb::kDegToRad));

    // Made again only when the light turns.
    const uint64_t version = list.sky.version;
    build();
    EXPECT_EQ(list.sky.version, version);
    engine().find("Sun")->setLocalRotation(kb::Quat::euler(60, 90, 0));
    build();
    EXPECT_NE(list.sky.version, version);

    engine().find("Sun")->get<kb::Sky>()->setEnabled(false);
    build();
    EXPECT_EQ(list.sky.mesh, nullptr) << "no sky without one";
}

// ---- The terrain's smoothed tops ---------------------------------------------------------------

// A 65 x 65 map over 64 x 10 x 64 (a sample a unit): floor 0, block A on
// x 10..29 at 0.3 of the height beside block B on x 30..49 at full height, both on
// z 10..50 (the mesh has lines at z 9, 10, 50 and 51 only).
std::vector<float> twoBlocks() {
    std::vector<float> s(65 * 65, 0.f);
    for (int z = 10; z <= 50; ++z)
        for (int x = 10; x <= 49; ++x) s[static_cast<size_t>(z) * 65 + static_cast<size_t>(x)] = x < 30 ? 0.3f : 1.f;
    return s;
}

const kb::MeshVertex* at(const kb::MeshData& m, float x, float z) {
    for (const kb::MeshVertex& v : m.vertices)
        if (std::fabs(v.position.x - x) < 1e-3f && std::fabs(v.position.z - z) < 1e-3f) return &v;
    return nullptr;
}

TEST(TerrainSmoothing, StepsBetweenRaisedHeightsBecomeSlopesWhileWallsAndFloorStay) {
    const std::vector<float> map = twoBlocks();
    kb::MeshData sharp, smooth;
    kb::buildTerrainMesh(map, 65, {64, 10, 64}, {0, 0, 0, 1}, {1, 1, 1, 1}, 129, sharp);
    kb::buildTerrainMesh(map, 65, {64, 10, 64}, {0, 0, 0, 1}, {1, 1, 1, 1}, 129, smooth, 4);
    struct Probe {
        int x, z;
        float sharp, smooth;  // heights drawn; sharp below 0: no line there without smoothing
    };
    // Smoothed: the mean of the raised samples within 4 along x and z.
    const Probe probes[] = {
        {29, 50, 3, (5 * 3.f + 4 * 10.f) / 9},   // A's edge by B: pulled up
        {30, 50, 10, (4 * 3.f + 5 * 10.f) / 9},  // B's edge by A: pulled down
        {30, 10, 10, (4 * 3.f + 5 * 10.f) / 9},  // the same at the blocks' near end
        {25, 50, -1, 3},                         // just out of reach of the step: exactly as it is
        {34, 50, -1, 10},
        {9, 50, 0, 0},     // the floor by A's wall
        {10, 50, 3, 3},    // A's top at its wall to the floor: the wall stands where it was
        {49, 50, 10, 10},  // B's top at its wall
        {50, 50, 0, 0},
        {30, 51, 0, 0},    // the floor beyond the blocks' far end
    };
    for (const Probe& p : probes) {
        const kb::MeshVertex* a = at(sharp, static_cast<float>(p.x), static_cast<float>(p.z));
        const kb::MeshVertex* b = at(smooth, static_cast<float>(p.x), static_cast<float>(p.z));
        if (p.sharp >= 0) {
            ASSERT_NE(a, nullptr) << p.x << "," << p.z;
            EXPECT_NEAR(a->position.y, p.sharp, 1e-3f) << p.x << "," << p.z;
        }
        ASSERT_NE(b, nullptr) << p.x << "," << p.z;
        if (p.smooth == 0 || p.smooth == 3 || p.smooth == 10) {
            EXPECT_FLOAT_EQ(b->position.y, p.smooth) << p.x << "," << p.z;
        } else {
            EXPECT_NEAR(b->position.y, p.smooth, 1e-2f) << p.x << "," << p.z;
        }
    }
    // Across the step the smoothed top climbs evenly: one slope from x 25 to 34
    // (lines where it begins and ends), with the step's own lines on it.
    std::vector<float> across;
    for (int x = 25; x <= 34; ++x)
        if (const kb::MeshVertex* v = at(smooth, static_cast<float>(x), 50)) across.push_back(v->position.y);
    ASSERT_EQ(across.size(), 4u) << "x 25, 29, 30 and 34";
    const float rise = (across[3] - across[0]) / 9;
    EXPECT_NEAR(across[1], across[0] + 4 * rise, 1e-2f);
    EXPECT_NEAR(across[2], across[0] + 5 * rise, 1e-2f);
    // Every floor sample stays on the floor, and the mesh still faces up.
    for (const kb::MeshVertex& v : smooth.vertices) {
        int x = static_cast<int>(std::lround(v.position.x)), z = static_cast<int>(std::lround(v.position.z));
        if (map[static_cast<size_t>(z) * 65 + static_cast<size_t>(x)] == 0) {
            EXPECT_EQ(v.position.y, 0) << x << "," << z;
        }
    }
    for (size_t i = 0; i < smooth.indices.size(); i += 3) {
        const Vec3 a = smooth.vertices[smooth.indices[i]].position, b = smooth.vertices[smooth.indices[i + 1]].position,
                   c = smooth.vertices[smooth.indices[i + 2]].position;
        ASSERT_GE(kb::cross(b - a, c - a).y, 0) << "triangle " << i / 3;
    }
}

TEST(TerrainSmoothing, LeavesMapsWithoutStepsBetweenRaisedHeightsAsTheyAre) {
    struct Case {
        const char* what;
        std::vector<float> map;
    };
    std::vector<float> one(65 * 65, 0.f), hills(65 * 65, 0.f);
    for (int z = 20; z < 40; ++z)
        for (int x = 20; x < 40; ++x) one[static_cast<size_t>(z) * 65 + static_cast<size_t>(x)] = 0.5f;
    for (int z = 0; z < 65; ++z)
        for (int x = 0; x < 65; ++x)
            hills[static_cast<size_t>(z) * 65 + static_cast<size_t>(x)] = 0.5f + 0.25f * std::sin(static_cast<float>(x * z) * 0.01f);
    const Case cases[] = {{"flat", std::vector<float>(65 * 65, 0.f)}, {"one block on the floor", one}, {"hills (an even grid)", hills}};
    for (const Case& c : cases) {
        kb::MeshData plain, smooth;
        kb::buildTerrainMesh(c.map, 65, {64, 10, 64}, {0, 0, 0, 1}, {1, 1, 1, 1}, 17, plain);
        kb::buildTerrainMesh(c.map, 65, {64, 10, 64}, {0, 0, 0, 1}, {1, 1, 1, 1}, 17, smooth, 4);
        ASSERT_EQ(smooth.vertices.size(), plain.vertices.size()) << c.what;
        for (size_t i = 0; i < plain.vertices.size(); ++i)
            ASSERT_EQ(smooth.vertices[i].position, plain.vertices[i].position) << c.what << " vertex " << i;
    }
}

// ---- Spinning ----------------------------------------------------------------------------------

TEST_F(Look3D, ASpinningLookTurnsOnTopOfItsStartingTurnAndLeavesItsParentAlone) {
    writeScene("s",
               "object Coin pos=3,1,4\n"
               "  object Face rot=90,0,0\n"
               "    component Spinning degreesPerSecond=90\n"
               "object Other pos=7,1,4\n"
               "  object Face rot=90,0,0\n"
               "    component Spinning degreesPerSecond=90\n");
    load("s");
    frames(1);
    kb::Object* coin = engine().find("Coin");
    kb::Object* face = engine().find("Coin/Face");
    const auto* spin = face->get<gunner::Spinning>();
    const float first = spin->angle();
    EXPECT_NE(first, engine().find("Other/Face")->get<gunner::Spinning>()->angle()) << "copies apart do not turn in step";
    frames(60);
    EXPECT_NEAR(std::fmod(spin->angle() - first + 360.f, 360.f), 90.f, 0.01f);
    // Its turn: about y, after the tip onto its edge it started with.
    const kb::Quat want = kb::Quat::axisAngle({0, 1, 0}, spin->angle()) * kb::Quat::euler(90, 0, 0);
    const Vec3 f = face->localRotation().rotate({0, 1, 0}), g = want.rotate({0, 1, 0});
    EXPECT_NEAR(kb::dot(f, g), 1, 1e-4f);
    EXPECT_EQ(coin->localRotation(), kb::Quat{});
    EXPECT_EQ(coin->position(), (Vec3{3, 1, 4}));
}

// ---- The Gunner mode's scene ---------------------------------------------------------------------

struct GunnerLook : test::GameTest {};

TEST_F(GunnerLook, ThePlaySceneFindsEveryPictureItNamesAndHasItsSky) {
    start("GameScene");
    runFor(0.5);
    kb::DrawList list;
    kb::buildDrawList(engine(), list);
    EXPECT_TRUE(logLines("no texture named").empty()) << logLines("no texture named")[0];
    EXPECT_TRUE(logLines("texture:").empty());
    ASSERT_EQ(list.terrains.size(), 1u);
    ASSERT_NE(list.terrains[0].top, nullptr);
    ASSERT_NE(list.terrains[0].side, nullptr);
    EXPECT_NE(list.sky.mesh, nullptr);
    // The blocks and doors are textured, each copy with its picture found (the
    // draw list leaves out those the camera does not see, so the scene is walked).
    size_t textured = 0;
    std::vector<const kb::Object*> stack(engine().roots().begin(), engine().roots().end());
    while (!stack.empty()) {
        const kb::Object* o = stack.back();
        stack.pop_back();
        if (!o->shown() || o->destroyed()) continue;
        if (const auto* mr = o->get<kb::MeshRenderer>(); mr && !mr->texture.empty()) {
            EXPECT_NE(mr->textureImage(), nullptr) << mr->texture;
            ++textured;
        }
        for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
    }
    EXPECT_GT(textured, 0u) << "the blocks and doors are textured";
    // The coins' faces turn while the coins stay where the builder put them.
    std::vector<kb::Object*> coins;
    for (kb::Object* o : engine().roots())
        if (o->name() == "Coin" && o->shown() && !o->destroyed()) coins.push_back(o);
    ASSERT_FALSE(coins.empty());
    std::vector<Vec3> where, facing;
    for (kb::Object* c : coins) {
        where.push_back(c->position());
        facing.push_back(c->find("Look/Face")->rotation().rotate({0, 1, 0}));
    }
    runFor(0.25);
    for (size_t i = 0; i < coins.size(); ++i) {
        EXPECT_EQ(coins[i]->position(), where[i]);
        EXPECT_LT(kb::dot(coins[i]->find("Look/Face")->rotation().rotate({0, 1, 0}), facing[i]), 0.9f) << "turned by 30 degrees";
    }
}

}  // namespace

namespace {

// The pictures shipped are the generator's: a change to one without the other is caught here.
TEST(Textures, TheShippedPicturesAreWhatTheirGeneratorMakes) {
    if (test::runCommand("command -v python3").status != 0) GTEST_SKIP() << "no python3 here";
    const std::string dir = test::freshDir("textures");
    const std::string assets = KNOBBY_ASSETS;
    test::Outcome r = test::runCommand("python3 " + assets + "/../tools/make_textures.py --out " + dir);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* name : {"rock", "ground", "metal"}) {
        auto read = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string made = read(dir + "/" + name + ".ppm"), shipped = read(assets + "/textures/" + name + ".ppm");
        ASSERT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == shipped) << name << ": run tools/make_textures.py again";
        // And each reads as a texture.
        EXPECT_NO_THROW(kb::parseTexture(shipped, name));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
