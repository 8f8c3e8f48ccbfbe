// How the real bike rides, on small levels written here: braking on the flat
// and downhill, gas and lean over bumps, the lean's strength at any frame rate,
// the on-screen drive untouched by the keyboard drive, and the view ahead; and
// on the real level 1, which teaches the controls: the brake from any moment
// of its run, and the lean on its flat start.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/physics/physics2d.h"
#include "platform/render/render.h"
#include "ride/buttons.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

// The ground's height at x, along its points (the last one's beyond them).
float heightAt(const std::vector<kb::Vec2>& ground, float x) {
    for (size_t i = 1; i < ground.size(); ++i)
        if (ground[i].x >= x) {
            float t = (x - ground[i - 1].x) / (ground[i].x - ground[i - 1].x);
            return ground[i - 1].y + t * (ground[i].y - ground[i - 1].y);
        }
    return ground.back().y;
}

// The bike's pitch against the lie of the ground around it (bumps smoothed
// out over 4 m), degrees, nose up positive.
float pitchAgainst(const std::vector<kb::Vec2>& ground, const kb::Object& bike) {
    float x = bike.position().x;
    float lie = std::atan2(heightAt(ground, x + 2) - heightAt(ground, x - 2), 4.f) * 180 / 3.14159265f;
    return std::fmod(bike.rotation().zAngle() - lie + 540.f, 360.f) - 180.f;
}

// A ground piece as the level tool lays them: flat L, slope L H (eased at both
// ends), bumps L N A.
struct Piece {
    char kind;
    float length, a = 0, b = 0;
};

std::vector<kb::Vec2> lay(const std::vector<Piece>& pieces) {
    std::vector<kb::Vec2> pts{{-20, 0}};
    const float pi = 3.14159265f;
    for (const Piece& p : pieces) {
        kb::Vec2 o = pts.back();
        int n = std::max(1, static_cast<int>(std::ceil(p.length / 0.5f)));
        for (int i = 1; i <= n; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(n), y = 0;
            if (p.kind == 's') y = p.a * (t - std::sin(2 * pi * t) / (2 * pi));
            if (p.kind == 'b') y = p.b * 0.5f * (1 - std::cos(2 * pi * p.a * t));
            pts.push_back({o.x + p.length * t, o.y + y});
        }
    }
    return pts;
}

std::string pointList(const std::vector<kb::Vec2>& pts, float lift) {
    std::ostringstream s;
    for (size_t i = 0; i < pts.size(); ++i) s << (i ? ";" : "") << pts[i].x << "," << pts[i].y + lift;
    return s.str();
}

// Level 7's twelve bumps, 40 m long, after four ways in: level 7's own two
// climbs, one climb, and a short and a long run on the flat.
const Piece kBumps{'b', 40, 12, 0.6f};
const std::vector<std::vector<Piece>> kWaysIn{
    {{'f', 25}, {'s', 30, 7}, {'f', 8}, {'s', 26, -7}, {'f', 10}, {'s', 30, 8}, {'f', 6}, {'s', 24, -8}},
    {{'f', 25}, {'s', 30, 7}, {'f', 8}, {'s', 26, -7}, {'f', 30}},
    {{'f', 40}},
    {{'f', 60}}};

struct RideFeel : test::SceneTest {
    std::vector<kb::Vec2> ground;
    double started = 0;  // when the level was loaded

