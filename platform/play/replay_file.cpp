#include "platform/play/replay_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/app.h"
#include "platform/core/crc32.h"
#include "platform/physics/physics_world.h"

namespace kb {

namespace {

constexpr char kMagic[8] = {'K', 'N', 'O', 'B', 'B', 'Y', 'R', 'P'};
constexpr double kPositionUnit = 256;  // per metre
constexpr double kAngleUnit = 4;       // per degree
// Far beyond any run (an hour of samples, every part of a bike); a file that
// says more is damaged.
constexpr uint32_t kMaxSamples = 25 * 3600;
constexpr uint32_t kMaxParts = 64;
constexpr uint32_t kMaxInputs = 16u << 20;
constexpr uintmax_t kMaxFileBytes = 64u << 20;

// ---- Writing ----

struct Writer {
    std::string out;
    void u8(uint32_t v) { out += static_cast<char>(v & 0xFF); }
    void u16(uint32_t v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void str(const std::string& s) {
        u16(static_cast<uint32_t>(std::min<size_t>(s.size(), 0xFFFF)));
        out.append(s, 0, std::min<size_t>(s.size(), 0xFFFF));
    }
};

struct BitWriter {
    std::string bytes;
    int used = 8;
    void bit(bool b) {
        if (used == 8) {
            bytes += '\0';
            used = 0;
        }
        if (b) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used));
        ++used;
    }
    // Exponential-Golomb code of the zigzagged value.
    void number(int64_t v) {
        uint64_t z = (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
        uint64_t n = z + 1;
        int bits = 0;
        while ((n >> bits) > 1) ++bits;
        for (int i = 0; i < bits; ++i) bit(false);
        for (int i = bits; i >= 0; --i) bit((n >> i) & 1);
    }
};

int64_t quantize(float v, double unit) {
    double q = std::round(static_cast<double>(v) * unit);
    // A wild value (a bike flung far off) is held at the edge rather than overflowing.
    return static_cast<int64_t>(std::fmax(-1e12, std::fmin(1e12, q)));
}

// ---- Reading ----

struct Reader {
    const std::string& in;
    size_t at = 0;
    bool ok = true;
    size_t end = in.size();  // reads stop here (before the checksum)
    bool need(size_t n) {
        if (!ok || end - at < n) ok = false;
        return ok;
    }
    uint32_t u8() { return need(1) ? static_cast<uint8_t>(in[at++]) : 0; }
    uint32_t u16() {
        uint32_t a = u8();
        return a | (u8() << 8);
    }
    uint32_t u32() {
        uint32_t a = u16();
        return a | (u16() << 16);
    }
    float f32() {
        uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::string bytes(size_t n) {
        if (!need(n)) return {};
        std::string s = in.substr(at, n);
        at += n;
        return s;
    }
    std::string str() { return bytes(u16()); }
};

struct BitReader {
    const std::string& in;
    size_t at = 0;  // in bits
    bool ok = true;
    bool bit() {
        if (at >= in.size() * 8) {
            ok = false;
            return false;
        }
        bool b = static_cast<uint8_t>(in[at / 8]) & (0x80 >> (at % 8));
        ++at;
        return b;
    }
    int64_t number() {
        int zeros = 0;
        while (ok && !bit()) {
            // No value needs more than 42 bits; more zeros is damage, not a number.
            if (++zeros > 42) ok = false;
        }
        if (!ok) return 0;
        uint64_t n = 1;
        for (int i = 0; i < zeros; ++i) n = (n << 1) | (bit() ? 1 : 0);
        uint64_t z = n - 1;
        return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
    }
};

}  // namespace

uint32_t replayChecksum(const char* data, size_t n) { return crc32(data, n); }

std::string encodeReplay(const ReplayData& d) {
    Writer w;
    w.out.append(kMagic, sizeof kMagic);
    w.u16(kReplayVersion);
    w.u8(d.outcome);
    w.f32(d.runTime);
    w.u32(d.endStep);
    w.u16(d.stepsPerSample);
    w.str(d.scene);
    w.str(d.physics);
    w.u16(static_cast<uint32_t>(std::min<size_t>(d.pickupSteps.size(), 0xFFFF)));
    for (size_t i = 0; i < d.pickupSteps.size() && i < 0xFFFF; ++i) w.u32(d.pickupSteps[i]);
    w.u32(static_cast<uint32_t>(d.inputs.size()));
    w.out += d.inputs;
    const size_t parts = std::min<size_t>(d.parts.size(), kMaxParts);
    w.u8(static_cast<uint32_t>(parts));
    for (size_t p = 0; p < parts; ++p) w.str(d.parts[p]);
    const size_t samples = parts ? std::min<size_t>(d.states.size() / d.parts.size(), kMaxSamples) : 0;
    w.u32(static_cast<uint32_t>(samples));

    BitWriter bits;
    // Per part and value, the last two quantized values.
    std::vector<std::array<int64_t, 3>> last(parts), before(parts);
    for (size_t s = 0; s < samples; ++s) {
        bits.bit(s < d.flags.size() && (d.flags[s] & 1));
        std::array<int64_t, 3> firstResidual{};
        for (size_t p = 0; p < parts; ++p) {
            const PartState& st = d.states[s * d.parts.size() + p];
            const std::array<int64_t, 3> q = {quantize(st.x, kPositionUnit), quantize(st.y, kPositionUnit),
                                              quantize(st.angle, kAngleUnit)};
            for (int k = 0; k < 3; ++k) {
                int64_t predicted = s == 0 ? 0 : s == 1 ? last[p][k] : 2 * last[p][k] - before[p][k];
                int64_t r = q[k] - predicted;
                if (p == 0) firstResidual[k] = r;
                bits.number(p == 0 || s == 0 ? r : r - firstResidual[k]);
            }
            before[p] = last[p];
            last[p] = q;
        }
    }
    w.u32(static_cast<uint32_t>(bits.bytes.size()));
    w.out += bits.bytes;
    w.u32(crc32(w.out.data(), w.out.size()));
    return w.out;
}

bool decodeReplay(const std::string& bytes, ReplayData& out, std::string& why) {
    if (bytes.size() < sizeof kMagic || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) {
        why = "not a replay file";
        return false;
    }
    if (bytes.size() < sizeof kMagic + 6) {
        why = "damaged: cut short";
        return false;
    }
    Reader r{bytes};
    r.at = sizeof kMagic;
    const uint32_t version = r.u16();
    if (version < kOldestReplayVersion || version > kReplayVersion) {
        why = "version " + std::to_string(version) + ", this game reads versions " + std::to_string(kOldestReplayVersion) +
              " to " + std::to_string(kReplayVersion);
        return false;
    }
    // The byte order of the sum is the file's (little-endian), whatever the machine's.
    const auto* tail = reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - 4);
    const uint32_t stored = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (static_cast<uint32_t>(tail[3]) << 24);
    if (crc32(bytes.data(), bytes.size() - 4) != stored) {
        why = "damaged: its checksum does not match";
        return false;
    }
    Reader b{bytes};
    b.at = sizeof kMagic + 2;
    b.end = bytes.size() - 4;
    ReplayData d;
    const uint32_t outcome = b.u8();
    d.runTime = b.f32();
    d.endStep = b.u32();
    d.stepsPerSample = static_cast<uint16_t>(b.u16());
    d.scene = b.str();
    if (version >= 2) d.physics = b.str();
    const uint32_t pickups = b.u16();
    for (uint32_t i = 0; i < pickups && b.ok; ++i) d.pickupSteps.push_back(b.u32());
    const uint32_t inputs = b.u32();
    if (inputs > kMaxInputs) b.ok = false;
    d.inputs = b.bytes(inputs);
    const uint32_t parts = b.u8();
    for (uint32_t p = 0; p < parts && b.ok; ++p) d.parts.push_back(b.str());
    const uint32_t samples = b.u32();
    const uint32_t stateBytes = b.u32();
    std::string stateData = b.bytes(stateBytes);
    // Every sample takes a bit and every value at least one more: a count the
    // state bytes cannot hold is damage, found before anything is allocated for it.
    const bool statesFit = uint64_t{stateBytes} * 8 >= uint64_t{samples} * (1 + 3ull * parts);
    if (!b.ok || b.at != b.end || outcome > 2 || parts > kMaxParts || samples > kMaxSamples || !statesFit ||
        (samples > 0 && parts == 0) || d.stepsPerSample == 0 || !std::isfinite(d.runTime)) {
        why = "damaged: its fields do not add up";
        return false;
    }
    d.outcome = static_cast<ReplayData::Outcome>(outcome);
    BitReader bits{stateData};
    d.states.resize(static_cast<size_t>(samples) * parts);
    d.flags.resize(samples);
    std::vector<std::array<int64_t, 3>> last(parts), before(parts);
    for (uint32_t s = 0; s < samples && bits.ok; ++s) {
        d.flags[s] = bits.bit() ? 1 : 0;
        std::array<int64_t, 3> firstResidual{};
        for (uint32_t p = 0; p < parts && bits.ok; ++p) {
            std::array<int64_t, 3> q{};
            for (int k = 0; k < 3; ++k) {
                int64_t coded = bits.number();
                int64_t residual = p == 0 || s == 0 ? coded : coded + firstResidual[k];
                if (p == 0) firstResidual[k] = residual;
                int64_t predicted = s == 0 ? 0 : s == 1 ? last[p][k] : 2 * last[p][k] - before[p][k];
                q[k] = predicted + residual;
                // Beyond what the writer keeps to: damage that would overflow later.
                if (q[k] > 2000000000000LL || q[k] < -2000000000000LL) bits.ok = false;
            }
            before[p] = last[p];
            last[p] = q;
            PartState& st = d.states[static_cast<size_t>(s) * parts + p];
            st.x = static_cast<float>(static_cast<double>(q[0]) / kPositionUnit);
            st.y = static_cast<float>(static_cast<double>(q[1]) / kPositionUnit);
            st.angle = static_cast<float>(static_cast<double>(q[2]) / kAngleUnit);
        }
    }
    if (!bits.ok) {
        why = "damaged: its states are cut short";
        return false;
    }
    out = std::move(d);
    return true;
}

namespace {

// FNV-1a, 64 bits: enough to tell one version of a few text files from another.
void digest(uint64_t& h, const std::string& bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
}

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

// The same steps give the same floats only on the same machine code and maths
// library (sinf and cosf differ between C libraries): a run ridden in the
// browser does not replay step for step on the desktop, so its physics is another.
#if defined(__EMSCRIPTEN__)
constexpr const char* kMathPlatform = "wasm32-emscripten";
#elif defined(__x86_64__) && defined(__GLIBC__)
constexpr const char* kMathPlatform = "x86_64-glibc";
#elif defined(__aarch64__) && defined(__GLIBC__)
constexpr const char* kMathPlatform = "aarch64-glibc";
#elif defined(__aarch64__)
constexpr const char* kMathPlatform = "aarch64";
#else
constexpr const char* kMathPlatform = "other";
#endif

std::string physicsVersion(const std::string& assetsDir, const std::string& scene) {
    std::string text;
    if (scene.empty() || scene.find('/') != std::string::npos || !readWhole(assetsDir + "/scenes/" + scene + ".scene", text))
        return "";
    uint64_t h = 0xcbf29ce484222325ULL;
    digest(h, text);
    // Every prefab the scene places, each once, in name order.
    std::vector<std::string> prefabs;
    for (size_t at = text.find("prefab="); at != std::string::npos; at = text.find("prefab=", at + 7)) {
        size_t end = text.find_first_of(" \t\r\n", at + 7);
        std::string name = text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
        if (!name.empty() && name.find('/') == std::string::npos) prefabs.push_back(name);
    }
    std::sort(prefabs.begin(), prefabs.end());
    prefabs.erase(std::unique(prefabs.begin(), prefabs.end()), prefabs.end());
    for (const std::string& p : prefabs) {
        std::string bytes;
        digest(h, p);
        if (readWhole(assetsDir + "/prefabs/" + p + ".prefab", bytes)) digest(h, bytes);
    }
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return defaultWorld2DVersion() + " " + kMathPlatform + " " + scene + ":" + hex;
}

std::string physicsName(const std::string& physics) { return physics.empty() ? "unknown version" : physics; }

std::string fileTag() {
    static std::random_device device;
    const uint64_t r = (static_cast<uint64_t>(device()) << 32) ^ device() ^
                       static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char b[48];
    std::snprintf(b, sizeof b, "%ld-%016llx", static_cast<long>(::getpid()), static_cast<unsigned long long>(r));
    return b;
}

bool tagWriterRunning(const std::string& tag) {
    const size_t dash = tag.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10) return false;
    long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (tag[i] < '0' || tag[i] > '9') return false;
        pid = pid * 10 + (tag[i] - '0');
    }
    // A process of the same id that started later has never heard of the file,
    // but it keeps the file only until it too has gone.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

namespace {

// Syncs a directory, so that the names made or changed in it survive a crash.
void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes bytes to a new file (never one that exists) and syncs it; false with
// why, removing what was written.
bool writeNewFile(const std::string& path, const std::string& bytes, std::string& why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // On the disk before anything names it: a power cut then leaves no name
    // pointing at an empty file.
    ok = ok && ::fsync(fd) == 0;
    if (!ok) why = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        if (why.empty()) why = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
    }
    return ok;
}

}  // namespace

