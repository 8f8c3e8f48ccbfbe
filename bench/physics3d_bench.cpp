// What the engine costs over bare Bullet on a Gunner-like level, and what a
// terrain write costs. Prints times and their ratio; the targets are in the
// summary lines.
//
//   knobby_bench3d [--runs N]
//
// 1. A level built in code the way the Gunner builders build one: a 513 x 513
//    terrain over 200 x 50 x 400 with raised side walls and cells, 40 invisible
//    blocks on the raised cells and 20 floating blocks, 16 frozen droid boxes,
//    the player's capsule steered along a weaving path at 20 units per second,
//    and a bullet (a continuous sphere at 5000 units per second, ignoring the
//    player) every 0.5 s at the next droid; a droid that is hit is set free to
//    fall. The engine plays it headless for 60 s of game time at 60 frames per
//    second (every callback, the worlds' steps and events, the headless render
//    path); the bare run copies the same bodies and colliders into a fresh
//    Bullet world and steps it as often, doing by hand what the components do
//    (steering, shots, the terrain ray sweep of fast bodies, freeing droids).
//    Engine and bare runs alternate; the ratio is the median of the per-pair ratios.
// 2. Writing the whole 513 x 513 heightmap and flushing it to the collider.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "platform/audio/audio.h"
#include "platform/backends/bullet/bullet_world.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/engine.h"
#include "platform/physics/physics3d.h"
#include "platform/physics/terrain.h"

namespace {

using Clock = std::chrono::steady_clock;
using kb::Vec3;

// At 60 frames a second this is 3600 frames. The bare side counts in steps of kStep instead, 50 to
// the second, so a minute is about 3000 of them and the counts below marked as steps are multiples
// of 0.02 s.
constexpr double kGameSeconds = 60;
constexpr double kFps = 60;
constexpr float kStep = 0.02f;
constexpr int kRes = 513;
constexpr float kSizeX = 200, kSizeY = 50, kSizeZ = 400;
constexpr int kRows = 8, kCols = 10;  // the floor section's cells
constexpr int kDroids = 16;
constexpr int kShotEvery = 25;        // steps: 0.5 s
// Shots fall on steps 12, 37, 62 and so on, so the player has already been steered for a few steps
// before the first one.
constexpr int kShotPhase = 12;
// With a shot every 25 steps and a life of 250, ten bullets are in flight once the level has run
// for 5 s.
constexpr int kBulletLife = 250;      // steps: 5 s
constexpr float kBulletSpeed = 5000;
constexpr float kMaxSpeed = 20;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes its own copy, so sorting leaves the caller's run order alone. It needs at least one value:
// with an even count it reads v[n / 2 - 1]. main keeps runs at 1 or more for that reason.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// ---- The level ----------------------------------------------------------------------------

// Height digit of a floor cell (row 0 nearest), 0 for flat: walls of 4 to 9 at
// both sides, a scatter of low raised cells inside.
int cellDigit(int row, int col) {
    // Row 0, column 0 gives 4 and row 1, column 0 gives 7. Both side columns are raised in all
    // eight rows, which makes 16 wall cells.
    if (col == 0 || col == kCols - 1) return 4 + (row * 3 + col) % 6;
    // Among the inner columns this holds where row and column are equal modulo 5, for example row
    // 1 at columns 1 and 6. That makes 13 cells, with digits 1 to 3, so 29 of the 80 cells are
    // raised.
    if ((row * 7 + col * 3) % 5 == 0) return 1 + (row + col) % 3;
    return 0;
}

// The heightmap of the floor section, cell blocks rounded as the builders round them.
std::vector<float> levelHeights() {
    std::vector<float> h(static_cast<size_t>(kRes) * kRes, 0.f);
    // 513 does not divide evenly: a cell is 64.125 samples deep and 51.3 wide, hence the rounding
    // of both edges below.
    float zs = static_cast<float>(kRes) / kRows, xs = static_cast<float>(kRes) / kCols;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            int d = cellDigit(r, c);
            if (!d) continue;
            // A cell's end is computed exactly as the next cell's start, so neighbours share the
            // rounded edge and no sample is skipped or written twice. Column 0 covers samples 0 to
            // 50 and column 1 covers 51 to 102.
            int z0 = static_cast<int>(std::nearbyint(static_cast<float>(r) * zs)), z1 = static_cast<int>(std::nearbyint(static_cast<float>(r + 1) * zs));
            int x0 = static_cast<int>(std::nearbyint(static_cast<float>(c) * xs)), x1 = static_cast<int>(std::nearbyint(static_cast<float>(c + 1) * xs));
            for (int z = z0; z < z1; ++z)
                for (int x = x0; x < x1; ++x) h[static_cast<size_t>(z) * kRes + x] = 0.0625f * static_cast<float>(d);
        }
    return h;
}

