/*
 * Turns a text script of timed inputs and checks into a list of commands and plays that list into
 * the engine. parse() builds the list and refuses lines that go back in time or step, and one
 * cursor, next_, then walks it from front to back. Two entry points move that cursor: run(),
 * called ahead of a frame, takes lines that go by time, and feed(), called in the input phase,
 * takes lines stamped with a physics step once due() lets them through. Both hand lines to
 * execute(), which pushes input or logs state. A click also leaves a release in pendingRelease_,
 * and done() stays false until that is let go.
 */
#include "platform/play/driver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio/audio.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/core/number_chars.h"

namespace kb {

namespace {

// The [[noreturn]] matters to the callers: split() and parse() carry on after a failed check as if
// the value were good, so this has to leave by throwing.
[[noreturn]] void bad(const std::string& file, int line, const std::string& msg) {
    throw AssetError(file + ":" + std::to_string(line) + ": " + msg);
}

// A finite number written out in full: "nan" and "inf" are not times or distances.
bool number(const std::string& s, double& out) {
    // The end pointer must reach the end of the word, so "1.5s" is refused instead of being read
    // as 1.5.
    auto r = kb::fromChars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

// Far beyond any script a run could use; a bigger file is not a script.
constexpr std::uintmax_t kMaxScriptBytes = 64u << 20;

// Three decimals, with one form for zero: -0.0004 would print as "-0.000" and comes out as
// "0.000", so noise around zero does not change a logged line.
std::string fmt3(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
    // Never print "-0.000".
    if (std::string(b) == "-0.000") return "0.000";
    return b;
}

// One word of a script line; quoted says it was written in double quotes.
struct Word {
    // The word as meant, without its outer quotes and with escapes already resolved. Because of
    // that, quoted is the one trace that tells a name written as "@5" from a step stamp.
    std::string text;
    bool quoted = false;
};

// The carriage return counts as a blank so that a script with CRLF line ends, which is read in
// binary, does not carry a stray character on its last word.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// Splits a line on blanks. A word that begins with a double quote runs to the
// closing quote and may hold blanks; \" \\ and \n inside stand for a quote, a
// backslash and a line break. Throws for an unclosed quote or a bad escape.
std::vector<Word> split(const std::string& raw, const std::string& file, int line) {
    std::vector<Word> out;
    size_t i = 0;
    while (true) {
        while (i < raw.size() && blank(raw[i])) ++i;
        if (i >= raw.size()) return out;
        Word w;
        // A quote has meaning at the start of a word and nowhere else: ab"c is a plain word of
        // four characters, and a backslash in a plain word is kept as it is. scriptName() relies
        // on this when it leaves such names bare.
        if (raw[i] != '"') {
            while (i < raw.size() && !blank(raw[i])) w.text += raw[i++];
            out.push_back(std::move(w));
            continue;
        }
        w.quoted = true;
        bool closed = false;
        for (++i; i < raw.size();) {
            char c = raw[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                w.text += c;
                continue;
            }
            // A backslash that ends the line gives '\0' here, which matches no escape and so ends
            // in the error below instead of a read past the end.
            char e = i < raw.size() ? raw[i++] : '\0';
            if (e == '"' || e == '\\') w.text += e;
            else if (e == 'n') w.text += '\n';
            else bad(file, line, std::string("unknown escape '\\") + (e ? std::string(1, e) : "") +
                                     "' in a quoted name (\\\" is a quote, \\\\ a backslash)");
        }
        if (!closed) bad(file, line, "no closing quote after \"" + w.text);
        // Without this check "Main"Camera would quietly become two words, and the error would then
        // be about the word count.
        if (i < raw.size() && !blank(raw[i])) bad(file, line, "a blank must follow the closing quote of a name");
        out.push_back(std::move(w));
    }
}

}  // namespace

// One pass over the text that throws at the first bad line, so a Driver comes back whole or not at
// all. last guards the times over the whole file, while lastStep guards the steps within one
// scene.
Driver Driver::parse(const std::string& text, const std::string& file) {
    Driver d;
    d.file_ = file;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    double last = 0;
    int64_t lastStep = 0;
    uint32_t scenes = 0;
    while (std::getline(in, raw)) {
        ++line;
        // A byte-order mark some editors put at the start is not part of the first time.
        if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        size_t first = 0;
        while (first < raw.size() && blank(raw[first])) ++first;
        // The 11 is the length of "# controls ". This has to come before the comment skip below,
        // since the line is itself a comment; once controls_ holds text, later lines of this form
        // are ignored.
        if (first < raw.size() && raw.compare(first, 11, "# controls ") == 0 && d.controls_.empty())
            d.controls_ = raw.substr(first + 11);
        // Comments are dropped before split(), so an unpaired quote in one is no error. What is
        // left has a character that is not blank, so words[0] exists.
        if (first == raw.size() || raw[first] == '#') continue;
        std::vector<Word> words = split(raw, file, line);
        DriverCommand c{};
        c.line = line;
        if (!number(words[0].text, c.time) || c.time < 0)
            bad(file, line, "'" + words[0].text + "' is not a time in seconds");
        // Equal times are allowed, and such lines keep their file order.
        if (c.time < last) bad(file, line, "time " + words[0].text + " is earlier than the line before");
        last = c.time;
        // The stamp is cut out after it is read, so from here on the command is word 1 and its
        // first argument word 2, stamped or not. "2.5 @150 press Jump" gives step 150 and the
        // words 2.5, press, Jump. The number is parsed as unsigned, which refuses "@-1"; a
        // negative step would otherwise be mistaken for the unstamped mark of -1.
        if (words.size() >= 2 && !words[1].quoted && words[1].text.rfind('@', 0) == 0) {
            const std::string& st = words[1].text;
            uint64_t step = 0;
            auto r = std::from_chars(st.data() + 1, st.data() + st.size(), step);
            if (r.ec != std::errc() || r.ptr != st.data() + st.size() || st.size() == 1 || step > (1ull << 40))
                bad(file, line, "'" + st + "' is not a physics step (@ and a whole number)");
            c.step = static_cast<int64_t>(step);
            words.erase(words.begin() + 1);
        }
        std::vector<std::string> w;
        for (auto& x : words) w.push_back(x.text);
        if (w.size() < 2) bad(file, line, "a command must follow the time");
        const std::string& cmd = w[1];
        auto need = [&](size_t n, const char* form) {
            if (w.size() != n) bad(file, line, "expected '" + std::string(form) + "'");
        };
        // These commands take exactly one object or scene name. The list serves both the quoting
        // check below and the shared branch further down, where the final else stands for dump, so
        // a name added here needs its own case there.
        const bool takesName = cmd == "press" || cmd == "release" || cmd == "click" || cmd == "dump" || cmd == "scene";
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i].quoted && !((takesName || cmd == "type") && i == 2))
                bad(file, line, "only an object name may be quoted, not \"" + words[i].text + "\"");
        if (cmd == "scene") {
            need(3, "scene NAME");
            c.kind = DriverCommand::SceneMark;
            c.name = w[2];
            if (c.name.empty()) bad(file, line, "the scene name is empty");
        } else if (takesName) {
            need(3, (cmd + " NAME").c_str());
            c.kind = cmd == "press" ? DriverCommand::Press
                   : cmd == "release" ? DriverCommand::Release
                   : cmd == "click" ? DriverCommand::Click : DriverCommand::Dump;
            c.name = w[2];
            if (c.name.empty()) bad(file, line, "the object name is empty");
        } else if (cmd == "key") {
            need(4, "key NAME down|up");
            if (!keyFromName(w[2], c.key)) bad(file, line, "unknown key '" + w[2] + "'");
            if (w[3] != "down" && w[3] != "up") bad(file, line, "expected down or up, found '" + w[3] + "'");
            c.kind = DriverCommand::KeyCmd;
            c.down = w[3] == "down";
        } else if (cmd == "pad" && w.size() >= 3 && w[2] == "axis") {
            need(5, "pad axis NAME VALUE");
            if (!padAxisFromName(w[3], c.axis)) bad(file, line, "unknown pad axis '" + w[3] + "' (leftx lefty lefttrigger righttrigger rightx righty)");
            double v;
            const bool trigger = c.axis == PadAxis::LeftTrigger || c.axis == PadAxis::RightTrigger;
            // A trigger rests at 0 and has no negative side, so -0.5 is fine for leftx but refused
            // for lefttrigger.
            if (!number(w[4], v) || v > 1 || v < (trigger ? 0 : -1))
                bad(file, line, "a pad axis value must be a number from " + std::string(trigger ? "0" : "-1") + " to 1, not '" + w[4] + "'");
            c.kind = DriverCommand::PadAxisCmd;
            c.delta = {static_cast<float>(v), 0};
        } else if (cmd == "pad") {
            need(4, "pad BUTTON down|up");
            // Buttons from kFirstAxisButton on are refused even though their names are known,
            // because their state is to come from 'pad axis'.
            if (!padButtonFromName(w[2], c.pad) || c.pad >= kFirstAxisButton)
                bad(file, line, "unknown pad button '" + w[2] + "' (the triggers and the stick move by 'pad axis')");
            if (w[3] != "down" && w[3] != "up") bad(file, line, "expected down or up, found '" + w[3] + "'");
            c.kind = DriverCommand::PadCmd;
            c.down = w[3] == "down";
        } else if (cmd == "type") {
            need(3, "type TEXT");
            if (w[2].empty()) bad(file, line, "the typed text is empty");
            c.kind = DriverCommand::Type;
            c.name = w[2];
        } else if (cmd == "fire") {
            need(3, "fire down|up");
            if (w[2] != "down" && w[2] != "up") bad(file, line, "expected down or up, found '" + w[2] + "'");
            c.kind = DriverCommand::Fire;
            c.down = w[2] == "down";
        } else if (cmd == "mouse") {
            need(4, "mouse DX DY");
            double dx, dy;
            if (!number(w[2], dx) || !number(w[3], dy)) bad(file, line, "mouse needs two numbers");
            c.kind = DriverCommand::Mouse;
            c.delta = {static_cast<float>(dx), static_cast<float>(dy)};
        } else if (cmd == "wheel") {
            need(4, "wheel DX DY");
            double dx, dy;
            if (!number(w[2], dx) || !number(w[3], dy)) bad(file, line, "wheel needs two numbers");
            c.kind = DriverCommand::Wheel;
            c.delta = {static_cast<float>(dx), static_cast<float>(dy)};
        } else if (cmd == "sounds") {
            need(2, "sounds");
            c.kind = DriverCommand::Sounds;
        } else if (cmd == "sources") {
            need(2, "sources");
            c.kind = DriverCommand::Sources;
        } else if (cmd == "store") {
            need(2, "store");
            c.kind = DriverCommand::StoreCmd;
        } else if (cmd == "quit") {
            need(2, "quit");
            c.kind = DriverCommand::Quit;
        } else {
            bad(file, line, "unknown command '" + cmd + "'");
        }
        // The count goes up before it is stored, so a scene line carries the number of the scene
        // it opens: lines ahead of the first scene line have 0, that line and those after it have
        // 1. Steps start again in each scene, so "@300", a scene line and then "@0" is in order.
        if (c.kind == DriverCommand::SceneMark) {
            ++scenes;
            lastStep = 0;
        }
        c.scene = scenes;
        // Unstamped lines may lead a stamped script but not follow a stamp, apart from scene
        // lines. A timed line in the middle would have no defined place among lines that go by
        // step.
        if (c.step >= 0) {
            if (c.step < lastStep) bad(file, line, "step @" + std::to_string(c.step) + " is earlier than the line before");
            lastStep = c.step;
            d.stamped_ = true;
        } else if (d.stamped_ && c.kind != DriverCommand::SceneMark) {
            bad(file, line, "a line without a step (@N) after stamped lines");
        }
        d.commands_.push_back(std::move(c));
    }
    return d;
}

