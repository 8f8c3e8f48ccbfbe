// The Gunner mode in play, on the real game's assets: aiming, the fire wait
// and the bullets, droids going down, the level flow through the player's
// fader, and the mode's menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "gunner/fades.h"
#include "gunner/game_manager.h"
#include "gunner/movement.h"
#include "gunner/shooting.h"
#include "platform/input/controls.h"
#include "platform/play/driver.h"
#include "platform/render/draw_list.h"
#include "platform/services/games_service.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render3d.h"
#include "tests/harness.h"

namespace {

using gunner::DroidController;
using gunner::FadeController;
using gunner::GameManager;
using gunner::MouseLooking;
using gunner::Shooting;

struct GunnerPlay : test::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        start("GameScene");
        session->step();
    }
    kb::Object* camera() { return find("Player/PlayerCamera"); }
    Shooting& shooting() { return *camera()->get<Shooting>(); }
    MouseLooking& looking() { return *camera()->get<MouseLooking>(); }
    FadeController& fader() { return *find("Player/PlayerCamera/Fader")->get<FadeController>(); }
    GameManager& manager() { return *GameManager::Instance(); }
    // "Fire1" held for one frame and released in the next (the release fires).
    void fire() {
        engine().input().pushFire(true);
        session->step();
        engine().input().pushFire(false);
        session->step();
    }
    void mouse(float dx, float dy) {
        engine().input().pushMouseDelta({dx, dy});
        session->step();
    }
    void tap(kb::Key k) {
        engine().input().pushKey(k, true);
        session->step();
        engine().input().pushKey(k, false);
        session->step();
    }
    // Turns the aim at a world point (the look step turns the camera at once).
    void aimAt(kb::Vec3 p) {
        const kb::Vec3 d = p - camera()->position();
        looking().yRotation = std::atan2(d.x, d.z) * 57.29578f;
        looking().xRotation = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f;
        session->step();
    }
    // Rides on past the wall of the start (the droids stand beyond it), down
    // to the first sweep across the canyon.
    void rideOnToTheDroids() {
        for (int i = 0; i < 60 * 30 && (manager().PlayerPosition().z < 80 || manager().PlayerPosition().y > 8); ++i) session->step();
        ASSERT_GE(manager().PlayerPosition().z, 80);
    }
    // Runs until the fader's opening fade is over, so a closing fade starts at once.
    void waitForTheLevelToOpen() {
        for (int i = 0; i < 600 && fader().sceneStarting; ++i) session->step();
        ASSERT_FALSE(fader().sceneStarting);
    }
};

TEST_F(GunnerPlay, TheFireWaitNamesAndTheMenu) {
    fire();
    ASSERT_NE(find("Bullet-1"), nullptr);
    EXPECT_EQ(find("Bullet-1")->tag(), "Projectile");
    runFor(0.3 - 1.0 / 60);
    fire();
    EXPECT_EQ(find("Bullet-2"), nullptr) << "0.3 s after a shot is too soon";
    runFor(0.2);
    fire();
    ASSERT_NE(find("Bullet-2"), nullptr) << "0.5 s after a shot fires again";
    EXPECT_EQ(shooting().shot, 3);
    // A bullet lives 5 s from its launch.
    kb::ObjectRef first(find("Bullet-1"));
    runFor(4.5);
    EXPECT_EQ(first.get(), nullptr);
    ASSERT_NE(find("Bullet-2"), nullptr);

    // No template: nothing fired, the wait starts all the same.
    shooting().bullet = kb::ObjectRef();
    fire();
    EXPECT_GT(shooting().waitTilFire, 0.4f);
    EXPECT_EQ(shooting().shot, 3);

    // While the end menu shows, a release fires nothing and starts no wait.
    shooting().bullet = kb::ObjectRef(find("Templates/Bullet"));
    runFor(0.6);
    manager().ShowEndMenu();
    fire();
    EXPECT_LT(shooting().waitTilFire, 0);
    EXPECT_EQ(find("Bullet-3"), nullptr);
}

