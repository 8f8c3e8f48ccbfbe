// 3D physics through the engine: collision begins, fast bodies, freezes and the
// gravity switch, the terrain's heightfield, ignored pairs and the world list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/physics/terrain.h"
#include "tests/harness.h"

namespace {

using kb::Vec3;

// Every collision begin any Hits hears, as "receiver<-other".
std::vector<std::string> g_hits;

class Hits : public kb::Component {
public:
    void onCollisionEnter3D(kb::Collider3D& other) override { g_hits.push_back(object().name() + "<-" + other.object().name()); }
};

size_t countHits(const std::string& entry) { return static_cast<size_t>(std::count(g_hits.begin(), g_hits.end(), entry)); }

struct Physics3DScene : test::SceneTest {
    void SetUp() override {
        kb::Registry::get().add<Hits>("Physics3DTestHits");
        g_hits.clear();
        SceneTest::SetUp();
    }
    void play(const std::string& text) {
        writeScene("test", text);
        load("test");
    }
    kb::Object* find(const std::string& name) { return engine().find(name); }
    kb::RigidBody3D* body(const std::string& name) { return find(name)->get<kb::RigidBody3D>(); }
    kb::Physics3D& world() { return engine().physics3d(); }
};

// A floor every test can drop things on: its top face at y = 0.5.
const char* kFloor =
    "object Floor\n"
    "  component BoxCollider3D size=20,1,20\n"
    "  component Physics3DTestHits\n";

TEST_F(Physics3DScene, ACollisionBeginsOncePerContactNotOncePerStep) {
    play(std::string(kFloor) +
         "object Crate pos=0,3,0\n"
         "  component RigidBody3D\n"
         "  component BoxCollider3D\n"
         "  component Physics3DTestHits\n"
         // A body whose collider sits on a child object: the child is the one that touches.
         "object Cart pos=5,3,0\n"
         "  component RigidBody3D freezeRotation=1,1,1\n"
         "  object Wheel pos=0,-1,0\n"
         "    component SphereCollider3D radius=0.5\n"
         "    component Physics3DTestHits\n");
    runFor(3);  // landed within the first second, then resting for two
    EXPECT_EQ(countHits("Floor<-Crate"), 1u);
    EXPECT_EQ(countHits("Crate<-Floor"), 1u);
    EXPECT_EQ(countHits("Floor<-Wheel"), 1u);
    EXPECT_EQ(countHits("Wheel<-Floor"), 1u);
    EXPECT_NEAR(find("Crate")->position().y, 1.0f, 0.05f);
    EXPECT_NEAR(find("Wheel")->position().y, 1.0f, 0.05f);

    // Lifted just clear for a step and coming straight back: a flicker, not a new begin.
    find("Crate")->setPosition({0, 1.05f, 0});
    body("Crate")->setVelocity({0, -2.5f, 0});
    runFor(0.5);
    EXPECT_EQ(countHits("Floor<-Crate"), 1u);

    // Lifted clear and dropped again: a second begin.
    find("Crate")->setPosition({0, 3, 0});
    runFor(2);
    EXPECT_EQ(countHits("Floor<-Crate"), 2u);
    EXPECT_EQ(countHits("Crate<-Floor"), 2u);
    EXPECT_EQ(countHits("Floor<-Wheel"), 1u);
}

// A bullet at 5000 units per second covers 100 units per step, far more than a
// thin wall or a droid is thick: only the continuous sweep sees it.
TEST_F(Physics3DScene, AFastContinuousBulletHitsAThinBox) {
    struct Case {
        const char* wall;
        bool continuous;
        bool hits;
    } cases[] = {
        {"  component BoxCollider3D size=4,4,0.02\n", true, true},
        {"  component RigidBody3D useGravity=false freezePosition=1,1,1 freezeRotation=1,1,1\n"
         "  component BoxCollider3D size=1,2,0.2\n",
         true, true},
        {"  component BoxCollider3D size=4,4,0.02\n", false, false},
    };
    for (const Case& c : cases) {
        g_hits.clear();
        play(std::string("object Wall pos=0,1,60\n") + c.wall +
             "  component Physics3DTestHits\n"
             "object Bullet pos=0,1,0\n"
             "  component RigidBody3D mass=0.1 useGravity=false continuous=" +
             (c.continuous ? "true" : "false") +
             "\n"
             "  component SphereCollider3D radius=0.05\n"
             "  component Physics3DTestHits\n");
        body("Bullet")->setVelocity({0, 0, 5000});
        runFor(0.1);
        SCOPED_TRACE(c.wall);
        EXPECT_EQ(countHits("Wall<-Bullet"), c.hits ? 1u : 0u);
        EXPECT_EQ(countHits("Bullet<-Wall"), c.hits ? 1u : 0u);
        float z = find("Bullet")->position().z;
        if (c.hits) EXPECT_LT(z, 60.5f);
        else EXPECT_GT(z, 100.f);
        // A frozen droid stays where it stood.
        EXPECT_EQ(find("Wall")->position(), Vec3(0, 1, 60));
    }
}

TEST_F(Physics3DScene, FreezesHoldAxesUntilLiftedAndGravitySwitchesAtOnce) {
    play("object Ball pos=0,10,0\n"
         "  component RigidBody3D freezePosition=0,1,0 freezeRotation=1,1,1\n"
         "  component SphereCollider3D\n");
    kb::RigidBody3D* rb = body("Ball");
    kb::Object* ball = find("Ball");
    rb->setAngularVelocity({0, 90, 0});
    runFor(1);
    EXPECT_EQ(ball->position(), Vec3(0, 10, 0));
    EXPECT_EQ(rb->velocity(), Vec3());
    EXPECT_EQ(rb->angularVelocity(), Vec3());

    rb->setFreeze({0, 0, 0}, {0, 0, 0});
    runFor(1);
    EXPECT_NEAR(ball->position().y, 10 - 0.5f * 9.81f, 0.3f);
    rb->setAngularVelocity({0, 90, 0});
    EXPECT_NEAR(rb->angularVelocity().y, 90, 0.01f);

    // Without gravity the body keeps the velocity it has.
    rb->setUseGravity(false);
    Vec3 v = rb->velocity();
    float y = ball->position().y;
    runFor(0.5);
    EXPECT_NEAR(rb->velocity().y, v.y, 0.01f);
    EXPECT_NEAR(ball->position().y, y + v.y * 0.5f, 0.05f);

    rb->setUseGravity(true);
    runFor(0.5);
    EXPECT_NEAR(rb->velocity().y, v.y - 0.5f * 9.81f, 0.05f);
}

TEST_F(Physics3DScene, TheTerrainsCornerSitsWhereTheSceneSays) {
    play("object Ground pos=10,2,20\n"
         "  component Terrain resolution=33 size=40,10,80\n"
         "  component TerrainCollider\n");
    auto* terrain = find("Ground")->get<kb::Terrain>();
    // A raised block over samples 8 to 15 both ways, at half the height.
    kb::HeightGrid map = terrain->heights(0, 0, 33, 33);
    for (int z = 8; z <= 15; ++z)
        for (int x = 8; x <= 15; ++x) map.at(z, x) = 0.5f;
    terrain->setHeights(0, 0, map);
    terrain->refresh();
    terrain->flush();
    EXPECT_EQ(terrain->version(), 1u);

    struct Probe {
        float x, z, height;
    } probes[] = {
        {10 + 11.5f * 1.25f, 20 + 11.5f * 2.5f, 7},  // the block's centre: 2 + 0.5 x 10
        {12, 22, 2},                                 // near the corner: the terrain's base
        {48, 95, 2},                                 // near the far corner
    };
    for (const Probe& p : probes) {
        kb::RaycastHit3D hit;
        ASSERT_TRUE(world().raycast({p.x, 50, p.z}, {0, -1, 0}, 100, hit)) << p.x << "," << p.z;
        EXPECT_NEAR(hit.point.y, p.height, 1e-3f) << p.x << "," << p.z;
        EXPECT_NEAR(hit.distance, 50 - p.height, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
        EXPECT_EQ(hit.collider, find("Ground")->get<kb::TerrainCollider>());
        EXPECT_NEAR(terrain->worldHeightAt(p.x, p.z), p.height, 1e-3f);
    }
    kb::RaycastHit3D miss;
    EXPECT_FALSE(world().raycast({5, 50, 30}, {0, -1, 0}, 100, miss)) << "left of the corner";

    // The collider takes new heights at the flush, not before.
    kb::HeightGrid low(8, 8, 0.2f);
    terrain->setHeights(8, 8, low);
    kb::RaycastHit3D hit;
    ASSERT_TRUE(world().raycast({probes[0].x, 50, probes[0].z}, {0, -1, 0}, 100, hit));
    EXPECT_NEAR(hit.point.y, 7, 1e-3f);
    terrain->flush();
    ASSERT_TRUE(world().raycast({probes[0].x, 50, probes[0].z}, {0, -1, 0}, 100, hit));
    EXPECT_NEAR(hit.point.y, 4, 1e-3f);
    EXPECT_EQ(terrain->version(), 2u);

    // A ball dropped on the block comes to rest on it.
    kb::Object* ball = engine().createObject("Ball");
    ball->setPosition({probes[0].x, 12, probes[0].z});
    ball->add<kb::RigidBody3D>();
    ball->add<kb::SphereCollider3D>();
    runFor(3);
    EXPECT_NEAR(ball->position().y, 4.5f, 0.05f);
}

// A resolution set by code takes effect at the next flush: the collider gets a
// new grid while its old one is still in the world, and a ball resting on the
// old surface settles on the new one.
TEST_F(Physics3DScene, ATerrainTakesANewGridWhileInTheWorld) {
    play("object Ground\n"
         "  component Terrain resolution=33 size=20,10,20\n"
         "  component TerrainCollider\n"
         "object Ball pos=10,8,10\n"
         "  component RigidBody3D\n"
         "  component SphereCollider3D\n");
    auto* terrain = find("Ground")->get<kb::Terrain>();
    auto level = [&](float height) {
        terrain->refresh();
        int n = terrain->resolution;
        terrain->setHeights(0, 0, kb::HeightGrid(n, n, height));
        terrain->flush();
    };
    level(0.5f);
    runFor(2);
    EXPECT_NEAR(find("Ball")->position().y, 5.5f, 0.05f);
    terrain->resolution = 65;
    level(0.2f);
    runFor(2);
    EXPECT_NEAR(find("Ball")->position().y, 2.5f, 0.05f);
    kb::RaycastHit3D hit;
    ASSERT_TRUE(world().raycast({3, 50, 17}, {0, -1, 0}, 100, hit));
    EXPECT_NEAR(hit.point.y, 2, 1e-3f);
}

TEST_F(Physics3DScene, TerrainBlocksReadAndWriteOnlyTheMap) {
    play("object Ground\n"
         "  component Terrain resolution=33\n");
    auto* terrain = find("Ground")->get<kb::Terrain>();
    kb::HeightGrid block(4, 3, 0.25f);
    block.at(0, 0) = 2;     // above the top: stored as 1
    block.at(2, 3) = -1;    // below the floor: stored as 0
    terrain->setHeights(30, 31, block);  // two columns and one row fall off the map
    auto& log = kb::Log::get().captured();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.find("leaves the 33 x 33 map") != std::string::npos; }),
              1);
    const std::vector<float>& s = terrain->samples();
    ASSERT_EQ(s.size(), 33u * 33u);
    EXPECT_EQ(s[31 * 33 + 30], 1.f);
    EXPECT_EQ(s[32 * 33 + 32], 0.25f);
    EXPECT_EQ(s[30 * 33 + 30], 0.f);
    kb::HeightGrid back = terrain->heights(29, 31, 5, 3);
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.depth, 3);
    EXPECT_EQ(back.at(0, 0), 0.f);
    EXPECT_EQ(back.at(0, 1), 1.f);
    EXPECT_EQ(back.at(1, 3), 0.25f);
    EXPECT_EQ(back.at(2, 0), 0.f) << "outside the map reads 0";
}

