// The windowed game loop: a real window, OpenAL sound (silent if no device),
// real time. A script and a time limit work here too, for demos and screenshots.
#include <SDL.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "app/session.h"
#include "platform/core/app.h"
#include "platform/audio/audio.h"
#include "platform/backends/gl/gl_renderer.h"
#include "platform/backends/sdl/window.h"
#include "platform/core/frame_pacer.h"

namespace knobby {

namespace {

// KNOBBY_SCREENSHOTS="120:home.png,@26.5:win.png" saves frame 120, and the
// first frame at or after 26.5 s, as pictures (a tool for looking at the game).
struct TimedShot {
    double at;
    std::string path;
};

std::vector<TimedShot> scheduleScreenshots(kb::DesktopWindow& w) {
    std::vector<TimedShot> timed;
    const char* env = std::getenv("KNOBBY_SCREENSHOTS");
    if (!env) return timed;
    std::stringstream ss(env);
    for (std::string item; std::getline(ss, item, ',');) {
        size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        if (item[0] == '@') timed.push_back({std::strtod(item.c_str() + 1, nullptr), item.substr(colon + 1)});
        else w.screenshotAt(std::strtoull(item.c_str(), nullptr, 10), item.substr(colon + 1));
    }
    return timed;
}

}  // namespace

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Lines at the end of a windowed run: frames per second, the main thread's CPU
// per frame with the share spent outside the GL driver, and what the renderer
// sent to the GL.
void logFrameRate(kb::DesktopWindow& window, uint64_t framesAtStart, double seconds, double cpuSeconds) {
    uint64_t frames = window.presentedFrames() - framesAtStart;
    if (frames == 0 || seconds <= 0) return;
    double perFrame = cpuSeconds * 1000 / static_cast<double>(frames);
    double outside = (cpuSeconds - window.renderer().drawCpuSeconds()) * 1000 / static_cast<double>(frames);
    char line[512];
    std::snprintf(line, sizeof line,
                  "window: %llu frames in %.1f s (%.1f fps); main thread %.2f ms of CPU per frame, %.2f ms of it outside the GL driver",
                  static_cast<unsigned long long>(frames), seconds, static_cast<double>(frames) / seconds, perFrame, outside);
    kb::logInfo(line);
    // What the renderer sent the GL anew, as against drawing from what it keeps there.
    const kb::GlRenderer::Counts& c = window.renderer().counts();
    if (c.frames == 0) return;
    const double n = static_cast<double>(c.frames);
    std::snprintf(line, sizeof line,
                  "window: renderer streamed %.0f vertices and %.0f sprite placements per frame, drew %.0f vertices per frame; "
                  "%llu meshes sent to the GPU, a still world copied in %llu of %llu frames, the interface sent %llu times "
                  "and its labels %llu times; %llu sprite pictures made, the interface drawn from its picture in %llu frames",
                  static_cast<double>(c.streamedVertices) / n, static_cast<double>(c.placements) / n,
                  static_cast<double>(c.drawnVertices) / n, static_cast<unsigned long long>(c.uploads),
                  static_cast<unsigned long long>(c.stillWorldFrames), static_cast<unsigned long long>(c.frames),
                  static_cast<unsigned long long>(c.interfaceSends), static_cast<unsigned long long>(c.labelSends),
                  static_cast<unsigned long long>(c.pictures), static_cast<unsigned long long>(c.interfacePictureFrames));
    kb::logInfo(line);
}

// One line at the end of a capped run: how close to their schedule frames
// started, and how much of the waiting was not asleep.
void logPacing(const kb::FramePacer& pacer) {
    const kb::FramePacer::Waits& w = pacer.waits();
    if (w.count == 0) return;
    const double n = static_cast<double>(w.count);
    char line[200];
    std::snprintf(line, sizeof line,
                  "window: capped frames started %.3f ms late on average, %.3f ms at worst; %.3f ms of final wait per frame",
                  w.lateTotal * 1000 / n, w.lateMost * 1000, w.finalWaitTotal * 1000 / n);
    kb::logInfo(line);
}

}  // namespace

