// Whether a long session keeps its memory: "level1" loaded again and again in
// one headless process, each load ridden for a few frames, printing the peak
// resident memory after the first 100 loads and after all of them.
//
//   reload_soak [--loads N] [--frames F]
//
// The target: the two peaks differ by less than 1 MB over 10,000 loads.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/session.h"
#include "platform/core/log.h"

namespace {

// The process's peak resident set so far, in KiB (VmHWM).
long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Bytes the allocator has handed out and not had back.
size_t heapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
    int loads = 10000;
    int frames = 30;  // half a second of each load, its countdown sounds started
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--loads") && i + 1 < argc) loads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: reload_soak [--loads N] [--frames F]\n");
            return 2;
        }
    }
    auto dir = std::filesystem::temp_directory_path() / ("knobby-soak-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    kb::Log::get().setEcho(false);
    knobby::registerAllComponents();
    knobby::Options o;
    o.headless = true;
    o.scene = "level1";
    o.dataDir = dir.string();
    long peak100 = 0;
    size_t heap100 = 0;
    {
        knobby::Session session(o);
        session.useHeadless();
        session.start();
        for (int load = 1; load <= loads; ++load) {
            for (int f = 0; f < frames; ++f) session.step();
            session.engine().loadScene("level1");
            session.step();
            if (load == 100) {
                peak100 = peakKiB();
                heap100 = heapInUse();
            }
        }
        long peakAll = peakKiB();
        size_t heapAll = heapInUse();
        std::printf("level1 loads: %d, %d frames each\n", loads, frames);
        auto mb = [](double kib) { return kib / 1024.0; };
        std::printf("peak RSS after 100 loads: %.2f MB\n", mb(static_cast<double>(peak100)));
        std::printf("peak RSS after %d loads: %.2f MB (%+.3f MB)\n", loads, mb(static_cast<double>(peakAll)),
                    mb(static_cast<double>(peakAll - peak100)));
        const double heapBefore = static_cast<double>(heap100), heapAfter = static_cast<double>(heapAll);
        std::printf("heap in use after 100 loads: %.2f MB, after %d: %.2f MB (%+.1f bytes a load)\n", heapBefore / 1048576.0,
                    loads, heapAfter / 1048576.0, (heapAfter - heapBefore) / (loads - 100));
        if (session.recorder()) std::printf("sound starts kept: %zu\n", session.recorder()->played().size());
        std::printf("target: the peaks differ by less than 1 MB: %s\n", peakAll - peak100 < 1024 ? "met" : "NOT met");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