    // A level of the given ground with the real bike, its drive buttons and the
    // loss trigger along the ground.
    void level(const std::vector<Piece>& pieces) {
        if (!fs::exists(fs::path(assets) / "prefabs")) {
            for (const char* dir : {"sprites", "sounds"})
                fs::create_directory_symlink(fs::path(KNOBBY_ASSETS) / dir, fs::path(assets) / dir);
            fs::copy(fs::path(KNOBBY_ASSETS) / "prefabs", fs::path(assets) / "prefabs");
        }
        ground = lay(pieces);
        writeScene("ride",
                   "object \"Main Camera\" tag=MainCamera pos=-14,1.9,-10\n"
                   "  component Camera size=9\n"
                   "  component CameraController target=Vehicle\n"
                   "object Ground\n  component ChainCollider2D friction=1.6 points=" + pointList(ground, 0) + "\n"
                   "object LossTrigger\n  component ChainCollider2D isTrigger=true mask=2 points=" +
                       pointList(ground, 0.04f) + "\n"
                   "  component AudioSource clip=lose\n"
                   "  component EndGame End=LosePanel InGame=InGame Player=Vehicle StartTimerText=StartTimerText\n"
                   "object Vehicle prefab=bike pos=-14,0.9\n"
                   "object InGame prefab=ride_hud\n"
                   "object Panels prefab=ride_panels\n");
        // A fresh engine for each ride: the same clock and physics phase, whatever ran before.
        eng.reset();
        eng = std::make_unique<kb::Engine>(assets);
        eng->setStore(store.get());
        eng->setAudio(&audio);
        eng->setRenderer(&renderer);
        load("ride");
        started = engine().time().unscaledTime;
    }
    kb::Object* find(const char* name) { return engine().find(name); }
    kb::Object& bike() { return *find("Vehicle"); }
    float speed() { return bike().get<kb::RigidBody2D>()->velocity().length(); }
    bool lost() { return find("LosePanel")->shown(); }
    void button(const char* name, bool down) { engine().input().pushObjectPointer(find(name), down); }
    void key(kb::Key k, bool down) { engine().input().pushKey(k, down); }
    float groundAt(float x) { return heightAt(ground, x); }
    float pitch() { return pitchAgainst(ground, bike()); }
    // Runs until t seconds after the level's load, a loss or the bike passing x; true unless lost.
    bool rideUntil(double t, float x = 1e9f, bool lean = false) {
        int held = 0;  // -1 Left, +1 Right
        auto hold = [&](int k) {
            if (k == held) return;
            if (held) key(held < 0 ? kb::Key::Left : kb::Key::Right, false);
            if (k) key(k < 0 ? kb::Key::Left : kb::Key::Right, true);
            held = k;
        };
        while (engine().time().unscaledTime - started + 1e-9 < t && bike().position().x < x && !lost()) {
            frames(1);
            // A player's answer to the bike rearing up or diving: lean the other way until it levels.
            if (lean) hold(pitch() > 10 ? 1 : pitch() < -10 ? -1 : 0);
        }
        hold(0);
        return !lost();
    }
};

TEST_F(RideFeel, AFullBrakeOnTheFlatStopsTheBikeUprightFromAnySpeed) {
    for (double gas : {3.0, 6.0, 12.0}) {
        SCOPED_TRACE("gas for " + std::to_string(gas) + " s");
        level({{'f', 500}});
        button("Gas", true);
        ASSERT_TRUE(rideUntil(4 + gas));
        float before = speed();
        if (gas == 12.0) {
            EXPECT_GT(before, 19) << "twelve seconds of gas reach top speed";
        }
        button("Gas", false);
        button("Brake", true);
        EXPECT_TRUE(rideUntil(4 + gas + 6)) << "the brake from " << before << " m/s threw the rider";
        EXPECT_LT(speed(), 0.3f) << "six seconds of brake stop the bike";
        button("Brake", false);
        frames(1);
    }
}

TEST_F(RideFeel, ABrakeLowOnASteepDownslopeTipsTheBikeOverWhereCoastingRidesOn) {
    for (double at : {7.0, 7.5})
        for (bool brake : {false, true}) {
            SCOPED_TRACE((brake ? "brake at " : "coast from ") + std::to_string(at) + " s");
            level({{'f', 8}, {'s', 40, -25}, {'f', 200}});
            button("Gas", true);
            ASSERT_TRUE(rideUntil(at)) << "the gas alone rides down";
            button("Gas", false);
            if (brake) button("Brake", true);
            EXPECT_EQ(rideUntil(at + 6), !brake);
            if (brake) button("Brake", false);
        }
}

