// libFuzzer target: driver scripts through kb::Driver::parse (see inputs.h).
//
//   fuzz_driver [libFuzzer options] CORPUS...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/engine.h"
#include "tests/fuzz/inputs.h"

// Runs each input through the driver script parser. A kb::AssetError is an accepted outcome unless
// badErrorMessage() objects to its wording; then both texts are printed and the abort makes
// libFuzzer report a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        fuzz::parseDriver(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kb::AssetError& e) {
        std::string why = fuzz::badErrorMessage(e.what());
        if (!why.empty()) {
            std::fprintf(stderr, "fuzz_driver: %s:\n%s\n", why.c_str(), e.what());
            std::abort();
        }
    }
    return 0;
}
