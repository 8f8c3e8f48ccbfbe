// What the 3D pass costs in a window: a 513 x 513 terrain, 100 cubes and 20
// spheres, lit and fogged, at 1280 x 720, with the camera flying down the
// terrain's length as the rail ride does. Prints frames per second, the main
// thread's CPU time per frame (the engine and its draw list apart from the GL
// calls and the buffer swap), the terrain mesh's size and build time, and the
// peak memory of the run and of the same scene headless. Needs a display:
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/render3d_bench [--frames N]
//       [--terrain blocks|hills] [--lines N] [--look plain|dressed] [--shots DIR]
//
// dressed: the Gunner mode's look on the same scene: the sky, the terrain's
// ground and rock pictures (assets/textures) with its tops smoothed, and the
// cubes in rock fixed in the world.
//
// blocks: raised cells of a 20-line, 10-column floor (a level's terrain);
// hills: heights that change at every sample (the even-grid case).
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
#include <fstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "platform/audio/audio.h"
#include "platform/backends/headless/headless.h"
#include "platform/backends/gl/gl_renderer.h"
#include "platform/backends/sdl/window.h"
#include "platform/render/draw_list.h"
#include "platform/core/engine.h"
#include "platform/render/render3d.h"
#include "platform/store/store.h"
#include "platform/physics/terrain.h"

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double peakMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

struct Config {
    int frames = 600;
    std::string terrain = "blocks";
    int lines = 129;
    std::string look = "plain";
    std::string shots;
};

// The scene: light, camera, terrain, 100 cubes on a 10 x 10 grid, 20 spheres above.
std::string sceneText(const Config& c) {
    std::string s;
    s += "object Sun rot=50,-30,0\n  component DirectionalLight intensity=1\n";
    s += "object Cam tag=MainCamera pos=100,25,-5 rot=20,0,0\n";
    s += "  component Camera projection=perspective background=#9fc8e8 fog=true fogColor=#9fc8e8 fogStart=60 fogEnd=260\n";
    s += "object Ground\n  component Terrain resolution=513 size=200,50,400\n";
    const bool dressed = c.look == "dressed";
    if (dressed) s += "  component Sky\n";
    s += "  component TerrainMeshRenderer maxLines=" + std::to_string(c.lines) +
         (dressed ? " smoothing=5 topTexture=ground sideTexture=rock textureScale=16" : "") + "\n";
    char line[256];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(line, sizeof line, "object Cube%d pos=%g,1,%g scale=3\n  component MeshRenderer mesh=cube color=#%02x%02x%02x%s\n", i,
                      10.0 + 20.0 * (i % 10), 20.0 + 40.0 * (i / 10), 120 + (i * 37) % 130, 60 + (i * 53) % 120, 60 + (i * 71) % 150,
                      dressed ? " texture=rock textureScale=4" : "");
        s += line;
    }
    for (int i = 0; i < 20; ++i) {
        std::snprintf(line, sizeof line, "object Ball%d pos=%g,18,%g scale=4\n  component MeshRenderer mesh=sphere color=#4a7fd8\n", i,
                      30.0 + 35.0 * (i % 5), 40.0 + 80.0 * (i / 5));
        s += line;
    }
    return s;
}

// Raised cells as the floor builder makes them: 20 lines of 10 cells, the block
// of each cell found by rounding its edges to samples.
void shapeTerrain(kb::Terrain& t, const std::string& kind) {
    const int res = t.resolution;
    kb::HeightGrid g = t.heights(0, 0, res, res);
    if (kind == "hills") {
        for (int z = 0; z < res; ++z)
            for (int x = 0; x < res; ++x)
                g.at(z, x) = 0.15f + 0.1f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(static_cast<float>(z) * 0.031f);
    } else {
        const int rows = 20, cols = 10;
        const float zs = static_cast<float>(res) / rows, xs = static_cast<float>(res) / cols;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                int level = (r * 7 + c * 3) % 11;
                if (level > 6 || (c > 2 && c < 7)) continue;  // a clear lane down the middle
                float h = 0.0625f * static_cast<float>(level + 1);
                int z0 = static_cast<int>(std::nearbyint(static_cast<float>(r) * zs)), z1 = static_cast<int>(std::nearbyint(static_cast<float>(r + 1) * zs));
                int x0 = static_cast<int>(std::nearbyint(static_cast<float>(c) * xs)), x1 = static_cast<int>(std::nearbyint(static_cast<float>(c + 1) * xs));
                for (int z = z0; z < z1; ++z)
                    for (int x = x0; x < x1; ++x) g.at(z, x) = h;
            }
    }
    t.setHeights(0, 0, g);
    t.refresh();
    t.flush();
}