// Draws the way the window does: the engine's draw list, built in the render
// phase (so what physics moves is drawn between its steps, as in the window).
struct ListRenderer : kb::RenderBackend {
    kb::DrawList list;
    void render(kb::Engine& e) override { kb::buildDrawList(e, list); }
};

// The share of the view's height a mesh of the draw list covers (its largest
// side over the height of the 60-degree view at its depth).
float shareOfView(const kb::MeshInstance& m) {
    float side = 0;
    for (kb::Vec3 axis : {kb::Vec3{1, 0, 0}, kb::Vec3{0, 1, 0}, kb::Vec3{0, 0, 1}})
        side = std::max(side, m.world.multiplyVector(axis).length());
    return side / (2 * std::max(m.depth, 1e-3f) * std::tan(30 * 3.14159265f / 180));
}

// A shot shows a small flash at the muzzle for a moment; the bullet, launched
// from just in front of the camera, is drawn only once it is well ahead of it,
// in every frame whatever the frame rate puts between the physics steps.
TEST_F(GunnerPlay, AShotFlashesAtTheMuzzleAndTheBulletIsDrawnOnlyAhead) {
    ListRenderer drawing;
    engine().setRenderer(&drawing);
    const kb::Color bulletColor = find("Templates/Bullet")->get<kb::MeshRenderer>()->color;
    auto drawn = [&](auto&& pick) {
        std::vector<kb::MeshInstance> out;
        for (const auto* v : {&drawing.list.opaque, &drawing.list.blended})
            for (const kb::MeshInstance& m : *v)
                if (pick(m)) out.push_back(m);
        return out;
    };
    auto bullets = [&] { return drawn([&](const kb::MeshInstance& m) { return m.color == bulletColor; }); };
    // What else is drawn at the muzzle: the flash.
    kb::Object* muzzle = find("Player/PlayerCamera/Muzzle");
    auto atTheMuzzle = [&] {
        return drawn([&](const kb::MeshInstance& m) {
            return kb::distance(m.world.translationPart(), engine().drawnPosition(*muzzle)) < 0.2f && !(m.color == bulletColor);
        });
    };
    ASSERT_EQ(find("Player/PlayerCamera")->get<kb::Camera>()->nearClip, 0.3f);
    waitForTheLevelToOpen();  // the fader's quad, just beyond the near plane, is off
    EXPECT_TRUE(atTheMuzzle().empty()) << "nothing at the muzzle before a shot";
    // Along the start's pen, clear for a hundred units (its wall is close ahead).
    looking().yRotation = 90;
    session->step();

    for (int shot = 0; shot < 4; ++shot) {
        fire();
        ASSERT_NE(find(kb::cat("Bullet-", shot + 1)), nullptr);
        // The frame of the shot: the flash, small, and no bullet yet.
        for (const kb::MeshInstance& m : bullets()) EXPECT_GT(m.depth, 5) << "shot " << shot << ": a bullet drawn at the muzzle";
        std::vector<kb::MeshInstance> flash = atTheMuzzle();
        ASSERT_FALSE(flash.empty()) << "shot " << shot << ": no flash";
        for (const kb::MeshInstance& m : flash) EXPECT_LT(shareOfView(m), 0.06f) << "a small flash";
        bool seen = false;
        for (int frame = 0; frame < 30; ++frame) {
            session->step();
            for (const kb::MeshInstance& m : bullets()) {
                EXPECT_GT(m.depth, 5) << "shot " << shot << ", frame " << frame << ": a bullet drawn close to the camera";
                EXPECT_LT(shareOfView(m), 0.02f);
                seen = true;
            }
            if (frame >= 6) {
                EXPECT_TRUE(atTheMuzzle().empty()) << "the flash is gone after a tenth of a second";
            }
        }
        EXPECT_TRUE(seen) << "shot " << shot << ": the bullet is drawn once it is ahead";
        // Frames of 1/50 s and 1/60 s put the next shots at other points between the steps.
        runFor(0.1 + 0.007 * shot);
    }
    engine().setRenderer(nullptr);
}