Driver Driver::load(const std::string& path) { return parse(readScript(path), path); }

std::string Driver::readScript(const std::string& path) {
    // Only a regular file of sane size: a directory reads as nothing, a device forever.
    std::error_code ec;
    // status() follows symbolic links, so a link to a regular file is accepted.
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) throw AssetError(path + ":0: cannot open script (no such file)");
    if (!std::filesystem::is_regular_file(status)) throw AssetError(path + ":0: a script must be a regular file");
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxScriptBytes) throw AssetError(path + ":0: a script must be under 64 MiB");
    std::ifstream f(path, std::ios::binary);
    if (!f) throw AssetError(path + ":0: cannot open script");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The reverse of split(): a name written here reads back as the same name. An empty name becomes a
// pair of quotes, and one that holds a quote or backslash but no blank stays bare unless it starts
// with the quote. The name say "hi" is written as "say \"hi\"".
std::string Driver::scriptName(const std::string& name) {
    bool plain = !name.empty() && name[0] != '"';
    for (char c : name) plain = plain && !blank(c);
    if (plain) return name;
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

// A null object gives "missing", which keeps an absent object apart from a hidden one, logged with
// shown=0.
std::string Driver::describe(const std::string& name, Object* o) {
    const std::string shownName = scriptName(name);
    if (!o) return "dump " + shownName + " missing";
    Vec3 p = o->position(), r = o->eulerAngles();
    std::string s = "dump " + shownName + " shown=" + (o->shown() ? "1" : "0") + " pos=" + fmt3(p.x) + "," +
                    fmt3(p.y) + "," + fmt3(p.z) + " rot=" + fmt3(r.x) + "," + fmt3(r.y) + "," + fmt3(r.z);
    // The first component that shows a colour speaks for the object.
    for (auto& c : o->components())
        if (std::optional<float> a = c->opacity()) {
            s += " alpha=" + fmt3(*a);
            break;
        }
    if (auto* label = o->get<TextLabel>()) s += " text=\"" + label->text + "\"";
    return s;
}

namespace {

// "sound CLIP source=NAME volume=V pitch=P" for each clip started since the last call, then "sounds end".
void logSounds(Engine& engine) {
    // takeStarted() hands over the records and returns how many were dropped before this call; a
    // loss is logged as an error so that a short list is not taken for a full one. The closing
    // "sounds end" is written even when nothing started.
    std::vector<PlayRecord> started;
    if (size_t lost = engine.audio().takeStarted(started))
        logError(cat("sounds: ", lost, " earlier sounds were let go before anyone asked for them"));
    for (const PlayRecord& r : started)
        logInfo("sound " + Driver::scriptName(r.clip) + " source=" + Driver::scriptName(r.source) +
                " volume=" + fmt3(r.volume) + " pitch=" + fmt3(r.pitch));
    logInfo("sounds end");
}

// "source NAME clip=CLIP playing=0/1 volume=V pitch=P" for every audio source of
// the scene (shown or hidden), sorted by object name, scene order among equals.
void logSources(Engine& engine) {
    std::vector<AudioSource*> sources;
    // A depth-first walk with its own stack. Roots and children are pushed last to first so that
    // they come off in scene order: with roots A and B, and C and D under A, the visits are A, C,
    // D, B. The stable sort below needs that order to settle equal names.
    std::vector<const Object*> stack(engine.roots().rbegin(), engine.roots().rend());
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        o->getAll(sources);
        for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
    }
    std::stable_sort(sources.begin(), sources.end(),
                     [](const AudioSource* a, const AudioSource* b) { return a->object().name() < b->object().name(); });
    for (const AudioSource* a : sources)
        logInfo("source " + Driver::scriptName(a->object().name()) + " clip=" + Driver::scriptName(a->clip) +
                " playing=" + (a->playing() ? "1" : "0") + " volume=" + fmt3(a->volume) + " pitch=" + fmt3(a->pitch));
}

}  // namespace

