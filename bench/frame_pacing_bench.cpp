// What frame pacing costs and saves. Needs a display for its second part:
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/frame_pacing_bench [--seconds S] [--runs N]
//
// 1. The pacer alone on the machine's clock: 60 frames a second of 2 ms of
//    work each, for 5 s. Prints how far frame starts strayed from their
//    schedule (mean, 99th percentile, worst), the spread of the time between
//    frames, and the pacer's own CPU per frame (what the final waits cost).
// 2. The game in a window, run as a player runs it (the knobby binary beside
//    this one, on a fresh data directory): level1 ridden with the gas held (its
//    winning script: the countdown, then the ride) and the home screen left
//    still, each capped (the game's own pace: vsync or the refresh-rate cap)
//    and uncapped (--fps-cap 0), and the Gunner mode's first level ridden by
//    its driver script (GameScene: the textured 3D pass, its sky and
//    shadows), capped and uncapped; run it with LP_NUM_THREADS=1 and =2 to see
//    the software rasterizer with one thread and with two. Prints frames per second, the main thread's
//    CPU per frame with the part outside the GL driver (from the game's own
//    end-of-run line) and the whole process's CPU in cores (the software GL
//    driver's threads included), the median of N runs of S seconds each.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/frame_pacer.h"

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void pacerAlone() {
    constexpr int kFrames = 300;
    constexpr double kWork = 0.002;
    kb::PacerClock& clock = kb::steadyPacerClock();
    kb::FramePacer pacer(clock, {false, 60, -1});
    std::vector<double> starts;
    starts.reserve(kFrames);
    double pacerCpu = 0;
    for (int i = 0; i < kFrames; ++i) {
        starts.push_back(clock.now());
        // The frame's work: the CPU busy for kWork.
        const double until = clock.now() + kWork;
        while (clock.now() < until) {
        }
        const double cpu = threadCpuSeconds();
        pacer.framePresented();
        pacerCpu += threadCpuSeconds() - cpu;
    }
    const double period = 1.0 / 60;
    // Lateness against the schedule the frames keep (the earliest start on it),
    // from the second frame: the first has no start to keep to.
    constexpr int kFrom = 1;
    std::vector<double> late, gaps;
    double schedule = 1e300;
    for (int i = kFrom; i < kFrames; ++i) schedule = std::min(schedule, starts[i] - period * i);
    for (int i = kFrom; i < kFrames; ++i) {
        late.push_back((starts[i] - period * i - schedule) * 1000);
        if (i > kFrom) gaps.push_back((starts[i] - starts[i - 1]) * 1000);
    }
    double mean = 0, spread = 0;
    for (double g : gaps) mean += g / static_cast<double>(gaps.size());
    for (double g : gaps) spread += (g - mean) * (g - mean) / static_cast<double>(gaps.size());
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    double lateMean = 0;
    for (double l : late) lateMean += l / static_cast<double>(late.size());
    const double span = starts.back() - starts[kFrom];
    std::printf("pacer alone, 60 per second, 2 ms of work a frame, %d frames:\n", kFrames);
    std::printf("  %.2f frames per second; time between frames %.3f ms, spread (sd) %.3f ms\n",
                (kFrames - 1 - kFrom) / span, mean, std::sqrt(spread));
    std::printf("  frame starts late on the schedule: mean %.3f ms, 99%% %.3f ms, worst %.3f ms\n", lateMean,
                sorted[sorted.size() * 99 / 100], sorted.back());
    std::printf("  pacer's own CPU %.3f ms per frame (final waits %.3f ms per frame)\n\n", pacerCpu * 1000 / kFrames,
                pacer.waits().finalWaitTotal * 1000 / static_cast<double>(std::max<uint64_t>(1, pacer.waits().count)));
}

struct GameRun {
    bool ok = false;
    double fps = 0, mainMs = 0, outsideMs = 0, cores = 0;
    double lateMs = -1, worstMs = -1, finalWaitMs = -1;  // capped runs only
    std::string pacing;
};

