// What is drawn between physics steps: bodies, their children and a camera
// that follows them move evenly at any frame rate, jumps are drawn as jumps,
// the pause draws the real poses, and the simulation never sees any of it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/physics/physics2d.h"
#include "platform/render/render.h"
#include "ride/parallax.h"
#include "tests/harness.h"

namespace {

// Draws the way the window does: the engine's draw list, built in the render phase.
struct ListRenderer : kb::RenderBackend {
    kb::DrawList list;
    void render(kb::Engine& e) override { kb::buildDrawList(e, list); }
};

// Puts whatever enters its trigger at x = 100 (a run sent back to a checkpoint).
class SendFar : public kb::Component {
public:
    void onTriggerEnter2D(kb::Collider2D& other) override { other.object().setPosition({100, 0, 0}); }
};

constexpr uint32_t kWhite = 0xffffffff, kRed = 0xff0000ff;

struct DrawnPoses : test::SceneTest {
    ListRenderer drawing;

    void SetUp() override {
        SceneTest::SetUp();
        kb::Registry::get().add<SendFar>("DrawnPosesTestSendFar");
        test::writeFile(assets + "/sprites/box.shape", "rect #ffffff -0.5,-0.5 0.5,0.5\n");
        test::writeFile(assets + "/sprites/flag.shape", "rect #ff0000 -0.1,-0.1 0.1,0.1\n");
        // A box gliding right with a flag on a stick, a camera following it in
        // its physics step, and a gate at x = 20 that sends it far ahead.
        writeScene("s",
                   "object Cam tag=MainCamera pos=0,1,-10\n"
                   "  component Camera size=60\n"
                   "  component CameraController target=Box\n"
                   "object Box\n"
                   "  component RigidBody2D gravityScale=0 angularDamping=0\n"
                   "  component CircleCollider2D radius=0.5\n"
                   "  component SpriteRenderer sprite=box\n"
                   "  object Flag pos=2,0\n"
                   "    component SpriteRenderer sprite=flag\n"
                   "object Gate pos=20,0\n"
                   "  component BoxCollider2D isTrigger=true size=0.2,10\n"
                   "  component DrawnPosesTestSendFar\n");
        engine().setRenderer(&drawing);
    }
    // Starts the scene with the box moving at the given speed and spin.
    void start(float speed, float spin = 0) {
        load("s");
        box()->get<kb::RigidBody2D>()->setVelocity({speed, 0});
        box()->get<kb::RigidBody2D>()->setAngularVelocity(spin);
    }
    kb::Object* box() { return engine().find("Box"); }
    float realX() { return box()->position().x; }
    // The middle of the drawn vertices of one colour.
    kb::Vec2 drawnCentre(uint32_t rgba) const {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        std::vector<kb::Vertex> drawn;
        kb::worldTriangles(drawing.list, drawn);
        for (const kb::Vertex& v : drawn)
            if (v.rgba == rgba) {
                x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
                y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
            }
        return {(x0 + x1) / 2, (y0 + y1) / 2};
    }
    float drawnX() const { return drawnCentre(kWhite).x; }
    // Frames until the clock sits on a physics step, so that the next 1/60 s
    // frame takes none.
    void untilOnAStep() {
        const kb::Time& t = engine().time();
        do frames(1);
        while (t.time - static_cast<double>(t.physicsSteps) * t.fixedDeltaTime > 1e-4);
    }
};

// At 60, 144 and 35 frames per second against 50 steps a second, the real pose
// moves in whole steps (some frames not at all), and what is drawn moves by the
// same share of the speed every frame: the box, its child flag turning with it,
// and the camera that follows the box in its physics step.
TEST_F(DrawnPoses, MotionIsDrawnEvenlyAtAnyFrameRate) {
    const float speed = 6, spin = 90;
    for (double fps : {60.0, 144.0, 35.0}) {
        SCOPED_TRACE(fps);
        start(speed, spin);
        const double dt = 1 / fps;
        auto frame = [&] { engine().frame(dt); };
        for (int i = 0; i < 10; ++i) frame();
        float lastDrawn = drawnX(), lastReal = realX(), lastCam = drawing.list.cameraCenter.x;
        kb::Vec2 arm = drawnCentre(kRed) - drawnCentre(kWhite);
        float lastAngle = std::atan2(arm.y, arm.x) * kb::kRadToDeg;
        bool realStood = false, realJumped = false;
        for (int i = 0; i < 40; ++i) {
            frame();
            const float d = drawnX(), r = realX(), cam = drawing.list.cameraCenter.x;
            EXPECT_NEAR(d - lastDrawn, speed * dt, 1e-3) << "frame " << i;
            EXPECT_NEAR(cam - lastCam, speed * dt, 1e-3) << "frame " << i;
            arm = drawnCentre(kRed) - drawnCentre(kWhite);
            EXPECT_NEAR(arm.length(), 2, 1e-3);
            const float angle = std::atan2(arm.y, arm.x) * kb::kRadToDeg;
            EXPECT_NEAR(std::remainder(angle - lastAngle, 360.f), spin * dt, 0.02) << "frame " << i;
            // The real pose: whole steps, and only ever ahead of the drawn one.
            const float steps = (r - lastReal) / (speed * engine().time().fixedDeltaTime);
            EXPECT_NEAR(steps, std::round(steps), 1e-3);
            realStood = realStood || steps < 0.5f;
            realJumped = realJumped || steps > 1.5f;
            EXPECT_LE(d, r + 1e-5f);
            lastDrawn = d, lastReal = r, lastCam = cam, lastAngle = angle;
        }
        EXPECT_TRUE(fps < 50 ? realJumped : realStood) << "the frames do not fall evenly on the steps";
    }
}

// A frame whose clock lands exactly on a step draws the pose that step started
// from, exactly (drawing runs one step behind the simulation, never ahead);
// paused, everything is drawn where it really is, and a resumed run moves on
// from there without sliding back.
TEST_F(DrawnPoses, StepFramesAndThePauseDrawRealPoses) {
    start(6);
    float before = realX();
    for (int i = 0; i < 20; ++i) {
        engine().frame(0.02);
        EXPECT_FLOAT_EQ(drawnX(), before) << "frame " << i;
        before = realX();
    }
    for (int i = 0; i < 7; ++i) engine().frame(1.0 / 60);
    ASSERT_GT(engine().stepBlend(), 0.1f);
    engine().time().timeScale = 0;
    for (int i = 0; i < 5; ++i) {
        engine().frame(1.0 / 60);
        EXPECT_FLOAT_EQ(drawnX(), realX());
        EXPECT_EQ(box()->drawnPosition(), box()->position());
    }
    const float paused = realX();
    engine().time().timeScale = 1;
    // A short first frame takes no step: it must not draw the box back where
    // the blend stood before the pause.
    engine().frame(0.001);
    EXPECT_FLOAT_EQ(drawnX(), paused);
    for (int i = 0; i < 10; ++i) {
        engine().frame(1.0 / 60);
        EXPECT_GE(drawnX(), paused) << "frame " << i;
    }
    EXPECT_GT(drawnX(), paused);
}

// Put somewhere new, the box is drawn there at once, however it was put: by
// code between frames (the next frame taking no step), by a contact callback
// right after the step that found the contact, or by loading the scene again.
TEST_F(DrawnPoses, AJumpIsDrawnAsAJump) {
    enum How { Between, Contact, Reload };
    for (How how : {Between, Contact, Reload}) {
        SCOPED_TRACE(how);
        start(6);
        float to = 100;
        auto drawnThere = [&](int frame) {
            EXPECT_GE(drawnX(), to - 1e-4f) << "frame " << frame << " slid there";
            EXPECT_LE(drawnX(), realX() + 1e-4f) << "frame " << frame;
        };
        if (how == Between) {
            untilOnAStep();
            box()->setPosition({to, 0, 0});
        } else if (how == Contact) {
            while (realX() < 50) frames(1);
            drawnThere(0);
        } else {
            for (int i = 0; i < 30; ++i) frames(1);
            start(6);
            to = 0;
        }
        for (int i = 1; i <= 8; ++i) {
            frames(1);
            drawnThere(i);
        }
    }
}

// A drawing renderer changes nothing a run does: level1 ridden with the gas
// held ends with every body, and the camera, exactly where the headless run
// leaves them. (The backdrop layers, which follow the camera as drawn, are
// the picture's own.)
struct DrawnRide : test::GameTest {
    ListRenderer drawing;
    std::vector<float> rideLevel1(bool drawn) {
        start("level1");
        if (drawn) engine().setRenderer(&drawing);
        press("Gas");
        runUntil(9);
        std::vector<float> out;
        for (const char* name : {"Vehicle", "BackWheel", "FrontWheel", "Head", "Main Camera"}) {
            kb::Object* o = find(name);
            kb::Vec3 p = o->position();
            kb::Quat q = o->rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.z, q.w});
        }
        return out;
    }
};