// Sends the second half of each click. An object whose reference no longer resolves gets no
// release, but its entry is cleared as well, or done() could never become true.
void Driver::releaseClicks(Engine& engine) {
    for (auto& r : pendingRelease_)
        if (Object* o = r.get()) engine.input().pushObjectPointer(o, false);
    pendingRelease_.clear();
}

// False means quit and nothing else. A missing object or a scene that does not match is logged
// with the script's file and line, and the run goes on.
bool Driver::execute(Engine& engine, const DriverCommand& c) {
    Input& in = engine.input();
    switch (c.kind) {
        case DriverCommand::Press:
        case DriverCommand::Release:
        case DriverCommand::Click: {
            Object* o = engine.find(c.name, true);
            if (!o) {
                logError(cat(file_, ":", c.line, ": no shown object named ", scriptName(c.name)));
                break;
            }
            // Press and click both push a pointer down; the click's release waits in
            // pendingRelease_ for a later releaseClicks(), so that down and up are not pushed
            // together. It is kept as an ObjectRef, not a raw pointer, because the object may be
            // gone by then.
            in.pushObjectPointer(o, c.kind != DriverCommand::Release);
            if (c.kind == DriverCommand::Click) pendingRelease_.push_back(ObjectRef(o));
            break;
        }
        case DriverCommand::KeyCmd: in.pushKey(c.key, c.down); break;
        case DriverCommand::Type: in.pushText(c.name); break;
        case DriverCommand::Fire: in.pushFire(c.down); break;
        case DriverCommand::PadCmd: in.pushPadButton(c.pad, c.down); break;
        case DriverCommand::PadAxisCmd: in.pushPadAxis(c.axis, c.delta.x); break;
        case DriverCommand::Mouse:
            in.pushMouseDelta(c.delta);
            in.usedDevice(InputDevice::Mouse);
            break;
        case DriverCommand::Wheel:
            in.pushWheel(c.delta);
            in.usedDevice(InputDevice::Mouse);
            break;
        // The lookup leaves out the flag that the pointer commands pass, and a null result is
        // logged by describe() instead of being an error.
        case DriverCommand::Dump: logInfo(describe(c.name, engine.find(c.name))); break;
        case DriverCommand::Sounds: logSounds(engine); break;
        case DriverCommand::Sources: logSources(engine); break;
        case DriverCommand::StoreCmd:
            for (auto& e : engine.store().entries()) {
                const char* type = e.type == Store::Type::Int ? "int" : e.type == Store::Type::Float ? "float" : "string";
                logInfo("store " + e.key + " " + type + " " + e.value);
            }
            break;
        case DriverCommand::SceneMark:
            // A replay that has drifted into another scene is reported, not stopped, so the later
            // lines still run there.
            if (c.name != engine.activeSceneName())
                logError(cat(file_, ":", c.line, ": the recording went on in scene ", scriptName(c.name),
                             ", the replay is in ", scriptName(engine.activeSceneName())));
            break;
        case DriverCommand::Quit: return false;
    }
    return true;
}