std::vector<Vec3> pathPoints() {
    std::vector<Vec3> p;
    // x swings between 50 and 150 while z climbs from 15 to 366. A leg is about 103.6 units long,
    // so the 13 legs take some 67 s at kMaxSpeed and the player is still on its way when the 60 s
    // end.
    for (int i = 0; i < 14; ++i) p.push_back({i % 2 ? 150.f : 50.f, 12.f, 15.f + 27.f * static_cast<float>(i)});
    return p;
}

Vec3 droidSpot(int i) {
    float z = 40.f + 20.f * static_cast<float>(i);
    // 37 and 80 share no factor, so the 16 droids get different x values between 60 and 139: 60,
    // 97, 134, 91 and so on.
    return {60.f + static_cast<float>((i * 37) % 80), 1.f, z};
}

Vec3 normalized(Vec3 v) {
    float l = v.length();
    // A zero vector comes back as zero instead of dividing by its length, so standing exactly on a
    // target gives no direction.
    return l > 0 ? v * (1 / l) : Vec3{};
}

// Steering of the rail movement: toward the current point, 4 % of the way each step.
struct Rail {
    std::vector<Vec3> path = pathPoints();
    size_t current = 0;
    // Both sides call this once per step with their own position and velocity, so it must depend
    // on nothing else for the two rides to stay comparable. It moves on to the next point within 2
    // units of the current one, and stays with the last point when there is no next. The blend
    // factor is 2 * 0.02 = 0.04: from rest, the first step gives a speed of 0.8 out of 20.
    Vec3 velocity(Vec3 at, Vec3 v) {
        if ((path[current] - at).length() < 2 && current + 1 < path.size()) ++current;
        Vec3 target = normalized(path[current] - at) * kMaxSpeed;
        float f = std::min(1.f, 2 * kStep);
        return v + (target - v) * f;
    }
};

// ---- The engine's side: components ---------------------------------------------------------

int g_hits = 0;
// Global because the components raise these from inside the engine's callbacks and engineRun reads
// them afterwards. g_shots also picks the target droid and numbers the bullets, so it has to start
// from zero in every run.
int g_shots = 0;

class BenchSteer : public kb::Component {
public:
    Rail rail;
    void onPhysicsStep() override {
        auto* rb = object().get<kb::RigidBody3D>();
        rb->setVelocity(rail.velocity(object().position(), rb->velocity()));
    }
};

class BenchDroid : public kb::Component {
public:
    bool dead = false;
    void onCollisionEnter3D(kb::Collider3D& other) override {
        // The bullet is known by its name's prefix, which shoot() gives it; renaming bullets there
        // would stop droids from being hit. The dead flag makes a droid count once however many
        // bullets reach it.
        if (dead || other.object().name().rfind("Bullet", 0) != 0) return;
        dead = true;
        ++g_hits;
        auto* rb = object().get<kb::RigidBody3D>();
        // Clearing the freeze on all axes and turning gravity on is what the bare run repeats by
        // hand with factors, flags and gravity.
        rb->setFreeze({0, 0, 0}, {0, 0, 0});
        rb->setUseGravity(true);
    }
};

