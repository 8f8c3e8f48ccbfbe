/*
 * Reads what a run's file says, plays its inputs again and lists where the two part.
 * readReplaySource fills the file's side and playReplay the replayed side; replayMismatches
 * compares them, and describeReplay puts the replayed side into one line. playReplay needs a
 * session whose scene is already loaded, because it looks up the result panels before the first
 * frame. An unfinished run is RunEnd::Quit on both sides, so the two can be compared directly.
 */
#include "app/replay_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/input/controls.h"
#include "platform/play/replay_file.h"
#include "ride/replays.h"
#include "ride/run_time.h"
#include "ride/timer.h"

namespace knobby {

namespace {

// Commands of other kinds before the first scene mark are passed over; without a mark the answer
// is empty.
std::string firstSceneLine(const kb::Driver& d) {
    for (const kb::DriverCommand& c : d.commands())
        if (c.kind == kb::DriverCommand::SceneMark) return c.name;
    return "";
}

}  // namespace

ReplaySource readReplaySource(const std::string& path) {
    ReplaySource src;
    kb::ReplayData data;
    std::string why;
    if (kb::loadReplay(path, data, why)) {
        src.scene = data.scene;
        src.inputs = data.inputs;
        src.saved = true;
        src.judged = data.outcome != kb::ReplayData::Unfinished;
        src.end = data.outcome == kb::ReplayData::Won ? RunEnd::Won : data.outcome == kb::ReplayData::Lost ? RunEnd::Lost : RunEnd::Quit;
        src.runTime = data.runTime;
        src.endStep = data.endStep;
        src.longestFrame = ride::longestFrameOf(data.inputs);
        // Taken from the inputs themselves and kept beside data.scene, so that replayMismatches
        // can tell when a file names one level and carries the inputs of another.
        src.riddenIn = firstSceneLine(kb::Driver::parse(data.inputs, path));
        src.parts = data.parts.size();
        src.states = std::move(data.states);
        src.stepsPerSample = data.stepsPerSample;
        return src;
    }
    // The wording of why picks the path: only "not a replay file" goes on to be read as a
    // recording, so these texts must stay in step with loadReplay's.
    if (why == "no such file") throw kb::AssetError(path + ":0: cannot open replay (no such file)");
    if (why != "not a replay file") throw kb::AssetError(path + ":0: " + why);
    // Not a saved replay: a recording, whose first scene line names where it starts.
    src.inputs = kb::Driver::readScript(path);
    kb::Driver d = kb::Driver::parse(src.inputs, path);
    // A plain driver script parses too, but without step stamps it is refused here.
    if (!d.stamped()) throw kb::AssetError(path + ":0: neither a replay nor a recording with physics steps (@N)");
    src.scene = src.riddenIn = firstSceneLine(d);
    return src;
}

ReplayCheck playReplay(Session& session, kb::Driver& driver, uint64_t endStep) {
    kb::Engine& e = session.engine();
    ReplayCheck check;
    // Played with the controls it was played with, where it says them.
    const kb::Controls own = e.input().controls();
    if (!driver.controls().empty() && !kb::readControlsText(driver.controls(), e.input().controls())) {
        e.input().controls() = own;
        throw kb::AssetError("the replay's controls line does not read: " + driver.controls());
    }
    kb::ObjectRef win(e.find("WinPanel")), lose(e.find("LosePanel"));
    // A second of steps past the end the file names: the run went another way.
    const uint64_t giveUp = endStep ? endStep + 50 : 0;
    auto over = [&](kb::Engine& en) {
        return (win && win->shown()) || (lose && lose->shown()) || (giveUp && en.sceneSteps() > giveUp);
    };
    session.runHeadless(&driver, over);
    e.input().controls() = own;
    // The run can also stop because its inputs ended or it was given up, so the panels are asked
    // again. With neither showing, end stays Quit; if both showed, the win would count.
    if (win && win->shown()) check.end = RunEnd::Won;
    else if (lose && lose->shown()) check.end = RunEnd::Lost;
    check.runTime = ride::timer::totaltime;
    check.endStep = e.sceneSteps();
    // The step the run ended on, not the frame its panel showed in (a slow
    // frame runs several steps).
    if (auto* kept = e.findComponent<ride::RunReplays>()) {
        // The kept step replaces the scene's count only for a run that was won or lost, and only
        // when one was noted (not 0).
        if (check.end != RunEnd::Quit && kept->run().endStep) check.endStep = kept->run().endStep;
        check.parts = kept->run().parts.size();
        check.states = kept->run().states;
    }
    check.scene = e.activeSceneName();
    return check;
}

float runTimeAllowance(float recordedLongestFrame, float replayFrame) {
    // A file that does not say (an older one) is taken as a run at 30 frames a second.
    const float recorded = recordedLongestFrame > 0 ? recordedLongestFrame : 1.f / 30;
    // With no longest frame in the file and a replay at 60 frames a second, a physics step of 0.02
    // s gives 5 * (0.0333 + 0.0167) + 0.02 + 0.001, about 0.271 s.
    return 5 * (recorded + replayFrame) + kb::gameTime().fixedDeltaTime + 1e-3f;
}

std::vector<std::string> replayMismatches(const ReplaySource& said, const ReplayCheck& got, float replayFrame) {
    std::vector<std::string> out;
    auto endName = [](RunEnd e) { return e == RunEnd::Won ? "won" : e == RunEnd::Lost ? "lost" : "unfinished"; };
    char line[200];
    // At most one phrase about the level: a file at odds with its own inputs is reported before
    // the scene the replay ended in is looked at.
    if (!said.riddenIn.empty() && said.scene != said.riddenIn)
        out.push_back("the level: it says " + said.scene + ", its inputs were ridden in " + said.riddenIn);
    else if (!said.scene.empty() && said.scene != got.scene)
        out.push_back("the level: it says " + said.scene + ", the replay is " + got.scene);
    // The steps are compared only when the ends agree, since a run that ended another way would be
    // expected to stop on another step.
    if (said.end != got.end) out.push_back(std::string("the end: it says ") + endName(said.end) + ", the replay is " + endName(got.end));
    else if (said.endStep != got.endStep) {
        std::snprintf(line, sizeof line, "the end step: it says %llu, the replay ends on %llu",
                      static_cast<unsigned long long>(said.endStep), static_cast<unsigned long long>(got.endStep));
        out.push_back(line);
    }
    // The bike rides where the file's samples have it (to their 1/256 m),
    // which a file made for another level or another bike does not.
    if (said.parts && said.parts == got.parts) {
        // Only the samples both runs have are compared; what the longer one has beyond them is not
        // judged here.
        const size_t n = std::min(said.states.size(), got.states.size()) / said.parts;
        for (size_t i = 0; i < n; ++i) {
            // States lie sample after sample, so with 3 parts sample 4 begins at index 12. Only
            // the first part of each sample is compared.
            const kb::PartState& a = said.states[i * said.parts];
            const kb::PartState& b = got.states[i * said.parts];
            // Rounding to 1/256 m moves a place by less than 0.004 m, so 0.01 m leaves room for
            // it.
            if (std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.01f) {
                std::snprintf(line, sizeof line, "the ride: from step %zu the bike is not where the file has it (%.2f, %.2f against %.2f, %.2f)",
                              i * said.stepsPerSample, static_cast<double>(a.x), static_cast<double>(a.y),
                              static_cast<double>(b.x), static_cast<double>(b.y));
                out.push_back(line);
                // The first departure is enough: once the bike is elsewhere, later samples would
                // mostly repeat it.
                break;
            }
        }
    } else if (said.parts) {
        out.push_back("the ride: the file samples " + std::to_string(said.parts) + " parts, the replayed bike has " +
                      std::to_string(got.parts));
    }
    const float allowed = runTimeAllowance(said.longestFrame, replayFrame);
    // A NaN run time needs its own test, because comparing NaN with the allowance is false and
    // would let it pass.
    if (!std::isfinite(said.runTime) || std::fabs(said.runTime - got.runTime) > allowed) {
        std::snprintf(line, sizeof line, "the run time: it says %.3f s, the replay gives %.3f s (%.3f s allowed)",
                      static_cast<double>(said.runTime), static_cast<double>(got.runTime), static_cast<double>(allowed));
        out.push_back(line);
    }
    return out;
}

std::string describeReplay(const ReplayCheck& check) {
    int minutes;
    float seconds;
    ride::splitRunTime(check.runTime, minutes, seconds);
    char line[160];
    // Stays null for an unfinished run, which picks the wording without a run time.
    const char* what = check.end == RunEnd::Won ? "won in" : check.end == RunEnd::Lost ? "lost after" : nullptr;
    if (what)
        std::snprintf(line, sizeof line, "%s %s %s (%.3f s, step %llu)", check.scene.c_str(), what,
                      ride::runTimeText(minutes, seconds).c_str(), static_cast<double>(check.runTime),
                      static_cast<unsigned long long>(check.endStep));
    else
        std::snprintf(line, sizeof line, "%s did not finish: the recording ends on step %llu", check.scene.c_str(),
                      static_cast<unsigned long long>(check.endStep));
    return line;
}

}  // namespace knobby
