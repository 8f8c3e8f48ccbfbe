// libFuzzer target: scene and prefab files through the real loader (see inputs.h).
//
//   fuzz_scene [libFuzzer options] CORPUS...
//
// With KNOBBY_FUZZ_DICT=FILE it writes a dictionary of the file format's words
// and every registered component type and field to FILE, and exits.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "app/session.h"
#include "platform/core/engine.h"
#include "tests/fuzz/inputs.h"

namespace {

void writeDictionary(const char* path) {
    knobby::registerAllComponents();
    std::set<std::string> words{"object ", "component ", "set ", "prefab=", "tag=", "pos=", "rot=", "scale=", "shown=",
                                "keep=", "enabled=", "=== ", "\"", "\\n", "#", "  ", ".", "/", ";", ",", ":", "()",
                                "true", "false", "nan", "inf", "-1", "0", "1e39", "#ff00ff", "1e10", "-1e30", "1e-10", "100000", "1000", "0.02", "3600"};
    for (auto& t : kb::Registry::get().all()) {
        words.insert(t->name);
        for (auto& f : t->fields) words.insert(f.name + "=");
        for (auto& m : t->methods) words.insert(":" + m.name);
    }
    for (const char* p : {"bike", "ride_hud", "ride_panels", "level_page"}) words.insert(p);
    std::ofstream out(path);
    for (auto& w : words) {
        out << '"';
        for (char c : w) {
            if (c == '"' || c == '\\') out << '\\';
            out << c;
        }
        out << "\"\n";
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dict = std::getenv("KNOBBY_FUZZ_DICT")) {
        writeDictionary(dict);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        fuzz::loadScene(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kb::AssetError& e) {
        std::string why = fuzz::badErrorMessage(e.what());
        if (!why.empty()) {
            std::fprintf(stderr, "fuzz_scene: %s:\n%s\n", why.c_str(), e.what());
            std::abort();
        }
    }
    return 0;
}