class BenchShooter : public kb::Component {
public:
    // Counts the shooter's own steps from 0, matching the step index s of bareRun, so shots and
    // bullet ends land on the same steps on both sides.
    uint64_t steps = 0;
    std::vector<kb::Object*> droids;
    struct Shot {
        kb::Object* bullet;
        uint64_t born;
    };
    // In order of birth, so the oldest is at the front and the expiry loop can stop at the first
    // one still young enough.
    std::vector<Shot> live;
    void onPhysicsStep() override {
        kb::Engine& e = kb::engine();
        uint64_t s = steps++;
        if (s % kShotEvery == kShotPhase) shoot(e, s);
        // A bullet ends after 5 s, out of the world at the same step as in the bare run.
        while (!live.empty() && s - live.front().born >= kBulletLife) {
            live.front().bullet->setShown(false);
            e.destroy(live.front().bullet);
            live.erase(live.begin());
        }
    }
    void shoot(kb::Engine& e, uint64_t s) {
        Vec3 at = object().position();
        // g_shots is read before it is raised below: the first shot goes at droid 0, and the
        // seventeenth at droid 0 again. Dead droids stay in the rotation and are aimed at where
        // they now are.
        Vec3 aim = normalized(droids[static_cast<size_t>(g_shots) % droids.size()]->position() - at);
        kb::Object* b = e.createObject("Bullet-" + std::to_string(++g_shots));
        b->setPosition(at + aim * 1.5f);
        auto* rb = b->add<kb::RigidBody3D>();
        rb->mass = 0.1f;
        // At 5000 units per second a bullet moves 100 units in a 0.02 s step, while a droid is 1
        // unit wide, so testing end positions alone would let it pass through.
        rb->continuous = true;
        b->add<kb::SphereCollider3D>()->radius = 0.1f;
        // The bullet starts 1.5 units from the centre of the player that fires it; ignoring the
        // pair keeps a contact between them from disturbing either path.
        e.physics3d().ignoreCollision(*b->get<kb::Collider3D>(), *object().get<kb::Collider3D>());
        rb->setVelocity(object().get<kb::RigidBody3D>()->velocity() + aim * kBulletSpeed);
        live.push_back({b, s});
    }
};

struct Game {
    std::string dir;
    std::unique_ptr<kb::Engine> engine;
    kb::HeadlessRenderer renderer;
    kb::RecordingAudio audio;
    kb::Object* player = nullptr;
    kb::Object* terrain = nullptr;
    std::vector<kb::Object*> droids;

