// Every input the fuzz targets once failed on, kept under tests/fuzz/TARGET/crashes/,
// read again: each ends in a clean load or one AssetError naming file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/core/engine.h"
#include "tests/fuzz/inputs.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the reader must say about a kept input, where it is known: part of the
// AssetError's message ("" for a load that must succeed).
struct Expect {
    std::function<void(std::string_view)> read;
    std::map<std::string, std::string> errors;
};

const std::map<std::string, Expect>& targets() {
    static const std::map<std::string, Expect> t{
        {"scene",
         {fuzz::loadScene,
          {{"prefab-uses-itself-through-a-child", "prefab cycle: prefabs/selfchild.prefab -> prefabs/selfchild.prefab"},
           {"prefabs-use-each-other", "prefab cycle: prefabs/ping.prefab -> prefabs/pong.prefab -> prefabs/ping.prefab"},
           {"nesting-100-deep", "fuzz.scene:65: objects nest more than 64 deep"},
           {"pos-nan", "fuzz.scene:1: object 'A': 'nan' is not a finite number"},
           {"pos-inf", "fuzz.scene:1: object 'A': 'inf' is not a finite number"},
           {"scale-nan", "fuzz.scene:1: object 'A': 'nan' is not a finite number"},
           {"rot-nan", "fuzz.scene:1: object 'A': 'nan' is not a finite number"},
           {"rigidbody-angular-damping-negative", "field 'angularDamping': '-1' is out of range (0 to 1000)"},
           {"rigidbody-linear-damping-nan", "field 'linearDamping': 'nan' is not a finite number"},
           // Found by fuzz_scene: the NUL cut the prefab's path, and so the message, short.
           {"prefab-name-with-nul-bytes", "fuzz.scene:1: a control character (byte 0x00) in the text"},
           // Found by fuzz_scene: looking the file up threw the file system's own error.
           {"prefab-name-too-long-for-the-file-system", "fuzz.scene:1: no such prefab 'xxxxxxxx"},
           // Found by the one-line check: an escaped line break in a quoted value broke the message in two.
           {"quoted-line-break-in-a-bad-value", "fuzz.scene:1: object 'A': '1\\n2' is not a number"}}}},
        {"driver", {fuzz::parseDriver, {}}},
        {"replay", {fuzz::readReplay, {}}},
    };
    return t;
}

TEST(FuzzFindings, EveryKeptInputEndsInACleanLoadOrOneNamedError) {
    kb::Log::get().setEcho(false);
    int seen = 0;
    for (auto& [target, expect] : targets()) {
        fs::path dir = fs::path(KNOBBY_FUZZ_DIR) / target / "crashes";
        if (!fs::exists(dir)) continue;
        for (auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            SCOPED_TRACE(target + "/crashes/" + name);
            ++seen;
            std::string error;
            try {
                expect.read(readFile(entry.path()));
            } catch (const kb::AssetError& e) {
                error = e.what();
                EXPECT_EQ(fuzz::badErrorMessage(error), "") << error;
            }
            auto known = expect.errors.find(name);
            if (known == expect.errors.end()) continue;
            if (known->second.empty()) EXPECT_EQ(error, "");
            else EXPECT_NE(error.find(known->second), std::string::npos) << error;
        }
    }
    for (auto& [target, expect] : targets())
        for (auto& [name, message] : expect.errors)
            EXPECT_TRUE(fs::exists(fs::path(KNOBBY_FUZZ_DIR) / target / "crashes" / name)) << target << "/crashes/" << name;
    EXPECT_GT(seen, 0);
}

// The fault behind prefab-name-too-long-for-the-file-system, where a scene is
// looked up by name (the command line's --scene, a button's next level).
TEST(FuzzFindings, ASceneNameTooLongForTheFileSystemIsNoScene) {
    kb::Log::get().setEcho(false);
    kb::Engine engine(KNOBBY_ASSETS);
    try {
        engine.loadSceneNow(std::string(300, 'x'));
        ADD_FAILURE() << "no error";
    } catch (const kb::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("build.list:0: no scene named 'xxxx"), std::string::npos) << e.what();
    }
}

// The message check itself: what a player sees is one line that names where.
TEST(FuzzFindings, AnErrorMessageIsOneLineNamingFileAndLine) {
    EXPECT_EQ(fuzz::badErrorMessage("a/b.scene:3: unknown statement 'x'"), "");
    EXPECT_EQ(fuzz::badErrorMessage("run.script:12: expected 'store'"), "");
    EXPECT_NE(fuzz::badErrorMessage("a.scene:3: one\ntwo"), "");
    EXPECT_NE(fuzz::badErrorMessage("something went wrong: badly"), "");
    EXPECT_NE(fuzz::badErrorMessage("a.scene:x: no line"), "");
    EXPECT_NE(fuzz::badErrorMessage(":3: no file"), "");
}

}  // namespace
