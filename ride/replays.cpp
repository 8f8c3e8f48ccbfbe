#include "ride/replays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "platform/core/app.h"
#include "platform/input/controls.h"
#include "platform/physics/physics2d.h"
#include "platform/play/recorder.h"
#include "platform/store/store.h"
#include "ride/best_run.h"
#include "ride/buttons.h"
#include "ride/direction_pairs.h"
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
std::string rivalReplayPath(const std::string& level) { return replayPath(level, "rival"); }
std::string bestReplayPath(const std::string& level) {
    return bestReplayFile(kb::engine().store(), kb::dataDir(), level);
}

bool readReplay(const std::string& path, kb::ReplayData& out) {
    if (path.empty()) return false;
    std::string why;
    if (kb::loadReplay(path, out, why)) return true;
    if (why != "no such file") kb::logInfo("replay " + path + " skipped: " + why);
    return false;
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
    // A run being watched is not a run of the player's.
    if (ReplayWatch::watching()) {
        ended = saved = true;
        return;
    }
    data.scene = kb::engine().activeSceneName();
    // The physics it is ridden with goes with it: a server checks it with the same.
    data.physics = kb::physicsVersion(kb::engine().assetsDir(), data.scene);
    data.stepsPerSample = kStepsPerSample;
    if (vehicle) vehicleParts(*vehicle.get(), parts, data.parts);
    lastAngle.assign(parts.size(), 0);
    // Room for a long run up front: sampling never allocates in the common case.
    data.states.reserve(parts.size() * 25 * 240);
    data.flags.reserve(25 * 240);
    if (kb::InputRecorder* rec = kb::engine().recorder()) rec->startCapture();
    if (!parts.empty()) keeper = this;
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

// The pickups taken and the end of the run, as the physics step `step` finds
// them; true when the run has ended.
bool RunReplays::noteEnd(uint64_t step) {
    if (Score::scoreAmount > pickups) {
        pickups = Score::scoreAmount;
        data.pickupSteps.push_back(static_cast<uint32_t>(step));
    }
    if (!timer::finished()) return false;
    ended = true;
    data.endStep = static_cast<uint32_t>(step);
    return true;
}

void RunReplays::onPhysicsStep() {
    if (ended || parts.empty()) return;
    const uint64_t step = kb::engine().sceneSteps();
    if (noteEnd(step)) return;
    if (step % kStepsPerSample == 0 && step / kStepsPerSample == data.flags.size()) sample();
}

void RunReplays::onUpdate() {
    if (!ended) longestFrame = std::max(longestFrame, kb::gameTime().deltaTime);
    // A run that ended in this frame's physics is kept now, as the next step
    // would find it: no step comes between.
    if (!ended && !saved && !parts.empty()) noteEnd(kb::engine().sceneSteps());
    if (ended && !saved) save();
}

float longestFrameOf(const std::string& inputs) {
    static constexpr std::string_view kHead = "# longest frame ";
    for (size_t at = 0; at < inputs.size();) {
        size_t end = inputs.find('\n', at);
        if (end == std::string::npos) end = inputs.size();
        std::string_view line(inputs.data() + at, end - at);
        if (line.rfind(kHead, 0) == 0) {
            float s = std::strtof(std::string(line.substr(kHead.size())).c_str(), nullptr);
            return std::isfinite(s) && s > 0 ? s : 0;
        }
        if (line.empty() || line[0] != '#') break;  // the comments come first
        at = end + 1;
    }
    return 0;
}

// A run left before its end (home from the pause panel) is not kept; one that
// ended in the frame the scene goes is.
void RunReplays::onDestroy() {
    if (keeper == this && saved) keeper = nullptr;
    if (saved) return;
    if (!parts.empty() && (ended || noteEnd(kb::engine().sceneSteps()))) {
        save();
        return;
    }
    if (keeper == this) keeper = nullptr;
    if (kb::InputRecorder* rec = kb::engine().recorder()) rec->stopCapture();
}

RunReplays* RunReplays::keeper = nullptr;

void RunReplays::keepBestTime(const std::string& level, float time) {
    if (RunReplays* k = keeper; k && !k->saved && k->data.scene == level) {
        k->bestAsked = true;
        return;
    }
    keepBestRun(kb::engine().store(), kb::dataDir(), level, time, nullptr);
}

void RunReplays::save() {
    saved = true;
    if (keeper == this) keeper = nullptr;
    kb::InputRecorder* rec = kb::engine().recorder();
    // A run that ended before its clock started has no time to prove.
    if (!timer::timedToTheEnd()) {
        if (rec) rec->stopCapture();
        return;
    }
    data.outcome = win && win->shown() ? kb::ReplayData::Won : kb::ReplayData::Lost;
    data.runTime = timer::totaltime;
    if (rec) {
        // The run's controls come with it: keys replay as what they did then.
        char frame[48];
        std::snprintf(frame, sizeof frame, "# longest frame %.4f s\n", static_cast<double>(longestFrame));
        data.inputs = "# controls " + kb::controlsText(kb::engine().input().controls()) + "\n" + frame + rec->captured();
        rec->stopCapture();
    }
    // The replay stops where the run did.
    char quit[64];
    std::snprintf(quit, sizeof quit, "%.4f @%u quit\n", std::floor(kb::engine().time().unscaledTime * 10000) / 10000,
                  data.endStep);
    data.inputs += quit;
    // The last run and the best one are kept apart: a last run that cannot be
    // written never stops the best time from keeping its replay.
    const std::string last = lastReplayPath(data.scene);
    std::string why;
    if (!last.empty() && !kb::saveReplay(last, data, why)) kb::logError("replay not kept: " + why);
    if (bestAsked)
        keepBestRun(kb::engine().store(), kb::dataDir(), data.scene, data.runTime,
                    data.outcome == kb::ReplayData::Won ? &data : nullptr);
}

// ---- Ghost ----

void Ghost::declare(kb::Fields<Ghost>& f) {
    f.add("vehicle", &Ghost::vehicle).add("win", &Ghost::win).add("split", &Ghost::split).add("toggle", &Ghost::toggle);
    f.add("goalSplit", &Ghost::goalSplit);
    f.add("alpha", &Ghost::alpha).add("splitSeconds", &Ghost::splitSeconds);
    f.add("source", &Ghost::source).add("tint", &Ghost::tint);
    f.method("ToggleGhost", &Ghost::ToggleGhost);
}

bool Ghost::enabled() { return kb::engine().store().getString("Ghost") != "no"; }

void Ghost::ToggleGhost() {
    kb::Store& store = kb::engine().store();
    if (enabled()) store.setString("Ghost", "no");
    else store.remove("Ghost");
    if (kb::Object* g = ghostRoot.get()) g->setShown(haveBest && enabled());
    if (!enabled() && split) split->object().setShown(false);
    paintToggle();
    switchSeen = ++switchChanges;
}

unsigned Ghost::switchChanges = 0;

bool Ghost::rideRun(const kb::ReplayData& run) {
    if (run.scene != kb::engine().activeSceneName() || run.sampleCount() == 0 || !vehicle) return false;
    if (kb::Object* old = ghostRoot.get()) kb::engine().destroy(old);
    ghostRoot = {};
    ghostParts.clear();
    variant.clear();
    art = nullptr;
    best = run;
    haveBest = true;
    build();
    return true;
}

void Ghost::paintToggle() {
    if (!toggle) return;
    if (auto* img = toggle->get<kb::Image>()) img->color = enabled() ? kb::Color{0.18f, 0.8f, 0.44f, 1} : kb::Color{0.58f, 0.65f, 0.65f, 1};
}

void Ghost::onStart() {
    if (split) split->object().setShown(false);
    if (goalSplit) goalSplit->object().setShown(false);
    paintToggle();
    if (ReplayWatch::watching()) return;
    switchSeen = switchChanges;
    const std::string level = kb::engine().activeSceneName();
    const bool rival = source == "rival";
    const std::string path = rival ? rivalReplayPath(level) : bestReplayPath(level);
    haveBest = readReplay(path, best) && best.scene == level && best.sampleCount() > 0;
    if (haveBest && vehicle) build();
}

namespace {

// The sprite drawn for a part, as a translucent copy behind the player's vehicle.
void copySprite(const kb::SpriteRenderer& from, kb::Object& to, float alpha, kb::Color tint) {
    auto* s = to.add<kb::SpriteRenderer>();
    s->sprite = from.sprite;
    s->color = from.color;
    s->color.r *= tint.r;
    s->color.g *= tint.g;
    s->color.b *= tint.b;
    s->color.a *= alpha * tint.a;
    s->flipX = from.flipX;
    s->order = from.order - 10;
}

}  // namespace

void Ghost::build() {
    kb::Engine& e = kb::engine();
    kb::Object* root = e.createObject(source == "rival" ? "RivalGhostRider" : "Ghost");
    ghostRoot = kb::ObjectRef(root);
    kb::Object& v = *vehicle.get();
    for (const std::string& name : best.parts) {
        kb::Object* part = name.empty() ? &v : v.find(name);
        kb::Object* g = e.createObject("Ghost " + (name.empty() ? v.name() : name), root);
        ghostParts.push_back(g);
        int which = -1;
        if (part) {
            if (auto* sprite = part->get<kb::SpriteRenderer>()) copySprite(*sprite, *g, alpha, tint);
            // A rider's part rides in one direction only: the rider shows one of its two poses.
            for (kb::Object* a = part; a && a != &v; a = a->parent())
                if (kb::Object* p = a->parent(); p && p->get<swap>()) which = p->childCount() > 1 && p->child(1) == a ? 1 : 0;
            g->setLocalScale(part->localScale());
        }
        variant.push_back(which);
    }
    // The vehicle's picture sits on a child of its own, flipped with the direction.
    if (auto* b = v.get<Buttons>(); b && b->mySpriteRenderer && !ghostParts.empty()) {
        kb::SpriteRenderer& from = *b->mySpriteRenderer.get();
        kb::Object* pic = e.createObject("Ghost picture", ghostParts.front());
        pic->setLocalPosition(from.object().localPosition());
        pic->setLocalRotation(from.object().localRotation());
        pic->setLocalScale(from.object().localScale());
        copySprite(from, *pic, alpha, tint);
        art = pic->get<kb::SpriteRenderer>();
        artFlip = from.flipX;
    }
    root->setShown(enabled());
}

kb::PartState Ghost::stateAt(size_t part, double step) const {
    const size_t n = best.sampleCount(), parts = best.parts.size();
    double f = std::max(0.0, step / best.stepsPerSample);
    size_t i = std::min(static_cast<size_t>(f), n - 1);
    const kb::PartState& a = best.states[i * parts + part];
    if (i + 1 >= n) return a;
    const kb::PartState& b = best.states[(i + 1) * parts + part];
    const float t = static_cast<float>(f - static_cast<double>(i));
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.angle + (b.angle - a.angle) * t};
}

