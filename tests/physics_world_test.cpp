// The physics seam: handles into a world outlive what they name safely, and
// the contacts of both worlds reach the scene in one dispatch after the step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/physics/physics_world.h"
#include "tests/harness.h"

namespace {

using kb::Vec2;
using kb::Vec3;

// Whatever is aimed at a destroyed body, collider or joint does nothing, and
// does not reach what takes its slot next (the same index, a new generation).
TEST(PhysicsHandles, A2DWorldRefusesHandlesToWhatIsGone) {
    auto w = kb::makeDefaultWorld2D();
    w->setGravity({0, -10});
    kb::BodyDef2D def;
    def.position = {0, 5};
    kb::ColliderDef2D circle;  // radius 0.5 at the body's origin
    kb::ShapeFault2D fault = kb::ShapeFault2D::None;
    kb::BodyId body = w->createBody(def);
    kb::ColliderId collider = w->createCollider(body, circle, &fault);
    kb::JointDef2D pin;
    pin.bodyB = body;
    pin.anchor = {1, 5};  // beside it: it swings down
    kb::JointId joint = w->createJoint(pin, nullptr);
    ASSERT_TRUE(w->has(body) && w->has(collider) && w->has(joint));

    w->destroyBody(body);
    EXPECT_FALSE(w->has(body));
    EXPECT_FALSE(w->has(collider)) << "a body's colliders go with it";
    EXPECT_FALSE(w->has(joint)) << "and its joints";
    EXPECT_FALSE(w->inPlay(collider));

    kb::BodyId next = w->createBody(def);
    kb::ColliderId nextCollider = w->createCollider(next, circle, &fault);
    kb::JointDef2D nextPin = pin;
    nextPin.bodyB = next;
    kb::JointId nextJoint = w->createJoint(nextPin, nullptr);
    EXPECT_EQ(next.index, body.index);
    EXPECT_EQ(nextCollider.index, collider.index);
    EXPECT_EQ(nextJoint.index, joint.index);
    EXPECT_FALSE(next == body);

    // Everything aimed at the old handles.
    w->setPose(body, {3, 3}, 1);
    w->setVelocity(body, {7, 0});
    w->setSpin(body, 5);
    w->addForce(body, {100, 0});
    w->addTorque(body, 100);
    w->setEnabled(body, false);
    w->setMotor(joint, true, 10, 1000);
    w->destroyJoint(joint);
    w->destroyCollider(collider);
    w->destroyBody(body);
    EXPECT_EQ(w->createCollider(body, circle, &fault), kb::ColliderId{}) << "no collider on a body that is gone";
    EXPECT_FALSE(w->state(body).moving);
    EXPECT_EQ(w->state(body).position, Vec2{});
    EXPECT_EQ(w->velocityAt(body, {0, 5}), Vec2{});
    EXPECT_EQ(w->jointSpeed(joint), 0);

    EXPECT_TRUE(w->has(next) && w->has(nextCollider) && w->has(nextJoint));
    EXPECT_TRUE(w->inPlay(nextCollider));
    kb::BodyState2D s = w->state(next);
    EXPECT_EQ(s.position, Vec2(0, 5));
    EXPECT_EQ(s.velocity, Vec2{});
    EXPECT_EQ(s.spin, 0);
    std::vector<kb::ColliderId> at;
    w->collidersAt({0, 5}, at);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], nextCollider);
    w->step(0.02f);
    EXPECT_NE(w->state(next).spin, 0) << "the new body swings on its own pin, unpushed by the old handles";
}

// A handle kept in a library's user-data word comes back whole even where
// that word is 32 bits (the browser's pointers): the slot goes in the word,
// the table knows the live generation. A whole 64-bit handle squeezed into it
// kept only the generation, and every body, collider and joint read back as slot 0.
TEST(PhysicsHandles, AHandleInANarrowUserWordComesBackWhole) {
    kb::SlotTable<kb::BodyTag, int> table;
    std::vector<kb::BodyId> ids;
    for (int i = 0; i < 70000; ++i) ids.push_back(table.add(i));
    // Slots reused twice over: their generations have moved on.
    for (int round = 0; round < 2; ++round)
        for (int i : {0, 1, 5, 65536, 69999}) {
            table.remove(ids[static_cast<size_t>(i)]);
            ids[static_cast<size_t>(i)] = table.add(-i);
        }
    for (size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{4095}, size_t{65535}, size_t{65536}, size_t{69999}}) {
        const uint32_t word = static_cast<uint32_t>(kb::slotWord(ids[i]));
        EXPECT_EQ(table.liveAt(kb::slotOfWord(word)), ids[i]) << "slot " << i;
    }
    // A freed slot and the empty word name nothing.
    table.remove(ids[7]);
    EXPECT_FALSE(table.liveAt(kb::slotOfWord(kb::slotWord(ids[7]))));
    EXPECT_FALSE(table.liveAt(kb::slotOfWord(0)));
    EXPECT_FALSE(table.liveAt(kb::slotOfWord(kb::slotWord(kb::BodyId{80000, 1}))));
}

