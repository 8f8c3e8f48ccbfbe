#include "server/checks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/replay_check.h"
#include "app/session.h"
#include "platform/core/log.h"
#include "platform/play/replay_file.h"

extern char** environ;

namespace server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr float kLongestFrameAllowed = 0.1f;

// A check that runs longer than this has gone wrong: its worker is replaced.
constexpr int kCheckTimeoutMs = 60000;

// A check's data directory lasts one check: in memory where the system has a
// place for that, so the game's store and log never wait on the disk.
std::string scratchDir() {
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/knobby-check-XXXXXX");
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    return tmpl;
}

bool readAll(int fd, char* data, size_t n) {
    while (n) {
        ssize_t got = ::read(fd, data, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t n) {
    while (n) {
        ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Reads one line (up to max bytes) from fd, waiting up to timeoutMs in all; false on EOF, timeout or error.
bool readLine(int fd, std::string& line, int timeoutMs, size_t max = 1 << 16) {
    line.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c;
    while (line.size() < max) {
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
        }
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

}  // namespace

CheckResult checkReplay(const std::string& assetsDir, const std::string& level, const std::string& bytes) {
    const auto began = std::chrono::steady_clock::now();
    CheckResult result;
    auto refuse = [&](const std::string& why) {
        result.ok = false;
        result.reason = why;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return result;
    };
    kb::ReplayData data;
    std::string why;
    if (!kb::decodeReplay(bytes, data, why)) return refuse("the replay file does not read (" + why + ")");
    if (data.scene != level) return refuse("the replay is a run of " + (data.scene.empty() ? "no level" : data.scene) + ", not of " + level);
    const std::string physics = kb::physicsVersion(assetsDir, level);
    if (physics.empty()) return refuse("the server has no level " + level);
    if (data.physics != physics) return refuse("recorded with another version of the level");
    if (data.outcome != kb::ReplayData::Won) return refuse("the replay does not finish the level");
    if (data.endStep > kMaxCheckSteps) return refuse("the replay is longer than any run the server checks");

    const std::string dir = scratchDir();
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    const std::string file = dir + "/run.replay";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return refuse("the server cannot check replays now (no room to write one)");
    }
    try {
        knobby::ReplaySource src = knobby::readReplaySource(file);
        // The file says its longest frame, which widens the time allowed: a
        // forger's word, held to what a playable frame rate (10 a second) gives.
        src.longestFrame = std::min(src.longestFrame, kLongestFrameAllowed);
        knobby::Options o;
        o.headless = true;
        o.assetsDir = assetsDir;
        o.dataDir = dir + "/data";
        o.scene = level;
        // The four waits of a run, its steps, and a margin: the replay cannot play on for ever.
        o.seconds = static_cast<double>(src.endStep) / 50.0 + 20.0;
        kb::Driver driver = kb::Driver::parse(src.inputs, file);
        knobby::Session session(o);
        session.useHeadless();
        session.start();
        knobby::ReplayCheck check = knobby::playReplay(session, driver, src.endStep);
        if (check.end != knobby::RunEnd::Won) return refuse("the replay does not finish the level: " + knobby::describeReplay(check));
        const float frame = static_cast<float>(1.0 / o.fps);
        const auto differs = knobby::replayMismatches(src, check, frame);
        if (!differs.empty()) return refuse("the replay does not end as its file says: " + differs.front());
        result.ok = true;
        result.ms = std::llround(static_cast<double>(check.runTime) * 1000.0);
        result.step = check.endStep;
        result.allowanceMs = static_cast<int64_t>(std::ceil(knobby::runTimeAllowance(src.longestFrame, frame) * 1000.0f));
    } catch (const std::exception& e) {
        // The message names the scratch file: the player is told what, not where.
        std::string what = e.what();
        if (size_t at = what.find(file); at != std::string::npos) what.replace(at, file.size(), "the replay");
        return refuse("the replay does not play: " + what);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return result;
}

int runCheckWorker(const std::string& assetsDir, int in, int out) {
    // The game's log stays out of the answers.
    kb::Log::get().setEcho(false);
    std::string line;
    while (readLine(in, line, -1)) {
        // "LEVEL BYTES", then that many bytes of the replay file.
        const size_t space = line.find(' ');
        if (space == std::string::npos) return 2;
        const std::string level = line.substr(0, space);
        const unsigned long long n = std::strtoull(line.c_str() + space + 1, nullptr, 10);
        if (n > (64u << 20)) return 2;
        std::string bytes(n, '\0');
        if (!readAll(in, bytes.data(), bytes.size())) return 2;
        CheckResult r = checkReplay(assetsDir, level, bytes);
        json answer = {{"ok", r.ok}, {"reason", r.reason}, {"ms", r.ms}, {"step", r.step},
                       {"allowance_ms", r.allowanceMs}, {"seconds", r.seconds}};
        const std::string text = answer.dump() + "\n";
        if (!writeAll(out, text.data(), text.size())) return 1;
    }
    return 0;
}

// ---- The pool ----

CheckPool::CheckPool(std::string program, std::string assetsDir, int workers, int maxWaiting)
    : program_(std::move(program)), assetsDir_(std::move(assetsDir)), maxWaiting_(maxWaiting) {
    // A worker that has died is found by its pipe's error, not by a signal that ends the server.
    ::signal(SIGPIPE, SIG_IGN);
    workers_.resize(static_cast<size_t>(std::max(1, workers)));
    for (Worker& w : workers_) spawn(w);
}

CheckPool::~CheckPool() {
    for (Worker& w : workers_) reap(w);
}

void CheckPool::spawn(Worker& w) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot start a check worker: ") + std::strerror(errno));
    if (::pipe2(up, O_CLOEXEC) != 0) {
        ::close(down[0]), ::close(down[1]);
        throw std::runtime_error(std::string("cannot start a check worker: ") + std::strerror(errno));
    }
    // The child's ends moved above the fds they go to, so that neither dup2 undoes the other.
    for (int* end : {&down[0], &up[1]}) {
        const int high = ::fcntl(*end, F_DUPFD_CLOEXEC, 10);
        if (high >= 0) ::close(*end), *end = high;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, down[0], 3);
    posix_spawn_file_actions_adddup2(&actions, up[1], 4);
    // Nothing else of the server's (its listening socket, its clients') stays open in a worker.
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
    // The game may print: its output goes where the server's errors go, never into the answers.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    std::vector<std::string> args = {program_, "--check-worker", "--assets", assetsDir_};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int err = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(down[0]);
    ::close(up[1]);
    if (err != 0) {
        ::close(down[1]), ::close(up[0]);
        throw std::runtime_error("cannot start the check worker " + program_ + ": " + std::strerror(err));
    }
    w.pid = pid;
    w.toChild = down[1];
    w.fromChild = up[0];
}

void CheckPool::reap(Worker& w) {
    if (w.pid < 0) return;
    ::close(w.toChild);
    ::close(w.fromChild);
    ::kill(w.pid, SIGKILL);
    int status;
    ::waitpid(w.pid, &status, 0);
    w.pid = w.toChild = w.fromChild = -1;
}

CheckResult CheckPool::ask(Worker& w, const std::string& level, const std::string& bytes) {
    CheckResult r;
    const std::string head = level + " " + std::to_string(bytes.size()) + "\n";
    std::string line;
    if (!writeAll(w.toChild, head.data(), head.size()) || !writeAll(w.toChild, bytes.data(), bytes.size()) ||
        !readLine(w.fromChild, line, kCheckTimeoutMs)) {
        // It died or hung on this replay: a fresh worker takes its place.
        reap(w);
        spawn(w);
        r.reason = "the replay could not be checked (it stopped the checker)";
        return r;
    }
    try {
        json a = json::parse(line);
        r.ok = a.at("ok").get<bool>();
        r.reason = a.at("reason").get<std::string>();
        r.ms = a.at("ms").get<int64_t>();
        r.step = a.at("step").get<uint64_t>();
        r.allowanceMs = a.at("allowance_ms").get<int64_t>();
        r.seconds = a.at("seconds").get<double>();
    } catch (const std::exception&) {
        reap(w);
        spawn(w);
        r.ok = false;
        r.reason = "the replay could not be checked (the checker's answer did not read)";
    }
    return r;
}

CheckResult CheckPool::check(const std::string& level, const std::string& bytes, bool& busy) {
    std::unique_lock lock(mutex_);
    busy = false;
    auto freeWorker = [&]() -> Worker* {
        for (Worker& w : workers_)
            if (!w.busy) return &w;
        return nullptr;
    };
    Worker* w = freeWorker();
    if (!w) {
        if (waiting_ >= maxWaiting_) {
            busy = true;
            return {};
        }
        ++waiting_;
        freed_.wait(lock, [&] { return (w = freeWorker()) != nullptr; });
        --waiting_;
    }
    w->busy = true;
    lock.unlock();
    CheckResult r;
    try {
        r = ask(*w, level, bytes);
    } catch (const std::exception& e) {
        r.ok = false;
        r.reason = "the replay could not be checked now";
    }
    lock.lock();
    w->busy = false;
    freed_.notify_one();
    return r;
}

}  // namespace server