void Ghost::onLateUpdate() {
    // A ghost switch pressed (the one on the pause panel drives the best run's ghost).
    if (switchSeen != switchChanges) {
        switchSeen = switchChanges;
        if (kb::Object* g = ghostRoot.get()) g->setShown(haveBest && enabled());
    }
    kb::Object* root = ghostRoot.get();
    if (!root || !root->shown()) return;
    // Where the player's bike is drawn: between the last two steps, by how far
    // the clock has run into the next (a picture that draws nothing has whole steps).
    const kb::Engine& e = kb::engine();
    double step = static_cast<double>(e.sceneSteps());
    if (e.renderer() && e.renderer()->draws() && e.time().timeScale > 0)
        step = std::max(0.0, step - 1 + static_cast<double>(e.stepBlend()));
    const size_t n = best.sampleCount();
    const size_t sample = std::min(static_cast<size_t>(step / best.stepsPerSample), n - 1);
    const bool swapped = best.flags[sample] & 1;
    for (size_t p = 0; p < ghostParts.size(); ++p) {
        kb::Object* g = ghostParts[p];
        const bool shown = variant[p] < 0 || variant[p] == (swapped ? 1 : 0);
        if (g->shownSelf() != shown) g->setShown(shown);
        if (!shown) continue;
        kb::PartState st = stateAt(p, step);
        g->setPosition({st.x, st.y, 0});
        g->setRotation(kb::Quat::euler(0, 0, st.angle));
    }
    if (art) art->flipX = artFlip != swapped;
}