TEST_F(Physics3DScene, AResolutionThatIsNotTwoToTheNPlusOneIsABadScene) {
    writeScene("bad",
               "object Ground\n"
               "  component Terrain resolution=500\n");
    try {
        load("bad");
        FAIL() << "loaded";
    } catch (const kb::AssetError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("bad.scene:2:"), std::string::npos) << m;
        EXPECT_NE(m.find("'500' is not 2^n + 1"), std::string::npos) << m;
    }
}

// A body whose state stops being a number (here set by code) ends the run at
// once: one error line naming its object, no further frame, its last pose kept.
TEST_F(Physics3DScene, ABodyGoneNonFiniteStopsTheRunNamingItsObject) {
    play(std::string(kFloor) +
         "object Ball pos=0,3,0\n"
         "  component RigidBody3D\n"
         "  component SphereCollider3D\n");
    frames(3);
    ASSERT_TRUE(engine().faultError().empty());
    body("Ball")->setVelocity({std::numeric_limits<float>::infinity(), 0, 0});
    kb::Log::get().clearCaptured();
    Vec3 before = find("Ball")->position();
    frames(1);
    const double stoppedAt = engine().time().unscaledTime;
    frames(5);
    EXPECT_NE(engine().faultError().find("physics: object 'Ball': its body's state is no longer a finite number"),
              std::string::npos)
        << engine().faultError();
    std::vector<std::string> errors;
    for (auto& l : kb::Log::get().captured())
        if (l.find(" error ") != std::string::npos) errors.push_back(l);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(engine().time().unscaledTime, stoppedAt) << "no frame runs after the fault";
    EXPECT_TRUE(engine().quitRequested());
    Vec3 now = find("Ball")->position();
    EXPECT_EQ(now.x, before.x);
    EXPECT_TRUE(std::isfinite(now.y));
}

