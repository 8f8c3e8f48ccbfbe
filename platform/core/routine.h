// Timed routines: C++20 coroutines that wait seconds of game time.
//
//   kb::Routine countdown() { co_await kb::wait(1.f); ... }
//   startRoutine(countdown());
//
// A routine belongs to the component that started it. It runs at once up to its
// first wait, is resumed in the frame's routine phase once game time has reached
// the wait's end, and is ended for good when its object is hidden or destroyed
// (or, started as RoutineLife::UntilDestroyed, only when it is destroyed).
#pragma once

#include <exception>
#include <utility>

#include "platform/core/coroutine.h"

namespace kb {

// How long a routine may live: until its object is hidden (the default), or
// until its component is destroyed (work that must outlive a panel closing,
// such as a scene change asked for from that panel).
enum class RoutineLife { WhileShown, UntilDestroyed };

class Routine {
public:
    struct promise_type {
        double resumeAt = 0;  // game time at which the pending wait ends
        std::exception_ptr error;  // what the routine threw; the scheduler passes it on
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // The routine ends; its error travels to whoever resumed it, as a
        // per-frame callback's would.
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    // Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(h_, {}); }

private:
    void reset() { if (h_) h_.destroy(); h_ = {}; }
    Handle h_;
};

// Current game time, as the scheduler sees it (defined in engine.cpp).
double routineClock();

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().resumeAt = routineClock() + seconds; }
    void await_resume() const noexcept {}
};

// Waits the given number of seconds of game time (stands still while paused).
inline WaitSeconds wait(double seconds) { return WaitSeconds{seconds}; }

}  // namespace kb