TEST_F(DrawnRide, DrawingLeavesTheRunAsItIs) {
    std::vector<float> headless = rideLevel1(false);
    std::vector<float> drawn = rideLevel1(true);
    EXPECT_EQ(headless, drawn);
}

// At speed in level1, frames at 60 per second: the real camera judders (a
// step of movement, then none), while what is drawn, the camera, the bike on
// screen and the farthest backdrop layer on screen, moves smoothly.
TEST_F(DrawnRide, TheRideIsDrawnSmoothlyAtSpeed) {
    start("level1");
    engine().setRenderer(&drawing);
    press("Gas");
    runUntil(12);
    kb::Object* bike = find("Vehicle");
    kb::Object* camera = find("Main Camera");
    kb::Object* far = find("Layer-0");
    ASSERT_TRUE(far && far->get<ride::ParallaxLayer>());
    std::vector<float> real, cam, bikeOnScreen, farOnScreen;
    for (int i = 0; i < 60; ++i) {
        runFor(1.0 / 60);
        const float drawnCam = drawing.list.cameraCenter.x;
        real.push_back(camera->position().x);
        cam.push_back(drawnCam);
        bikeOnScreen.push_back(bike->drawnPosition().x - drawnCam);
        farOnScreen.push_back(far->drawnPosition().x - drawnCam);
    }
    // The largest change from one frame's movement to the next.
    auto unevenness = [](const std::vector<float>& x) {
        float most = 0;
        for (size_t i = 2; i < x.size(); ++i) most = std::max(most, std::fabs((x[i] - x[i - 1]) - (x[i - 1] - x[i - 2])));
        return most;
    };
    EXPECT_GT(real.back() - real.front(), 10) << "not at speed";
    EXPECT_GT(unevenness(real), 0.25f);
    EXPECT_LT(unevenness(cam), 0.03f);
    EXPECT_LT(unevenness(bikeOnScreen), 0.03f);
    EXPECT_LT(unevenness(farOnScreen), 0.03f);
}

}  // namespace
