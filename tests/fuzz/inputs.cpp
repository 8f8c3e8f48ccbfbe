#include "tests/fuzz/inputs.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/session.h"
#include "platform/audio/audio.h"
#include "platform/play/replay_file.h"
#include "platform/backends/headless/headless.h"
#include "platform/play/driver.h"
#include "platform/core/engine.h"
#include "platform/services/games_service.h"
#include "platform/physics/physics2d.h"
#include "platform/play/replay_file.h"
#include "platform/store/store.h"
#include "results/gpgs_ids.h"

#ifndef KNOBBY_ASSETS
#define KNOBBY_ASSETS "assets"
#endif

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// A temporary assets folder for the whole process: the game's prefabs linked in,
// its sprites and sounds reached through links, a data folder for the games service.
class Lab {
public:
    Lab() {
        root_ = fs::temp_directory_path() / ("knobby-fuzz-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "scenes");
        fs::create_directories(root_ / "prefabs");
        fs::create_directories(root_ / "data");
        fs::path real = fs::absolute(KNOBBY_ASSETS);
        for (const char* dir : {"sprites", "sounds"})
            if (fs::exists(real / dir)) fs::create_directory_symlink(real / dir, root_ / dir);
        if (fs::exists(real / "prefabs"))
            for (auto& e : fs::directory_iterator(real / "prefabs")) gamePrefabs_.push_back(e.path());
        for (auto& p : gamePrefabs_) fs::create_symlink(p, root_ / "prefabs" / p.filename());
        knobby::registerAllComponents();
        kb::Log::get().setEcho(false);
        kb::setGamesDataDir((root_ / "data").string());
        kb::setGamesLeaderboards(results::GPGSIds::all(), results::GPGSIds::titles());
    }
    ~Lab() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string assets() const { return root_.string(); }

    // Writes an input's prefab over the game's one of that name, until reset().
    void writePrefab(const std::string& name, std::string_view text) {
        fs::path p = root_ / "prefabs" / (name + ".prefab");
        fs::remove(p);
        std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        written_.push_back(p);
    }
    void writeScene(std::string_view text) {
        std::ofstream(root_ / "scenes" / "fuzz.scene", std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // Back to the game's own prefabs only. Runs in a destructor: reports nothing.
    void reset() {
        std::error_code ec;
        for (auto& p : written_) {
            fs::remove(p, ec);
            for (auto& g : gamePrefabs_)
                if (g.filename() == p.filename()) fs::create_symlink(g, p, ec);
        }
        written_.clear();
    }

private:
    fs::path root_;
    std::vector<fs::path> gamePrefabs_;
    std::vector<fs::path> written_;
};

Lab& lab() {
    static Lab l;
    return l;
}

bool prefabName(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The lab's prefab files are put back however the load ends.
struct ResetAfter {
    ~ResetAfter() { lab().reset(); }
};

}  // namespace

void loadScene(std::string_view input) {
    Lab& l = lab();
    ResetAfter resetAfter;
    // Split into the scene and its "=== NAME" prefabs; at most eight of those.
    std::string_view scene = input;
    std::vector<std::pair<std::string, std::string_view>> prefabs;
    size_t pos = 0;
    bool inScene = true;
    size_t bodyStart = 0;
    std::string current;
    auto close = [&](size_t end) {
        std::string_view body = input.substr(bodyStart, end - bodyStart);
        if (inScene) scene = body;
        else prefabs.emplace_back(current, body);
    };
    while (pos < input.size()) {
        size_t eol = input.find('\n', pos);
        size_t next = eol == std::string_view::npos ? input.size() : eol + 1;
        std::string_view line = input.substr(pos, next - pos);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.substr(0, 4) == "=== " && prefabName(line.substr(4)) && prefabs.size() < 8) {
            close(pos);
            inScene = false;
            current = std::string(line.substr(4));
            bodyStart = next;
        }
        pos = next;
    }
    close(input.size());
    for (auto& [name, text] : prefabs) l.writePrefab(name, text);
    l.writeScene(scene);

    auto store = kb::Store::open(":memory:");
    kb::RecordingAudio audio;
    kb::HeadlessRenderer renderer;
    kb::Engine engine(l.assets());
    engine.setStore(store.get());
    engine.setAudio(&audio);
    engine.setRenderer(&renderer);
    engine.loadSceneNow("fuzz");
    // The bodies, fixtures and joints the fields describe are built before the
    // first step: one frame takes the scene through them and every first run.
    engine.frame(1.0 / 60);
    if (!engine.fatalError().empty()) throw kb::AssetError(engine.fatalError());
}

void parseDriver(std::string_view input) { kb::Driver::parse(std::string(input), "fuzz.script"); }

void readReplay(std::string_view input) {
    kb::ReplayData data;
    std::string why;
    std::string bytes(input);
    if (!kb::decodeReplay(bytes, data, why)) {
        if (why.empty()) std::abort();  // a refusal always says why
        // Past the checksum too: the same bytes with their sum made right.
        if (bytes.size() < 14) return;
        uint32_t sum = kb::replayChecksum(bytes.data(), bytes.size() - 4);
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
        if (!kb::decodeReplay(bytes, data, why)) {
            if (why.empty()) std::abort();
            return;
        }
    }
    // What decodes is whole: every sample has every part.
    if (data.states.size() != data.sampleCount() * data.parts.size() || data.flags.size() != data.sampleCount())
        std::abort();
    kb::Driver::parse(data.inputs, "fuzz.replay");
}

std::string badErrorMessage(const std::string& message) {
    if (message.find('\n') != std::string::npos) return "the message has more than one line";
    // FILE:LINE: with the file name itself free of ':' only at its end.
    size_t sep = message.find(": ");
    if (sep == std::string::npos) return "the message names no file and line";
    size_t colon = message.rfind(':', sep - 1);
    if (colon == std::string::npos || colon == 0 || colon + 1 >= sep) return "the message names no file and line";
    for (size_t i = colon + 1; i < sep; ++i)
        if (!std::isdigit(static_cast<unsigned char>(message[i]))) return "the message names no file and line";
    return "";
}

}  // namespace fuzz
