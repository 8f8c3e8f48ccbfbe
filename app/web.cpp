// Knobby in the browser: the page's animation frames are the game loop
// (emscripten's main loop), the canvas is the window, WebGL 2 the renderer and
// WebAudio the sound (emscripten's OpenAL). The page (web/index.html) turns its
// query into this command line, keeps the data directory (/data) in the
// browser's storage and is told after each write to copy it out.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/session.h"
#include "platform/audio/audio.h"
#include "platform/backends/gl/gl_renderer.h"
#include "platform/backends/sdl/window.h"
#include "platform/core/app.h"
#include "platform/core/log.h"

namespace knobby {

namespace {

// Where the page puts the game's files: the assets and fonts it preloads, and
// the data directory it keeps in the browser's storage.
constexpr const char* kAssets = "/assets";
constexpr const char* kData = "/data";

struct WebGame {
    std::unique_ptr<Session> session;
    std::unique_ptr<kb::DesktopWindow> window;
    std::unique_ptr<kb::Driver> driver;
    double last = 0;
    double dt = 1.0 / 60;
    double started = 0;
    uint64_t framesAtStart = 0;
};

// The game lives as long as the page: nothing of it is on main's stack, which
// the main loop leaves behind.
WebGame* g_game = nullptr;
bool g_dataWritten = false;

double nowSeconds() { return emscripten_get_now() / 1000.0; }

// The page copies /data to the browser's storage (one copy at a time; a write
// during a copy gets another).
void saveData() {
    g_dataWritten = false;
    EM_ASM(if (Module.knobbySaveData) Module.knobbySaveData(););
}

void end(int status) {
    WebGame& g = *g_game;
    emscripten_cancel_main_loop();
    kb::Engine& e = g.session->engine();
    e.setInputFeed(nullptr);
    g.session->finishRecording(e.time().unscaledTime + g.dt);
    const double seconds = nowSeconds() - g.started;
    const uint64_t frames = g.window->presentedFrames() - g.framesAtStart;
    if (frames > 0 && seconds > 0) {
        char line[160];
        std::snprintf(line, sizeof line, "window: %llu frames in %.1f s (%.1f fps)",
                      static_cast<unsigned long long>(frames), seconds, static_cast<double>(frames) / seconds);
        kb::logInfo(line);
    }
    saveData();
    EM_ASM({ if (Module.knobbyEnded) Module.knobbyEnded($0); }, status);
}

// The page's back (its back gesture) as the back key: pressed in one frame,
// let go in the next, as a key is.
enum class Back { None, Press, Release };
Back g_back = Back::None;


void frame() {
    WebGame& g = *g_game;
    kb::Engine& e = g.session->engine();
    const Options& o = g.session->options();
    if (!g.window->pump(e.input())) return end(0);
    if (g_back != Back::None) {
        e.input().pushKey(kb::Key::Escape, g_back == Back::Press);
        g_back = g_back == Back::Press ? Back::Release : Back::None;
    }
    const double now = nowSeconds();
    const double elapsed = now - g.last;
    g.last = now;
    if (g.window->paused() != !e.focused()) {
        // The page hidden or left: a run in progress pauses itself, one frame
        // draws its pause panel, and the game stands still until it is back.
        e.setFocused(!g.window->paused());
        if (g.window->paused()) {
            e.frame(0);
            g.window->present();
        }
    }
    if (g.window->paused()) return;
    g.dt = std::min(elapsed, 0.1);  // a stall (a tab in the background) is not game time
    const double frameDt = g.driver && g.driver->stepDue(e, g.dt) ? 0 : g.dt;
    const double next = e.time().unscaledTime + frameDt;
    if (o.seconds > 0 && next > o.seconds) return end(0);
    if (g.driver && !g.driver->run(e, next)) return end(0);
    e.frame(frameDt);
    g.window->present();
    if (g.window->presentedFrames() == g.framesAtStart + 1)
        EM_ASM(console.log("knobby: first frame " + Math.round(performance.now()) + " ms after the page began loading"););
    if (g_dataWritten) saveData();
    if (!e.fatalError().empty() || !e.faultError().empty()) return end(e.fatalError().empty() ? 1 : 2);
    if (e.quitRequested() || (g.driver && g.driver->ended())) return end(0);
}

int startGame(const Options& o) {
    g_game = new WebGame();
    WebGame& g = *g_game;
    g.session = std::make_unique<Session>(o);
    std::string error;
    g.window = kb::DesktopWindow::open(o.width, o.height, false, error);
    if (!g.window) {
        std::fprintf(stderr, "knobby: cannot draw in the page (%s)\n", error.c_str());
        return 1;
    }
    // Web addresses open in a new tab.
    kb::setUrlOpener([](const char* url) {
        return EM_ASM_INT({ return window.open(UTF8ToString($0), "_blank", "noopener") ? 1 : 0; }, url) != 0;
    });
    auto audio = kb::openOpenAL();
    if (!audio) kb::logInfo("no sound device; playing silently");
    g.session->useBackends(&g.window->renderer(), std::move(audio));
    if (!o.script.empty()) g.driver = std::make_unique<kb::Driver>(kb::Driver::load(o.script));
    g.session->start();
    kb::setDataWrittenListener([] { g_dataWritten = true; });
    kb::Engine& e = g.session->engine();
    if (g.driver) e.setInputFeed([d = g.driver.get()](kb::Engine& en) { d->feed(en, g_game->dt); });
    g.last = g.started = nowSeconds();
    g.framesAtStart = g.window->presentedFrames();
    // The browser's own pace (its animation frames); main returns at once.
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}

}  // namespace

}  // namespace knobby

// The page's back gesture (and its own Escape) reaches the game as the back key.
extern "C" EMSCRIPTEN_KEEPALIVE void knobby_back() {
    if (knobby::g_back == knobby::Back::None) knobby::g_back = knobby::Back::Press;
}

int main(int argc, char** argv) {
    using namespace knobby;
    // The page's query, with the browser's own folders unless it names others.
    std::vector<std::string> args(argv, argv + argc);
    if (std::find(args.begin(), args.end(), "--assets") == args.end()) args.insert(args.end(), {"--assets", kAssets});
    if (std::find(args.begin(), args.end(), "--data-dir") == args.end()) args.insert(args.end(), {"--data-dir", kData});
    std::vector<const char*> argp;
    for (const std::string& a : args) argp.push_back(a.c_str());
    Options o;
    std::string error;
    switch (parseOptions(static_cast<int>(argp.size()), argp.data(), o, error)) {
        case ParseResult::Help: std::fputs(usage().c_str(), stdout); return 0;
        case ParseResult::Bad: std::fprintf(stderr, "knobby: %s\n", error.c_str()); return 2;
        case ParseResult::Run: break;
    }
    if (o.headless || !o.replay.empty() || !o.record.empty()) {
        std::fprintf(stderr, "knobby: the page plays the game in its canvas: --headless, --replay and --record are the desktop's\n");
        return 2;
    }
    try {
        return startGame(o);
    } catch (const kb::AssetError& e) {
        std::fprintf(stderr, "knobby: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "knobby: %s\n", e.what());
        return 1;
    }
}
