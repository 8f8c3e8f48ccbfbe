// What the fuzz targets feed the game's readers, shared by the libFuzzer
// programs and by the tests that replay the inputs kept under crashes/.
//
// Each reader may turn bad input into one kb::AssetError, and nothing else:
// a crash, an abort, a sanitizer report or any other exception is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// A scene input is the scene's text, then any number of prefabs, each opened by
// a line "=== NAME" (NAME in letters, digits and '_'):
//
//   object A prefab=p
//   === p
//   object P
//
// The scene loads through a real engine with every component of the game
// registered, over a temporary assets folder that also holds the game's own
// prefabs, sprites and sounds (an input's prefab of the same name wins), then
// runs one frame. Throws kb::AssetError for a bad scene; returns normally otherwise.
void loadScene(std::string_view input);

// Parses a driver script as the command line reads one. Throws kb::AssetError.
void parseDriver(std::string_view input);

// Reads a saved replay's bytes (platform/play/replay_file.h), as they are and with
// their checksum made right, and, when they decode,
// parses its inputs as a driver script, as "knobby --replay FILE" does. A file
// that does not decode is refused with a reason, never an error; throws
// kb::AssetError only for its inputs.
void readReplay(std::string_view input);

// Empty when an AssetError's message is what a player should see: one line that
// starts "FILE:LINE: "; otherwise what is wrong with it.
std::string badErrorMessage(const std::string& message);

}  // namespace fuzz