// Old clicks are let go before new lines run, so a release cannot land after a new press on the
// same object. When a stamped script has an input feed, feed() does this instead.
bool Driver::run(Engine& engine, double frameTime) {
    if (!stamped_ || !engine.hasInputFeed()) releaseClicks(engine);
    // A recording's quit ends the run before the first frame it did not reach.
    if (next_ < commands_.size() && commands_[next_].kind == DriverCommand::Quit && commands_[next_].step >= 0 &&
        engine.hasInputFeed() && due(engine, commands_[next_], frameTime - engine.time().unscaledTime, frameTime)) {
        quitRun_ = true;
        return false;
    }
    // Stamped lines wait for the input feed, and so does everything after them.
    // Without an input feed (a test's own loop), stamped lines run by their times.
    const bool byTime = !engine.hasInputFeed();
    // The 1e-9 absorbs rounding in summed frame times: ten frames of 0.1 add up to
    // 0.9999999999999999, which must still reach a line at 1. The cursor moves before the command
    // runs, so a quit is not met again.
    while (next_ < commands_.size() && (commands_[next_].step < 0 || byTime) && commands_[next_].time <= frameTime + 1e-9)
        if (!execute(engine, commands_[next_++])) {
            quitRun_ = true;
            return false;
        }
    return true;
}

