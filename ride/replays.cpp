#include "ride/replays.h"

#include <cmath>
#include <filesystem>

#include "platform/app.h"
#include "platform/physics2d.h"
#include "platform/recorder.h"
#include "ride/buttons.h"
#include "ride/lvlname.h"
#include "ride/score.h"
#include "ride/timer.h"

namespace ride {

namespace {

std::string replayPath(const std::string& level, const char* which) {
    if (kb::dataDir().empty() || level.empty()) return "";
    return kb::dataDir() + "/replays/" + level + "." + which + ".replay";
}

void collect(kb::Object& o, const std::string& path, std::vector<kb::Object*>& parts, std::vector<std::string>& names) {
    for (int i = 0; i < o.childCount(); ++i) {
        kb::Object* c = o.child(i);
        std::string p = path.empty() ? c->name() : path + "/" + c->name();
        if (c->get<kb::RigidBody2D>()) {
            parts.push_back(c);
            names.push_back(p);
        }
        collect(*c, p, parts, names);
    }
}

}  // namespace

std::string lastReplayPath(const std::string& level) { return replayPath(level, "last"); }
std::string bestReplayPath(const std::string& level) { return replayPath(level, "best"); }

bool readReplay(const std::string& path, kb::ReplayData& out) {
    if (path.empty()) return false;
    std::string why;
    if (kb::loadReplay(path, out, why)) return true;
    if (why != "no such file") kb::logInfo("replay " + path + " skipped: " + why);
    return false;
}

bool replacesBest(const kb::ReplayData* best, float runTime) {
    return !best || best->outcome != kb::ReplayData::Won || best->runTime < 1.0f || best->runTime >= runTime;
}

void vehicleParts(kb::Object& vehicle, std::vector<kb::Object*>& parts, std::vector<std::string>& names) {
    parts.clear();
    names.clear();
    parts.push_back(&vehicle);
    names.emplace_back();
    collect(vehicle, "", parts, names);
}

void RunReplays::declare(kb::Fields<RunReplays>& f) {
    f.add("vehicle", &RunReplays::vehicle).add("win", &RunReplays::win).add("lose", &RunReplays::lose);
}

void RunReplays::onStart() {
    data = {};
    data.scene = kb::engine().activeSceneName();
    data.stepsPerSample = kStepsPerSample;
    if (vehicle) vehicleParts(*vehicle.get(), parts, data.parts);
    lastAngle.assign(parts.size(), 0);
    // Room for a long run up front: sampling never allocates in the common case.
    data.states.reserve(parts.size() * 25 * 240);
    data.flags.reserve(25 * 240);
    if (kb::InputRecorder* rec = kb::engine().recorder()) rec->startCapture();
}

void RunReplays::sample() {
    for (size_t i = 0; i < parts.size(); ++i) {
        kb::Object* o = parts[i];
        kb::Vec3 p = o->position();
        // Unwrapped, so a spinning wheel's angle changes smoothly from sample to sample.
        float a = o->rotation().zAngle();
        float prev = lastAngle[i];
        if (!data.states.empty() || i > 0) a += 360.f * std::round((prev - a) / 360.f);
        lastAngle[i] = a;
        data.states.push_back({p.x, p.y, a});
    }
    data.flags.push_back(Buttons::swap ? 1 : 0);
}

void RunReplays::onPhysicsStep() {
    if (ended || parts.empty()) return;
    const uint64_t step = kb::engine().sceneSteps();
    if (Score::scoreAmount > pickups) {
        pickups = Score::scoreAmount;
        data.pickupSteps.push_back(static_cast<uint32_t>(step));
    }
    if (timer::finished()) {
        ended = true;
        data.endStep = static_cast<uint32_t>(step);
        return;
    }
    if (step % kStepsPerSample == 0 && step / kStepsPerSample == data.flags.size()) sample();
}

void RunReplays::onUpdate() {
    if (ended && !saved) save();
}

void RunReplays::save() {
    saved = true;
    kb::InputRecorder* rec = kb::engine().recorder();
    // A run that ended before its clock started has no time to prove.
    if (!timer::timedToTheEnd()) {
        if (rec) rec->stopCapture();
        return;
    }
    data.outcome = win && win->shown() ? kb::ReplayData::Won : kb::ReplayData::Lost;
    data.runTime = timer::totaltime;
    if (rec) {
        data.inputs = rec->captured();
        rec->stopCapture();
    }
    // The replay stops where the run did.
    char quit[64];
    std::snprintf(quit, sizeof quit, "%.4f @%u quit\n", std::floor(kb::engine().time().unscaledTime * 10000) / 10000,
                  data.endStep);
    data.inputs += quit;
    const std::string last = lastReplayPath(data.scene);
    if (last.empty()) return;
    std::string why;
    if (!kb::saveReplay(last, data, why)) {
        kb::logError("replay not kept: " + why);
        return;
    }
    if (data.outcome != kb::ReplayData::Won) return;
    const std::string best = bestReplayPath(data.scene);
    kb::ReplayData old;
    std::string oldWhy;
    bool haveOld = kb::loadReplay(best, old, oldWhy);
    if (!replacesBest(haveOld ? &old : nullptr, data.runTime)) return;
    // A damaged best is kept aside, never overwritten.
    std::error_code ec;
    if (!haveOld && oldWhy != "no such file") {
        std::filesystem::rename(best, best + ".damaged", ec);
        kb::logInfo("replay " + best + " skipped: " + oldWhy + "; kept as " + best + ".damaged");
    }
    if (!kb::saveReplay(best, data, why)) kb::logError("best replay not kept: " + why);
}

}  // namespace ride
