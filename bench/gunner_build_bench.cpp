// What building a Gunner level costs: gunner0 in the real "GameScene" (a 513 x
// 513 terrain over 200 x 50 x 400), built again and again by its own builders.
// Prints the median of the builds, the target, and the share of each stage.
//
//   gunner_build_bench [--builds N]     (N at least 20; 25 by default)
//
// One build is what a new level number costs before the next frame shows it:
//   floor walk     FloorController::ResetLevel less the parts below: the old
//                  doors, blocks and markers let go, the floor section walked,
//                  a copy of the invisible block on every raised cell, doors and
//                  fog markers, the raised cells written into the heightmap array
//   clear          reset(): the heightmap read, zeroed and written back
//   heights write  the level's heightmap array written to the terrain (refresh, flush)
//   floating       FloatingController::ResetLevel: blocks, coins, doorbells, log lines
//   mesh refresh   the terrain's render mesh made again (TerrainMeshRenderer::mesh)
//   collider       the 3D world taking the new heightfield and the new blocks (flush)
// The clear, write and floating stages are timed again on their own right after
// each build; the walk is the build less those. The objects a build replaces
// are freed at the end of the frame, outside the timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "gunner/floating_controller.h"
#include "gunner/floor_controller.h"
#include "platform/audio/audio.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/engine.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render3d.h"
#include "platform/store/store.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

template <class F>
double timed(F&& f) {
    auto a = Clock::now();
    f();
    return ms(a, Clock::now());
}

int usage(FILE* to) {
    std::fputs("usage: gunner_build_bench [--builds N]   (N >= 20, default 25)\n", to);
    return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    int builds = 25;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return usage(stdout);
        if (!std::strcmp(argv[i], "--builds") && i + 1 < argc) {
            builds = std::atoi(argv[++i]);
            if (builds < 20) return usage(stderr);
        } else {
            return usage(stderr);
        }
    }

    knobby::registerAllComponents();
    kb::Log::get().setEcho(false);
    auto store = kb::Store::open(":memory:");
    kb::RecordingAudio audio;
    kb::HeadlessRenderer renderer;
    kb::Engine engine(KNOBBY_ASSETS);
    engine.setStore(store.get());
    engine.setAudio(&audio);
    engine.setRenderer(&renderer);
    engine.loadSceneNow("GameScene");
    engine.frame(1.0 / 60);  // the scene's own first build

    kb::Object* terrainObject = engine.find("Terrain");
    auto* floor = terrainObject->get<gunner::FloorController>();
    auto* floating = terrainObject->get<gunner::FloatingController>();
    auto* mesh = terrainObject->get<kb::TerrainMeshRenderer>();
    if (!floor || !floating || !mesh) {
        std::fprintf(stderr, "gunner_build_bench: GameScene has no Terrain with both builders and a mesh\n");
        return 1;
    }
    mesh->mesh();

    std::vector<double> total, build, meshes, colliders, clears, writes, floats;
    size_t blocks = 0, vertices = 0;
    for (int i = 0; i < builds; ++i) {
        floor->currentLevel = -1;  // the level number "changed": a full rebuild
        double b = timed([&] { floor->ResetLevel(); });
        double m = timed([&] { mesh->mesh(); });
        double c = timed([&] { engine.physics3d().flush(); });
        blocks = floor->blocks().size();
        vertices = mesh->mesh()->vertices.size();

        kb::HeightGrid level = floor->TerrainHeights();
        double clear = timed([&] { floor->reset(); });
        double write = timed([&] { floor->setTerrainHeights(level); });
        double fl = timed([&] { floating->ResetLevel(); });

        build.push_back(b);
        meshes.push_back(m);
        colliders.push_back(c);
        clears.push_back(clear);
        writes.push_back(write);
        floats.push_back(fl);
        total.push_back(b + m + c);
        engine.frame(1.0 / 60);  // frees what the build replaced
    }

    double t = median(total);
    double walk = std::max(0.0, median(build) - median(clears) - median(writes) - median(floats));
    auto share = [t](double v) { return 100.0 * v / t; };
    std::printf("Gunner level build: gunner0 at resolution 513 (200 x 50 x 400), %zu invisible blocks, %zu floating objects,\n",
                blocks, floating->mObjects.size());
    std::printf("  a terrain mesh of %zu vertices; median of %d builds\n", vertices, builds);
    std::printf("  level build %8.3f ms median (%.3f to %.3f)  (target under 3 ms)\n", t,
                *std::min_element(total.begin(), total.end()), *std::max_element(total.begin(), total.end()));
    std::printf("    floor walk     %7.3f ms  %5.1f %%\n", walk, share(walk));
    std::printf("    clear          %7.3f ms  %5.1f %%\n", median(clears), share(median(clears)));
    std::printf("    heights write  %7.3f ms  %5.1f %%\n", median(writes), share(median(writes)));
    std::printf("    floating       %7.3f ms  %5.1f %%\n", median(floats), share(median(floats)));
    std::printf("    mesh refresh   %7.3f ms  %5.1f %%\n", median(meshes), share(median(meshes)));
    std::printf("    collider       %7.3f ms  %5.1f %%\n", median(colliders), share(median(colliders)));
    return 0;
}