// Compares scene first, then step, then time; being behind in scene or step means wait, being past
// it means run now. The scene running at the first feed() counts as 1: if scenesLoaded() was 3
// then and is 4 now, loaded is 2, so lines of scene 1 are late, those of scene 2 are compared by
// step, and those of scene 3 wait.
bool Driver::due(const Engine& engine, const DriverCommand& c, double nextDt, double now) const {
    // The scene the line belongs to: lines of a scene already left are late, and run now.
    int64_t loaded = static_cast<int64_t>(engine.scenesLoaded()) - (firstLoad_ < 0 ? engine.scenesLoaded() : firstLoad_) + 1;
    if (c.kind == DriverCommand::SceneMark) return loaded >= c.scene;
    // Scene 0 means no scene line came before, so such a line is tied to no scene and goes by the
    // step count of whichever is running.
    if (c.scene != 0 && loaded != c.scene) return loaded > c.scene;
    const int64_t steps = static_cast<int64_t>(engine.sceneSteps());
    if (steps != c.step) return steps > c.step;
    // On the right step the line waits for its own time, unless the next frame would already take
    // another step; then this is the last frame that can take it on its step.
    return (now < 0 ? engine.time().unscaledTime : now) + 1e-9 >= c.time || engine.stepWithin(nextDt);
}