TEST_F(GunnerPlay, TheTiltStopsAt80UpAnd100Down) {
    // Half a degree a pixel (0.1 axis units, 5 degrees each).
    mouse(40, 0);
    EXPECT_FLOAT_EQ(looking().yRotation, 20);
    mouse(0, -1000);
    EXPECT_FLOAT_EQ(looking().xRotation, 100);
    mouse(0, 10);
    EXPECT_FLOAT_EQ(looking().xRotation, 95) << "motion back takes effect at once";
    mouse(0, 5000);
    EXPECT_FLOAT_EQ(looking().xRotation, -80);
    // The camera turns to the angles themselves, not their smoothed followers.
    const kb::Vec3 f = camera()->forward(), want = kb::Quat::euler(-80, 20, 0).rotate({0, 0, 1});
    EXPECT_NEAR(f.x, want.x, 1e-4);
    EXPECT_NEAR(f.y, want.y, 1e-4);
    EXPECT_GT(f.y, 0.9f) << "negative tilt looks up";
    // A touch that lands stops aiming for that frame; one that moves aims at 2
    // (its drag is the pointer's motion: 10 units, 0.1 axis units each).
    engine().input().pushTouch(0, kb::TouchPhase::Began, {100, 100});
    engine().input().pushMouseDelta({10, 0});
    session->step();
    EXPECT_FLOAT_EQ(looking().yRotation, 20);
    engine().input().pushTouch(0, kb::TouchPhase::Moved, {110, 100});
    session->step();
    EXPECT_FLOAT_EQ(looking().yRotation, 22);
    EXPECT_FLOAT_EQ(looking().lookSensitivity, 2);
}

