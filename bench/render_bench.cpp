// What a frame costs the renderer, in a window at 1280 x 720 under software GL
// with one rasterizer thread (LP_NUM_THREADS=1, or N with --raster-threads N),
// frames capped at 60 a second as a player runs the game, against X-Moto measured the same way in the same
// run. Best run through bench/render_bench.sh, which installs X-Moto, xdotool
// and Xvfb and gives it a display:
//
//   bench/render_bench.sh [build/render_bench options]
//   build/render_bench [--seconds S] [--warmup W] [--runs N] [--only level1|home|GameScene|xmoto]
//       [--xmoto PATH | --no-xmoto] [--raster-threads N]
//
// The game (the knobby binary beside this one, on a fresh data directory):
// level1 ridden with the gas held (its winning script), the home screen left
// still, and the Gunner mode's GameScene; X-Moto on its first tutorial level
// ("tut1") with the gas (the Up key) held down through xdotool.
//
// Each program runs with librender_probe.so (bench/render_probe.c) preloaded:
// it wraps the buffer swap, so it counts frames and reads the drawing thread's
// CPU time there, and keeps GL pipeline statistics queries open from swap to
// swap. Two readings S seconds apart (after W seconds of settling) give, per
// frame: vertices submitted to the GL (GL_VERTICES_SUBMITTED_ARB, vertices drawn
// from buffers kept on the GPU included), vertex and fragment shader
// invocations, main thread CPU, and frames per second. The game also says at
// its end how many vertices its renderer streamed to the GL per frame (sent
// anew, as against drawn from buffers it keeps); a build that does not say it
// streamed every vertex it drew. With --runs N each figure is the median of N runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kScreenPixels = 1280.0 * 720.0;

struct Reading {
    double frames = 0, cpu = 0, wall = 0, vertices = 0, vsInvocations = 0, fsInvocations = 0;
    bool stats = false;
};

std::optional<Reading> readProbe(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    Reading r;
    int stats = 0;
    if (std::sscanf(line.c_str(), "frames %lf cpu %lf wall %lf vertices %lf vs_invocations %lf fs_invocations %lf stats %d",
                    &r.frames, &r.cpu, &r.wall, &r.vertices, &r.vsInvocations, &r.fsInvocations, &stats) != 7)
        return std::nullopt;
    r.stats = stats != 0;
    return r;
}

struct Figures {
    bool ok = false;
    std::string why;
    double fps = 0, cpuMs = 0, vertices = 0, vsInvocations = 0, fsInvocations = 0;
    bool stats = false;
    double streamed = -1;  // from the game's own end-of-run line; -1 when it did not say
};