TEST(PhysicsHandles, A3DWorldRefusesHandlesToWhatIsGone) {
    auto w = kb::makeDefaultWorld3D();
    w->setGravity({0, -10, 0});
    kb::BodyDef3D def;
    def.position = {0, 5, 0};
    kb::ShapeDef3D sphere;
    sphere.kind = kb::ShapeDef3D::Kind::Sphere;
    sphere.contactKey = 1;
    kb::BodyId body = w->createBody(kb::BodyKind3D::Moving);
    w->buildBody(body, def, {&sphere, 1});
    ASSERT_TRUE(w->inWorld(body));

    w->destroyBody(body);
    EXPECT_FALSE(w->inWorld(body));
    kb::BodyId next = w->createBody(kb::BodyKind3D::Moving);
    w->buildBody(next, def, {&sphere, 1});
    EXPECT_EQ(next.index, body.index);
    EXPECT_FALSE(next == body);

    kb::BodyDef3D far = def;
    far.position = {50, 5, 0};
    w->buildBody(body, far, {&sphere, 1});
    EXPECT_FALSE(w->setVelocity(body, {7, 0, 0}));
    EXPECT_FALSE(w->setSpin(body, {0, 5, 0}));
    w->setPose(body, {3, 3, 3}, kb::Quat::identity());
    w->setFreeze(body, {1, 1, 1}, {1, 1, 1});
    w->setUseGravity(body, false);
    w->addForce(body, {100, 0, 0});
    w->setIgnored(body, next, true);
    w->removeFromWorld(body);
    w->unbuild(body);
    w->destroyBody(body);
    EXPECT_FALSE(w->state(body).built);

    EXPECT_TRUE(w->inWorld(next));
    kb::BodyState3D s = w->state(next);
    EXPECT_EQ(s.position, Vec3(0, 5, 0));
    EXPECT_EQ(s.velocity, Vec3{});
    kb::RayHit3D hit;
    ASSERT_TRUE(w->raycast({0, 20, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(hit.body, next);
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);
    EXPECT_FALSE(w->raycast({50, 20, 0}, {0, -1, 0}, 100, hit)) << "the old handle built nothing";
    w->step(0.02f);
    EXPECT_LT(w->state(next).velocity.y, 0) << "the new body falls, gravity its own";
}

// A 2D world that simulates nothing: it keeps what it is asked to make, and
// reports the trigger pairs a test hands it at the next step.
class StandIn2D : public kb::World2D {
public:
    std::vector<std::string> calls;
    std::vector<kb::TriggerPair2D> nextBegins;
    kb::SlotTable<kb::BodyTag, kb::BodyDef2D> bodies;
    kb::SlotTable<kb::ColliderTag, kb::ColliderDef2D> colliders;
    kb::SlotTable<kb::JointTag, kb::JointDef2D> joints;
    std::vector<std::vector<Vec2>> shapePoints;  // each made collider's points, in order

    void setGravity(Vec2) override {}
    kb::BodyId createBody(const kb::BodyDef2D& d) override {
        calls.push_back("body");
        return bodies.add(d);
    }
    void destroyBody(kb::BodyId b) override {
        calls.push_back("destroy body");
        bodies.remove(b);
    }
    kb::ColliderId createCollider(kb::BodyId, const kb::ColliderDef2D& d, kb::ShapeFault2D*) override {
        calls.push_back(d.shape == kb::ColliderDef2D::Shape::Circle ? "circle" : "polygon");
        shapePoints.emplace_back(d.points.begin(), d.points.end());
        return colliders.add(d);
    }
    void destroyCollider(kb::ColliderId c) override { colliders.remove(c); }
    kb::JointId createJoint(const kb::JointDef2D& d, kb::JointFault2D*) override {
        calls.push_back("joint");
        return joints.add(d);
    }
    void destroyJoint(kb::JointId j) override { joints.remove(j); }
    bool has(kb::BodyId b) const override { return bodies.get(b) != nullptr; }
    bool has(kb::ColliderId c) const override { return colliders.get(c) != nullptr; }
    bool has(kb::JointId j) const override { return joints.get(j) != nullptr; }
    bool inPlay(kb::ColliderId c) const override { return colliders.get(c) != nullptr; }
    kb::BodyState2D state(kb::BodyId) const override { return {}; }
    Vec2 velocityAt(kb::BodyId, Vec2) const override { return {}; }
    void setPose(kb::BodyId, Vec2, float) override {}
    void setVelocity(kb::BodyId, Vec2) override {}
    void setSpin(kb::BodyId, float) override {}
    void setEnabled(kb::BodyId, bool) override {}
    void addForce(kb::BodyId, Vec2) override {}
    void addTorque(kb::BodyId, float) override {}
    void setMotor(kb::JointId, bool, float, float) override {}
    float jointSpeed(kb::JointId) const override { return 0; }
    float jointAngle(kb::JointId) const override { return 0; }
    void step(float) override {
        begins = nextBegins;
        nextBegins.clear();
    }
    const std::vector<kb::TriggerPair2D>& triggerBegins() const override { return begins; }
    const std::vector<kb::TriggerPair2D>& triggerEnds() const override { return ends; }
    void clearEvents() override { begins.clear(); }
    void collidersAt(Vec2, std::vector<kb::ColliderId>&) override {}

private:
    std::vector<kb::TriggerPair2D> begins, ends;
};

std::vector<std::string> g_entered;

class Entered : public kb::Component {
public:
    void onTriggerEnter2D(kb::Collider2D& other) override { g_entered.push_back(object().name() + "<-" + other.object().name()); }
};

struct StandInWorld : test::SceneTest {
    StandIn2D* world = nullptr;
    void SetUp() override {
        kb::Registry::get().add<Entered>("PhysicsWorldTestEntered");
        g_entered.clear();
        SceneTest::SetUp();
        engine().setPhysicsBackends(
            [this] {
                auto w = std::make_unique<StandIn2D>();
                world = w.get();
                return w;
            },
            nullptr);
    }
};

// The 2D front-end reaches its world only through World2D: a scene runs on a
// stand-in that simulates nothing, its bodies, colliders and joint built from
// definitions in the body's frame, and a trigger pair the world reports
// reaches the scene as any contact does.
TEST_F(StandInWorld, AScenesBodiesAreMadeThroughTheWorldInterfaceAlone) {
    writeScene("cart",
               // The wheel comes first in the file: bodies are still made before
               // colliders, colliders before joints.
               "object Wheel pos=2,1\n"
               "  component RigidBody2D\n"
               "  component CircleCollider2D radius=0.25 offset=0.5,0\n"
               "  component WheelJoint2D connectedBody=Cart\n"
               "  component PhysicsWorldTestEntered\n"
               "object Cart pos=2,2 rot=0,0,90\n"
               "  component RigidBody2D\n"
               "  component BoxCollider2D size=2,1\n"
               "object Gate pos=9,0\n"
               "  component BoxCollider2D isTrigger=true\n"
               "  component PhysicsWorldTestEntered\n");
    load("cart");
    frames(2);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->calls, (std::vector<std::string>{"body", "body", "circle", "polygon", "polygon", "joint"}));

    auto* wheel = engine().find("Wheel")->get<kb::RigidBody2D>();
    auto* cart = engine().find("Cart")->get<kb::RigidBody2D>();
    const kb::BodyDef2D* wheelDef = world->bodies.get(wheel->handle());
    const kb::BodyDef2D* cartDef = world->bodies.get(cart->handle());
    ASSERT_TRUE(wheelDef && cartDef);
    EXPECT_EQ(wheelDef->position, Vec2(2, 1));
    EXPECT_NEAR(cartDef->angle, kb::kPi / 2, 1e-6f);
    auto* circle = engine().find("Wheel")->get<kb::Collider2D>();
    const kb::ColliderDef2D* circleDef = world->colliders.get(circle->handle());
    ASSERT_TRUE(circleDef);
    EXPECT_NEAR(circleDef->center.x, 0.5f, 1e-6f);
    EXPECT_NEAR(circleDef->radius, 0.25f, 1e-6f);
    // The cart's box in its own frame, the turned body's frame: 2 along x, 1 along y.
    ASSERT_EQ(world->shapePoints[1].size(), 4u);
    EXPECT_NEAR(world->shapePoints[1][2].x, 1, 1e-5f);
    EXPECT_NEAR(world->shapePoints[1][2].y, 0.5f, 1e-5f);
    const kb::JointDef2D* joint = world->joints.get(engine().find("Wheel")->get<kb::Joint2D>()->handle());
    ASSERT_TRUE(joint);
    EXPECT_EQ(joint->kind, kb::JointDef2D::Kind::Wheel);
    EXPECT_EQ(joint->bodyA, cart->handle());
    EXPECT_EQ(joint->bodyB, wheel->handle());

    world->nextBegins.push_back(
        {engine().find("Gate")->get<kb::Collider2D>()->handle(), engine().find("Wheel")->get<kb::Collider2D>()->handle()});
    frames(2);
    EXPECT_EQ(g_entered, (std::vector<std::string>{"Gate<-Wheel", "Wheel<-Gate"}));

    kb::BodyId cartBody = cart->handle();
    engine().destroy(engine().find("Cart"));
    frames(1);
    EXPECT_EQ(world->calls.back(), "destroy body");
    EXPECT_FALSE(world->has(cartBody));
}

// Every contact any Contacts component hears, with the physics step it came in.
struct Heard {
    std::string what;
    uint64_t step;
    Vec3 ball, crate;  // where the other world's bodies were then
};
std::vector<Heard> g_heard;

class Contacts : public kb::Component {
public:
    void onTriggerEnter2D(kb::Collider2D& other) override { note("2D " + object().name() + "<-" + other.object().name()); }
    void onCollisionEnter3D(kb::Collider3D& other) override { note("3D " + object().name() + "<-" + other.object().name()); }

private:
    void note(std::string what) {
        kb::Engine& e = kb::Engine::get();
        g_heard.push_back({std::move(what), e.time().physicsSteps, e.find("Ball")->position(), e.find("Crate")->position()});
    }
};

struct BothWorlds : test::SceneTest {
    void SetUp() override {
        kb::Registry::get().add<Contacts>("PhysicsWorldTestContacts");
        g_heard.clear();
        SceneTest::SetUp();
    }
};

// A ball that starts inside a trigger (2D) and a crate that starts sunk into a
// floor (3D) both begin their contacts in the scene's first step. The callbacks
// come after both worlds stepped, world by world in the order the worlds were
// made (the order the scene makes their first objects in).
TEST_F(BothWorlds, ContactsOfBothWorldsComeInOneDispatchWorldByWorld) {
    const std::string flat =
        "object Gate pos=100,0\n"
        "  component BoxCollider2D isTrigger=true size=2,2\n"
        "  component PhysicsWorldTestContacts\n"
        "object Ball pos=100,0\n"
        "  component RigidBody2D\n"
        "  component CircleCollider2D\n"
        "  component PhysicsWorldTestContacts\n";
    const std::string deep =
        "object Floor\n"
        "  component BoxCollider3D size=20,1,20\n"
        "  component PhysicsWorldTestContacts\n"
        "object Crate pos=0,0.9,0\n"
        "  component RigidBody3D\n"
        "  component BoxCollider3D\n"
        "  component PhysicsWorldTestContacts\n";
    struct Case {
        const char* what;
        std::string scene;
        const char* first;  // the world whose contacts come first
    } cases[] = {
        {"2D objects first", flat + deep, "2D"},
        {"3D objects first", deep + flat, "3D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.clear();
        writeScene("both", c.scene);
        load("both");
        uint64_t start = engine().time().physicsSteps;
        runFor(0.5);
        ASSERT_EQ(g_heard.size(), 4u);
        std::vector<std::string> order;
        for (const Heard& h : g_heard) {
            EXPECT_EQ(h.step, start) << h.what << ": the first step's contacts (counted once it ends)";
            EXPECT_LT(h.ball.y, 0) << h.what << ": the 2D world has stepped";
            EXPECT_NE(h.crate.y, 0.9f) << h.what << ": the 3D world has stepped";
            order.push_back(h.what.substr(0, 2));
        }
        std::string other = std::string(c.first) == "2D" ? "3D" : "2D";
        EXPECT_EQ(order, (std::vector<std::string>{c.first, c.first, other, other}));
        // The trigger's object hears first, then the solid one that entered it.
        size_t at2D = std::string(c.first) == "2D" ? 0 : 2;
        EXPECT_EQ(g_heard[at2D].what, "2D Gate<-Ball");
        EXPECT_EQ(g_heard[at2D + 1].what, "2D Ball<-Gate");
    }
}

}  // namespace