    Game() {
        // The name holds just the process id, so two Games alive at once in this process would
        // share the directory and the first to end would delete it under the other. The runs
        // create them one after another.
        dir = (std::filesystem::temp_directory_path() / ("knobby-bench3d-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir + "/scenes");
        engine = std::make_unique<kb::Engine>(dir);
        engine->setRenderer(&renderer);
        engine->setAudio(&audio);
        build();
    }
    ~Game() {
        // The engine holds pointers to renderer and audio, which are declared after it and would
        // be destroyed before it. Ending it here, ahead of the members, keeps those pointers valid
        // while it shuts down.
        engine.reset();
        std::filesystem::remove_all(dir);
    }

    kb::Object* block(const std::string& name, Vec3 pos, Vec3 scale) {
        kb::Object* o = engine->createObject(name);
        o->setPosition(pos);
        o->setLocalScale(scale);
        o->add<kb::BoxCollider3D>();
        return o;
    }

    void build() {
        kb::Engine& e = *engine;
        terrain = e.createObject("Terrain");
        auto* t = terrain->add<kb::Terrain>();
        terrain->add<kb::TerrainCollider>();
        kb::HeightGrid map(kRes, kRes);
        map.values = levelHeights();
        t->setHeights(0, 0, map);
        t->refresh();
        t->flush();
        // Invisible blocks on the raised cells, as the floor builder scales them.
        float cw = kSizeX / kCols, cd = kSizeZ / kRows;
        int blocks = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                if (int d = cellDigit(r, c)) {
                    // The block is centred at y = 0, so its height is doubled to bring the top of
                    // a unit box to the terrain's height: digit 4 gives h = 0.25, a block 25 high
                    // and a top at 12.5. Its sides are one terrain sample longer than the 20 x 50
                    // cell, so neighbouring blocks overlap slightly.
                    float h = 0.0625f * static_cast<float>(d);
                    block("Block", {static_cast<float>(c) * cw + 0.5f * cw, 0, static_cast<float>(r) * cd + 0.5f * cd},
                          {kSizeX / kRes + cw, kSizeY * 2 * h, kSizeZ / kRes + cd});
                    ++blocks;
                }
        // Tops the count up to 60 whatever the raised cells came to: 29 of those leave 31 floating
        // blocks, in rows of ten that lie 175 units apart in z.
        for (int i = 0; blocks < 60; ++i, ++blocks)
            block("Floating", {10.f + 20.f * static_cast<float>(i % 10), 25, 25.f + 50.f * static_cast<float>(i / 10) * 3.5f},
                  {20, kSizeY * 0.0625f, 50});
        for (int i = 0; i < kDroids; ++i) {
            kb::Object* d = e.createObject("android" + std::to_string(i + 1));
            d->setPosition(droidSpot(i));
            auto* rb = d->add<kb::RigidBody3D>();
            rb->useGravity = false;
            rb->freezePosition = {1, 1, 1};
            rb->freezeRotation = {1, 1, 1};
            d->add<kb::BoxCollider3D>()->size = {1, 2, 1};
            d->add<BenchDroid>();
            droids.push_back(d);
        }
        player = e.createObject("Player");
        player->setPosition(pathPoints()[0]);
        auto* rb = player->add<kb::RigidBody3D>();
        rb->useGravity = false;
        rb->freezeRotation = {1, 1, 1};
        player->add<kb::CapsuleCollider3D>();
        player->add<BenchSteer>();
        player->add<BenchShooter>()->droids = droids;
        // Brings the 3D world up to date with the objects just made. The bare run never steps its
        // Game, so this is where the bodies that copyWorld reads must already be in the Bullet
        // world.
        e.physics3d().flush();
    }
};

struct RunFacts {
    uint64_t steps = 0;
    double worst = 0;  // the longest frame (engine) or step (bare), ms
    int shots = 0, hits = 0;
    Vec3 playerEnd;
};

double engineRun(RunFacts& facts) {
    // Reset before the Game exists, since its components count on from whatever is here.
    g_hits = g_shots = 0;
    Game g;
    kb::Engine& e = *g.engine;
    int frames = static_cast<int>(kGameSeconds * kFps);
    // The clock starts after the level is built and stops before it is torn down, so neither is in
    // the result.
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        auto f0 = Clock::now();
        e.frame(1.0 / kFps);
        facts.worst = std::max(facts.worst, ms(f0, Clock::now()));
    }
    auto t1 = Clock::now();
    // This count is what bareRun is told to step, so both sides simulate the same length even
    // though frames and steps do not line up one to one.
    facts.steps = e.time().physicsSteps;
    facts.shots = g_shots;
    facts.hits = g_hits;
    facts.playerEnd = g.player->position();
    return ms(t0, t1);
}

// ---- The bare side -------------------------------------------------------------------------

enum Tag { kOther = 0, kDroid = 1, kBullet = 2, kPlayer = 3 };

struct Bare {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the four parts it points to, so it is destroyed before them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Owns the copies made by copyWorld. Bullets are not in here: they belong to shots and are
    // deleted by hand when they expire or in the destructor.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btSphereShape bulletShape{0.1f};
    btCollisionObject* terrain = nullptr;
    btRigidBody* player = nullptr;
    std::vector<btRigidBody*> droids;
    std::vector<bool> dead;
    struct Shot {
        btRigidBody* body;
        uint64_t born;
        btVector3 before;
    };
    std::vector<Shot> shots;