void Ghost::showSplit(kb::TextLabel* label, float seconds) {
    if (!label || !enabled()) return;
    char text[24];
    std::snprintf(text, sizeof text, "%+.2f", static_cast<double>(seconds));
    label->text = text;
    // Behind the best run in red, ahead of it in green.
    label->color = seconds > 0 ? kb::Color{0.95f, 0.3f, 0.25f, 1} : kb::Color{0.3f, 0.9f, 0.4f, 1};
    label->object().setShown(true);
    splitUntil = kb::engine().time().unscaledTime + splitSeconds;
}

void Ghost::onUpdate() {
    if (splitUntil >= 0 && kb::engine().time().unscaledTime >= splitUntil) {
        splitUntil = -1;
        if (split) split->object().setShown(false);
    }
    if (!haveBest || source == "rival") return;
    const double dt = kb::engine().time().fixedDeltaTime;
    if (Score::scoreAmount > pickups) {
        pickups = Score::scoreAmount;
        const size_t k = static_cast<size_t>(pickups) - 1;
        if (k < best.pickupSteps.size())
            showSplit(split.get(), static_cast<float>((static_cast<double>(kb::engine().sceneSteps()) - best.pickupSteps[k]) * dt));
    }
    if (!goalShown && timer::timedToTheEnd() && win && win->shown() && best.outcome == kb::ReplayData::Won) {
        goalShown = true;
        if (split) split->object().setShown(false);
        showSplit(goalSplit ? goalSplit.get() : split.get(), timer::totaltime - best.runTime);
        splitUntil = -1;  // the goal's split stays with the win panel
    }
}