// Sits every cube on the terrain under it.
void placeCubes(kb::Engine& e, const kb::Terrain& t) {
    for (int i = 0; i < 100; ++i) {
        kb::Object* o = e.find("Cube" + std::to_string(i));
        kb::Vec3 p = o->position();
        o->setPosition({p.x, t.worldHeightAt(p.x, p.z) + 1.5f, p.z});
    }
}

// Flies the camera down the terrain over the run, turning a little from side to side.
void moveCamera(kb::Engine& e, int frame, int frames) {
    kb::Object* cam = e.find("Cam");
    float u = static_cast<float>(frame) / static_cast<float>(std::max(1, frames - 1));
    cam->setPosition({100, 25, -5 + 335 * u});
    cam->setRotation(kb::Quat::euler(20, 25 * std::sin(u * 6.28f), 0));
}

// The window's renderer with its two halves timed: the draw list (engine code)
// and the GL calls.
class TimedRenderer : public kb::RenderBackend {
public:
    explicit TimedRenderer(kb::GlRenderer& gl) : gl_(gl) {}
    void render(kb::Engine& engine) override {
        double a = threadCpuMs();
        kb::buildDrawList(engine, list_);
        double b = threadCpuMs();
        gl_.draw(list_);
        double c = threadCpuMs();
        listMs += b - a;
        glMs += c - b;
    }
    double listMs = 0, glMs = 0;

private:
    kb::GlRenderer& gl_;
    kb::DrawList list_;
};

struct Engine {
    std::unique_ptr<kb::Store> store = kb::Store::open(":memory:");
    kb::RecordingAudio audio;
    std::unique_ptr<kb::Engine> engine;
    explicit Engine(const std::string& assets) {
        engine = std::make_unique<kb::Engine>(assets);
        engine->setStore(store.get());
        engine->setAudio(&audio);
    }
};

