// Pictures of the game drawn by the real window and renderer on the simulated
// clock (1/60 s a frame, as headless runs keep it), so the same frame of the
// same run comes out the same every time: for comparing what two builds draw,
// pixel by pixel. Needs a display:
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/render_shots --scene NAME
//       [--script FILE] [--seed N] --shot FRAME:FILE.png [--shot ...]
//
// The run ends after its last picture.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "platform/backends/gl/gl_renderer.h"
#include "platform/backends/sdl/window.h"
#include "platform/play/driver.h"
#include "platform/input/input.h"
#include "platform/core/log.h"

int main(int argc, char** argv) {
    knobby::Options o;
    o.headless = false;
    std::vector<std::pair<uint64_t, std::string>> shots;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--scene" && i + 1 < argc) o.scene = argv[++i];
        else if (a == "--script" && i + 1 < argc) o.script = argv[++i];
        else if (a == "--seed" && i + 1 < argc) o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--shot" && i + 1 < argc) {
            std::string s = argv[++i];
            size_t colon = s.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "render_shots: --shot needs FRAME:FILE, found '%s'\n", s.c_str());
                return 2;
            }
            shots.emplace_back(std::strtoull(s.c_str(), nullptr, 10), s.substr(colon + 1));
        } else {
            std::fprintf(stderr, "usage: render_shots --scene NAME [--script FILE] [--seed N] --shot FRAME:FILE.png ...\n");
            return 2;
        }
    }
    if (shots.empty()) {
        std::fprintf(stderr, "render_shots: no --shot asked for\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render_shots: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    o.assetsDir = KNOBBY_ASSETS;
    // The same random numbers every run (seed 1 unless told).
    if (o.seed == 0) o.seed = 1;
    o.seeded = true;
    const auto data = std::filesystem::temp_directory_path() / ("knobby-shots-" + std::to_string(getpid()));
    std::filesystem::remove_all(data);
    o.dataDir = data.string();
    uint64_t last = 0;
    for (auto& [frame, path] : shots) last = std::max(last, frame);

    std::string error;
    auto window = kb::DesktopWindow::open(1280, 720, false, error);
    if (!window) {
        std::fprintf(stderr, "render_shots: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    {
        kb::Log::get().setEcho(false);
        knobby::registerAllComponents();
        knobby::Session session(o);
        session.useBackends(&window->renderer(), nullptr);
        session.start();
        for (auto& [frame, path] : shots) window->screenshotAt(frame, path);
        std::unique_ptr<kb::Driver> driver;
        if (!o.script.empty()) driver = std::make_unique<kb::Driver>(kb::Driver::load(o.script));
        // The window's own events (the pointer entering it) go nowhere: the run is the script's alone.
        kb::Input ignored;
        status = session.runHeadless(driver.get(), [&](kb::Engine&) {
            window->pump(ignored);
            window->present();
            return window->presentedFrames() >= last;
        });
    }
    const bool ok = window->screenshotsOk();
    window.reset();
    std::filesystem::remove_all(data);
    if (!ok) std::fprintf(stderr, "render_shots: a picture could not be written\n");
    return status != 0 ? status : ok ? 0 : 1;
}