// Leaves out now, so the time compared is the current frame's, as in feed(). It changes nothing,
// so a loop may ask freely.
bool Driver::stepDue(const Engine& engine, double nextDt) const {
    return !quitRun_ && next_ < commands_.size() && commands_[next_].step >= 0 && due(engine, commands_[next_], nextDt);
}

void Driver::feed(Engine& engine, double nextDt) {
    // Set once, at the first call, and before due() is used below: it is the base from which due()
    // numbers the scenes.
    if (firstLoad_ < 0) firstLoad_ = engine.scenesLoaded();
    if (quitRun_ || !stamped_) return;
    // A stamped click lets go in the next frame's input phase, as a timed one does before the next frame.
    releaseClicks(engine);
    // Scene lines pass as soon as their scene is there; then one recorded frame
    // (the lines with its time and step) is taken in.
    while (next_ < commands_.size() && commands_[next_].kind == DriverCommand::SceneMark && commands_[next_].step >= 0 &&
           due(engine, commands_[next_], nextDt))
        execute(engine, commands_[next_++]);
    // The first pass takes one recorded frame if it is due; later passes are for joined frames
    // alone. A scene line ends the intake, and is passed at the start of a later call once its
    // scene has loaded.
    for (bool first = true;; first = false) {
        if (next_ >= commands_.size() || commands_[next_].step < 0 || commands_[next_].kind == DriverCommand::SceneMark ||
            !due(engine, commands_[next_], nextDt))
            return;
        // A further recorded frame joins this one only when waiting for a frame
        // of its own would take it past its step (a window slower than the recording's).
        if (!first && (!joinLate_ || !engine.stepWithin(nextDt))) return;
        // One recorded frame is the run of lines with the same time, step and scene. With lines at
        // 1.000 @60, 1.000 @60 and 1.016 @60, the first two run together and the third is a frame
        // of its own. The exact comparison of times works because equal text parses to equal
        // values.
        const DriverCommand& head = commands_[next_];
        const double time = head.time;
        const int64_t step = head.step;
        const uint32_t scene = head.scene;
        while (next_ < commands_.size() && commands_[next_].kind != DriverCommand::SceneMark && commands_[next_].step == step &&
               commands_[next_].time == time && commands_[next_].scene == scene)
            if (!execute(engine, commands_[next_++])) {
                // The rest of this recorded frame is dropped, and quitRun_ makes later calls
                // return early and ended() report true.
                quitRun_ = true;
                return;
            }
    }
}

}  // namespace kb
