// Test fixtures: a headless engine over scenes written by the test, or the
// real game (assets/) in a fresh data directory, both on the simulated clock.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "platform/audio/audio.h"
#include "platform/backends/headless/headless.h"
#include "platform/play/driver.h"
#include "platform/core/engine.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace test {

// A fresh, empty directory under the system's temporary directory.
inline std::string freshDir(const std::string& tag) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "t") + "_" + (info ? info->name() : "t");
    for (auto& c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::temp_directory_path() / ("knobby-" + tag + "-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The lines of a text file (none if it cannot be read).
inline std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A program run to its end: its exit status (-1 if it did not exit) and what it
// printed on standard output and error together.
struct Outcome {
    int status;
    std::string out;
};
inline Outcome runCommand(const std::string& command) {
    Outcome r{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Every label's text in an object and its children, in scene order.
inline std::vector<std::string> textsUnder(const kb::Object& o) {
    std::vector<std::string> out;
    if (auto* t = o.get<kb::TextLabel>()) out.push_back(t->text);
    for (int i = 0; i < o.childCount(); ++i)
        for (auto& s : textsUnder(*o.child(i))) out.push_back(s);
    return out;
}

inline bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The game's declarations (its components, controls, languages and texts), for
// a test that makes an action table or an input of its own without an engine.
inline void declareGame() { knobby::registerAllComponents(); }
// An action of the game's by name, in a table made after declareGame().
inline kb::ActionId action(const std::string& name) {
    declareGame();
    return kb::Controls().find(name);
}

// An engine over scenes the test writes itself.
struct SceneTest : ::testing::Test {
    std::string assets;
    std::unique_ptr<kb::Store> store;
    kb::RecordingAudio audio;
    kb::HeadlessRenderer renderer;
    std::unique_ptr<kb::Engine> eng;

    void SetUp() override {
        knobby::registerAllComponents();
        assets = freshDir("assets");
        kb::Log::get().setEcho(false);
        kb::Log::get().setCapture(true);
        store = kb::Store::open(":memory:");
        eng = std::make_unique<kb::Engine>(assets);
        eng->setStore(store.get());
        eng->setAudio(&audio);
        eng->setRenderer(&renderer);
    }
    void TearDown() override {
        eng.reset();
        kb::Log::get().setCapture(false);
        kb::Log::get().setEcho(true);
        std::filesystem::remove_all(assets);
    }
    kb::Engine& engine() { return *eng; }
    void writeScene(const std::string& name, const std::string& text) { writeFile(assets + "/scenes/" + name + ".scene", text); }
    void writePrefab(const std::string& name, const std::string& text) { writeFile(assets + "/prefabs/" + name + ".prefab", text); }
    void load(const std::string& name) { eng->loadSceneNow(name); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) eng->frame(1.0 / 60);
    }
    void runFor(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }
};

// The real game in a fresh data directory, headless.
struct GameTest : ::testing::Test {
    std::string dataDir;
    std::unique_ptr<knobby::Session> session;
    std::vector<std::string> otherDirs;  // startElsewhere's data directories

    void SetUp() override {
        dataDir = freshDir("data");
        kb::Log::get().setEcho(false);
        kb::Log::get().setCapture(true);
    }
    void TearDown() override {
        session.reset();
        kb::Log::get().setCapture(false);
        kb::Log::get().setEcho(true);
        std::filesystem::remove_all(dataDir);
        for (auto& d : otherDirs) std::filesystem::remove_all(d);
    }
    // Starts the game headless with these options (in place of any session before).
    void start(knobby::Options o) {
        session.reset();
        o.headless = true;
        session = std::make_unique<knobby::Session>(o);
        session->useHeadless();
        session->start();
    }
    // Starts the game in the given scene (the data directory keeps what earlier sessions stored).
    void start(const std::string& scene) {
        knobby::Options o;
        o.scene = scene;
        o.dataDir = dataDir;
        start(o);
    }
    // Starts the game in scene over a fresh data directory of its own (removed
    // at the end), recording to record (if not empty), at fps frames a second.
    void startElsewhere(const std::string& scene, const std::string& record, double fps = 60) {
        knobby::Options o;
        o.scene = scene;
        o.dataDir = freshDir("data" + std::to_string(otherDirs.size()));
        o.record = record;
        o.fps = fps;
        otherDirs.push_back(o.dataDir);
        start(o);
    }
    kb::Engine& engine() { return session->engine(); }
    kb::Store& store() { return session->store(); }
    kb::Object* find(const std::string& name) { return engine().find(name); }
    void runFor(double seconds) {
        int n = static_cast<int>(seconds * session->options().fps + 0.5);
        for (int i = 0; i < n; ++i) session->step();
    }
    // Runs until unscaled time reaches t.
    void runUntil(double t) {
        while (engine().time().unscaledTime + 1e-9 < t) session->step();
    }
    void press(const std::string& name) { engine().input().pushObjectPointer(engine().find(name, true), true); }
    void release(const std::string& name) { engine().input().pushObjectPointer(engine().find(name, true), false); }
    // Captured log lines containing the text.
    std::vector<std::string> logLines(const std::string& contains) const {
        std::vector<std::string> out;
        for (auto& l : kb::Log::get().captured())
            if (l.find(contains) != std::string::npos) out.push_back(l);
        return out;
    }
};

}  // namespace test
