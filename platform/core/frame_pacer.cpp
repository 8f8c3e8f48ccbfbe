#include "platform/core/frame_pacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace kb {

namespace {

class SteadyClock : public PacerClock {
public:
    double now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    void yield() override { std::this_thread::yield(); }
};

std::string line(const char* format, double value) {
    char text[120];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

PacerClock& steadyPacerClock() {
    static SteadyClock clock;
    return clock;
}

FramePacer::FramePacer(PacerClock& clock, const Setup& setup) : clock_(clock) {
    double refresh = setup.refreshHz > 0 && std::isfinite(setup.refreshHz) ? setup.refreshHz : 60;
    period_ = 1 / refresh;
    if (setup.fpsCap == 0) {
        mode_ = Mode::Uncapped;
        news_ = setup.vsync ? "window: vsync cannot be turned off; frames otherwise uncapped (--fps-cap 0)"
                            : "window: vsync off; frames uncapped (--fps-cap 0)";
    } else if (setup.fpsCap > 0) {
        mode_ = Mode::Capped;
        period_ = 1 / setup.fpsCap;
        news_ = line("window: frames capped at %g per second (--fps-cap)", setup.fpsCap);
    } else if (!setup.vsync) {
        cap("window: vsync unavailable; frames capped at %g per second");
    }
}

void FramePacer::cap(const char* why) {
    mode_ = Mode::Capped;
    news_ = line(why, cap());
    decided_ = true;
}

void FramePacer::restart() {
    measured_ = -1;
    deadline_ = -1;
}

std::string FramePacer::takeNews() {
    std::string out;
    out.swap(news_);
    return out;
}

void FramePacer::framePresented() {
    if (mode_ == Mode::Uncapped) return;
    const double now = clock_.now();
    if (mode_ == Mode::Vsync) {
        if (warmup_ > 0) {
            --warmup_;
            return;
        }
        if (measured_ < 0 || ++measured_ < kMeasureFrames) {
            if (measured_ < 0) {
                measured_ = 0;
                measureStart_ = now;
            }
            return;
        }
        // A display that waits for its refresh cannot show frames much faster than it.
        const bool tooFast = now - measureStart_ < kMeasureFrames * period_ * kTooFast;
        measured_ = 0;
        measureStart_ = now;
        if (!tooFast) {
            if (!decided_) news_ = line("window: vsync on (%g Hz)", cap());
            decided_ = true;
            return;
        }
        cap(decided_ ? "window: vsync no longer honoured; frames capped at %g per second"
                     : "window: vsync not honoured; frames capped at %g per second");
    }
    if (deadline_ < 0 || now - deadline_ >= period_) {
        // The first capped frame, or one a whole period late (a stall, a scene
        // load): start the schedule afresh rather than rush frames to catch up.
        deadline_ = now + period_;
        return;
    }
    if (now < deadline_) waitUntil(deadline_);
    deadline_ += period_;
}

void FramePacer::waitUntil(double deadline) {
    double now = clock_.now();
    const double nap = deadline - now - finalWait_;
    if (nap > 0) {
        clock_.sleep(nap);
        const double woke = clock_.now();
        // The final wait covers the machine's recent late wake-ups: a peak that
        // fades over a few dozen frames, so one slow wake-up costs little. At a
        // high cap it stays a small part of the frame.
        lateWake_ = std::max(woke - now - nap, lateWake_ * 0.9);
        const double most = std::max(kMinFinalWait, std::min(kMaxFinalWait, period_ / 4));
        finalWait_ = std::clamp(lateWake_ * 1.25 + 2e-5, kMinFinalWait, most);
        now = woke;
    }
    const double waitFrom = now;
    while (now < deadline) {
        clock_.yield();
        now = clock_.now();
    }
    const double late = now - deadline;
    ++waits_.count;
    waits_.lateTotal += late;
    waits_.lateMost = std::max(waits_.lateMost, late);
    waits_.finalWaitTotal += std::max(0.0, std::min(now, deadline) - waitFrom);
}

}  // namespace kb