    ~Bare() {
        // Everything leaves the world before it is freed. The bullets go first, while bulletShape
        // still exists; the second loop runs backwards because a removal changes the array, and
        // the objects themselves are then freed by their unique_ptrs.
        for (auto& s : shots) world.removeRigidBody(s.body), delete s.body;
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i) world.removeCollisionObject(world.getCollisionObjectArray()[i]);
    }
};

// The same bodies and colliders as the engine's world (its shapes, read only).
void copyWorld(btDiscreteDynamicsWorld& from, Bare& to, const Game& g) {
    to.world.setGravity(from.getGravity());
    // Bullet by default recomputes the bounding box of every object at each step. Turned off, it
    // does so for active ones, which spares the terrain and the blocks.
    to.world.setForceUpdateAllAabbs(false);
    btRigidBody* player = kb::bulletBody(g.engine->physics3d().backend(), g.player->get<kb::RigidBody3D>()->handle());
    std::vector<btRigidBody*> droids;
    for (auto* d : g.droids) droids.push_back(kb::bulletBody(g.engine->physics3d().backend(), d->get<kb::RigidBody3D>()->handle()));
    to.droids.resize(droids.size());
    to.dead.assign(droids.size(), false);
    auto& all = from.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
        btCollisionObject* co = all[i];
        btBroadphaseProxy* proxy = co->getBroadphaseHandle();
        if (btRigidBody* b = btRigidBody::upcast(co)) {
            // No motion state: the bare run reads the transform straight from the body. The shape
            // is shared with the source body, not copied, so the Game must outlive this world.
            btRigidBody::btRigidBodyConstructionInfo ci(b->getMass(), nullptr, b->getCollisionShape(), b->getLocalInertia());
            ci.m_startWorldTransform = b->getWorldTransform();
            ci.m_linearDamping = b->getLinearDamping();
            ci.m_angularDamping = b->getAngularDamping();
            ci.m_friction = b->getFriction();
            ci.m_restitution = b->getRestitution();
            auto* nb = new btRigidBody(ci);
            nb->setCollisionFlags(b->getCollisionFlags());
            nb->setLinearFactor(b->getLinearFactor());
            nb->setAngularFactor(b->getAngularFactor());
            // Set before the body is added, because addRigidBody looks at the flag that turns
            // world gravity off.
            nb->setFlags(b->getFlags());
            to.world.addRigidBody(nb, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
            // After addRigidBody, which may have put the world's gravity on the body; this brings
            // back the source's own value.
            nb->setGravity(b->getGravity());
            if (b == player) to.player = nb, nb->setUserIndex(kPlayer);
            // The user index tells the contact loop what it has met, and the second index leads
            // from a droid's body back to its slot in droids and dead.
            for (size_t d = 0; d < droids.size(); ++d)
                if (b == droids[d]) to.droids[d] = nb, nb->setUserIndex(kDroid), nb->setUserIndex2(static_cast<int>(d));
            to.objects.emplace_back(nb);
        } else {
            auto* nc = new btCollisionObject();
            nc->setCollisionShape(co->getCollisionShape());
            nc->setWorldTransform(co->getWorldTransform());
            nc->setFriction(co->getFriction());
            nc->setRestitution(co->getRestitution());
            nc->setCollisionFlags(co->getCollisionFlags());
            to.world.addCollisionObject(nc, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
            // Asleep from the start, so that the per-step bounding box update passes it by; its
            // box was computed when it was added.
            nc->setActivationState(ISLAND_SLEEPING);
            if (co->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE) to.terrain = nc;
            to.objects.emplace_back(nc);
        }
    }
}

double bareRun(uint64_t steps, RunFacts& facts) {
    Game g;  // the shapes' owner; never stepped
    // Declared after g and so destroyed first, while the shapes its objects point to still exist.
    Bare bare;
    copyWorld(*kb::bulletWorld(g.engine->physics3d().backend()), bare, g);
    Rail rail;
    int shots = 0, hits = 0;
    btVector3 inertia;
    bare.bulletShape.calculateLocalInertia(0.1f, inertia);
    // Bullet scales spin by (1 - damping) to the power of the time step, so 1 - exp(-0.05), about
    // 0.0488, gives a decay of exp(-0.05 t): roughly 4.9 % lost per second.
    const float spinDamping = 1 - std::exp(-0.05f);
    auto at = [](btRigidBody* b) {
        const btVector3& o = b->getWorldTransform().getOrigin();
        return Vec3{o.x(), o.y(), o.z()};
    };
    auto bt = [](Vec3 v) { return btVector3(v.x, v.y, v.z); };

    auto t0 = Clock::now();
    for (uint64_t s = 0; s < steps; ++s) {
        // What the components do before the step: steer, shoot, and the bullets' end.
        btRigidBody* p = bare.player;
        Vec3 v{p->getLinearVelocity().x(), p->getLinearVelocity().y(), p->getLinearVelocity().z()};
        // Multiplied by the linear factor so that an axis the body may not move along gets no
        // speed.
        p->setLinearVelocity(bt(rail.velocity(at(p), v)) * p->getLinearFactor());
        // Setting a velocity does not wake a sleeping body in Bullet.
        p->activate(true);
        // The engine takes a bullet out of the world at once and builds a new one at the step.
        while (!bare.shots.empty() && s - bare.shots.front().born >= kBulletLife) {
            btRigidBody* b = bare.shots.front().body;
            bare.world.removeRigidBody(b);
            // The player keeps a list of pointers to the bodies it ignores, so the bullet must be
            // taken off it before the delete or a dangling pointer stays behind.
            p->setIgnoreCollisionCheck(b, false);
            delete b;
            bare.shots.erase(bare.shots.begin());
        }
        if (s % kShotEvery == kShotPhase) {
            Vec3 from = at(p);
            Vec3 aim = normalized(at(bare.droids[static_cast<size_t>(shots) % bare.droids.size()]) - from);
            ++shots;
            btRigidBody::btRigidBodyConstructionInfo ci(0.1f, nullptr, &bare.bulletShape, inertia);
            ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), bt(from + aim * 1.5f));
            ci.m_angularDamping = spinDamping;
            ci.m_friction = 0.6f;
            auto* b = new btRigidBody(ci);
            // Motion above 0.1 units in a step makes Bullet sweep a sphere of the bullet's own
            // radius along the path; at about 100 units a step that applies to a bullet in full
            // flight.
            b->setCcdMotionThreshold(0.1f);
            b->setCcdSweptSphereRadius(0.1f);
            b->setUserIndex(kBullet);
            bare.world.addRigidBody(b, kb::bullet_groups::kFast, kb::bullet_groups::kFastMask);
            b->setGravity(bare.world.getGravity());
            // Each body has its own ignore list, so the pair is entered on both.
            b->setIgnoreCollisionCheck(p, true);
            p->setIgnoreCollisionCheck(b, true);
            b->setLinearVelocity(p->getLinearVelocity() + bt(aim * kBulletSpeed));
            bare.shots.push_back({b, s, {}});
        }
        // Taken after this step's shots are added and just before the step, so a new bullet is
        // swept from its starting point too.
        for (auto& shot : bare.shots) shot.before = shot.body->getWorldTransform().getOrigin();

        auto s0 = Clock::now();
        // With zero substeps Bullet advances once by exactly kStep, with no time carried over or
        // interpolated, so one call is one step.
        bare.world.stepSimulation(kStep, 0, kStep);
        facts.worst = std::max(facts.worst, ms(s0, Clock::now()));

        // Fast bodies over the terrain: a ray from where each was.
        for (auto& shot : bare.shots) {
            btRigidBody* b = shot.body;
            btVector3 to = b->getWorldTransform().getOrigin();
            // Less than a millionth of a unit moved: there is no path to cast a ray along.
            if ((to - shot.before).length2() < 1e-12f) continue;
            btCollisionWorld::ClosestRayResultCallback ray(shot.before, to);
            // Tests the terrain object alone instead of searching the whole world, with the
            // bullet's path reduced to its centre line.
            btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), shot.before),
                                            btTransform(btQuaternion::getIdentity(), to), bare.terrain,
                                            bare.terrain->getCollisionShape(), bare.terrain->getWorldTransform(), ray);
            if (!ray.hasHit()) continue;
            btVector3 n = ray.m_hitNormalWorld.safeNormalize();
            // Turned to face against the motion, so the bullet is put back on the side it came
            // from whichever way the surface normal points. It then rests 0.1, its radius, off the
            // hit point.
            if (n.dot(to - shot.before) > 0) n = -n;
            btTransform t = b->getWorldTransform();
            t.setOrigin(ray.m_hitPointWorld + n * 0.1f);
            b->setWorldTransform(t);
            b->setInterpolationWorldTransform(t);
            btVector3 vel = b->getLinearVelocity();
            // A negative value means the bullet is moving into the surface. That part is dropped,
            // and friction takes mu times it from the sliding part, down to zero at most: with mu
            // 0.36, 10 units per second inward and 20 along, the factor is 1 - 0.36 * 10 / 20 =
            // 0.82, leaving 16.4. With no sliding speed the bullet stops, which also avoids the
            // division by zero.
            if (float into = vel.dot(n); into < 0) {
                btVector3 along = vel - n * into;
                float speed = along.length();
                float mu = b->getFriction() * bare.terrain->getFriction();
                b->setLinearVelocity(along * (speed > 0 ? std::max(0.f, 1 - mu * -into / speed) : 0.f));
            }
        }
        // Droids hit by a bullet go free.
        for (int i = 0; i < bare.dispatcher.getNumManifolds(); ++i) {
            btPersistentManifold* m = bare.dispatcher.getManifoldByIndexInternal(i);
            // Bullet keeps a manifold for a pair whose bounding boxes overlap even when the shapes
            // do not touch, so an empty one is no hit.
            if (m->getNumContacts() == 0) continue;
            const btCollisionObject* a = m->getBody0();
            const btCollisionObject* b = m->getBody1();
            // A manifold may hold the pair in either order; after the swap a bullet is in b, and
            // one test covers both cases.
            if (a->getUserIndex() == kBullet) std::swap(a, b);
            if (a->getUserIndex() != kDroid || b->getUserIndex() != kBullet) continue;
            size_t d = static_cast<size_t>(a->getUserIndex2());
            // A contact can last for several steps, and other bullets may follow; the droid is
            // counted and freed at the first.
            if (bare.dead[d]) continue;
            bare.dead[d] = true;
            ++hits;
            btRigidBody* droid = bare.droids[d];
            droid->setLinearFactor(btVector3(1, 1, 1));
            droid->setAngularFactor(btVector3(1, 1, 1));
            // Undoes the copied "no world gravity" state along with the frozen factors. The droid
            // may have fallen asleep while it stood still, so it is also woken, or it would hang
            // in place.
            droid->setFlags(droid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            droid->setGravity(bare.world.getGravity());
            droid->activate(true);
        }
    }
    auto t1 = Clock::now();
    facts.steps = steps;
    facts.shots = shots;
    facts.hits = hits;
    facts.playerEnd = at(bare.player);
    return ms(t0, t1);
}