TEST_F(Physics3DScene, IgnoredPairsPassThroughUntilTheyTouchAgain) {
    struct Case {
        const char* name;
        double ignoreAt;    // seconds into the run (0: before the first step)
        double touchAgain;  // seconds into the run when the pair is no longer ignored (< 0: never)
        bool restsOnFloor;
    } cases[] = {
        {"ignored from the start", 0, -1, false},
        {"ignored once resting", 1.5, -1, false},
        {"ignored, then not before the first step", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_hits.clear();
        play(std::string(kFloor) +
             "object Ball pos=0,2,0\n"
             "  component RigidBody3D\n"
             "  component SphereCollider3D\n");
        auto* ball = find("Ball")->get<kb::SphereCollider3D>();
        auto* floor = find("Floor")->get<kb::BoxCollider3D>();
        if (c.ignoreAt == 0) world().ignoreCollision(*ball, *floor);
        if (c.touchAgain == 0) world().ignoreCollision(*floor, *ball, false);
        runFor(c.ignoreAt > 0 ? c.ignoreAt : 0);
        if (c.ignoreAt > 0) {
            EXPECT_NEAR(find("Ball")->position().y, 1.0f, 0.05f);
            world().ignoreCollision(*ball, *floor);
        }
        runFor(1.5);
        if (c.restsOnFloor) EXPECT_NEAR(find("Ball")->position().y, 1.0f, 0.05f);
        else EXPECT_LT(find("Ball")->position().y, -0.5f);
        EXPECT_EQ(countHits("Floor<-Ball"), c.ignoreAt > 0 || c.restsOnFloor ? 1u : 0u);
    }
}

TEST_F(Physics3DScene, AWorldExistsOnlyWhileTheScenesObjectsUseIt) {
    auto worlds = [&] {
        std::string out;
        if (engine().existingPhysics2d()) out += "2D ";
        if (engine().existingPhysics3d()) out += "3D ";
        return out;
    };
    play("object Wheel pos=0,2\n"
         "  component RigidBody2D\n"
         "  component CircleCollider2D\n");
    runFor(0.5);
    EXPECT_EQ(worlds(), "2D ");
    EXPECT_LT(find("Wheel")->position().y, 2.f) << "the engine steps the 2D world";

    play("object Ball pos=0,2,0\n"
         "  component RigidBody3D\n"
         "  component SphereCollider3D\n");
    EXPECT_EQ(worlds(), "3D ");
    EXPECT_EQ(engine().physicsWorlds().size(), 1u);
    runFor(0.5);
    EXPECT_LT(find("Ball")->position().y, 2.f) << "the engine steps the 3D world";

    // A kept body keeps its world through the next load; a scene without one has none.
    find("Ball")->keepAcrossLoads();
    play("object Nothing\n");
    EXPECT_EQ(worlds(), "3D ");
    engine().destroy(find("Ball"));
    frames(1);
    play("object Nothing\n");
    EXPECT_EQ(worlds(), "");
    EXPECT_TRUE(engine().physicsWorlds().empty());
}

}  // namespace
