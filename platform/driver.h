// The driver: a script of timed inputs and checks that plays a run without a
// player. One command per line, "TIME COMMAND [ARGS]", TIME in seconds of
// unscaled time; '#' lines and blank lines are ignored. Commands run at the
// first frame whose unscaled time reaches TIME, in file order, before that
// frame's phases:
//   press NAME | release NAME | click NAME     pointer on the shown object NAME
//   key NAME down|up                           escape left right up down space enter backspace tab lshift
//                                              rshift rctrl, the letters a to z and the digits 0 to 9
//   type TEXT                                  typed text, as a keyboard's text input gives it
//   mouse DX DY                                pointer motion for this frame, in pixels (right, up)
//   pad BUTTON down|up                         a pad button: a b x y back start lb rb ls rs dpup dpdown dpleft dpright
//   pad axis NAME VALUE                        a pad axis moves to VALUE: leftx lefty (-1 to 1, right and up
//                                              positive), lefttrigger righttrigger (0 to 1)
//   fire down|up                               the "Fire1" button
//   dump NAME                                  logs "dump NAME shown=0/1 pos=X,Y,Z rot=X,Y,Z [alpha=A] [text="..."]"
//   sounds                                     logs "sound CLIP source=NAME volume=V pitch=P" per clip
//                                              started since the last sounds, then "sounds end"
//   sources                                    logs "source NAME clip=CLIP playing=0/1 volume=V pitch=P"
//                                              for every audio source in the scene, sorted by name
//   store                                      logs "store KEY TYPE VALUE" for every key, sorted
//   quit                                       ends the run
// An object NAME with blanks is written in double quotes ("Main Camera"); inside
// them \" is a quote, \\ a backslash and \n a line break. Only names and typed
// text may be quoted, and the log lines above write names the same way.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace kb {

struct DriverCommand {
    enum Kind { Press, Release, Click, KeyCmd, Type, Mouse, Fire, Dump, Sounds, Sources, StoreCmd, Quit, PadCmd, PadAxisCmd };
    double time;
    Kind kind;
    std::string name;  // the object, or the typed text
    Key key = Key::Count;
    PadButton pad = PadButton::Count;
    PadAxis axis = PadAxis::Count;
    bool down = false;
    Vec2 delta;  // mouse; an axis value in x
    int line;
};

class Driver {
public:
    // Throws AssetError "FILE:LINE: message" for a bad line.
    static Driver parse(const std::string& text, const std::string& file);
    static Driver load(const std::string& path);

    // Runs every command due by frameTime (the unscaled time the coming frame
    // will reach). Returns false once a quit has run.
    bool run(Engine& engine, double frameTime);
    bool done() const { return next_ >= commands_.size() && pendingRelease_.empty(); }
    const std::vector<DriverCommand>& commands() const { return commands_; }

    // One log line describing an object (the dump command).
    static std::string describe(const std::string& name, Object* o);
    // A name as a script writes it: as it is, or quoted when it has a blank
    // (or would otherwise read back as something else).
    static std::string scriptName(const std::string& name);

private:
    std::string file_;  // where the script came from, for the lines it logs
    std::vector<DriverCommand> commands_;
    size_t next_ = 0;
    std::vector<ObjectRef> pendingRelease_;  // clicks let go one frame later
};

}  // namespace kb
