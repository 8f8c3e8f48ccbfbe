// Saved replays: one run of a scene, its inputs as stamped driver lines and
// the drawn parts' states sampled every few physics steps, in one small file.
//
// The file (little-endian; "str" is a u16 length and that many bytes):
//   "KNOBBYRP"  u16 version (kReplayVersion)  u8 outcome  f32 run time
//   u32 end step  u16 steps per sample  str scene
//   str physics (from version 2: the physics the run was ridden with, see physicsVersion)
//   u16 pickups, u32 step each
//   u32 length, the inputs (driver lines, "T @S COMMAND ...")
//   u8 parts, str name each
//   u32 samples  u32 length, the states (below)  u32 CRC-32 of everything before it
// States: per sample one flag bit, then per part x and y in 1/256 m and the
// angle in 1/4 degree. Each value is coded as its second difference over the
// samples (the first sample as it is, the second as a first difference); a
// part after the first codes what is left once the first part's difference
// is taken off (the parts move together). Every number is zigzagged and
// written as an exponential-Golomb code, so a part at rest costs one bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb {

inline constexpr uint16_t kReplayVersion = 2;
// The oldest file version this game still reads (version 1 files say no physics).
inline constexpr uint16_t kOldestReplayVersion = 1;

// The state of one drawn part at one sample.
struct PartState {
    float x = 0, y = 0;
    float angle = 0;  // degrees, counter-clockwise, not wrapped
};

struct ReplayData {
    enum Outcome : uint8_t { Unfinished = 0, Won = 1, Lost = 2 };
    std::string scene;
    // The physics the run was ridden with (physicsVersion); empty for a file
    // that does not say (an older one): "unknown version".
    std::string physics;
    Outcome outcome = Unfinished;
    float runTime = 0;                   // the run clock when the run ended
    uint32_t endStep = 0;                // the scene's physics step at the end
    uint16_t stepsPerSample = 2;
    std::vector<uint32_t> pickupSteps;   // the scene's physics step of each pickup taken, in order
    std::string inputs;                  // stamped driver lines, ending with the quit
    std::vector<std::string> parts;      // the sampled parts, by name
    std::vector<PartState> states;       // samples x parts, sample by sample
    std::vector<uint8_t> flags;          // one per sample (the game's own meaning; one bit is kept)

    size_t sampleCount() const { return parts.empty() ? 0 : states.size() / parts.size(); }
};

// The file's bytes for data. States are stored quantized (see above).
std::string encodeReplay(const ReplayData& data);
// Reads a file's bytes; false with why ("not a replay", "damaged: ...") for anything else.
bool decodeReplay(const std::string& bytes, ReplayData& out, std::string& why);

// The version of the physics a run of the scene is ridden with: the 2D physics
// library's version, the machine and maths library it runs on, and a digest of
// the scene's file and of every prefab it places (the bike among them),
// "box2d 2.4.1 x86_64-glibc level1:0123456789abcdef". A change to the library,
// the platform, the level or the bike changes it. Empty when the scene has no file.
std::string physicsVersion(const std::string& assetsDir, const std::string& scene);
// How a replay's physics reads in a message: its version, or "unknown version".
std::string physicsName(const std::string& physics);

// The CRC-32 a file ends with, over the bytes before it (for tools that patch files).
uint32_t replayChecksum(const char* data, size_t n);

// Writes the file whole or not at all (a new file, PATH.TAG.new, synced and
// renamed over the old). False with why.
bool saveReplay(const std::string& path, const ReplayData& data, std::string& why);
// Writes a file that must not exist yet, whole and synced with its directory:
// once it returns true the file survives a crash. False with why (a file that
// was there already included), leaving nothing behind.
bool saveNewReplay(const std::string& path, const ReplayData& data, std::string& why);

// A tag that no file of any copy of the game has taken, for the names of files
// being written: this process's id and a random number ("4711-9f3c05e2d1a7b468").
std::string fileTag();
// Whether the copy of the game that made a file tagged so may still be at work
// on it (its process is running; a tag that names no process: false).
bool tagWriterRunning(const std::string& tag);
// Reads and decodes path; false with why (including "no such file").
bool loadReplay(const std::string& path, ReplayData& out, std::string& why);

}  // namespace kb
