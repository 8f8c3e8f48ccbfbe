// Frame pacing for the windowed loop: when the display's vertical sync holds
// frames to its refresh rate, nothing to do; when it cannot be had or is not
// honoured (software GL, a virtual display), the loop caps itself at the
// refresh rate by sleeping until each frame's start, so a still panel or a menu
// costs one frame per refresh instead of every core the driver can take.
//
// The loop, per frame:
//   window->present();
//   pacer.framePresented();        // waits for the next frame's start when capped
//   if (auto line = pacer.takeNews(); !line.empty()) logInfo(line);
#pragma once

#include <cstdint>
#include <string>

namespace kb {

// The time the pacer reads and waits on: the machine's steady clock, or a test's.
class PacerClock {
public:
    virtual ~PacerClock() = default;
    // Seconds since some fixed start; never goes back.
    virtual double now() = 0;
    // Gives the CPU away for about this long; the machine may wake the thread later.
    virtual void sleep(double seconds) = 0;
    // Gives the CPU away for an instant: the short final wait before a frame's start.
    virtual void yield() = 0;
};

// The machine's steady clock (std::chrono::steady_clock, std::this_thread).
PacerClock& steadyPacerClock();

class FramePacer {
public:
    enum class Mode {
        Vsync,     // the display holds the frames; the pacer only watches that it does
        Capped,    // the pacer sleeps to keep frames at cap() per second
        Uncapped,  // frames come as fast as the machine makes them
    };
    // How the window shows frames, as known when it opens.
    struct Setup {
        bool vsync = true;      // the swap interval was set to wait for the display
        double refreshHz = 0;   // the display's refresh rate; 0 when unknown (60 is assumed)
        double fpsCap = -1;     // asked by hand: below 0 not asked, 0 no cap, else frames per second
    };
    // Frames of a measurement of whether vsync holds, and the share of a refresh
    // period below which frames count as coming too fast.
    static constexpr int kMeasureFrames = 30;
    static constexpr double kTooFast = 0.8;
    // The longest final wait before a frame's start (a quarter of the frame at
    // most), and the shortest: the part not slept, to absorb the machine's late
    // wake-ups (learned as frames go).
    static constexpr double kMaxFinalWait = 0.001;
    static constexpr double kMinFinalWait = 0.0001;

    FramePacer(PacerClock& clock, const Setup& setup);

    // Called each time a frame has been shown: when capped, returns at the next
    // frame's start (at once when the frame ran late); under vsync, measures
    // whether frames come faster than the display's refresh and caps them if so.
    void framePresented();
    // Called while the loop stands still (the window out of focus): the next
    // frame starts a fresh measurement and a fresh schedule.
    void restart();

    Mode mode() const { return mode_; }
    // Frames per second the pacer holds to when Capped; the refresh rate under Vsync.
    double cap() const { return 1.0 / period_; }
    // The line to log when the pacing has just been chosen or has changed (once
    // each, at most twice a run); empty otherwise.
    std::string takeNews();

    // How the capped waits went: how late frames started against their
    // schedule, and the time spent in final waits rather than asleep.
    struct Waits {
        uint64_t count = 0;
        double lateTotal = 0, lateMost = 0;
        double finalWaitTotal = 0;
    };
    const Waits& waits() const { return waits_; }

private:
    void cap(const char* why);
    void waitUntil(double deadline);

    PacerClock& clock_;
    Mode mode_ = Mode::Vsync;
    double period_ = 1.0 / 60;
    std::string news_;
    bool decided_ = false;  // the first choice under vsync has been said
    // Vsync measurement: the frames and the time since it began.
    int measured_ = -1;     // -1: the next frame starts a measurement
    double measureStart_ = 0;
    int warmup_ = 5;        // the first frames load the scene: not evidence either way
    // Capped: the next frame's start, and the part of a wait left for the final wait.
    double deadline_ = -1;
    double finalWait_ = 0.0005;
    double lateWake_ = 0;   // the machine's recent late wake-ups, fading
    Waits waits_;
};

}  // namespace kb
