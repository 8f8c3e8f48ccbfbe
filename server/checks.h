// Proving a reported run: the replay file is played again headless with the
// game's own engine, scenes and assets, and the time it gives is the run's.
//
// Each check runs in a worker process of its own (knobby-server --check-worker),
// started once and fed one replay after another: the game keeps its clock and
// its log in process-wide state, so one game runs per process, and a replay
// that brings a worker down brings down only that check.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace server {

// How a replay checked out.
struct CheckResult {
    bool ok = false;
    std::string reason;   // why not, a line a player can read
    int64_t ms = 0;       // the run time the replay gives, milliseconds
    uint64_t step = 0;    // the physics step the run ended on
    int64_t allowanceMs = 0;  // how far a claimed time may be from ms (two frame clocks)
    double seconds = 0;   // how long the check took, wall clock
};

// The replay's longest allowed run: a file that says it ends later is refused
// before it is played (a check must end in bounded time).
inline constexpr uint32_t kMaxCheckSteps = 50 * 600;

// Plays the replay file's bytes in this process and judges it against the
// level: another level, another version of the level's physics, a run that
// does not finish, or one that does not end as its file says is refused.
// Runs one game at a time (not thread-safe: the game's clock is global).
CheckResult checkReplay(const std::string& assetsDir, const std::string& level, const std::string& bytes);

// The worker's loop: reads requests on fd in, answers on fd out, until in closes.
int runCheckWorker(const std::string& assetsDir, int in, int out);

// A fixed set of worker processes; a check waits for a free one.
class CheckPool {
public:
    // program: the knobby-server binary to start as "--check-worker".
    CheckPool(std::string program, std::string assetsDir, int workers, int maxWaiting);
    ~CheckPool();
    CheckPool(const CheckPool&) = delete;
    CheckPool& operator=(const CheckPool&) = delete;

    // Checks on a free worker; waits for one. busy is set (and nothing checked)
    // when more than maxWaiting checks already wait.
    CheckResult check(const std::string& level, const std::string& bytes, bool& busy);
    int workers() const { return static_cast<int>(workers_.size()); }

private:
    struct Worker {
        int pid = -1;
        int toChild = -1, fromChild = -1;
        bool busy = false;
    };
    void spawn(Worker& w);
    void reap(Worker& w);
    CheckResult ask(Worker& w, const std::string& level, const std::string& bytes);

    std::string program_, assetsDir_;
    int maxWaiting_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Worker> workers_;
    int waiting_ = 0;
};

}  // namespace server
