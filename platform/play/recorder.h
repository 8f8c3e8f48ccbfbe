// The input recorder: every input the engine samples, written as a driver
// script ("knobby --record FILE"), so a run played by hand replays headless
// with "knobby --headless --script FILE". Lines read "T @S COMMAND [ARGS]":
// T is the unscaled time of the frame that sampled the input, cut (never
// rounded up) to four decimals, kept for reading; S is the physics step of the
// scene from which the input takes effect, which is what a replay goes by, so
// a run recorded at any frame rate replays at any other. Each scene load is a
// line "T @0 scene NAME", from which the steps count again.
//
// Besides the file, the recorder can keep the same lines in memory (the Ride
// keeps every run of a level that way, to save it as a replay).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/input/input.h"
#include "platform/core/math.h"

namespace kb {

class Object;

class InputRecorder {
public:
    InputRecorder() = default;
    // Closes the file; a run that never called finish() has no quit line.
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Opens (truncating) path and writes the comment line naming the scene, the
    // date and how to replay it (replayOptions: what the command line must add,
    // such as "--fps 30", or empty). False, with error "cannot record to PATH:
    // reason", if it cannot.
    bool open(const std::string& path, const std::string& scene, const std::string& replayOptions, std::string& error);
    // True from a successful open() until finish().
    bool recording() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // True once a line could not be written (logged when it happened); the run
    // that made it must end as a failure.
    bool failed() const { return failed_; }

    // Starts keeping every line in memory as well (emptying what was kept), with or without a file.
    void startCapture();
    // Stops keeping lines in memory; what was kept stays readable.
    void stopCapture() { capturing_ = false; }
    bool capturing() const { return capturing_; }
    // The lines kept since startCapture(), each ending in a line break.
    const std::string& captured() const { return captured_; }

    // ---- Called by the engine ----
    // In each frame's input phase, before any input: the scene's physics step
    // from which this frame's inputs take effect.
    void setStep(uint64_t sceneStep) { step_ = sceneStep; }
    // "T @0 scene NAME": a scene was loaded; steps count from 0 again.
    void scene(double t, const std::string& name);

    // ---- Called by the engine in its input phase; t is the frame's unscaled time ----
    // "T key NAME down|up".
    void key(double t, Key k, bool down);
    // "T pad BUTTON down|up": a pad button as the game saw it, from any pad.
    void pad(double t, PadButton b, bool down);
    // "T pad axis NAME VALUE": where a pad axis ended up in that frame.
    void padAxis(double t, PadAxis a, float value);
    // "T fire down|up": "Fire1" as the game saw it, whichever source held it.
    void fire(double t, bool down);
    // "T mouse DX DY": the whole pointer motion of one frame, in pixels.
    void mouse(double t, Vec2 delta);
    // "T wheel DX DY": the mouse wheel's notches of one frame.
    void wheel(double t, Vec2 notches);
    // "T press NAME": a pointer press that landed on target (NAME quoted when
    // it has a blank, as the driver reads it).
    void press(double t, const Object& target);
    // "T release NAME": the release of a press that began on target.
    void release(double t, const Object& target);
    // "T touch ID down|move|up X Y on NAME" (or "off" in place of "on NAME"):
    // a finger at a canvas point, and what was under it for the engine (the
    // object it pressed, slid onto or lifted over), so a replay presses the
    // same wherever that is drawn.
    void touch(double t, int id, TouchPhase phase, Vec2 at, const Object* over);
    // "T type TEXT": text the player typed in that frame (quoted when it has a blank).
    void text(double t, const std::string& utf8);

    // Writes "T quit" (t: the first frame the run did not reach) and closes the
    // file. Later calls, and later inputs, write nothing.
    void finish(double t);

private:
    // Writes "T " + text + newline and flushes, so a crash loses no line.
    void line(double t, const char* command, const char* a, const char* b);
    // Warns once per recording of a name a replay cannot find.
    void checkName(const std::string& name);
    void objectLine(double t, const char* command, const Object& target);
    // Flushes, and reports a write that did not reach the file.
    void checkWritten();
    void fail();

    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t step_ = 0;
    bool capturing_ = false;
    std::string captured_;
    std::string lineBuffer_;
    std::string touchText_;
    bool warnedName_ = false;
    bool failed_ = false;
};

}  // namespace kb
