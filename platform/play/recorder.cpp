#include "platform/play/recorder.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/play/driver.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/number_chars.h"

namespace kb {

namespace {

// A driver script reads '/' in a name as a path and has no empty name; names
// with blanks are written quoted.
bool replayableName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

// Shortest text that reads back as the same float.
void number(char (&out)[32], float v) {
    auto r = kb::toChars(out, out + sizeof out - 1, v);
    *r.ptr = '\0';
}

}  // namespace

InputRecorder::~InputRecorder() {
    if (file_) std::fclose(file_);
}

bool InputRecorder::open(const std::string& path, const std::string& scene, const std::string& replayOptions,
                         std::string& error) {
    if (file_) std::fclose(file_);
    path_ = path;
    warnedName_ = false;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot record to " + path + ": " + std::strerror(errno);
        return false;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(file_, "# knobby recording of scene %s, %s (replay: knobby --headless --scene %s%s%s --script %s)\n",
                 scene.c_str(), date, scene.c_str(), replayOptions.empty() ? "" : " ", replayOptions.c_str(), path.c_str());
    // A file that takes not even its first line (a full disk, /dev/full) is refused now.
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        error = "cannot record to " + path + ": " + std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    failed_ = false;
    return true;
}

void InputRecorder::checkWritten() {
    if (std::fflush(file_) != 0 || std::ferror(file_)) fail();
}

void InputRecorder::fail() {
    if (failed_) return;
    // Said once, when it happens; the run goes on and ends with a failure status.
    failed_ = true;
    logError("recording " + path_ + " could not be written (" + std::strerror(errno) + "); the recording is incomplete");
}

void InputRecorder::startCapture() {
    captured_.clear();
    capturing_ = true;
}

void InputRecorder::line(double t, const char* command, const char* a, const char* b) {
    if (!file_ && !capturing_) return;
    // Cut to 0.1 ms: a time rounded up would reach the driver after its frame
    // (1/60 s prints 0.0166, which the frame at 0.016666... reaches). The tiny
    // allowance keeps 0.05 from printing 0.0499 when the summed clock falls
    // just short of it; the driver allows for far more than that.
    long long tenths = static_cast<long long>(std::floor(t * 10000 + 1e-6));
    char head[64];
    std::snprintf(head, sizeof head, "%lld.%04lld @%llu ", tenths / 10000, tenths % 10000,
                  static_cast<unsigned long long>(step_));
    // One buffer for every line: recording a pointer's motion each frame allocates nothing.
    std::string& text = lineBuffer_;
    text.assign(head);
    text += command;
    if (a) (text += ' ') += a;
    if (b) (text += ' ') += b;
    text += '\n';
    if (capturing_) captured_ += text;
    if (!file_) return;
    std::fputs(text.c_str(), file_);
    checkWritten();
}

void InputRecorder::scene(double t, const std::string& name) {
    step_ = 0;
    line(t, "scene", Driver::scriptName(name).c_str(), nullptr);
}

void InputRecorder::objectLine(double t, const char* command, const Object& target) {
    if (!file_ && !capturing_) return;
    const std::string& name = target.name();
    if (!replayableName(name) && !warnedName_) {
        // Once per recording: every later line of the same kind would say the same.
        warnedName_ = true;
        logError("recording " + path_ + ": the object name '" + name +
                 "' has a '/' or is empty; its press is written but a replay cannot find it");
    }
    line(t, command, Driver::scriptName(name).c_str(), nullptr);
}

void InputRecorder::key(double t, Key k, bool down) {
    const char* name = keyName(k);
    if (!*name) return;
    line(t, "key", name, down ? "down" : "up");
}

void InputRecorder::pad(double t, PadButton b, bool down) {
    const char* name = padButtonName(b);
    if (!*name) return;
    line(t, "pad", name, down ? "down" : "up");
}

void InputRecorder::padAxis(double t, PadAxis a, float value) {
    const char* name = padAxisName(a);
    if (!*name) return;
    char v[32];
    number(v, value);
    line(t, "pad axis", name, v);
}

void InputRecorder::fire(double t, bool down) { line(t, "fire", down ? "down" : "up", nullptr); }

void InputRecorder::mouse(double t, Vec2 delta) {
    char dx[32], dy[32];
    number(dx, delta.x);
    number(dy, delta.y);
    line(t, "mouse", dx, dy);
}

void InputRecorder::wheel(double t, Vec2 notches) {
    char dx[32], dy[32];
    number(dx, notches.x);
    number(dy, notches.y);
    line(t, "wheel", dx, dy);
}

void InputRecorder::press(double t, const Object& target) { objectLine(t, "press", target); }

void InputRecorder::release(double t, const Object& target) { objectLine(t, "release", target); }

void InputRecorder::text(double t, const std::string& utf8) { line(t, "type", Driver::scriptName(utf8).c_str(), nullptr); }

void InputRecorder::finish(double t) {
    if (!file_) return;
    line(t, "quit", nullptr, nullptr);
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
}

}  // namespace kb
