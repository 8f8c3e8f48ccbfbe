// What the engine costs over bare Box2D on a Ride level, and how much memory a
// run takes. Prints times and their ratio; the targets are in the summary lines.
//
//   knobby_bench [--runs N]
//
// 1. "level1" headless for 60 s of game time with the gas held (every callback,
//    routine, input and the headless render path), against the same bodies,
//    fixtures and joints copied into a bare b2World and stepped as often, with
//    the same motor settings written by hand.
// 2. Peak memory of a headless run and, when a display is there, of a windowed one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/session.h"
#include "platform/backends/box2d/box2d_world.h"
#include "platform/physics2d.h"
#include "ride/buttons.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGameSeconds = 60;
constexpr double kFps = 60;

std::string tempDir(const char* tag) {
    auto d = std::filesystem::temp_directory_path() / (std::string("knobby-bench-") + tag + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d.string();
}

knobby::Options options(const std::string& dataDir) {
    knobby::Options o;
    o.headless = true;
    o.scene = "level1";
    o.dataDir = dataDir;
    o.fps = kFps;
    return o;
}

// What a run did, so the bare run can do the same.
struct RunFacts {
    uint64_t steps = 0;
    uint64_t wonAtStep = 0;  // the step after which the bike left the world (0: never)
    double wonAt = 0;        // game time of the win
    float finalX = 0;
};

// The whole engine: level1 driven by its winning script (the gas held from the
// start), for 60 s of game time. The win hides the bike, which leaves the world.
double engineRun(const std::string& dataDir, const kb::Driver& script, RunFacts& facts) {
    knobby::Session s(options(dataDir));
    s.useHeadless();
    s.start();
    kb::Engine& e = s.engine();
    kb::Driver driver = script;
    kb::Object* bike = e.find("Vehicle");
    int frames = static_cast<int>(kGameSeconds * kFps);
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        driver.run(e, e.time().unscaledTime + 1.0 / kFps);
        s.step();
        if (!facts.wonAtStep && !bike->shown()) {
            facts.wonAtStep = e.time().physicsSteps;
            facts.wonAt = e.time().time;
            facts.finalX = bike->position().x;
        }
    }
    auto t1 = Clock::now();
    facts.steps = e.time().physicsSteps;
    if (!facts.wonAtStep) facts.finalX = bike->position().x;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// A bare copy of the engine's Box2D world: same bodies, fixtures, masses, joints.
struct BareWorld {
    b2World world{b2Vec2(0, -9.81f)};
    b2WheelJoint* front = nullptr;
    b2WheelJoint* back = nullptr;
};

void copyWorld(b2World& from, BareWorld& to, b2Body* frontWheel, b2Body* backWheel) {
    to.world.SetGravity(from.GetGravity());
    std::unordered_map<b2Body*, b2Body*> map;
    for (b2Body* b = from.GetBodyList(); b; b = b->GetNext()) {
        b2BodyDef d;
        d.type = b->GetType();
        d.position = b->GetPosition();
        d.angle = b->GetAngle();
        d.linearVelocity = b->GetLinearVelocity();
        d.angularVelocity = b->GetAngularVelocity();
        d.linearDamping = b->GetLinearDamping();
        d.angularDamping = b->GetAngularDamping();
        d.gravityScale = b->GetGravityScale();
        d.fixedRotation = b->IsFixedRotation();
        d.bullet = b->IsBullet();
        d.enabled = b->IsEnabled();
        b2Body* nb = to.world.CreateBody(&d);
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2FixtureDef fd;
            fd.shape = f->GetShape();
            fd.density = f->GetDensity();
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.isSensor = f->IsSensor();
            fd.filter = f->GetFilterData();
            nb->CreateFixture(&fd);
        }
        b2MassData m;
        b->GetMassData(&m);
        if (d.type == b2_dynamicBody) nb->SetMassData(&m);
        map[b] = nb;
    }
    for (b2Joint* j = from.GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() == e_wheelJoint) {
            auto* w = static_cast<b2WheelJoint*>(j);
            b2WheelJointDef d;
            d.bodyA = map[w->GetBodyA()];
            d.bodyB = map[w->GetBodyB()];
            d.localAnchorA = w->GetLocalAnchorA();
            d.localAnchorB = w->GetLocalAnchorB();
            d.localAxisA = w->GetLocalAxisA();
            d.stiffness = w->GetStiffness();
            d.damping = w->GetDamping();
            d.enableLimit = w->IsLimitEnabled();
            d.lowerTranslation = w->GetLowerLimit();
            d.upperTranslation = w->GetUpperLimit();
            d.collideConnected = w->GetCollideConnected();
            auto* nj = static_cast<b2WheelJoint*>(to.world.CreateJoint(&d));
            if (w->GetBodyB() == frontWheel) to.front = nj;
            if (w->GetBodyB() == backWheel) to.back = nj;
        } else if (j->GetType() == e_revoluteJoint) {
            auto* r = static_cast<b2RevoluteJoint*>(j);
            b2RevoluteJointDef d;
            d.bodyA = map[r->GetBodyA()];
            d.bodyB = map[r->GetBodyB()];
            d.localAnchorA = r->GetLocalAnchorA();
            d.localAnchorB = r->GetLocalAnchorB();
            d.referenceAngle = r->GetReferenceAngle();
            d.enableLimit = r->IsLimitEnabled();
            d.lowerAngle = r->GetLowerLimit();
            d.upperAngle = r->GetUpperLimit();
            d.collideConnected = r->GetCollideConnected();
            to.world.CreateJoint(&d);
        }
    }
}