// Runs knobby with these arguments and reads its end-of-run line; the process's
// CPU (every thread) comes from the kernel's account of the child.
GameRun runGame(const std::string& exe, const std::vector<std::string>& args) {
    GameRun out;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return out;
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t w = line.find("window: ");
        if (w == std::string::npos) continue;
        unsigned long long frames = 0;
        double seconds = 0;
        if (std::sscanf(line.c_str() + w, "window: %llu frames in %lf s (%lf fps); main thread %lf ms of CPU per frame, %lf ms",
                        &frames, &seconds, &out.fps, &out.mainMs, &out.outsideMs) == 5)
            out.ok = true;
        else if (std::sscanf(line.c_str() + w,
                             "window: capped frames started %lf ms late on average, %lf ms at worst; %lf ms of final wait",
                             &out.lateMs, &out.worstMs, &out.finalWaitMs) == 3)
            continue;
        else if (out.pacing.empty())
            out.pacing = line.substr(w + 8);
    }
    out.cores = wall > 0 ? cpu / wall : 0;
    if (!out.ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "frame_pacing_bench: knobby exited %d without its frame line:\n%s", status, text.c_str());
        out.ok = false;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::max(2.0, std::atof(argv[++i]));
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: frame_pacing_bench [--seconds S] [--runs N]\n");
            return 2;
        }
    }
    pacerAlone();

    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "frame_pacing_bench: the windowed part needs a display (run it under xvfb-run)\n");
        return 1;
    }
    const std::string exe = (std::filesystem::path(argv[0]).parent_path() / "knobby").string();
    if (!std::filesystem::exists(exe)) {
        std::fprintf(stderr, "frame_pacing_bench: no knobby beside this program (%s)\n", exe.c_str());
        return 1;
    }
    const std::string assets = KNOBBY_ASSETS;
    const std::string data = (std::filesystem::temp_directory_path() / ("knobby-pacing-" + std::to_string(getpid()))).string();
    struct Case {
        const char* scene;
        const char* pacing;
        std::vector<std::string> args;
    };
    const std::string secs = std::to_string(seconds);
    const std::vector<std::string> level1{"--scene", "level1", "--script", assets + "/scripts/level1.win", "--seconds", secs};
    const std::vector<std::string> home{"--scene", "home", "--seconds", secs};
    const std::vector<std::string> gunner{"--scene", "GameScene", "--script", assets + "/scripts/gunner0.play", "--seconds", secs};
    auto with = [](std::vector<std::string> v, std::initializer_list<const char*> more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    const Case cases[] = {
        {"level1, gas held", "capped", level1},
        {"level1, gas held", "uncapped", with(level1, {"--fps-cap", "0"})},
        {"home, still", "capped", home},
        {"home, still", "uncapped", with(home, {"--fps-cap", "0"})},
        {"GameScene, ridden", "capped", gunner},
        {"GameScene, ridden", "uncapped", with(gunner, {"--fps-cap", "0"})},
    };
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("the game in a window, median of %d runs of %g s (llvmpipe threads: %s):\n", runs, seconds,
                threads ? threads : "default");
    std::printf("  %-18s %-9s %7s %14s %20s %14s %24s\n", "scene", "pacing", "fps", "main ms/frame",
                "outside GL ms/frame", "process cores", "late ms mean/worst/wait");
    std::string said;
    for (const Case& c : cases) {
        std::vector<double> fps, mainMs, outside, cores, late, worst, wait;
        for (int r = 0; r < runs; ++r) {
            std::filesystem::remove_all(data);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--data-dir", data});
            GameRun g = runGame(exe, args);
            if (!g.ok) return 1;
            fps.push_back(g.fps);
            mainMs.push_back(g.mainMs);
            outside.push_back(g.outsideMs);
            cores.push_back(g.cores);
            late.push_back(g.lateMs);
            worst.push_back(g.worstMs);
            wait.push_back(g.finalWaitMs);
            if (std::string(c.pacing) == "capped") said = g.pacing;
        }
        char waits[64] = "-";
        if (median(late) >= 0)
            std::snprintf(waits, sizeof waits, "%.3f/%.3f/%.3f", median(late), median(worst), median(wait));
        std::printf("  %-18s %-9s %7.1f %14.2f %20.2f %14.2f %24s\n", c.scene, c.pacing, median(fps), median(mainMs),
                    median(outside), median(cores), waits);
    }
    std::filesystem::remove_all(data);
    std::printf("  (capped: the game said \"%s\")\n", said.c_str());
    return 0;
}