bool saveReplay(const std::string& path, const ReplayData& data, std::string& why) {
    const std::string bytes = encodeReplay(data);
    std::error_code ec;
    const std::string dir = std::filesystem::path(path).parent_path().string();
    std::filesystem::create_directories(dir, ec);
    // A name of its own: two copies of the game saving at once never write into one file.
    const std::string part = path + "." + fileTag() + ".new";
    if (!writeNewFile(part, bytes, why)) return false;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        why = "cannot replace " + path + ": " + ec.message();
        std::filesystem::remove(part, ec);
        return false;
    }
    syncDirectory(dir);
    noteDataWritten();
    return true;
}

bool saveNewReplay(const std::string& path, const ReplayData& data, std::string& why) {
    std::error_code ec;
    const std::string dir = std::filesystem::path(path).parent_path().string();
    std::filesystem::create_directories(dir, ec);
    if (!writeNewFile(path, encodeReplay(data), why)) return false;
    syncDirectory(dir);
    noteDataWritten();
    return true;
}

bool loadReplay(const std::string& path, ReplayData& out, std::string& why) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        why = "no such file";
        return false;
    }
    auto size = std::filesystem::file_size(path, ec);
    if (!std::filesystem::is_regular_file(status) || ec || size > kMaxFileBytes) {
        why = "not a replay file";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        why = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return decodeReplay(ss.str(), out, why);
}

}  // namespace kb