// ---- Watching ----

namespace {

struct WatchState {
    bool pending = false;  // the next scene load is the replay's
    bool active = false;   // the running scene plays it
    kb::ReplayData data;
    std::string lines;     // the inputs the watch plays (read and checked before the scene loads)
    kb::Controls controls; // the controls the run was played with
    std::string back;      // where Escape returns
};
WatchState g_watch;

bool pauseButton(const std::string& name) {
    return name == "Pause" || name == "PauseOFF" || name == "ReplayPause" || name == "HomeFP";
}

// Lines that only pause or leave the run (by the run's controls): a watcher
// pauses with the watch's own button.
bool pauseOnly(const kb::DriverCommand& c, const kb::Controls& controls) {
    if (c.kind == kb::DriverCommand::KeyCmd) return c.key == kb::Key::Escape || controls.bound(kb::kBackAction, c.key);
    if (c.kind == kb::DriverCommand::PadCmd) return controls.bound(kb::kBackAction, c.pad);
    if (c.kind == kb::DriverCommand::Press || c.kind == kb::DriverCommand::Release) return pauseButton(c.name);
    return false;
}

// A finger on a pause or leave button touches nothing in the watch: it still
// lands, slides off a drive button and lifts as it did.
bool touchOnPause(const kb::DriverCommand& c) {
    return c.kind == kb::DriverCommand::TouchCmd && c.under == kb::DriverCommand::On && pauseButton(c.name);
}

// Reads a replay to watch: its inputs, line by line, without the ones that
// would only pause the run. False, with one log line, for a file that cannot
// be watched (then nothing changes).
bool readWatch(const std::string& path, WatchState& into) {
    kb::ReplayData data;
    if (!readReplay(path, data)) {
        if (!path.empty()) kb::logInfo("replay " + path + " cannot be watched");
        return false;
    }
    std::string lines;
    kb::Controls controls = kb::engine().input().controls();
    try {
        // A run kept without its controls plays with the player's.
        const std::string played = kb::Driver::parse(data.inputs, "replay of " + data.scene).controls();
        if (!played.empty() && !kb::readControlsText(played, controls))
            throw kb::AssetError("its controls line does not read: " + played);
        std::istringstream in(data.inputs);
        for (std::string l; std::getline(in, l);) {
            kb::Driver one = kb::Driver::parse(l + "\n", "replay");
            if (!one.commands().empty() && touchOnPause(one.commands().front()))
                lines += l.substr(0, l.rfind(" on ")) + " off\n";
            else if (one.commands().empty() || !pauseOnly(one.commands().front(), controls))
                lines += l + "\n";
        }
    } catch (const kb::AssetError& e) {
        kb::logError("replay " + path + " cannot be watched: " + e.what());
        return false;
    }
    into.data = std::move(data);
    into.lines = std::move(lines);
    into.controls = controls;
    into.pending = true;
    return true;
}

}  // namespace

void ReplayWatch::declare(kb::Fields<ReplayWatch>& f) {
    f.add("controls", &ReplayWatch::controls).add("bar", &ReplayWatch::bar).add("fill", &ReplayWatch::fill);
    f.add("speed", &ReplayWatch::speed).add("pausedIcon", &ReplayWatch::pausedIcon);
    f.method("WatchPause", &ReplayWatch::WatchPause).method("WatchSpeed", &ReplayWatch::WatchSpeed);
    f.method("WatchRestart", &ReplayWatch::WatchRestart).method("WatchBack", &ReplayWatch::WatchBack);
    f.method("WatchLast", &ReplayWatch::WatchLast);
}

bool ReplayWatch::watching() {
    // Asked by the scene's components as they first run, before the watch itself may have.
    return g_watch.active || (g_watch.pending && g_watch.data.scene == kb::engine().activeSceneName());
}

