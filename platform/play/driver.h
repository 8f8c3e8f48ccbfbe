// The driver: a script of timed inputs and checks that plays a run without a
// player. One command per line, "TIME COMMAND [ARGS]", TIME in seconds of
// unscaled time; '#' lines and blank lines are ignored. Commands run at the
// first frame whose unscaled time reaches TIME, in file order, before that
// frame's phases:
//   press NAME | release NAME | click NAME     pointer on the shown object NAME
//   key NAME down|up                           escape left right up down space enter backspace tab lshift
//                                              rshift rctrl, the letters a to z and the digits 0 to 9
//   type TEXT                                  typed text, as a keyboard's text input gives it
//   mouse DX DY                                pointer motion for this frame, in pixels (right, up) at the
//                                              axes' own scale (a recording writes the player's mouse so)
//   wheel DX DY                                mouse wheel notches for this frame (right, away from the player)
//   pad BUTTON down|up                         a pad button: a b x y back start lb rb ls rs dpup dpdown dpleft dpright
//   pad axis NAME VALUE                        a pad axis moves to VALUE: leftx lefty rightx righty (-1 to 1,
//                                              right and up positive), lefttrigger righttrigger (0 to 1)
//   fire down|up                               the "Fire1" button
//   touch ID down|move|up X Y [on NAME|off]    finger ID (0 to 9) lands, moves or lifts at the canvas
//                                              point X Y (1280 x 720, origin bottom-left); it presses
//                                              what it lands on, as a real finger does. A recording
//                                              says what was under it ("on NAME", or "off": nothing),
//                                              and a replay takes that wherever it is drawn now
//   dump NAME                                  logs "dump NAME shown=0/1 pos=X,Y,Z rot=X,Y,Z [alpha=A] [text="..."]"
//   sounds                                     logs "sound CLIP source=NAME volume=V pitch=P" per clip
//                                              started since the last sounds, then "sounds end"
//   sources                                    logs "source NAME clip=CLIP playing=0/1 volume=V pitch=P"
//                                              for every audio source in the scene, sorted by name
//   store                                      logs "store KEY TYPE VALUE" for every key, sorted
//   quit                                       ends the run
//   scene NAME                                 (recordings) the scene NAME was loaded here
// A recording stamps each line with the physics step of its scene from which
// it takes effect: "TIME @STEP COMMAND [ARGS]". Stamped lines run by step, not
// by time: each recorded frame's lines in the input phase of the first frame
// whose scene has run that many steps, one recorded frame per frame, and
// lines after a "scene" line wait for that scene to be loaded. A stamped
// script that ends without a quit (a recording cut short) ends the run once
// its last line has run.
// An object NAME with blanks is written in double quotes ("Main Camera"); inside
// them \" is a quote, \\ a backslash and \n a line break. Only names and typed
// text may be quoted, and the log lines above write names the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace kb {

struct DriverCommand {
    enum Kind { Press, Release, Click, KeyCmd, Type, Mouse, Wheel, Fire, Dump, Sounds, Sources, StoreCmd, Quit, SceneMark, PadCmd, PadAxisCmd, TouchCmd };
    double time;
    int64_t step = -1;    // the scene's physics step it takes effect from; -1: it runs by time
    uint32_t scene = 0;   // how many "scene" lines come before it
    Kind kind;
    std::string name;  // the object, or the typed text
    Key key = Key::Count;
    PadButton pad = PadButton::Count;
    PadAxis axis = PadAxis::Count;
    bool down = false;
    Vec2 delta;  // mouse, wheel; an axis value in x; a touch's point
    int touch = -1;  // the finger
    TouchPhase phase = TouchPhase::Began;
    enum Under : uint8_t { HitTest, On, Off } under = HitTest;  // a touch's target: found there, NAME, nothing
    int line;
};

class Driver {
public:
    // Throws AssetError "FILE:LINE: message" for a bad line.
    static Driver parse(const std::string& text, const std::string& file);
    static Driver load(const std::string& path);
    // A script file's text, with load's checks (a regular file under 64 MiB).
    static std::string readScript(const std::string& path);

    // Runs every command due by frameTime (the unscaled time the coming frame
    // will reach). Returns false once a quit has run.
    bool run(Engine& engine, double frameTime);
    // The engine's input feed (Engine::setInputFeed): runs the next recorded
    // frame of stamped lines once the scene has run its steps.
    // A recorded frame is taken in at its own time when the scene's step
    // allows (a replay at the recording's frame rate is frame-exact), else at
    // the last frame before its step would pass (with joinLate, together with
    // any later recorded frames of the same step that would otherwise come too
    // late). nextDt: the unscaled time the frame after this one is expected to take.
    void feed(Engine& engine, double nextDt);
    // A stamped line is due already: the next frame should take it in without
    // advancing time (several recorded frames on one step, as while paused).
    bool stepDue(const Engine& engine, double nextDt) const;
    // The run is over for the script: its quit ran, or its stamped lines ran out.
    bool ended() const { return quitRun_ || (stamped_ && done()); }
    // The script has stamped lines (a recording).
    bool stamped() const { return stamped_; }
    // The controls the recording was played with: the text after "# controls "
    // of its first such comment line ("" when it has none).
    const std::string& controls() const { return controls_; }
    // For a loop that cannot give recorded frames of one step frames of their
    // own (watching in the window): they join the frame before the step passes.
    // Only for inputs that cannot pause the game, whose next frames would not step.
    void setJoinLate(bool on) { joinLate_ = on; }
    // The time of the last line (0 for an empty script).
    double lastTime() const { return commands_.empty() ? 0 : commands_.back().time; }
    bool done() const { return next_ >= commands_.size() && pendingRelease_.empty(); }
    const std::vector<DriverCommand>& commands() const { return commands_; }

    // One log line describing an object (the dump command).
    static std::string describe(const std::string& name, Object* o);
    // A name as a script writes it: as it is, or quoted when it has a blank
    // (or would otherwise read back as something else).
    static std::string scriptName(const std::string& name);

private:
    std::string controls_;
    // Runs one command; false for a quit.
    bool execute(Engine& engine, const DriverCommand& c);
    // Whether a stamped line should be taken in now: its scene's step has come
    // and its time too, or the next frame (nextDt) would run past its step.
    // now: the time to compare with (the coming frame's), or the current frame's when negative.
    bool due(const Engine& engine, const DriverCommand& c, double nextDt, double now = -1) const;
    void releaseClicks(Engine& engine);

    std::string file_;  // where the script came from, for the lines it logs
    bool stamped_ = false;
    bool quitRun_ = false;
    bool joinLate_ = false;
    int64_t firstLoad_ = -1;  // the engine's scene count when the script's first scene was running
    std::vector<DriverCommand> commands_;
    size_t next_ = 0;
    std::vector<ObjectRef> pendingRelease_;  // clicks let go one frame later
};

}  // namespace kb
