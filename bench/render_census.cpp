// Where a frame's vertices go: runs a scene headless on the simulated clock
// (with a script, as the game's --script), builds the draw list each frame as
// the GL renderer does, and prints, for the frames asked for, the vertices each
// part of the list asks the GL to draw (sprites by shape, ground and track
// ribbons, tinted sprites, the interface, an estimate of the glyphs, the
// overlay and the 3D pass) and the average over the whole run. No display
// needed:
//
//   build/render_census --scene NAME [--script FILE] [--frames N] [--at FRAME ...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/session.h"
#include "platform/core/log.h"
#include "platform/play/driver.h"
#include "platform/render/draw_list.h"
#include "platform/render/render3d.h"

namespace {

// Stands in for a real renderer: the session calls render() for a frame, which rebuilds the draw
// list and turns it into vertex counts by named part. Those counts go into running sums that
// main() divides by the frame counter after the run, and the same counter tells main() when to
// stop.
struct Census final : kb::RenderBackend {
    kb::DrawList list;
    // Frames to print in detail, numbered from 1 because render() raises the counter before
    // looking here; a 0 never matches.
    std::vector<uint64_t> at;
    uint64_t frame = 0;
    std::map<std::string, double> sums;
    double totalSum = 0;

    void render(kb::Engine& engine) override {
        kb::buildDrawList(engine, list);
        ++frame;
        std::map<std::string, double> parts;
        // When the scene is covered, its sprites, ribbons and 3D meshes add nothing; the interface
        // and overlay below still count.
        if (!list.sceneCovered) {
            for (const kb::WorldDraw& d : list.worldDraws) {
                switch (d.kind) {
                    case kb::WorldDraw::Sprite: {
                        // An index count of 0 means the whole shape. With 6 indices in the shape
                        // and 10 instances this adds 60; with an index count of 3 it adds 30,
                        // under a separate "(part)" label.
                        const double n = d.indexCount ? d.indexCount : static_cast<double>(d.shape->indices.size());
                        parts["sprite " + d.shape->name + (d.indexCount ? " (part)" : "")] += n * d.count;
                        break;
                    }
                    case kb::WorldDraw::Ribbon:
                        // Six vertices for each unit of count, so 5 add 30. The band is written as
                        // one character, a digit for bands 0 to 9.
                        parts[std::string("ribbon band ") + char('0' + d.band)] += d.count * 6.0;
                        break;
                    // The count is added as it stands, with no factor for shape or instances.
                    case kb::WorldDraw::Streamed: parts["tinted sprites"] += d.count; break;
                }
            }
            for (const kb::MeshInstance& m : list.opaque) parts["3D opaque meshes"] += static_cast<double>(kb::builtinMesh(m.mesh, m.detail).indices.size());
            for (const kb::MeshInstance& m : list.blended) parts["3D blended meshes"] += static_cast<double>(kb::builtinMesh(m.mesh, m.detail).indices.size());
            for (const kb::TerrainInstance& t : list.terrains) parts["3D terrain"] += static_cast<double>(t.mesh->indices.size());
        }
        // A negative start is raised to 0 before the cast; as an unsigned number it would be huge
        // and the loop would skip the whole interface.
        for (size_t c = static_cast<size_t>(std::max(0, list.uiFrom)); c < list.uiCommands.size(); ++c) {
            const kb::UiCommand& cmd = list.uiCommands[c];
            if (cmd.kind == kb::UiCommand::Triangles) parts["interface"] += cmd.count * 3.0;
            else if (cmd.kind == kb::UiCommand::Text && cmd.first >= 0 && cmd.first < static_cast<int>(list.texts.size()))
                parts["glyphs (about)"] += 6.0 * static_cast<double>(list.texts[static_cast<size_t>(cmd.first)].text.size());
        }
        // This entry is made even when the overlay is empty, which is one reason the printing
        // below leaves out zero counts.
        parts["overlay"] += 6.0 * static_cast<double>(list.overlayOrder.size());
        double total = 0;
        for (auto& [k, v] : parts) {
            sums[k] += v;
            total += v;
        }
        totalSum += total;
        // The sums are already updated here, so frames that are not printed still count in the
        // averages.
        if (std::find(at.begin(), at.end(), frame) == at.end()) return;
        std::printf("frame %llu: %.0f vertices (camera at %.1f, %.1f)\n", static_cast<unsigned long long>(frame), total,
                    list.cameraCenter.x, list.cameraCenter.y);
        // The count comes first in the pair so that sorting in reverse puts the largest part on
        // top.
        std::vector<std::pair<double, std::string>> sorted;
        for (auto& [k, v] : parts) sorted.emplace_back(v, k);
        std::sort(sorted.rbegin(), sorted.rend());
        for (auto& [v, k] : sorted)
            if (v > 0) std::printf("  %8.0f  %s\n", v, k.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    knobby::Options o;
    o.headless = true;
    Census census;
    uint64_t frames = 600;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last, without its value, fails the bounds test and falls through to the
        // usage message.
        if (a == "--scene" && i + 1 < argc) o.scene = argv[++i];
        else if (a == "--script" && i + 1 < argc) o.script = argv[++i];
        else if (a == "--frames" && i + 1 < argc) frames = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--at" && i + 1 < argc) census.at.push_back(std::strtoull(argv[++i], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: render_census --scene NAME [--script FILE] [--frames N] [--at FRAME ...]\n");
            return 2;
        }
    }
    o.assetsDir = KNOBBY_ASSETS;
    o.seed = 1;
    o.seeded = true;
    // The process id keeps runs going on at the same time apart; clearing the directory first
    // drops anything left under a reused id.
    const auto data = std::filesystem::temp_directory_path() / ("knobby-census-" + std::to_string(getpid()));
    std::filesystem::remove_all(data);
    o.dataDir = data.string();
    // Kept outside the block so it outlives the session, which is destroyed at the block's end,
    // before its data directory is removed.
    int status = 0;
    {
        kb::Log::get().setEcho(false);
        knobby::registerAllComponents();
        knobby::Session session(o);
        session.useBackends(&census, nullptr);
        session.start();
        std::unique_ptr<kb::Driver> driver;
        if (!o.script.empty()) driver = std::make_unique<kb::Driver>(kb::Driver::load(o.script));
        status = session.runHeadless(driver.get(), [&](kb::Engine&) { return census.frame >= frames; });
    }
    std::filesystem::remove_all(data);
    // With no frame rendered there is nothing to divide by, so no average is printed.
    if (census.frame > 0) {
        std::printf("average over %llu frames: %.0f vertices\n", static_cast<unsigned long long>(census.frame),
                    census.totalSum / static_cast<double>(census.frame));
        std::vector<std::pair<double, std::string>> sorted;
        // Divided by all frames, not just those where the part appeared: 240 vertices in one frame
        // of 600 average 0.4, which the 0.5 threshold below leaves out.
        for (auto& [k, v] : census.sums) sorted.emplace_back(v / static_cast<double>(census.frame), k);
        std::sort(sorted.rbegin(), sorted.rend());
        for (auto& [v, k] : sorted)
            if (v > 0.5) std::printf("  %8.0f  %s\n", v, k.c_str());
    }
    return status;
}