// Touch: a finger's drag aims at the touch sensitivity (2 degrees a unit of the
// mouse axes, a tenth of a canvas unit), nothing aims in the frames a finger
// lands or lifts, and the lift fires; with two fingers down, the shot waits
// for the last one up.
TEST_F(GunnerPlay, AFingersDragAimsAtTheTouchSensitivityAndItsLiftFires) {
    auto touch = [&](const char* line) {
        kb::Driver d = kb::Driver::parse(std::string("0 touch ") + line + "\n", "touch.script");
        d.run(engine(), engine().time().unscaledTime + 1.0 / 60);
        session->step();
    };
    const float y0 = looking().yRotation, x0 = looking().xRotation;
    struct Step {
        const char* line;
        float turn, tilt;  // since the start, degrees
        const char* bullet;  // the bullet there is by then, or ""
    } steps[] = {
        {"0 down 640 360", 0, 0, ""},
        {"0 move 650 360", 2, 0, ""},
        {"0 move 660 350", 4, 2, ""},
        {"0 up 670 350", 4, 2, "Bullet-1"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        touch(s.line);
        EXPECT_FLOAT_EQ(looking().yRotation - y0, s.turn);
        EXPECT_FLOAT_EQ(looking().xRotation - x0, s.tilt) << "dragged down, the aim tilts down";
        if (*s.bullet) EXPECT_NE(find(s.bullet), nullptr);
        else EXPECT_EQ(find("Bullet-1"), nullptr);
    }
    EXPECT_FLOAT_EQ(looking().lookSensitivity, 2);
    // With two fingers down, the first aims; once it lifts, the other.
    const float y1 = looking().yRotation;
    touch("0 down 200 200");
    touch("1 down 900 300");
    touch("1 move 910 300");
    EXPECT_FLOAT_EQ(looking().yRotation, y1) << "the first finger aims";
    touch("0 up 200 200");
    touch("1 move 920 300");
    EXPECT_FLOAT_EQ(looking().yRotation, y1 + 2) << "and once it lifts, the one still down";
    touch("1 up 920 300");
    runFor(0.6);
    touch("0 down 200 200");
    touch("1 down 900 300");
    touch("1 up 900 300");
    EXPECT_EQ(find("Bullet-2"), nullptr) << "a finger is still down";
    touch("0 up 200 200");
    EXPECT_NE(find("Bullet-2"), nullptr);
}

// Without a mouse: the arrow keys and the right stick turn the aim as pointer
// motion would, at a set rate (the keys 90 degrees a second, the stick up to
// 120 past its dead zone, by the square of how far out it is), and not while
// the end menu shows, where the arrows move its selection.
TEST_F(GunnerPlay, TheArrowKeysAndTheRightStickTurnTheAimAtASetRate) {
    kb::Input& in = engine().input();
    auto key = [&](kb::Key k) { return [&in, k](bool down) { in.pushKey(k, down); }; };
    auto stick = [&](kb::PadAxis a, float v) { return [&in, a, v](bool down) { in.pushPadAxis(a, down ? v : 0); }; };
    struct Case {
        const char* what;
        std::function<void(bool)> hold;
        float turn, tilt;  // degrees a second about the vertical axis, and of tilt (down positive)
    } cases[] = {
        {"Right", key(kb::Key::Right), 90, 0},
        {"Left", key(kb::Key::Left), -90, 0},
        {"Up looks up", key(kb::Key::Up), 0, -90},
        {"Down", key(kb::Key::Down), 0, 90},
        {"the stick right", stick(kb::PadAxis::RightX, 1), 120, 0},
        {"the stick partly left", stick(kb::PadAxis::RightX, -0.6f), -30, 0},
        {"the stick up", stick(kb::PadAxis::RightY, 1), 0, -120},
        {"the stick resting in its dead zone", stick(kb::PadAxis::RightX, 0.15f), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float y0 = looking().yRotation, x0 = looking().xRotation;
        c.hold(true);
        runFor(0.5);
        c.hold(false);
        session->step();
        EXPECT_NEAR(looking().yRotation - y0, c.turn / 2, 0.01f);
        EXPECT_NEAR(looking().xRotation - x0, c.tilt / 2, 0.01f);
    }
    manager().ShowEndMenu();
    const float y0 = looking().yRotation;
    key(kb::Key::Right)(true);
    runFor(0.5);
    key(kb::Key::Right)(false);
    session->step();
    EXPECT_EQ(looking().yRotation, y0) << "no aiming under the end menu";
}

// The driver's pad axis lines take the right stick: a pad-only script aims.
TEST_F(GunnerPlay, TheDriversRightStickLinesTurnTheAim) {
    runUntil(1);
    kb::Driver d = kb::Driver::parse("1 pad axis rightx 1.0\n1.5 pad axis rightx 0\n1.5 pad axis righty -1\n2 pad axis righty 0\n",
                                     "aim.script");
    while (engine().time().unscaledTime < 2.2) {
        d.run(engine(), engine().time().unscaledTime + 1.0 / 60);
        session->step();
    }
    EXPECT_NEAR(looking().yRotation, 60, 2.01f) << "half a second at 120 degrees a second, give or take a frame";
    EXPECT_NEAR(looking().xRotation, 60, 2.01f) << "and as long pulled back: looking down";
}

// The keyboard's Space and the pad's right trigger are "Fire1" too: the release fires.
TEST_F(GunnerPlay, SpaceAndThePadsRightTriggerFireAsTheMouseButtonDoes) {
    kb::Input& in = engine().input();
    struct Case {
        const char* what;
        std::function<void(bool)> hold;
        bool fires;
    } cases[] = {
        {"Space", [&](bool down) { in.pushKey(kb::Key::Space, down); }, true},
        {"the right trigger", [&](bool down) { in.pushPadAxis(kb::PadAxis::RightTrigger, down ? 1.f : 0.f); }, true},
        {"the right trigger barely pulled", [&](bool down) { in.pushPadAxis(kb::PadAxis::RightTrigger, down ? 0.4f : 0.f); },
         false},
        {"the left trigger", [&](bool down) { in.pushPadAxis(kb::PadAxis::LeftTrigger, down ? 1.f : 0.f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runFor(0.6);  // the fire wait is over
        const int next = shooting().shot;
        c.hold(true);
        session->step();
        EXPECT_EQ(find(kb::cat("Bullet-", next)), nullptr) << "a shot goes on the release";
        c.hold(false);
        session->step();
        EXPECT_EQ(find(kb::cat("Bullet-", next)) != nullptr, c.fires);
    }
}

TEST_F(GunnerPlay, AHitDroidStopsTurningFallsAndGoesAfter5s) {
    kb::Object* droid = find("android1");
    ASSERT_NE(droid, nullptr);
    DroidController& controller = *droid->get<DroidController>();
    const kb::Vec3 home = droid->position();
    rideOnToTheDroids();
    EXPECT_FALSE(controller.isDead);
    // Turned with its back to the player (its forward axis away from it).
    const kb::Vec3 away = kb::normalize(droid->position() - manager().PlayerPosition());
    const kb::Vec3 fwd = droid->forward();
    EXPECT_GT(fwd.x * away.x + fwd.y * away.y + fwd.z * away.z, 0.5f);
    EXPECT_EQ(droid->position(), home) << "held in place until hit";

    aimAt(droid->position() + kb::Vec3{0, 1.6f, 0});
    fire();
    runFor(0.1);
    EXPECT_EQ(logLines("BOOM!! Bullet-1  Hit a android1 at (").size(), 1u);
    EXPECT_TRUE(controller.isDead);
    kb::ObjectRef ref(droid);
    runFor(2);
    const kb::Vec3 up = droid->rotation().rotate({0, 1, 0});
    EXPECT_LT(up.y, 0.8f) << "toppled";
    runFor(2.7);
    EXPECT_NE(ref.get(), nullptr);
    runFor(0.3);
    EXPECT_EQ(ref.get(), nullptr) << "removed 5 s after the hit";

    // Named a droid but without the controller: toppled and removed all the same.
    kb::Object* other = find("android2");
    engine().destroyComponent(*other->get<DroidController>());
    session->step();
    runFor(0.5);
    aimAt(other->position() + kb::Vec3{0, 1.6f, 0});
    fire();
    runFor(0.1);
    EXPECT_EQ(logLines("Hit a android2").size(), 1u);
    kb::ObjectRef otherRef(other);
    runFor(5);
    EXPECT_EQ(otherRef.get(), nullptr);
    EXPECT_TRUE(logLines(" error ").empty());
}

TEST_F(GunnerPlay, NextTwiceRebuildsBothTimesRestartRebuildsNothing) {
    waitForTheLevelToOpen();
    gunner::Movement& movement = *find("Player")->get<gunner::Movement>();
    manager().NextLevel();
    EXPECT_EQ(manager().Level(), 0) << "the fade comes first";
    runFor(1);
    EXPECT_EQ(manager().Level(), 1);
    EXPECT_EQ(logLines("**** Loading Level 1").size(), 1u);
    EXPECT_TRUE(fader().sceneStarting) << "the next level opens from black";
    waitForTheLevelToOpen();
    manager().NextLevel();
    runFor(1);
    EXPECT_EQ(manager().Level(), 0);
    EXPECT_EQ(logLines("**** Loading Level 0").size(), 2u);

    waitForTheLevelToOpen();
    runFor(2);
    const size_t loads = logLines("**** Loading Level").size();
    manager().RestartLevel();
    for (int i = 0; i < 120 && fader().sceneEnding; ++i) session->step();
    EXPECT_EQ(logLines("**** Loading Level").size(), loads);
    const kb::Vec3 p = find("Player")->position(), first = movement.path.front();
    EXPECT_LT(std::abs(p.z - first.z) + std::abs(p.x - first.x), 1.0f) << "back on the first point";
    EXPECT_EQ(manager().Level(), 0);
}

TEST_F(GunnerPlay, EscapeLeavesForTheMenuOnceTheFaderIs95Black) {
    waitForTheLevelToOpen();
    kb::MeshRenderer& r = *find("Player/PlayerCamera/Fader")->get<kb::MeshRenderer>();
    tap(kb::Key::Escape);
    EXPECT_EQ(logLines("Going Main Menu!").size(), 1u);
    // The last alpha seen in the play scene: the next step crosses 0.95 and loads.
    float alpha = 0;
    int frames = 0;
    while (frames < 300) {
        session->step();
        ++frames;
        if (engine().activeSceneName() != "GameScene") break;
        alpha = r.color.a;
    }
    EXPECT_EQ(engine().activeSceneName(), "MainMenu");
    EXPECT_LT(alpha, 0.95f);
    EXPECT_GT(alpha, 0.93f);
    // 1 - e^(-4 t) reaches 0.95 in about 0.75 s: four times the opening's rate.
    EXPECT_NEAR(frames, 45, 4);
}

// The aim's settings on the home screen's controls panel, in the Gunner mode.
struct GunnerAim : test::GameTest {
    void click(const std::string& name) {
        press(name);
        session->step();
        release(name);
        session->step();
    }
    MouseLooking& looking() { return *find("Player/PlayerCamera")->get<MouseLooking>(); }
    // The turn and tilt that the player's mouse moving by pixels gives.
    kb::Vec2 aimBy(kb::Vec2 pixels) {
        const float y0 = looking().yRotation, x0 = looking().xRotation;
        engine().input().pushPlayerMouseDelta(pixels);
        session->step();
        return {looking().yRotation - y0, looking().xRotation - x0};
    }
};

TEST_F(GunnerAim, TheSensitivityScalesThePlayersMouseAndInvertTurnsTheTiltOverStoredForTheNextRun) {
    // Out of the box a pixel of the mouse turns the aim a tenth of a degree.
    start("GameScene");
    session->step();
    EXPECT_FLOAT_EQ(aimBy({100, 0}).x, 10);
    EXPECT_FLOAT_EQ(aimBy({0, 20}).y, -2) << "the mouse moved up looks up";

    start("home");
    runFor(0.5);
    click("Controls");
    click("AimFaster");
    click("AimFaster");
    click("AimInvert");
    EXPECT_FLOAT_EQ(store().getFloat("AimSensitivity"), 1.5f);
    EXPECT_EQ(store().getInt("AimInvertY"), 1);
    EXPECT_EQ(find("ControlsPanel/Card/AimSensitivity/Value")->get<kb::TextLabel>()->text, "1.50");
    EXPECT_TRUE(find("ControlsPanel/Card/AimInvert/On")->shown());
    EXPECT_FALSE(find("ControlsPanel/Card/AimInvert/Off")->shown());
    EXPECT_EQ(logLines("controls: aim sensitivity=1.50 inverted=yes").size(), 1u);

    // The next run reads them back.
    start("GameScene");
    session->step();
    EXPECT_FLOAT_EQ(aimBy({100, 0}).x, 15);
    EXPECT_FLOAT_EQ(aimBy({0, 20}).y, 3) << "turned over: the mouse moved up looks down";
    // The player's stick is turned over as well; a script's axes and motion stand as written.
    const float x0 = looking().xRotation;
    engine().input().pushPadAxis(kb::PadAxis::RightY, 1, true);
    runFor(0.25);
    engine().input().pushPadAxis(kb::PadAxis::RightY, 0, true);
    session->step();
    EXPECT_NEAR(looking().xRotation - x0, 30, 0.01f);
    engine().input().pushMouseDelta({0, 20});
    const float x1 = looking().xRotation;
    session->step();
    EXPECT_FLOAT_EQ(looking().xRotation - x1, -10);

    // The slower button steps down to its end and stays there; Reset brings back the defaults.
    start("home");
    runFor(0.5);
    click("Controls");
    EXPECT_EQ(find("ControlsPanel/Card/AimSensitivity/Value")->get<kb::TextLabel>()->text, "1.50");
    for (int i = 0; i < 12; ++i) click("AimSlower");
    EXPECT_FLOAT_EQ(store().getFloat("AimSensitivity"), 0.25f);
    click("Reset");
    EXPECT_FALSE(store().has("AimSensitivity"));
    EXPECT_FALSE(store().has("AimInvertY"));
    EXPECT_EQ(find("ControlsPanel/Card/AimSensitivity/Value")->get<kb::TextLabel>()->text, "1.00");
    EXPECT_TRUE(find("ControlsPanel/Card/AimInvert/Off")->shown());
    start("GameScene");
    session->step();
    EXPECT_FLOAT_EQ(aimBy({0, 20}).y, -2);
}

TEST_F(GunnerAim, AStoredAimThatDoesNotReadIsPlayedAsTheDefaultWithOneLineAndKept) {
    struct Case {
        const char* key;
        std::function<void(kb::Store&)> write;
    } cases[] = {
        {"AimSensitivity", [](kb::Store& s) { s.setString("AimSensitivity", "fast"); }},
        {"AimSensitivity", [](kb::Store& s) { s.setFloat("AimSensitivity", 0); }},
        {"AimSensitivity", [](kb::Store& s) { s.setFloat("AimSensitivity", 50); }},
        {"AimInvertY", [](kb::Store& s) { s.setInt("AimInvertY", 2); }},
        {"AimInvertY", [](kb::Store& s) { s.setString("AimInvertY", "yes"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        start("home");
        c.write(store());
        kb::Log::get().clearCaptured();
        start("home");
        EXPECT_EQ(logLines("controls: the stored").size(), 1u);
        EXPECT_EQ(logLines(std::string("controls: the stored ") + c.key + " ").size(), 1u);
        EXPECT_EQ(kb::currentAim(engine().input()), kb::AimSettings{});
        EXPECT_TRUE(store().has(c.key)) << "nothing stored is lost";
        store().remove(c.key);
    }
}

// What the end menu counts: the droids downed in this run of the level out of
// those standing when it began (a downed droid stays down for the rest of the
// scene), and the droid-hunting achievement takes each hit once.
struct GunnerCounts : test::GameTest {
    kb::ScriptedGamesService* games = nullptr;
    void SetUp() override {
        GameTest::SetUp();
        auto g = std::make_unique<kb::ScriptedGamesService>();
        g->signedIn = true;
        games = g.get();
        kb::setGamesService(std::move(g));
        start("GameScene");
        session->step();
    }
    void TearDown() override {
        GameTest::TearDown();
        kb::setGamesService(nullptr);
    }
    std::string droidsText() { return find("GameManager/EndMenu/Droids")->get<kb::TextLabel>()->text; }
    int hunterSteps() { return games->steps_["droid_hunter"]; }
    // Plays the driver script's lines until they run out.
    void play(const std::string& text) {
        kb::Driver script = kb::Driver::parse(text, "counts.play");
        for (int i = 0; i < 60 * 120; ++i) {
            if (!script.run(engine(), engine().time().unscaledTime + 1.0 / 60) || script.done()) break;
            session->step();
        }
    }
    // Rides on past the wall of the start (the droids stand beyond it).
    void rideOnToTheDroids() {
        GameManager& gm = *GameManager::Instance();
        for (int i = 0; i < 60 * 30 && gm.PlayerPosition().z < 75; ++i) session->step();
        ASSERT_GE(gm.PlayerPosition().z, 75);
    }
    // Rides on to the end menu and lets its labels fill in.
    void rideToTheEndMenu() {
        for (int i = 0; i < 60 * 120 && !find("EndMenu")->shown(); ++i) session->step();
        ASSERT_TRUE(find("EndMenu")->shown()) << "no end menu in two minutes";
        runFor(0.1);
    }
    // Presses an end menu button and waits for the level it leads to to open.
    void click(const std::string& button) {
        press(button);
        session->step();
        release(button);
        for (int i = 0; i < 120 && find("EndMenu")->shown(); ++i) session->step();
        ASSERT_FALSE(find("EndMenu")->shown()) << button;
    }
    void aimAndFireAt(const std::string& droid) {
        MouseLooking& looking = *find("Player/PlayerCamera")->get<MouseLooking>();
        const kb::Vec3 d = find(droid)->position() + kb::Vec3{0, 1.6f, 0} - find("Player/PlayerCamera")->position();
        looking.yRotation = std::atan2(d.x, d.z) * 57.29578f;
        looking.xRotation = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f;
        session->step();
        engine().input().pushFire(true);
        session->step();
        engine().input().pushFire(false);
        runFor(0.6);
    }
};

TEST_F(GunnerCounts, TheNextLevelCountsItsOwnRunOnly) {
    // The first level's driver script downs ten of the twenty-two droids.
    std::string script;
    for (const std::string& line : test::fileLines(std::string(KNOBBY_ASSETS) + "/scripts/gunner0.play"))
        if (line.find(" quit") == std::string::npos) script += line + "\n";
    play(script);
    rideToTheEndMenu();
    // (A bullet that comes to rest by a downed droid may meet it again as it falls: count droids.)
    std::set<std::string> hit;
    for (const std::string& l : logLines("  Hit a android")) hit.insert(l.substr(l.find("Hit a ") + 6, l.find(" at ") - l.find("Hit a ") - 6));
    ASSERT_EQ(hit.size(), 10u);
    EXPECT_EQ(droidsText(), "Droids downed: 10 of 22");
    EXPECT_EQ(hunterSteps(), 10);

    // The second level, ridden without a shot: twelve droids were left to shoot.
    click("Next");
    rideToTheEndMenu();
    EXPECT_EQ(find("GameManager/EndMenu/LevelNumber")->get<kb::TextLabel>()->text, "Level 2 of 2");
    EXPECT_EQ(droidsText(), "Droids downed: 0 of 12");
    EXPECT_EQ(hunterSteps(), 10) << "no hit, no step";
}

TEST_F(GunnerCounts, ARestartCountsTheDroidsStillStanding) {
    rideOnToTheDroids();
    aimAndFireAt("android1");
    rideToTheEndMenu();
    EXPECT_EQ(droidsText(), "Droids downed: 1 of 22");

    click("Restart");
    ASSERT_EQ(find("android1"), nullptr) << "a downed droid does not come back";
    rideOnToTheDroids();
    aimAndFireAt("android2");
    rideToTheEndMenu();
    EXPECT_EQ(droidsText(), "Droids downed: 1 of 21");

    click("Restart");
    rideToTheEndMenu();
    EXPECT_EQ(droidsText(), "Droids downed: 0 of 20");
    click("Next");
    rideToTheEndMenu();
    EXPECT_EQ(droidsText(), "Droids downed: 0 of 20");
    EXPECT_EQ(hunterSteps(), 2);
    EXPECT_EQ(std::count(games->calls.begin(), games->calls.end(), "incrementAchievement"), 2) << "one step a droid";
}

struct GunnerMenu : test::GameTest {};

TEST_F(GunnerMenu, HomeGunnerThenEnterPlays) {
    start("home");
    session->step();
    press("Gunner");
    session->step();
    release("Gunner");
    runFor(1.5);
    ASSERT_EQ(engine().activeSceneName(), "MainMenu");
    EXPECT_EQ(engine().eventSystem().selected(), find("startButton"));
    engine().input().pushKey(kb::Key::Enter, true);
    session->step();
    engine().input().pushKey(kb::Key::Enter, false);
    runFor(0.1);
    EXPECT_EQ(logLines("Playing!!").size(), 1u);
    ASSERT_EQ(engine().activeSceneName(), "GameScene");
    EXPECT_TRUE(logLines(" error ").empty());
}

}  // namespace