Figures between(const Reading& a, const Reading& b) {
    Figures f;
    const double frames = b.frames - a.frames, wall = b.wall - a.wall;
    if (frames < 1 || wall <= 0) {
        f.why = "no frames were drawn while measuring";
        return f;
    }
    f.ok = true;
    f.fps = frames / wall;
    f.cpuMs = (b.cpu - a.cpu) * 1000 / frames;
    f.vertices = (b.vertices - a.vertices) / frames;
    f.vsInvocations = (b.vsInvocations - a.vsInvocations) / frames;
    f.fsInvocations = (b.fsInvocations - a.fsInvocations) / frames;
    f.stats = b.stats;
    return f;
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output,
            const std::string& cwd = "") {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (!output.empty()) {
        FILE* f = std::fopen(output.c_str(), "w");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Whether the child still runs; once it has ended, its status is kept here.
std::vector<std::pair<pid_t, int>> ended;
bool running(pid_t pid) {
    for (auto& e : ended)
        if (e.first == pid) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) return true;
    ended.emplace_back(pid, status);
    return false;
}
// Waits for the child to end; its exit status.
int finish(pid_t pid) {
    while (running(pid)) sleepSeconds(0.05);
    for (auto& e : ended)
        if (e.first == pid) return e.second;
    return -1;
}

// Waits until the probe has seen the program's first frames, up to limit seconds.
bool waitForFrames(const std::string& file, pid_t pid, double limit) {
    for (double t = 0; t < limit; t += 0.1) {
        if (auto r = readProbe(file); r && r->frames > 10) return true;
        if (!running(pid)) return false;
        sleepSeconds(0.1);
    }
    return false;
}

// Two probe readings `seconds` apart, starting `warmup` seconds from now.
Figures measure(const std::string& file, pid_t pid, double warmup, double seconds) {
    sleepSeconds(warmup);
    auto a = readProbe(file);
    sleepSeconds(seconds);
    auto b = readProbe(file);
    if (!a || !b || !running(pid)) {
        Figures f;
        f.why = "the program ended or its probe said nothing while measuring";
        return f;
    }
    return between(*a, *b);
}

std::string readAll(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Setup {
    std::string dir;      // where this program and the game live
    std::string probe;    // librender_probe.so
    std::string work;     // scratch directory of this run
    double warmup = 4, seconds = 10;
    int rasterThreads = 1;  // LP_NUM_THREADS: llvmpipe's rasterizer threads
    std::vector<std::string> env() const {
        return {"LP_NUM_THREADS=" + std::to_string(rasterThreads), "LD_PRELOAD=" + probe};
    }
};

// One scene of the game: started with --seconds long enough to cover warm-up and
// measuring, measured in between, then left to end by itself.
Figures runGame(const Setup& s, const std::string& name, std::vector<std::string> args) {
    const std::string probeOut = s.work + "/probe-" + name + ".txt", log = s.work + "/" + name + ".log",
                      data = s.work + "/data-" + name;
    fs::remove(probeOut);
    fs::remove_all(data);
    std::vector<std::string> argv{s.dir + "/knobby", "--data-dir", data, "--windowed", "1280x720"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--seconds", std::to_string(s.warmup + s.seconds + 3)});
    std::vector<std::string> env = s.env();
    env.push_back("RENDER_PROBE_OUT=" + probeOut);
    pid_t pid = spawn(argv, env, log);
    Figures f;
    if (!waitForFrames(probeOut, pid, 30)) {
        f.why = "the game drew no frames (see " + log + ")";
    } else {
        f = measure(probeOut, pid, s.warmup, s.seconds);
    }
    const int status = finish(pid);
    const std::string text = readAll(log);
    if (f.ok && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        f.ok = false;
        f.why = "the game ended with status " + std::to_string(status) + ":\n" + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    }
    const size_t at = text.find("window: renderer streamed ");
    double streamed = 0;
    if (at != std::string::npos && std::sscanf(text.c_str() + at, "window: renderer streamed %lf", &streamed) == 1)
        f.streamed = streamed;
    return f;
}

std::string run(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const std::string& a : argv) cmd += "'" + a + "' ";
    std::string out;
    if (FILE* p = popen((cmd + "2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// X-Moto on its first tutorial level, the gas held from the moment its window
// shows, in a home directory of its own (so a fresh profile every run).
Figures runXmoto(const Setup& s, const std::string& exe) {
    const std::string home = s.work + "/xmoto-home", probeOut = s.work + "/probe-xmoto.txt", log = s.work + "/xmoto.log";
    fs::remove_all(home);
    fs::create_directories(home);
    fs::remove(probeOut);
    std::vector<std::string> env = s.env();
    env.push_back("RENDER_PROBE_OUT=" + probeOut);
    env.push_back("HOME=" + home);
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    pid_t pid = spawn({exe, "--windowed", "--resolution", "1280x720", "--nosound", "--nowww", "--profile", "bench", "--level", "tut1"},
                      env, log, home);
    Figures f;
    if (!waitForFrames(probeOut, pid, 90)) {
        f.why = "X-Moto drew no frames (see " + log + ")";
    } else {
        // The level is up a moment after the first frames (its database is made on a first start).
        sleepSeconds(3);
        std::string window = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        if (window.empty()) window = run({"xdotool", "search", "--onlyvisible", "--name", "X-Moto"});
        window = window.substr(0, window.find('\n'));
        if (window.empty()) {
            f.why = "X-Moto's window was not found by xdotool";
        } else {
            run({"xdotool", "windowfocus", "--sync", window});
            run({"xdotool", "keydown", "Up"});
            f = measure(probeOut, pid, s.warmup, s.seconds);
            run({"xdotool", "keyup", "Up"});
            run({"xdotool", "windowfocus", "--sync", window});
        }
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 50 && running(pid); ++i) sleepSeconds(0.1);
    if (running(pid)) kill(pid, SIGKILL);
    finish(pid);
    return f;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each figure the median of the runs' (all of them measured, or the first failure).
Figures medianFigures(const std::vector<Figures>& runs) {
    for (const Figures& f : runs)
        if (!f.ok) return f;
    Figures m = runs.front();
    auto med = [&](double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : runs) v.push_back(f.*field);
        m.*field = medianOf(v);
    };
    med(&Figures::fps);
    med(&Figures::cpuMs);
    med(&Figures::vertices);
    med(&Figures::vsInvocations);
    med(&Figures::fsInvocations);
    med(&Figures::streamed);
    return m;
}

void print(const char* name, const Figures& f) {
    if (!f.ok) {
        std::printf("  %-22s not measured: %s\n", name, f.why.c_str());
        return;
    }
    char streamed[32] = "all";
    if (f.streamed >= 0) std::snprintf(streamed, sizeof streamed, "%.0f", f.streamed);
    if (f.stats)
        std::printf("  %-22s %6.1f %9.2f %11.0f %11.0f %9s %13.0f %7.2f\n", name, f.fps, f.cpuMs, f.vertices, f.vsInvocations,
                    streamed, f.fsInvocations, f.fsInvocations / kScreenPixels);
    else
        std::printf("  %-22s %6.1f %9.2f %11s %11s %9s %13s %7s\n", name, f.fps, f.cpuMs, "-", "-", streamed, "-", "-");
}

}  // namespace

int main(int argc, char** argv) {
    Setup s;
    std::string xmoto, only;
    bool withXmoto = true;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) s.seconds = std::max(2.0, std::atof(argv[++i]));
        else if (a == "--warmup" && i + 1 < argc) s.warmup = std::max(1.0, std::atof(argv[++i]));
        else if (a == "--xmoto" && i + 1 < argc) xmoto = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--no-xmoto") withXmoto = false;
        else if (a == "--raster-threads" && i + 1 < argc) s.rasterThreads = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: render_bench [--seconds S] [--warmup W] [--runs N] [--only level1|home|GameScene|xmoto]\n"
                         "                    [--xmoto PATH | --no-xmoto] [--raster-threads N]\n");
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render_bench: needs a display (run bench/render_bench.sh, or under xvfb-run -s \"-screen 0 1280x720x24\")\n");
        return 1;
    }
    s.dir = fs::absolute(fs::path(argv[0])).parent_path().string();
    s.probe = s.dir + "/librender_probe.so";
    for (const std::string& need : {s.dir + "/knobby", s.probe})
        if (!fs::exists(need)) {
            std::fprintf(stderr, "render_bench: %s is missing (build the knobby and render_probe targets)\n", need.c_str());
            return 1;
        }
    if (!only.empty() && only != "xmoto") withXmoto = false;
    if (withXmoto && xmoto.empty()) {
        for (const char* p : {"/usr/games/xmoto", "/usr/bin/xmoto"})
            if (fs::exists(p)) xmoto = p;
        if (xmoto.empty()) {
            std::fprintf(stderr, "render_bench: X-Moto is not installed (apt-get install xmoto, or pass --no-xmoto)\n");
            return 1;
        }
    }
    s.work = (fs::temp_directory_path() / ("knobby-render-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(s.work);

    const std::string assets = KNOBBY_ASSETS;
    std::printf("1280 x 720, LP_NUM_THREADS=%d, frames capped at 60; %g s measured after %g s of settling%s; per frame:\n",
                s.rasterThreads, s.seconds, s.warmup, runs > 1 ? (", median of " + std::to_string(runs) + " runs").c_str() : "");
    std::printf("  %-22s %6s %9s %11s %11s %9s %13s %7s\n", "", "fps", "main CPU", "vertices", "vertex", "streamed",
                "fragment", "screens");
    std::printf("  %-22s %6s %9s %11s %11s %9s %13s %7s\n", "", "", "ms", "submitted", "shader runs", "vertices",
                "shader runs", "");
    std::fflush(stdout);
    // A run that fails (X-Moto now and then does not come up) is tried once more.
    auto repeat = [&](auto once) {
        std::vector<Figures> all;
        for (int r = 0; r < runs; ++r) {
            Figures f = once();
            if (!f.ok) {
                std::fprintf(stderr, "render_bench: a run failed (%s); trying it again\n", f.why.c_str());
                f = once();
            }
            all.push_back(f);
        }
        return medianFigures(all);
    };
    Figures level1;
    const struct {
        const char* key;
        const char* name;
        std::vector<std::string> args;
    } scenes[] = {
        {"level1", "knobby level1, gas", {"--scene", "level1", "--script", assets + "/scripts/level1.win"}},
        {"home", "knobby home, still", {"--scene", "home"}},
        {"GameScene", "knobby GameScene", {"--scene", "GameScene"}},
    };
    for (const auto& sc : scenes) {
        if (!only.empty() && only != sc.key) continue;
        Figures f = repeat([&] { return runGame(s, sc.key, sc.args); });
        if (std::string(sc.key) == "level1") level1 = f;
        print(sc.name, f);
        std::fflush(stdout);
    }
    if (withXmoto) {
        const Figures x = repeat([&] { return runXmoto(s, xmoto); });
        print("X-Moto tut1, gas", x);
        if (x.ok && level1.ok)
            std::printf("  main thread CPU per frame, level1 against X-Moto: %.2f ms against %.2f ms (%.2f times)\n", level1.cpuMs,
                        x.cpuMs, level1.cpuMs / x.cpuMs);
    }
    std::printf("  (vertices submitted: GL_VERTICES_SUBMITTED_ARB, what the GL drew, from buffers kept on the GPU too;\n"
                "   streamed: what the game's renderer sent the GL anew; screens: fragment shader runs / 1280 x 720)\n");
    fs::remove_all(s.work);
    return 0;
}
