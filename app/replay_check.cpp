/*
 * Turns a replay file into driver lines, plays them in a session and words the result. The reader
 * accepts two formats and gives both the same shape, so the caller parses one kind of input text.
 * Playing needs a session already started, since the panels that decide the result are looked up
 * in the loaded scene before the first frame.
 */
#include "app/replay_check.h"

#include <cstdio>

#include "platform/controls.h"
#include "platform/replay_file.h"
#include "ride/run_time.h"
#include "ride/timer.h"

namespace knobby {

ReplaySource readReplaySource(const std::string& path) {
    ReplaySource src;
    kb::ReplayData data;
    std::string why;
    if (kb::loadReplay(path, data, why)) {
        src.scene = data.scene;
        src.inputs = data.inputs;
        src.saved = true;
        src.judged = data.outcome != kb::ReplayData::Unfinished;
        // An unfinished run becomes Quit here, but judged stays false, so runReplay does not
        // compare that end.
        src.end = data.outcome == kb::ReplayData::Won ? RunEnd::Won : data.outcome == kb::ReplayData::Lost ? RunEnd::Lost : RunEnd::Quit;
        src.runTime = data.runTime;
        return src;
    }
    if (why == "no such file") throw kb::AssetError(path + ":0: cannot open replay (no such file)");
    // The reason is matched by its exact text: only "not a replay file" falls through to the
    // recording reader.
    if (why != "not a replay file") throw kb::AssetError(path + ":0: " + why);
    // Not a saved replay: a recording, whose first scene line names where it starts.
    src.inputs = kb::Driver::readScript(path);
    kb::Driver d = kb::Driver::parse(src.inputs, path);
    if (!d.stamped()) throw kb::AssetError(path + ":0: neither a replay nor a recording with physics steps (@N)");
    // Later scene marks are ignored; with none, scene stays empty and Session::start takes the
    // build list's first.
    for (const kb::DriverCommand& c : d.commands())
        if (c.kind == kb::DriverCommand::SceneMark) {
            src.scene = c.name;
            break;
        }
    return src;
}

ReplayCheck playReplay(Session& session, kb::Driver& driver) {
    kb::Engine& e = session.engine();
    ReplayCheck check;
    // Played with the controls it was played with, where it says them.
    const kb::Controls own = e.input().controls();
    if (!driver.controls().empty() && !kb::readControlsText(driver.controls(), e.input().controls())) {
        e.input().controls() = own;
        throw kb::AssetError("the replay's controls line does not read: " + driver.controls());
    }
    kb::ObjectRef win(e.find("WinPanel")), lose(e.find("LosePanel"));
    auto over = [&](kb::Engine&) { return (win && win->shown()) || (lose && lose->shown()); };
    session.runHeadless(&driver, over);
    e.input().controls() = own;
    // The win panel is asked first, so a run showing both panels counts as won.
    if (win && win->shown()) check.end = RunEnd::Won;
    else if (lose && lose->shown()) check.end = RunEnd::Lost;
    check.runTime = ride::timer::totaltime;
    check.endStep = e.sceneSteps();
    check.scene = e.activeSceneName();
    return check;
}

std::string describeReplay(const ReplayCheck& check) {
    int minutes;
    float seconds;
    ride::splitRunTime(check.runTime, minutes, seconds);
    char line[160];
    // Null for Quit, which selects the wording without a run time.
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