TEST_F(RideFeel, TheGasAloneCrashesOnTheBumpsButATimelyLeanRidesThem) {
    for (size_t i = 0; i < kWaysIn.size(); ++i) {
        SCOPED_TRACE("way in " + std::to_string(i));
        std::vector<Piece> pieces = kWaysIn[i];
        pieces.push_back(kBumps);
        pieces.push_back({'f', 60});
        for (bool lean : {false, true}) {
            level(pieces);
            float to = ground.back().x - 60, from = to - kBumps.length;
            button("Gas", true);
            bool rode = rideUntil(60, to + 10, lean);
            float x = bike().position().x;
            button("Gas", false);
            if (lean) {
                EXPECT_TRUE(rode) << "even with the lean, lost at x=" << x;
            } else {
                EXPECT_FALSE(rode) << "the gas alone rode the bumps";
                EXPECT_GT(x, from) << "lost before the bumps";
            }
        }
    }
}

// The lean acts once per physics step, so a held key turns the bike alike
// whatever the frame rate; and the keyboard drive, wired to no wheel, never
// frees the wheel that the brake locked before the gas took over.
TEST_F(RideFeel, TheOnScreenDriveKeepsItsMotorsAndTheLeanIsAlikeAtAnyFrameRate) {
    std::vector<float> turned;
    for (double fps : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE("fps " + std::to_string(fps));
        level({{'f', 500}});
        auto run = [&](double seconds) {
            for (int i = 0; i < static_cast<int>(seconds * fps + 0.5); ++i) eng->frame(1.0 / fps);
        };
        run(4.5);
        button("Brake", true);
        run(0.2);
        key(kb::Key::Up, true);  // the brake still held: the gas drives the front, the back stays locked
        run(1);
        auto* back = find("BackWheel")->get<kb::WheelJoint2D>();
        EXPECT_TRUE(back->useMotor());
        EXPECT_FLOAT_EQ(back->motor().maxMotorTorque, 100);
        EXPECT_FLOAT_EQ(find("FrontWheel")->get<kb::WheelJoint2D>()->motor().motorSpeed, -3000);
        key(kb::Key::Up, false);
        button("Brake", false);
        // Lift the bike clear of the ground and lean back for half a second.
        kb::Vec3 p = bike().position();
        bike().setPosition({p.x, p.y + 30, 0});
        run(0.1);
        key(kb::Key::Left, true);
        float a0 = bike().rotation().zAngle();
        run(0.5);
        key(kb::Key::Left, false);
        run(0.1);
        turned.push_back(std::fmod(bike().rotation().zAngle() - a0 + 540.f, 360.f) - 180.f);
    }
    EXPECT_GT(turned[0], 20) << "half a second of Left lifts the nose of a bike facing right visibly";
    for (float t : turned) EXPECT_NEAR(t, turned[0], 0.1f * turned[0]);
}

TEST_F(RideFeel, AtTopSpeedTheViewShowsEightTenthsOfASecondAheadAndTheBikeReads) {
    level({{'f', 500}});
    button("Gas", true);
    ASSERT_TRUE(rideUntil(16));
    float top = speed();
    float tall = find("Head")->position().y + 0.2f - (find("BackWheel")->position().y - 0.38f);
    // Every level's camera, as the game ships it; the picture is always 16:9, the camera on the bike.
    for (int n = 1; n <= 12; ++n) {
        std::string name = std::string(KNOBBY_ASSETS) + "/scenes/level" + std::to_string(n) + ".scene";
        float size = 0;
        std::ifstream in(name);
        for (std::string line; std::getline(in, line);)
            if (auto at = line.find("component Camera size="); at != std::string::npos) size = std::stof(line.substr(at + 22));
        ASSERT_GT(size, 0) << name;
        float ahead = size * 16 / 9;
        EXPECT_GE(ahead / top, 0.8f) << name << ": top speed " << top << " m/s, " << ahead << " m ahead";
        EXPECT_GE(tall / (2 * size), 0.1f) << name << ": the bike is " << tall << " m of a " << 2 * size << " m high view";
    }
}

}  // namespace