// The same number of steps in bare Box2D, with the drive's motor settings by hand:
// both wheels held for 4 s, then the front wheel driven at -3000 deg/s, torque 21;
// at the step the engine's bike won, the bike's bodies leave the world here too.
double bareRun(const RunFacts& facts, float& finalX) {
    uint64_t steps = facts.steps;
    std::string dir = tempDir("bare");
    knobby::Session s(options(dir));
    s.useHeadless();
    s.start();
    kb::Engine& e = s.engine();
    e.physics2d().flush();
    auto body = [&](const char* name) { return kb::box2dBody(*e.find(name)->get<kb::RigidBody2D>()); };
    BareWorld bare;
    copyWorld(*kb::box2dWorld(e.physics2d()), bare, body("FrontWheel"), body("BackWheel"));
    b2Body* chassis = nullptr;
    b2Vec2 start = body("Vehicle")->GetPosition();
    for (b2Body* b = bare.world.GetBodyList(); b; b = b->GetNext())
        if (b->GetPosition() == start) chassis = b;
    const float speed = -3000.f * b2_pi / 180.f;
    const uint64_t release = static_cast<uint64_t>(4.0 / 0.02);
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < steps; ++i) {
        if (i < release) {
            bare.back->EnableMotor(true);
            bare.front->EnableMotor(true);
            bare.back->SetMotorSpeed(0);
            bare.back->SetMaxMotorTorque(100);
            bare.front->SetMotorSpeed(0);
            bare.front->SetMaxMotorTorque(100);
        } else {
            if (i == release) bare.back->EnableMotor(false);
            bare.front->EnableMotor(true);
            bare.front->SetMotorSpeed(speed);
            bare.front->SetMaxMotorTorque(21);
        }
        bare.world.Step(0.02f, 8, 3);
        if (i + 1 == facts.wonAtStep) {
            if (chassis) finalX = chassis->GetPosition().x;
            for (b2Body* b = bare.world.GetBodyList(); b; b = b->GetNext())
                if (b->GetType() == b2_dynamicBody) b->SetEnabled(false);
        }
    }
    auto t1 = Clock::now();
    if (!facts.wonAtStep) finalX = chassis ? chassis->GetPosition().x : 0;
    std::filesystem::remove_all(dir);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Peak resident memory of a child process running knobby with these arguments,
// in MiB. A windowed child is stopped after the given seconds.
double childPeakMiB(const std::string& exe, std::vector<std::string> args, double stopAfter) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int null = open("/dev/null", 1);
        dup2(null, 1);
        dup2(null, 2);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    double hwm = 0;
    if (stopAfter > 0) {
        // A window never ends by itself: read its high-water mark, then stop it.
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
        std::ifstream st("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(st, line);)
            if (line.rfind("VmHWM:", 0) == 0) hwm = std::stod(line.substr(6)) / 1024.0;
        kill(pid, SIGTERM);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    return stopAfter > 0 ? hwm : static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    kb::Log::get().setEcho(false);

    std::string dir = tempDir("engine");
    kb::Driver script = kb::Driver::load(std::string(KNOBBY_ASSETS) + "/scripts/level1.win");
    std::vector<double> eng, bare;
    RunFacts facts;
    float bareX = 0;
    for (int r = 0; r < runs; ++r) {
        std::filesystem::remove_all(dir);
        facts = RunFacts{};
        eng.push_back(engineRun(dir, script, facts));
        bare.push_back(bareRun(facts, bareX));
    }
    std::filesystem::remove_all(dir);
    // Engine and bare runs alternate, so both see the same machine; the ratio is
    // the median of the per-pair ratios.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };
    std::vector<double> ratios;
    for (size_t i = 0; i < eng.size(); ++i) ratios.push_back(eng[i] / bare[i]);
    double e = median(eng);
    double b = median(bare);
    std::printf("level1, %.0f s of game time, its winning script (gas held): %llu physics steps, %d frames (median of %d"
                " interleaved runs)\n",
                kGameSeconds, static_cast<unsigned long long>(facts.steps), static_cast<int>(kGameSeconds * kFps), runs);
    if (facts.wonAtStep)
        std::printf("  won at %.2f s of game time (step %llu); the bike then leaves both worlds\n", facts.wonAt,
                    static_cast<unsigned long long>(facts.wonAtStep));
    else
        std::printf("  NOT won: the script no longer wins level1\n");
    std::printf("  engine      %8.2f ms  (%.0fx real time; bike at x=%.1f)\n", e, kGameSeconds * 1000 / e, facts.finalX);
    std::printf("  bare Box2D  %8.2f ms  (%.2f us per step; bike at x=%.1f)\n", b, b * 1000 / double(facts.steps), bareX);
    std::printf("  ratio engine / bare Box2D: %.2f median (%.2f to %.2f)  (target at most 1.50)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("  60 s run under 60 ms: %s\n", e < 60 ? "yes" : "no");

    std::string exe = std::filesystem::path(argv[0]).parent_path() / "knobby";
    if (std::filesystem::exists(exe)) {
        std::string mem = tempDir("mem");
        double headless = childPeakMiB(exe, {"--headless", "--scene", "level1", "--seconds", "60", "--data-dir", mem}, 0);
        std::printf("peak memory, headless run of level1: %.1f MiB  (target under 40)\n", headless);
        if (std::getenv("DISPLAY")) {
            double windowed = childPeakMiB(exe, {"--scene", "level1", "--data-dir", mem}, 6);
            std::printf("peak memory, windowed run of level1: %.1f MiB  (target under 120)\n", windowed);
        } else {
            std::printf("peak memory, windowed run: no display (run under Xvfb to measure)\n");
        }
        std::filesystem::remove_all(mem);
    }
    return 0;
}