int runWindowed(Session& session, std::unique_ptr<kb::Driver> replay) {
    const Options& o = session.options();
    std::string error;
    auto window = kb::DesktopWindow::open(o.fullscreen ? 0 : o.width, o.fullscreen ? 0 : o.height, o.fullscreen, error);
    if (!window) {
        std::fprintf(stderr, "knobby: cannot open a window (%s); use --headless to run without one\n", error.c_str());
        return 1;
    }
    // Web addresses open in the desktop's browser (SDL hands them to the system opener, no shell).
    kb::setUrlOpener([](const char* url) { return SDL_OpenURL(url) == 0; });
    auto audio = kb::openOpenAL();
    if (!audio) kb::logInfo("no sound device; playing silently");
    session.useBackends(&window->renderer(), std::move(audio));
    std::vector<TimedShot> timedShots = scheduleScreenshots(*window);

    std::unique_ptr<kb::Driver> driver = std::move(replay);
    if (!o.script.empty()) driver = std::make_unique<kb::Driver>(kb::Driver::load(o.script));
    session.start();

    // Vsync holds frames to the display where the driver honours it; elsewhere
    // (software GL, a virtual display) the pacer sleeps to keep the same pace.
    if (o.fpsCap == 0) window->setVsync(false);
    kb::FramePacer pacer(kb::steadyPacerClock(), {window->vsync(), window->refreshRate(), o.fpsCap});

    kb::Engine& e = session.engine();
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // The run's frame rate and the main thread's CPU per frame, said once at the end.
    const auto started = last;
    const double cpuAtStart = threadCpuSeconds();
    const uint64_t framesAtStart = window->presentedFrames();
    // The recording's quit names the frame the run stops before: one step past the last.
    double dt = 1.0 / 60;
    // A recording replays by its physics steps, taken in as the frames come.
    if (driver) e.setInputFeed([d = driver.get(), &dt](kb::Engine& en) { d->feed(en, dt); });
    while (window->pump(e.input())) {
        auto now = Clock::now();
        double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        if (window->paused() != !e.focused()) {
            // Focus lost: a run in progress pauses itself (its pause panel shows);
            // one still frame draws that before the game stands still.
            e.setFocused(!window->paused());
            if (window->paused()) {
                e.frame(0);
                window->present();
            }
        }
        if (window->paused()) {
            // Out of focus: the game stands still and the machine rests.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pacer.restart();
            continue;
        }
        dt = std::min(elapsed, 0.1);  // a stall (a dragged window) is not game time
        // Recorded frames that share a physics step are taken in without advancing time.
        const double frameDt = driver && driver->stepDue(e, dt) ? 0 : dt;
        double next = e.time().unscaledTime + frameDt;
        if (o.seconds > 0 && next > o.seconds) break;
        if (driver && !driver->run(e, next)) break;
        e.frame(frameDt);
        for (size_t i = 0; i < timedShots.size();)
            if (e.time().unscaledTime >= timedShots[i].at) {
                window->screenshotAt(window->presentedFrames() + 1, timedShots[i].path);
                timedShots.erase(timedShots.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        window->present();
        pacer.framePresented();
        if (std::string news = pacer.takeNews(); !news.empty()) kb::logInfo(news);
        if (!e.fatalError().empty() || !e.faultError().empty()) {
            session.finishRecording(e.time().unscaledTime + dt);
            return e.fatalError().empty() ? 1 : 2;
        }
        if (e.quitRequested() || (driver && driver->ended())) break;
    }
    e.setInputFeed(nullptr);
    session.finishRecording(e.time().unscaledTime + dt);
    logFrameRate(*window, framesAtStart, std::chrono::duration<double>(Clock::now() - started).count(),
                 threadCpuSeconds() - cpuAtStart);
    logPacing(pacer);
    if (session.recordingFailed()) return 1;
    if (!window->screenshotsOk()) {
        std::fprintf(stderr, "knobby: a screenshot could not be written\n");
        return 1;
    }
    return 0;
}

}  // namespace knobby
