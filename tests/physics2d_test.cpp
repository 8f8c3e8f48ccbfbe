// 2D physics through the engine: ground chains, triggers, wheel motors,
// hiding, moving by code, mass and destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/components.h"
#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"

namespace {

using kb::Vec2;
using kb::Vec3;

// Every trigger entry any Toucher hears, as "receiver<-other".
std::vector<std::string> g_touches;

// Writes the receiver first, so a test can tell which side of a pair was told and count repeats.
// The list is shared by all Touchers, which is why SetUp empties it before each test.
class Toucher : public kb::Component {
public:
    void onTriggerEnter2D(kb::Collider2D& other) override {
        g_touches.push_back(object().name() + "<-" + other.object().name());
    }
};

size_t countTouches(const std::string& entry) {
    size_t n = 0;
    for (auto& t : g_touches) n += t == entry;
    return n;
}

// Tests here advance the physics by hand through steps() instead of running timed frames. After
// destroying objects they run a zero-length frame before going on.
struct PhysicsWorld : ::testing::Test {
    std::string assets;
    std::unique_ptr<kb::Engine> eng;

    void SetUp() override {
        kb::registerEngineComponents();
        kb::Registry::get().add<Toucher>("Physics2DTestToucher");
        g_touches.clear();
        kb::Log::get().setEcho(false);
        // The process id keeps test processes running at the same time out of each other's scene
        // files.
        assets = (std::filesystem::temp_directory_path() / ("knobby-physics-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(assets + "/scenes");
        eng = std::make_unique<kb::Engine>(assets);
    }
    void TearDown() override {
        // The engine goes first, while its asset directory still exists and the log echo is still
        // off.
        eng.reset();
        kb::Log::get().setEcho(true);
        std::filesystem::remove_all(assets);
    }
    kb::Physics2D& physics() { return eng->physics2d(); }
    // One step is 0.02 s, so steps(50) is one second. Contacts are handed to the components after
    // each step, which is what lets a Toucher hear of them.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            physics().step(0.02f);
            eng->dispatchContacts();
        }
    }
    void loadScene(const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the load reads it. Each call overwrites the same scene.
        std::ofstream(assets + "/scenes/test.scene") << text;
        eng->loadSceneNow("test");
    }
    kb::Object* make(const std::string& name, Vec3 pos, kb::Object* parent = nullptr) {
        kb::Object* o = eng->createObject(name, parent);
        o->setPosition(pos);
        return o;
    }
    kb::ChainCollider2D* ground(std::vector<Vec2> points, Vec3 pos = {}, Vec3 scale = {1, 1, 1}) {
        kb::Object* g = make("Ground", pos);
        g->setLocalScale(scale);
        auto* c = g->add<kb::ChainCollider2D>();
        // Filling in the points after add works because the shape is not built on add; it is built
        // later from the fields as they then stand.
        c->points = std::move(points);
        return c;
    }
    kb::Object* ball(Vec3 pos, float radius = 0.5f, bool trigger = false) {
        kb::Object* b = make("Ball", pos);
        b->add<kb::RigidBody2D>();
        auto* c = b->add<kb::CircleCollider2D>();
        c->radius = radius;
        c->isTrigger = trigger;
        return b;
    }
};

// The solid side of a chain faces up when its points run left to right, on
// whatever object (moved, scaled, mirrored) it sits.
TEST_F(PhysicsWorld, BallComesToRestOnTheSolidSideOfAChain) {
    struct Case {
        const char* what;
        std::vector<Vec2> points;
        Vec3 pos, scale;
        bool rests;
        // The chain's world height plus the ball's radius of 0.5. For the moved and scaled case
        // that is 0.5 x 2 - 2 + 0.5 = -0.5. Not read when rests is false.
        float restY;
    } cases[] = {
        {"left to right", {{-10, 0}, {-3, 0}, {0, 0}, {3, 0}, {10, 0}}, {}, {1, 1, 1}, true, 0.5f},
        {"right to left", {{10, 0}, {3, 0}, {0, 0}, {-3, 0}, {-10, 0}}, {}, {1, 1, 1}, false, 0},
        {"moved and scaled", {{-5, 0.5f}, {5, 0.5f}}, {0, -2, 0}, {2, 2, 1}, true, -0.5f},
        {"mirrored", {{-5, 0}, {5, 0}}, {0, 1, 0}, {-1, 1, 1}, true, 1.5f},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mirrored case's points run right to left once in the world, yet its solid side must
        // still face up.
        ground(c.points, c.pos, c.scale);
        kb::Object* b = ball({0, 3, 0});
        steps(150);
        if (c.rests) {
            EXPECT_NEAR(b->position().y, c.restY, 0.03f);
            EXPECT_NEAR(b->get<kb::RigidBody2D>()->velocity().y, 0, 0.05f);
        } else {
            EXPECT_LT(b->position().y, -5) << "a chain holds only from its solid side";
        }
        // Both objects must be gone before the next case, or the old chain could catch the new
        // ball and find could return the wrong Ground.
        eng->destroy(eng->find("Ground"));
        eng->destroy(b);
        eng->frame(0);
    }
}

// Colliders sharing a negative group pass through each other; others collide.
TEST_F(PhysicsWorld, NegativeGroupsKeepTheirCollidersApart) {
    for (int group : {-1, 0, 1}) {
        SCOPED_TRACE(group);
        ground({{-10, 0}, {10, 0}});
        kb::Object* low = ball({0, 0.5f, 0});
        kb::Object* high = ball({0, 2, 0});
        low->get<kb::Collider2D>()->group = group;
        high->get<kb::Collider2D>()->group = group;
        steps(100);
        // Passing through the low ball, the high one rests on the ground at its radius, 0.5.
        // Otherwise it rests on top of the low ball, one diameter higher at 1.5. Sharing group 1
        // is not enough to part them.
        EXPECT_NEAR(high->position().y, group < 0 ? 0.5f : 1.5f, 0.05f);
        eng->destroy(eng->find("Ground"));
        eng->destroy(low);
        eng->destroy(high);
        eng->frame(0);
    }
}

// A chain of many short edges touches a passing trigger with many contacts at once.
TEST_F(PhysicsWorld, TriggerReportsOnceUntilTheBodyHasLeft) {
    std::vector<Vec2> fine;
    // 81 points 0.1 apart make 80 edges, so a ball 1 wide lies over about ten of them at once.
    // They run left to right, which puts the solid side up.
    for (int i = -40; i <= 40; ++i) fine.push_back({static_cast<float>(i) * 0.1f, 0});
    ground(fine);
    kb::Object* probe = ball({0, 1, 0}, 0.5f, true);
    probe->add<Toucher>();
    auto* rb = probe->get<kb::RigidBody2D>();
    // Without gravity the ball sinks at a steady 2 units per second, so its height follows from
    // the step count.
    rb->gravityScale = 0;
    rb->setVelocity({0, -2});  // before the body exists: applied when it is built

    steps(20);  // overlapping the chain for most of this
    EXPECT_EQ(g_touches, (std::vector<std::string>{"Ball<-Ground"}));
    // With the first 20 steps this makes 1.2 s, taking the ball from 1 to about -1.4. It is clear
    // of the chain once below -0.5.
    steps(40);  // well below now
    EXPECT_LT(probe->position().y, -1.0f);
    EXPECT_EQ(g_touches.size(), 1u);

    probe->setPosition({1, 1, 0});  // back above, falling again
    // The velocity outlasts the move, so 0.6 s takes the ball from 1 to about -0.2, across the
    // chain's edge once more. Having left in between, it must be reported a second time.
    steps(30);
    EXPECT_EQ(g_touches, (std::vector<std::string>{"Ball<-Ground", "Ball<-Ground"}));
}

// Two triggers meeting: each side is told once, and only while they touch afresh.
TEST_F(PhysicsWorld, TwoTriggersEachHearOfTheOtherOnce) {
    kb::Object* a = ball({0, 0, 0}, 0.5f, true);
    // ball() names both objects Ball, which would make the two directions look the same in the
    // list.
    a->setName("A");
    kb::Object* b = ball({3, 0, 0}, 0.5f, true);
    b->setName("B");
    for (kb::Object* o : {a, b}) {
        o->add<Toucher>();
        o->get<kb::RigidBody2D>()->gravityScale = 0;
    }
    b->get<kb::RigidBody2D>()->setVelocity({-2, 0});
    // 2.4 s at 2 units per second takes B from 3 to about -1.8. The two overlap while B is between
    // 1 and -1.
    steps(120);  // passes through A and out the other side
    EXPECT_LT(b->position().x, -1.5f);
    EXPECT_EQ(countTouches("A<-B"), 1u);
    EXPECT_EQ(countTouches("B<-A"), 1u);
    // The two counts adding up to the whole list rules out stray entries, such as an object
    // hearing of itself.
    EXPECT_EQ(countTouches("A<-B") + countTouches("B<-A"), g_touches.size());
}

// A cart whose wheels hang from the chassis on wheel joints, all set from a scene.
struct WheelCart : PhysicsWorld {
    // The wheels start with their centres at 1 - 0.4 = 0.6 and a radius of 0.35, so the cart drops
    // 0.25 before it touches down. Only Front has its motor switched on by the scene.
    void SetUp() override {
        PhysicsWorld::SetUp();
        loadScene(
            "object Ground\n"
            "  component ChainCollider2D points=-50,0;50,0 friction=1\n"
            "object Cart pos=0,1\n"
            "  component RigidBody2D mass=4\n"
            "  component BoxCollider2D size=2,0.4\n"
            "  object Rear pos=-0.8,-0.4\n"
            "    component RigidBody2D\n"
            "    component CircleCollider2D radius=0.35 friction=1\n"
            "    component WheelJoint2D connectedBody=Cart frequency=5 travel=0.2 maxMotorTorque=10\n"
            "  object Front pos=0.8,-0.4\n"
            "    component RigidBody2D\n"
            "    component CircleCollider2D radius=0.35 friction=1\n"
            "    component WheelJoint2D connectedBody=Cart frequency=5 travel=0.2\n"
            "      useMotor=true motorSpeed=-2000 maxMotorTorque=10\n");
        cart = eng->find("Cart");
        rear = eng->find("Cart/Rear")->get<kb::WheelJoint2D>();
        front = eng->find("Cart/Front")->get<kb::WheelJoint2D>();
    }
    // These three point into the loaded scene, so a test that loads it again must look them up
    // again.
    kb::Object* cart = nullptr;
    kb::WheelJoint2D* rear = nullptr;
    kb::WheelJoint2D* front = nullptr;
};

TEST_F(WheelCart, WheelMotorsRollTheCartForward) {
    enum When { Never, BeforeFirstStep, AfterSettling, SwitchedOff };
    for (When when : {Never, BeforeFirstStep, AfterSettling, SwitchedOff}) {
        SCOPED_TRACE(when);
        // With the front motor off, any movement comes from what is done to the rear one.
        front->setUseMotor(false);  // the scene's own motor setting is tested below
        // Rear has no useMotor in the scene, so setMotor alone must also switch the motor on. Here
        // the joint is not yet built and has to pick the setting up when it is.
        if (when == BeforeFirstStep) rear->setMotor({-3000, 10});
        steps(25);  // settled on its springs
        if (when == AfterSettling || when == SwitchedOff) rear->setMotor({-3000, 10});
        if (when == SwitchedOff) rear->setUseMotor(false);
        // Measured only after settling, so the distance rolled during the first 25 steps in the
        // BeforeFirstStep case does not count.
        float x0 = cart->position().x;
        steps(100);
        float moved = cart->position().x - x0;
        if (when == Never || when == SwitchedOff) {
            EXPECT_NEAR(moved, 0, 0.05f);
        } else {
            EXPECT_GT(moved, 2.0f);
            // Negative speed is clockwise, which rolls the cart toward positive x. The bound is
            // far below the 3000 asked for, since the wheel need not reach full speed.
            EXPECT_LT(rear->jointSpeed(), -300) << "the wheel turns clockwise";
            EXPECT_GT(cart->position().y, 0.5f) << "still upright on its wheels";
            EXPECT_LT(cart->position().y, 1.0f);
        }
        // Gives the next case a fresh cart at rest. The pointers to the old one must not be used
        // after this.
        eng->loadSceneNow("test");
        cart = eng->find("Cart");
        rear = eng->find("Cart/Rear")->get<kb::WheelJoint2D>();
        front = eng->find("Cart/Front")->get<kb::WheelJoint2D>();
    }
}

TEST_F(WheelCart, SceneSetMotorIsOnFromTheStart) {
    // Checked before the first step: the scene's motor settings can be read without the joint
    // having been built.
    EXPECT_TRUE(front->useMotor());
    EXPECT_EQ(front->motor().motorSpeed, -2000);
    steps(100);
    EXPECT_GT(cart->position().x, 1.0f);
}

// Destroying the chassis takes its joints with it; the wheels fall on alone.
TEST_F(WheelCart, DestroyingTheChassisLeavesNoJointBehind) {
    rear->setMotor({-3000, 10});
    steps(20);
    // The chassis and its two wheels. Ground has a collider but no RigidBody2D and is not counted.
    EXPECT_EQ(physics().bodyCount(), 3);
    kb::Object* wheel = make("Loose", {5, 3, 0});
    wheel->add<kb::RigidBody2D>();
    wheel->add<kb::CircleCollider2D>();
    auto* joint = wheel->add<kb::WheelJoint2D>();
    // This joint sits on the object that survives and reaches into the one about to go, so it
    // cannot simply vanish with its own object.
    joint->connectedBody = cart->get<kb::RigidBody2D>();
    steps(1);
    ASSERT_TRUE(joint->built());
    eng->destroy(cart);
    eng->frame(0);
    // Rear and Front are children of Cart and go with it, leaving Loose alone out of four bodies.
    EXPECT_EQ(physics().bodyCount(), 1);
    EXPECT_FALSE(joint->built()) << "the connected body's destruction took the joint";
    // Asking a joint that is no longer built for its speed gives 0.
    EXPECT_EQ(joint->jointSpeed(), 0);
    steps(100);
    EXPECT_NEAR(wheel->position().y, 0.5f, 0.03f);
}

// A bar pinned to the world at its left end, swung by gravity or by its motor.
TEST_F(PhysicsWorld, HingeLimitsAndMotorSpeakDegrees) {
    for (bool motor : {false, true}) {
        SCOPED_TRACE(motor ? "motor" : "limits");
        // The motor case runs without gravity, so the bar's weight does not disturb its speed.
        physics().setGravity(motor ? Vec2{0, 0} : Vec2{0, -9.81f});
        kb::Object* bar = make("Bar", {5, 5, 0});
        bar->add<kb::RigidBody2D>();
        bar->add<kb::BoxCollider2D>()->size = {2, 0.2f};
        auto* hinge = bar->add<kb::HingeJoint2D>();
        // The bar is 2 long, so -1 is its left end, pinned at (4, 5) in the world.
        hinge->anchor = {-1, 0};
        hinge->useLimits = !motor;
        hinge->lowerAngle = -30;
        hinge->upperAngle = 30;
        if (motor) hinge->setMotor({90, 1000});
        steps(motor ? 50 : 150);
        // At 90 degrees per second, 50 steps of 0.02 s make one second and a quarter turn. Under
        // gravity the free right end swings down, which is clockwise, until the lower limit holds
        // it at -30.
        float expected = motor ? 90 : -30;
        EXPECT_NEAR(hinge->jointAngle(), expected, 2);
        EXPECT_NEAR(bar->rotation().zAngle(), expected, 2);
        eng->destroy(bar);
        eng->frame(0);
    }
}

TEST_F(PhysicsWorld, HiddenBodiesStandStillAndCannotBeFound) {
    kb::Object* b = ball({0, 10, 0});
    steps(10);
    b->setShown(false);
    float y = b->position().y;
    steps(20);
    EXPECT_EQ(b->position().y, y);
    EXPECT_EQ(physics().colliderAt({0, y}), nullptr);
    b->setShown(true);
    // Asked with no step in between: showing the object makes its collider findable at once.
    EXPECT_EQ(physics().colliderAt({0, y}), b->get<kb::Collider2D>());
    steps(10);
    EXPECT_LT(b->position().y, y - 0.1f);
}

// Code that moves an object (or an object above it) carries its body along.
TEST_F(PhysicsWorld, MovingAnObjectByCodeTeleportsItsBody) {
    for (bool viaParent : {false, true}) {
        SCOPED_TRACE(viaParent ? "parent moved" : "object moved");
        // With the holder at the origin and the box at its centre, moving either one gives the box
        // the same world pose, so both runs share their expected values.
        kb::Object* holder = make("Holder", {0, 0, 0});
        kb::Object* b = make("Box", {0, 0, 0}, holder);
        auto* rb = b->add<kb::RigidBody2D>();
        rb->gravityScale = 0;
        b->add<kb::BoxCollider2D>();
        steps(5);
        kb::Object* moved = viaParent ? holder : b;
        moved->setPosition({7, -3, 0});
        moved->setEulerAngles({0, 0, 30});
        steps(1);
        EXPECT_NEAR(b->position().x, 7, 1e-4f);
        EXPECT_NEAR(b->position().y, -3, 1e-4f);
        EXPECT_NEAR(b->rotation().zAngle(), 30, 1e-3f);
        // Asks the physics and not the object: 0.4 from the centre is inside the moved unit box,
        // so the body itself has to be there.
        EXPECT_EQ(physics().colliderAt({7.4f, -3}), b->get<kb::Collider2D>());
        eng->destroy(holder);
        eng->frame(0);
    }
}

// A body's own mass wins over its colliders' densities.
TEST_F(PhysicsWorld, SetMassReplacesTheDensityMass) {
    physics().setGravity({0, 0});
    for (float mass : {0.f, 2.f}) {
        kb::Object* b = make("Box", {0, 0, 0});
        auto* rb = b->add<kb::RigidBody2D>();
        // 0 leaves the mass to the colliders' density.
        rb->mass = mass;
        rb->linearDamping = 0;
        b->add<kb::BoxCollider2D>()->density = 1;  // 1 kg for the unit box
        // Builds the body first, so that the first push already has something to act on.
        physics().flush();
        for (int i = 0; i < 50; ++i) {
            // Box2D clears forces after a step, so the push is repeated. 10 N over 50 x 0.02 s
            // gives 10 / 1 = 10 for the density's mass and 10 / 2 = 5 for the mass of 2.
            rb->addForce({10, 0});
            physics().step(0.02f);
        }
        EXPECT_NEAR(rb->velocity().x, mass > 0 ? 5.f : 10.f, 0.01f) << "mass " << mass;
        eng->destroy(b);
        eng->frame(0);
    }
}

// Shapes Box2D cannot take are left out with one line naming the object, not a crash.
TEST_F(PhysicsWorld, UnbuildableShapesAreReportedAndLeftOut) {
    kb::Log::get().setCapture(true);
    // Having three points listed is not enough: points on one line do not make a polygon, and
    // chain points 0.001 apart count as the same one.
    struct Case {
        const char* scene;
        const char* error;
    } cases[] = {
        {"component PolygonCollider2D points=0,0;1,0;2,0", "PolygonCollider2D needs at least 3 points"},
        {"component PolygonCollider2D points=0,0;1,0;2,1;2,2;1,3;0,3;-1,2;-1,1;-0.5,0.2", "PolygonCollider2D has 9 points"},
        {"component ChainCollider2D points=1,1;1,1;1,1.001", "ChainCollider2D needs at least 2 distinct points"},
        {"component ChainCollider2D points=0,0;1,0 loop=true", "ChainCollider2D loop needs at least 3"},
        // Each value in range, together more than float can hold: a shape far
        // off its body for its size, a ground stretched past the physics' reach.
        {"component CircleCollider2D radius=0.02 offset=1000,0", "CircleCollider2D lies too far from its body's origin for its size"},
        {"component ChainCollider2D points=0,0;100000,0\n  object Wide scale=1000\n    component ChainCollider2D points=0,0;100000,0",
         "ChainCollider2D reaches more than 1e+06 m from its body"},
    };
    auto logged = [] {
        std::string all;
        for (auto& l : kb::Log::get().captured()) all += l + "\n";
        return all;
    };
    for (auto& c : cases) {
        kb::Log::get().clearCaptured();
        // The first line of a case's scene text is indented here, but any further lines must bring
        // their own indentation, as the Wide one does.
        loadScene(std::string("object Odd\n  component RigidBody2D\n  ") + c.scene + "\n");
        // The shapes are built, and so refused, while stepping and not while loading.
        steps(2);
        std::string all = logged();
        EXPECT_NE(all.find(c.error), std::string::npos) << c.scene << "\n" << all;
        EXPECT_NE(all.find("; collider left out"), std::string::npos) << c.scene << "\n" << all;
    }
    // Values code sets (a scene's ranges refuse them at load).
    struct Coded {
        void (*set)(kb::Object&);
        const char* error;
    } coded[] = {
        {[](kb::Object& o) { o.add<kb::BoxCollider2D>()->size = {0, 1}; }, "BoxCollider2D size must be positive"},
        {[](kb::Object& o) { o.add<kb::CircleCollider2D>()->radius = 0; }, "CircleCollider2D radius must be positive"},
        {[](kb::Object& o) { o.get<kb::RigidBody2D>()->bodyType = "floating"; }, "bodyType 'floating'"},
    };
    for (auto& c : coded) {
        kb::Log::get().clearCaptured();
        loadScene("object Odd\n  component RigidBody2D\n");
        // Set before the first step, so the body and shape are built from the bad value.
        c.set(*eng->find("Odd"));
        steps(2);
        std::string all = logged();
        EXPECT_NE(all.find("object 'Odd': "), std::string::npos) << c.error;
        EXPECT_NE(all.find(c.error), std::string::npos) << c.error << "\n" << all;
    }
    // The log is shared by the whole process, so capturing must be turned off again for later
    // tests.
    kb::Log::get().setCapture(false);
}

// A body whose state stops being a number (here set by code) ends the run at
// once: one error line naming its object, and its object keeps its last pose.
TEST_F(PhysicsWorld, ABodyGoneNonFiniteStopsTheRunNamingItsObject) {
    kb::Log::get().setCapture(true);
    kb::Log::get().clearCaptured();
    ground({{-10, 0}, {10, 0}});
    // This local hides the fixture's ball(), so the object is put together by hand.
    kb::Object* ball = make("Ball", {0, 2, 0});
    auto* rb = ball->add<kb::RigidBody2D>();
    ball->add<kb::CircleCollider2D>();
    steps(3);
    ASSERT_TRUE(eng->faultError().empty());
    rb->setVelocity({std::numeric_limits<float>::infinity(), 0});
    Vec3 before = ball->position();
    // Several steps, to show that the fault stays set and is not logged again by the later ones.
    steps(3);
    EXPECT_NE(eng->faultError().find("physics: object 'Ball': its body's state is no longer a finite number"), std::string::npos)
        << eng->faultError();
    std::vector<std::string> errors;
    for (auto& l : kb::Log::get().captured())
        if (l.find(" error ") != std::string::npos) errors.push_back(l);
    ASSERT_EQ(errors.size(), 1u) << "one line, however many steps follow";
    EXPECT_NE(errors[0].find("'Ball'"), std::string::npos) << errors[0];
    EXPECT_EQ(ball->position().x, before.x) << "the pose is not taken from a broken body";
    EXPECT_TRUE(std::isfinite(ball->position().y));
    kb::Log::get().setCapture(false);
}

TEST_F(PhysicsWorld, TopmostColliderIsTheLastMade) {
    kb::Object* under = make("Under", {0, 0, 0});
    under->add<kb::BoxCollider2D>()->size = {4, 4};
    kb::Object* over = make("Over", {1, 0, 0});
    auto* trig = over->add<kb::BoxCollider2D>();
    trig->isTrigger = true;
    // No step has run, so the query itself must see colliders just added, including triggers and
    // ones without a RigidBody2D. Over spans x from 0.5 to 1.5 and Under from -2 to 2, so both
    // cover x = 1 and only Under covers -1.5.
    EXPECT_EQ(physics().colliderAt({1, 0}), trig);
    EXPECT_EQ(physics().colliderAt({-1.5f, 0}), under->get<kb::Collider2D>());
    EXPECT_EQ(physics().colliderAt({3, 0}), nullptr);
}

}  // namespace