// The same scene and camera flight headless, in a child process: its peak memory.
double headlessPeakMiB(const std::string& assets, const Config& c) {
    pid_t pid = fork();
    if (pid == 0) {
        kb::Log::get().setEcho(false);
        Engine run(assets);
        kb::HeadlessRenderer headless;
        run.engine->setRenderer(&headless);
        run.engine->loadSceneNow("bench3d");
        kb::Terrain* t = run.engine->find("Ground")->get<kb::Terrain>();
        shapeTerrain(*t, c.terrain);
        placeCubes(*run.engine, *t);
        for (int i = 0; i < c.frames; ++i) {
            moveCamera(*run.engine, i, c.frames);
            run.engine->frame(1.0 / 60);
        }
        _exit(0);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    Config c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) c.frames = std::max(10, std::atoi(argv[++i]));
        else if (a == "--terrain" && i + 1 < argc) c.terrain = argv[++i];
        else if (a == "--lines" && i + 1 < argc) c.lines = std::atoi(argv[++i]);
        else if (a == "--look" && i + 1 < argc) c.look = argv[++i];
        else if (a == "--shots" && i + 1 < argc) c.shots = argv[++i];
        else {
            std::fprintf(stderr, "usage: render3d_bench [--frames N] [--terrain blocks|hills] [--lines N] [--look plain|dressed] [--shots DIR]\n");
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render3d_bench: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    knobby::registerAllComponents();
    auto assets = std::filesystem::temp_directory_path() / ("knobby-bench3d-" + std::to_string(getpid()));
    std::filesystem::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes" / "bench3d.scene") << sceneText(c);
    std::filesystem::copy(std::string(KNOBBY_ASSETS) + "/textures", assets / "textures");

    double headless = headlessPeakMiB(assets.string(), c);

    std::string error;
    auto window = kb::DesktopWindow::open(1280, 720, false, error);
    if (!window) {
        std::fprintf(stderr, "render3d_bench: %s\n", error.c_str());
        return 1;
    }
    Engine run(assets.string());
    kb::Log::get().setEcho(false);
    TimedRenderer timed(window->renderer());
    run.engine->setRenderer(&timed);
    run.engine->loadSceneNow("bench3d");
    kb::Terrain* terrain = run.engine->find("Ground")->get<kb::Terrain>();
    shapeTerrain(*terrain, c.terrain);
    placeCubes(*run.engine, *terrain);

    // The terrain mesh: its size, and what making it costs (median of 21).
    const kb::MeshData* mesh = run.engine->find("Ground")->get<kb::TerrainMeshRenderer>()->mesh();
    std::vector<double> builds;
    kb::MeshData scratch;
    for (int i = 0; i < 21; ++i) {
        auto t0 = Clock::now();
        kb::buildTerrainMesh(terrain->samples(), terrain->resolution, terrain->size, {0, 0, 0, 1}, {1, 1, 1, 1}, c.lines, scratch,
                             c.look == "dressed" ? 5.f : 0.f);
        builds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(builds.begin(), builds.end());

    if (!c.shots.empty()) {
        std::filesystem::create_directories(c.shots);
        window->screenshotAt(2, c.shots + "/" + c.terrain + "-start.png");
        window->screenshotAt(static_cast<uint64_t>(c.frames / 2), c.shots + "/" + c.terrain + "-middle.png");
        window->screenshotAt(static_cast<uint64_t>(c.frames - 1), c.shots + "/" + c.terrain + "-end.png");
    }

    // The first frames upload the meshes; the figures count the rest.
    const int warm = 10;
    double cpu0 = 0, swapMs = 0, frameMs = 0;
    Clock::time_point wall0;
    for (int i = 0; i < c.frames; ++i) {
        if (i == warm) {
            timed.listMs = timed.glMs = 0;
            swapMs = frameMs = 0;
            cpu0 = threadCpuMs();
            wall0 = Clock::now();
        }
        if (!window->pump(run.engine->input())) break;
        moveCamera(*run.engine, i, c.frames);
        double a = threadCpuMs();
        run.engine->frame(1.0 / 60);
        double b = threadCpuMs();
        window->present();
        double d = threadCpuMs();
        frameMs += b - a;
        swapMs += d - b;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double counted = c.frames - warm;
    const double cpu = (threadCpuMs() - cpu0) / counted;
    const double gl = (timed.glMs + swapMs) / counted;
    const double outside = (frameMs - timed.glMs) / counted;
    const char* threads = std::getenv("LP_NUM_THREADS");

    std::printf("look %s, terrain %s, maxLines %d: mesh %zu vertices, %zu triangles, built in %.3f ms (median of 21)\n", c.look.c_str(),
                c.terrain.c_str(),
                c.lines, mesh->vertices.size(), mesh->indices.size() / 3, builds[builds.size() / 2]);
    std::printf("window 1280x720, %d frames (llvmpipe threads: %s)\n", static_cast<int>(counted), threads ? threads : "default");
    std::printf("frame rate        %.1f fps  (target >= 30)\n", counted / wall);
    std::printf("main thread CPU   %.2f ms per frame\n", cpu);
    std::printf("  outside GL      %.2f ms (engine frame and draw list; draw list alone %.2f ms)\n", outside,
                timed.listMs / counted);
    std::printf("  in GL           %.2f ms (draw calls %.2f ms, swap %.2f ms)\n", gl, timed.glMs / counted, swapMs / counted);
    std::printf("peak memory       %.1f MiB windowed (target < 160), %.1f MiB headless (target < 60)\n", peakMiB(), headless);

    const bool shotsOk = window->screenshotsOk();
    window.reset();
    std::filesystem::remove_all(assets);
    if (!shotsOk) std::fprintf(stderr, "render3d_bench: a screenshot could not be written\n");
    return shotsOk ? 0 : 1;
}
