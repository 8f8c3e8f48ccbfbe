/*
 * Turns a script into a list of timed commands and plays them into the engine's input, log and
 * store listing. parse() rejects a bad line with an AssetError, and it keeps the commands in
 * non-decreasing time. run() relies on that order: it only moves next_ forward and stops at the
 * first command not yet due. A click spans two calls of run(), with pendingRelease_ carrying the
 * objects to let go.
 */
#include "platform/driver.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/store.h"
#include "platform/ui.h"

namespace kb {

namespace {

[[noreturn]] void bad(const std::string& file, int line, const std::string& msg) {
    throw AssetError(file + ":" + std::to_string(line) + ": " + msg);
}

// The whole word must be used up: "1.5" is a number, "1.5s" is not. from_chars takes no leading
// plus sign, so "+1" fails too.
bool number(const std::string& s, double& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// A value such as -0.0004 rounds to "-0.000"; dropping the sign keeps a tiny difference around
// zero out of the log line.
std::string fmt3(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
    // Never print "-0.000".
    if (std::string(b) == "-0.000") return "0.000";
    return b;
}

}  // namespace

Driver Driver::parse(const std::string& text, const std::string& file) {
    Driver d;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    double last = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and '#' lines are skipped, so the number in an error is the one in
        // the file.
        ++line;
        std::istringstream ws(raw);
        std::vector<std::string> w;
        // Splitting at whitespace also drops the '\r' that a file with Windows line ends leaves on
        // its last word.
        for (std::string x; ws >> x;) w.push_back(x);
        if (w.empty() || w[0][0] == '#') continue;
        DriverCommand c{};
        c.line = line;
        if (!number(w[0], c.time) || c.time < 0) bad(file, line, "'" + w[0] + "' is not a time in seconds");
        // Equal times are allowed; such commands keep their file order.
        if (c.time < last) bad(file, line, "time " + w[0] + " is earlier than the line before");
        last = c.time;
        if (w.size() < 2) bad(file, line, "a command must follow the time");
        const std::string& cmd = w[1];
        // n counts every word of the line, the time included: "1.5 press Start" has 3.
        auto need = [&](size_t n, const char* form) {
            if (w.size() != n) bad(file, line, "expected '" + std::string(form) + "'");
        };
        if (cmd == "press" || cmd == "release" || cmd == "click" || cmd == "dump") {
            need(3, (cmd + " NAME").c_str());
            c.kind = cmd == "press" ? DriverCommand::Press
                   : cmd == "release" ? DriverCommand::Release
                   : cmd == "click" ? DriverCommand::Click : DriverCommand::Dump;
            c.name = w[2];
        } else if (cmd == "key") {
            need(4, "key NAME down|up");
            if (!keyFromName(w[2], c.key)) bad(file, line, "unknown key '" + w[2] + "'");
            if (w[3] != "down" && w[3] != "up") bad(file, line, "expected down or up, found '" + w[3] + "'");
            c.kind = DriverCommand::KeyCmd;
            c.down = w[3] == "down";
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
        } else if (cmd == "store") {
            need(2, "store");
            c.kind = DriverCommand::StoreCmd;
        } else if (cmd == "quit") {
            need(2, "quit");
            c.kind = DriverCommand::Quit;
        } else {
            bad(file, line, "unknown command '" + cmd + "'");
        }
        d.commands_.push_back(std::move(c));
    }
    return d;
}

Driver Driver::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw AssetError(path + ":0: cannot open script");
    std::stringstream ss;
    ss << f.rdbuf();
    return parse(ss.str(), path);
}

std::string Driver::describe(const std::string& name, Object* o) {
    if (!o) return "dump " + name + " missing";
    Vec3 p = o->position(), r = o->eulerAngles();
    std::string s = "dump " + name + " shown=" + (o->shown() ? "1" : "0") + " pos=" + fmt3(p.x) + "," + fmt3(p.y) + "," +
                    fmt3(p.z) + " rot=" + fmt3(r.x) + "," + fmt3(r.y) + "," + fmt3(r.z);
    if (auto* label = o->get<TextLabel>()) s += " text=\"" + label->text + "\"";
    return s;
}

// Clicks from the call before are let go first, so a new press on the same object comes after its
// release. The reference is asked again here because the object may have gone in the meantime.
bool Driver::run(Engine& engine, double frameTime) {
    Input& in = engine.input();
    for (auto& r : pendingRelease_)
        if (Object* o = r.get()) in.pushObjectPointer(o, false);
    pendingRelease_.clear();

    // The small margin covers rounding: ten frames of 0.1 add up to 0.9999999999999999, and a
    // command at time 1 must still run then.
    while (next_ < commands_.size() && commands_[next_].time <= frameTime + 1e-9) {
        const DriverCommand& c = commands_[next_++];
        switch (c.kind) {
            case DriverCommand::Press:
            case DriverCommand::Release:
            case DriverCommand::Click: {
                Object* o = engine.find(c.name, true);
                if (!o) {
                    // A missing target is only logged, and the script goes on with the next
                    // command.
                    logError(cat("driver line ", c.line, ": no shown object named ", c.name));
                    break;
                }
                // Press and Click both push the pointer down; Click also queues the release for
                // the next call.
                in.pushObjectPointer(o, c.kind != DriverCommand::Release);
                if (c.kind == DriverCommand::Click) pendingRelease_.push_back(ObjectRef(o));
                break;
            }
            case DriverCommand::KeyCmd: in.pushKey(c.key, c.down); break;
            case DriverCommand::Fire: in.pushFire(c.down); break;
            case DriverCommand::Mouse: in.pushMouseDelta(c.delta); break;
            case DriverCommand::Dump: logInfo(describe(c.name, engine.find(c.name))); break;
            case DriverCommand::StoreCmd:
                for (auto& e : engine.store().entries()) {
                    const char* type = e.type == Store::Type::Int ? "int" : e.type == Store::Type::Float ? "float" : "string";
                    logInfo("store " + e.key + " " + type + " " + e.value);
                }
                break;
            // Leaves at once, so commands after the quit do not run in this call even when they
            // are due.
            case DriverCommand::Quit: return false;
        }
    }
    return true;
}

}  // namespace kb