// ---- Terrain writes -----------------------------------------------------------------------

// The whole map written from one block, refreshed and flushed into the collider.
double terrainWrite(int repeats, double& flushShare) {
    Game g;
    auto* t = g.terrain->get<kb::Terrain>();
    kb::HeightGrid map = t->heights(0, 0, kRes, kRes);
    std::vector<double> total, flushOnly;
    for (int i = 0; i < repeats; ++i) {
        // Changes one sample per repeat, so no two writes hand over the same map. These samples
        // lie in the first wall cell at 0.25, and the new values run from 0 to 0.24, so each one
        // is a real change.
        map.at(i % kRes, 7) = 0.01f * static_cast<float>(i % 50);
        auto t0 = Clock::now();
        t->setHeights(0, 0, map);
        t->refresh();
        // Splits the time: the write and refresh come before this point, the terrain's flush and
        // the 3D world's after it.
        auto t1 = Clock::now();
        t->flush();
        g.engine->physics3d().flush();  // the collider takes its copy here
        auto t2 = Clock::now();
        total.push_back(ms(t0, t2));
        flushOnly.push_back(ms(t1, t2));
    }
    // A time in milliseconds, not a fraction. It is a median of its own, so it need not come from
    // the same repeat as the total returned.
    flushShare = median(flushOnly);
    return median(total);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    // Looks for --runs with a value after it and passes over other arguments without complaint; a
    // value that is not a number reads as 0 and becomes 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    kb::Log::get().setEcho(false);
    knobby::registerAllComponents();
    kb::Registry::get().add<BenchSteer>("BenchSteer");
    kb::Registry::get().add<BenchDroid>("BenchDroid");
    kb::Registry::get().add<BenchShooter>("BenchShooter");

    std::vector<double> eng, bare, ratios;
    RunFacts ef, bf;
    for (int r = 0; r < runs; ++r) {
        // Cleared for each pair, so the steps, worst times, hits and end positions printed below
        // are those of the last pair, while the times are medians over all pairs.
        ef = RunFacts{};
        bf = RunFacts{};
        eng.push_back(engineRun(ef));
        // Must follow engineRun, which fills in ef.steps. Running the two back to back also lets a
        // slow spell of the machine weigh on both halves of a ratio.
        bare.push_back(bareRun(ef.steps, bf));
        ratios.push_back(eng.back() / bare.back());
    }
    // The printed ratio is the median of the paired ratios, so it can differ a little from e / b.
    double e = median(eng), b = median(bare);
    std::printf("Gunner-like level, %.0f s of game time: %llu physics steps, %d frames (median of %d interleaved runs)\n",
                kGameSeconds, static_cast<unsigned long long>(ef.steps), static_cast<int>(kGameSeconds * kFps), runs);
    std::printf("  513 x 513 terrain, 60 blocks, %d droids, one capsule, a bullet every 0.5 s at %.0f units/s\n", kDroids,
                kBulletSpeed);
    std::printf("  engine      %8.2f ms  (%.1f us per step, worst frame %.2f ms; %d shots, %d droids hit; player at %.1f,%.1f,%.1f)\n",
                e, e * 1000 / double(ef.steps), ef.worst, ef.shots, ef.hits, ef.playerEnd.x, ef.playerEnd.y, ef.playerEnd.z);
    std::printf("  bare Bullet %8.2f ms  (%.1f us per step, worst step %.2f ms; %d shots, %d droids hit; player at %.1f,%.1f,%.1f)\n",
                b, b * 1000 / double(bf.steps), bf.worst, bf.shots, bf.hits, bf.playerEnd.x, bf.playerEnd.y, bf.playerEnd.z);
    std::printf("  ratio engine / bare Bullet: %.2f median (%.2f to %.2f)  (target at most 1.30)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));

    double flushPart = 0;
    double write = terrainWrite(25, flushPart);
    std::printf("terrain: the whole 513 x 513 map written, refreshed and flushed to its collider: %.3f ms median of 25"
                " (flush %.3f ms)  (target well under 1 ms)\n",
                write, flushPart);
    return 0;
}