bool ReplayWatch::watch(const std::string& path, const std::string& back) {
    if (!readWatch(path, g_watch)) return false;
    g_watch.back = back;
    kb::gameTime().timeScale = 1;
    kb::engine().loadScene(g_watch.data.scene);
    return true;
}

void ReplayWatch::watchAtStart(const std::string& path) {
    if (readWatch(path, g_watch)) g_watch.back = "home";
}

void ReplayWatch::onStart() {
    const bool mine = g_watch.pending && g_watch.data.scene == kb::engine().activeSceneName();
    g_watch.pending = false;
    g_watch.active = mine;
    if (bar) bar->setShown(mine);
    if (!mine) return;
    // The drive stays where the replay presses it, out of the player's reach.
    if (controls) controls->setLocalPosition(controls->localPosition() + kb::Vec3{0, -4000, 0});
    // Nothing of the scene reacts to Escape, pauses or ends the run but the watch.
    std::vector<kb::Object*> stack(kb::engine().roots().begin(), kb::engine().roots().end());
    while (!stack.empty()) {
        kb::Object* o = stack.back();
        stack.pop_back();
        for (auto& c : o->components()) {
            const std::string& type = c->type().name;
            if (type == "main" || type == "Goal" || type == "EndGame" || type == "NextLevel") c->setEnabled(false);
        }
        for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
    }
    // Read and checked when the watch was asked for.
    driver = std::make_unique<kb::Driver>(kb::Driver::parse(g_watch.lines, "replay of " + g_watch.data.scene));
    driver->setJoinLate(true);
    playerControls = kb::engine().input().controls();
    kb::engine().input().controls() = g_watch.controls;
    endStep = g_watch.data.endStep;
    if (fill) fullWidth = fill->size.x;
    kb::Driver* d = driver.get();
    kb::engine().setInputFeed([d](kb::Engine& e) {
        // The player's keys do nothing but Escape here; the replay's own come after.
        e.input().dropQueuedKeys(kb::Key::Escape);
        d->feed(e, e.time().unscaledDeltaTime);
    });
    setScale();
}

void ReplayWatch::onDestroy() {
    if (driver) {
        kb::engine().setInputFeed(nullptr);
        driver.reset();
        kb::engine().input().controls() = playerControls;
    }
    if (g_watch.active) {
        g_watch.active = false;
        kb::gameTime().timeScale = 1;
    }
}

void ReplayWatch::setScale() {
    kb::gameTime().timeScale = paused || over ? 0.f : fast ? 2.f : 1.f;
    if (speed) speed->text = fast ? "2x" : "1x";
    if (pausedIcon) pausedIcon->setShown(paused);
}

void ReplayWatch::onPhysicsStep() {
    // The run stops where the recorded one ended.
    if (!driver || over || kb::engine().sceneSteps() < endStep) return;
    over = true;
    setScale();
}

void ReplayWatch::onUpdate() {
    if (!driver) return;
    if (kb::UIRect* f = fill.get()) {
        float done = endStep ? std::min(1.f, static_cast<float>(kb::engine().sceneSteps()) / static_cast<float>(endStep)) : 1.f;
        f->size.x = fullWidth * done;
        f->object().setLocalPosition({-fullWidth * (1 - done) / 2, 0, 0});
    }
    if (kb::engine().input().backPressed()) WatchBack();
}

void ReplayWatch::WatchPause() {
    paused = !paused;
    setScale();
}

void ReplayWatch::WatchSpeed() {
    fast = !fast;
    setScale();
}

void ReplayWatch::WatchRestart() {
    if (!driver) return;
    g_watch.pending = true;
    kb::gameTime().timeScale = 1;
    kb::engine().loadScene(g_watch.data.scene);
}

void ReplayWatch::WatchBack() {
    if (!driver) return;
    const std::string back = g_watch.back.empty() ? "home" : g_watch.back;
    kb::gameTime().timeScale = 1;
    kb::engine().loadScene(back);
}

void ReplayWatch::WatchLast() {
    const std::string scene = kb::engine().activeSceneName();
    watch(lastReplayPath(scene), scene);
}

void WatchBest::declare(kb::Fields<WatchBest>& f) { f.add("level", &WatchBest::level); }

void WatchBest::onEnable() {
    std::error_code ec;
    const std::string path = bestReplayPath(level);
    object().setShown(!path.empty() && std::filesystem::exists(path, ec));
}

void WatchBest::onPressCompleted() { ReplayWatch::watch(bestReplayPath(level), "levelmenu"); }

}  // namespace ride
