// What the engine costs over bare Box2D on a Ride level, and how much memory a
// run takes. Prints times and their ratio; the targets are in the summary lines.
//
//   knobby_bench [--runs N]
//
// 1. "level1" headless for 60 s of game time with the gas held (every callback,
//    routine, input and the headless render path), against the same bodies,
//    fixtures and joints copied into a bare b2World and stepped as often, with
//    the same motor settings written by hand. Engine and bare runs take turns
//    (engine, bare, engine, bare, ...), each pair gives a ratio, and the median
//    of those is the result: for the ridden part of the run (until the bike
//    leaves the world at the win) and for the whole run. Times are the thread's
//    CPU time, so other work on the machine that takes the processor away
//    between our steps does not count; what it does to caches and clocks lands
//    on both runs of a pair alike.
// 2. Peak memory of a headless run and, when a display is there, of a windowed one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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
#include "platform/physics/physics2d.h"
#include "ride/buttons.h"

namespace {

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

// The thread's CPU time in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// What a run did, so the bare run can do the same.
struct RunFacts {
    uint64_t steps = 0;
    uint64_t wonAtStep = 0;  // the step after which the bike left the world (0: never)
    double wonAt = 0;        // game time of the win
    float finalX = 0;
};

// How long one run took: until the bike left the world (the whole run when it never did), and in all.
struct RunTimes {
    double ridden = 0;
    double whole = 0;
};

// The whole engine: level1 driven by its winning script (the gas held from the
// start), for 60 s of game time. The win hides the bike, which leaves the world.
RunTimes engineRun(const std::string& dataDir, const kb::Driver& script, RunFacts& facts) {
    knobby::Session s(options(dataDir));
    s.useHeadless();
    s.start();
    kb::Engine& e = s.engine();
    kb::Driver driver = script;
    kb::Object* bike = e.find("Vehicle");
    int frames = static_cast<int>(kGameSeconds * kFps);
    RunTimes t;
    double t0 = cpuMs();
    for (int i = 0; i < frames; ++i) {
        driver.run(e, e.time().unscaledTime + 1.0 / kFps);
        s.step();
        if (!facts.wonAtStep && !bike->shown()) {
            t.ridden = cpuMs() - t0;
            facts.wonAtStep = e.time().physicsSteps;
            facts.wonAt = e.time().time;
            facts.finalX = bike->position().x;
        }
    }
    t.whole = cpuMs() - t0;
    if (!facts.wonAtStep) t.ridden = t.whole;
    facts.steps = e.time().physicsSteps;
    if (!facts.wonAtStep) facts.finalX = bike->position().x;
    return t;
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
RunTimes bareRun(const RunFacts& facts, float& finalX) {
    uint64_t steps = facts.steps;
    std::string dir = tempDir("bare");
    knobby::Session s(options(dir));
    s.useHeadless();
    s.start();
    kb::Engine& e = s.engine();
    e.physics2d().flush();
    auto body = [&](const char* name) { return kb::box2dBody(e.physics2d().backend(), e.find(name)->get<kb::RigidBody2D>()->handle()); };
    BareWorld bare;
    copyWorld(*kb::box2dWorld(e.physics2d().backend()), bare, body("FrontWheel"), body("BackWheel"));
    b2Body* chassis = nullptr;
    b2Vec2 start = body("Vehicle")->GetPosition();
    for (b2Body* b = bare.world.GetBodyList(); b; b = b->GetNext())
        if (b->GetPosition() == start) chassis = b;
    const float speed = -3000.f * b2_pi / 180.f;
    const uint64_t release = static_cast<uint64_t>(4.0 / 0.02);
    RunTimes t;
    double t0 = cpuMs();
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
            t.ridden = cpuMs() - t0;
            if (chassis) finalX = chassis->GetPosition().x;
            for (b2Body* b = bare.world.GetBodyList(); b; b = b->GetNext())
                if (b->GetType() == b2_dynamicBody) b->SetEnabled(false);
        }
    }
    t.whole = cpuMs() - t0;
    if (!facts.wonAtStep) t.ridden = t.whole;
    if (!facts.wonAtStep) finalX = chassis ? chassis->GetPosition().x : 0;
    std::filesystem::remove_all(dir);
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
    int runs = 11;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    kb::Log::get().setEcho(false);

    std::string dir = tempDir("engine");
    kb::Driver script = kb::Driver::load(std::string(KNOBBY_ASSETS) + "/scripts/level1.win");
    // One pair first that counts for nothing: files, caches and allocators warm up.
    std::vector<RunTimes> eng, bare;
    RunFacts facts;
    float bareX = 0;
    for (int r = -1; r < runs; ++r) {
        std::filesystem::remove_all(dir);
        facts = RunFacts{};
        RunTimes e = engineRun(dir, script, facts);
        RunTimes b = bareRun(facts, bareX);
        if (r < 0) continue;
        eng.push_back(e);
        bare.push_back(b);
    }
    std::filesystem::remove_all(dir);
    auto column = [](const std::vector<RunTimes>& v, double RunTimes::*part) {
        std::vector<double> out;
        for (auto& t : v) out.push_back(t.*part);
        return out;
    };
    auto ratios = [&](double RunTimes::*part) {
        std::vector<double> out;
        for (size_t i = 0; i < eng.size(); ++i) out.push_back(eng[i].*part / bare[i].*part);
        return out;
    };
    std::printf("level1, %.0f s of game time, its winning script (gas held): %llu physics steps, %d frames; "
                "%d engine and bare runs taking turns, thread CPU time\n",
                kGameSeconds, static_cast<unsigned long long>(facts.steps), static_cast<int>(kGameSeconds * kFps), runs);
    if (facts.wonAtStep)
        std::printf("  won at %.2f s of game time (step %llu); the bike then leaves both worlds\n", facts.wonAt,
                    static_cast<unsigned long long>(facts.wonAtStep));
    else
        std::printf("  NOT won: the script no longer wins level1 (the ridden part is the whole run)\n");
    uint64_t riddenSteps = facts.wonAtStep ? facts.wonAtStep : facts.steps;
    struct Part {
        const char* name;
        double RunTimes::*member;
        uint64_t steps;
    } parts[] = {{"ridden part", &RunTimes::ridden, riddenSteps}, {"whole run", &RunTimes::whole, facts.steps}};
    double wholeEngine = median(column(eng, &RunTimes::whole));
    for (auto& p : parts) {
        auto r = ratios(p.member);
        double e = median(column(eng, p.member)), b = median(column(bare, p.member));
        std::printf("  %-12s engine %8.2f ms, bare Box2D %8.2f ms (%.2f us per step), medians; "
                    "ratio median %.3f (pairs %.3f to %.3f)\n",
                    p.name, e, b, b * 1000 / double(p.steps), median(r), *std::min_element(r.begin(), r.end()),
                    *std::max_element(r.begin(), r.end()));
    }
    std::printf("  bike at x=%.1f in the engine, x=%.1f in bare Box2D\n", facts.finalX, bareX);
    std::printf("  ratio engine / bare Box2D, ridden part: %.2f  (target at most 1.50)\n", median(ratios(&RunTimes::ridden)));
    std::printf("  ratio engine / bare Box2D, whole run:   %.2f  (target at most 1.50)\n", median(ratios(&RunTimes::whole)));
    std::printf("  60 s run under 60 ms: %s  (%.0fx real time)\n", wholeEngine < 60 ? "yes" : "no", kGameSeconds * 1000 / wholeEngine);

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