namespace {

// The real level 1, headless, with the bike's pitch measured against its own ground.
struct Level1Feel : test::GameTest {
    std::vector<kb::Vec2> ground;

    float flatEnd = 0;  // where the flat the bike starts on ends

    void ride() {
        start("level1");
        ground = find("Ground")->get<kb::ChainCollider2D>()->points;
        float x = bike().position().x, y = groundAt(x);
        for (flatEnd = x; std::fabs(groundAt(flatEnd + 0.5f) - y) < 0.01f && flatEnd < x + 100;) flatEnd += 0.5f;
        press("Gas");
    }
    kb::Object& bike() { return *find("Vehicle"); }
    float speed() { return bike().get<kb::RigidBody2D>()->velocity().length(); }
    bool lost() { return find("LosePanel")->shown(); }
    bool won() { return find("WinPanel")->shown(); }
    float groundAt(float x) { return heightAt(ground, x); }
    float pitch() { return pitchAgainst(ground, bike()); }
    void step() { session->step(); }
};

// Gas from the start, then a full brake held for 3 s, from every second of the
// run until the flag: the bike stops upright every time.
TEST_F(Level1Feel, AFullBrakeFromAnyMomentOfTheRunStopsTheBikeUpright) {
    int braked = 0;
    for (double at = 5;; at += 1) {
        SCOPED_TRACE("brake from " + std::to_string(at) + " s");
        ride();
        runUntil(at);
        if (won()) break;
        ASSERT_FALSE(lost()) << "the gas alone crashed";
        float x = bike().position().x, v = speed();
        release("Gas");
        press("Brake");
        float worst = 0;
        while (engine().time().unscaledTime + 1e-9 < at + 3 && !lost() && !won()) {
            step();
            worst = std::max(worst, std::fabs(pitch()));
        }
        ++braked;
        EXPECT_FALSE(lost()) << "thrown braking from " << v << " m/s at x=" << x << " (pitched " << worst << " degrees)";
        if (won()) continue;
        EXPECT_LT(std::fabs(pitch()), 20) << "braking from " << v << " m/s at x=" << x;
        EXPECT_LT(speed(), 0.5f) << "braking from " << v << " m/s at x=" << x;
    }
    EXPECT_GE(braked, 20) << "the run is long enough for twenty brakes";
}

// Riding right, Left leans back and Right forward. Held for 0.6 s with the gas
// on the flat start, each pitches the bike more than 5 degrees its way; a tap
// of lean back lifts the front a little and lets it down again.
TEST_F(Level1Feel, OnTheFlatStartTheLeanPitchesTheBikeAndATapDoesNotLoopIt) {
    struct Case {
        const char* name;
        kb::Key key;
        double hold;
        float sign;       // +1 nose up, -1 nose down
        float atLeast;    // degrees the lean must reach its way while held
    };
    const Case cases[] = {
        {"lean back", kb::Key::Left, 0.6, 1, 5},
        {"lean forward", kb::Key::Right, 0.6, -1, 5},
        {"tap of lean back", kb::Key::Left, 0.25, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ride();
        runUntil(5);
        float p0 = pitch(), most = 0, highest = 0;
        engine().input().pushKey(c.key, true);
        for (int i = 0; i < static_cast<int>(c.hold * 60 + 0.5); ++i) {
            step();
            most = std::max(most, c.sign * (pitch() - p0));
        }
        engine().input().pushKey(c.key, false);
        ASSERT_LT(bike().position().x + 2, flatEnd) << "the lean was on the flat start";
        EXPECT_GT(most, c.atLeast) << "held for " << c.hold << " s";
        // Two seconds more of gas: the bike comes down on both wheels.
        for (int i = 0; i < 120 && !lost(); ++i) {
            step();
            highest = std::max(highest, pitch() - p0);
        }
        EXPECT_FALSE(lost());
        EXPECT_LT(highest, 45) << "reared up after the lean";
        EXPECT_LT(std::fabs(pitch() - p0), 5) << "still up two seconds after the lean";
    }
}

}  // namespace
