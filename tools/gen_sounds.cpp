// Makes the game's sound effects: 16-bit mono 44.1 kHz WAV files written into
// the directory given as the first argument (assets/sounds by default).
// The same build always writes the same sounds (fixed noise seed).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// A small fixed generator, so the noise is identical on every standard library.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    // Uniform in [-1, 1).
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

int count(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Scales so the loudest sample sits at peak.
void normalize(Samples& s, double peak) {
    double m = 0;
    for (double v : s) m = std::max(m, std::abs(v));
    if (m > 0)
        for (double& v : s) v *= peak / m;
}

// Short fades at both ends so a sound never starts or stops with a click.
void fadeEnds(Samples& s, double inSeconds, double outSeconds) {
    int in = std::min<int>(count(inSeconds), static_cast<int>(s.size()));
    int out = std::min<int>(count(outSeconds), static_cast<int>(s.size()));
    for (int i = 0; i < in; ++i) s[static_cast<size_t>(i)] *= static_cast<double>(i) / in;
    for (int i = 0; i < out; ++i) s[s.size() - 1 - static_cast<size_t>(i)] *= static_cast<double>(i) / out;
}

// One-pole low-pass in place.
void lowPass(Samples& s, double cutoffHz) {
    double a = std::exp(-2 * kPi * cutoffHz / kRate), y = 0;
    for (double& v : s) v = y = (1 - a) * v + a * y;
}

// A tone with a few harmonics: amplitude envelope attack / exponential decay.
void addTone(Samples& s, double start, double seconds, double hz, double gain, double decay,
             const std::vector<double>& harmonics) {
    int first = count(start), n = count(seconds);
    for (int i = 0; i < n && first + i < static_cast<int>(s.size()); ++i) {
        double t = static_cast<double>(i) / kRate;
        double env = std::min(1.0, t / 0.004) * std::exp(-t * decay);
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); ++h) v += harmonics[h] * std::sin(2 * kPi * hz * double(h + 1) * t);
        s[static_cast<size_t>(first + i)] += gain * env * v;
    }
}

bool writeWav(const std::string& path, const Samples& s) {
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xff));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    out.reserve(44 + dataBytes);
    tag("RIFF");
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(dataBytes);
    for (double v : s) {
        long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put16(static_cast<uint32_t>(static_cast<int16_t>(q)) & 0xffff);
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// ---- The sounds --------------------------------------------------------------------------

// Idle of a single-cylinder bike: a firing pulse 45 times a second, each one a
// little different, through an exhaust resonance and a low-pass. The clip is a
// whole number of firings and every filter runs round the loop, so its end
// flows into its start without a click; the seam falls between firings.
Samples engineIdle() {
    constexpr int kFirings = 45;
    constexpr int kPeriod = kRate / kFirings;  // 980 samples: 45 Hz exactly
    constexpr int kLength = kPeriod * kFirings;
    Noise noise(0x6b6e6f62);
    Samples s(kLength, 0.0);
    auto at = [&](int i) -> double& { return s[static_cast<size_t>(((i % kLength) + kLength) % kLength)]; };
    for (int k = 0; k < kFirings; ++k) {
        int start = k * kPeriod + kPeriod / 2 + static_cast<int>(std::lround(noise.next() * 18));
        double strength = 1.0 + 0.14 * noise.next();
        double resonance = 105 + 8 * noise.next();
        for (int i = 0; i < kPeriod + 400; ++i) {
            double t = static_cast<double>(i) / kRate;
            // Sharp pressure pulse, a ringing exhaust, and a breath of combustion noise.
            double pulse = std::exp(-t / 0.0025);
            double ring = 0.7 * std::exp(-t / 0.011) * std::sin(2 * kPi * resonance * t);
            double hiss = 0.25 * std::exp(-t / 0.004) * noise.next();
            at(start + i) += strength * (pulse + ring + hiss);
        }
    }
    // Sawtooth under the pulses for body, restarting with each firing.
    for (int i = 0; i < kLength; ++i) {
        double phase = static_cast<double>((i + kPeriod / 2) % kPeriod) / kPeriod;
        s[static_cast<size_t>(i)] += 0.35 * (1 - 2 * phase);
    }
    // Low-pass twice round the loop: the second lap starts from the first lap's end state.
    for (double cutoff : {900.0, 1400.0}) {
        double a = std::exp(-2 * kPi * cutoff / kRate), y = 0;
        for (int lap = 0; lap < 2; ++lap) {
            Samples outLap(s.size());
            for (size_t i = 0; i < s.size(); ++i) outLap[i] = y = (1 - a) * s[i] + a * y;
            if (lap == 1) s = outLap;
        }
    }
    double mean = 0;
    for (double v : s) mean += v;
    mean /= static_cast<double>(s.size());
    for (double& v : s) v -= mean;
    normalize(s, 0.7);
    return s;
}

Samples beep(double seconds, double hz) {
    Samples s(static_cast<size_t>(count(seconds)), 0.0);
    addTone(s, 0, seconds, hz, 1, 6, {1, 0.25, 0.08});
    fadeEnds(s, 0.003, 0.03);
    normalize(s, 0.8);
    return s;
}

Samples pickup() {
    Samples s(static_cast<size_t>(count(0.4)), 0.0);
    addTone(s, 0, 0.4, 1318.5, 0.8, 18, {1, 0.4, 0.2, 0.1});     // E6
    addTone(s, 0.07, 0.33, 1975.5, 1.0, 9, {1, 0.35, 0.15, 0.08});  // B6
    fadeEnds(s, 0.002, 0.04);
    normalize(s, 0.8);
    return s;
}

Samples crash() {
    Samples s(static_cast<size_t>(count(0.8)), 0.0);
    Noise noise(0x63726173);
    // Crunch: noise darkening as it fades.
    Samples n(s.size());
    for (auto& v : n) v = noise.next();
    lowPass(n, 2500);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        s[i] += 1.4 * n[i] * std::exp(-t * 7) * std::min(1.0, t / 0.002);
    }
    // Thump: a falling low sine.
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 40 + 90 * std::exp(-t * 12);
        phase += 2 * kPi * hz / kRate;
        s[i] += 0.9 * std::sin(phase) * std::exp(-t * 9) * std::min(1.0, t / 0.003);
    }
    fadeEnds(s, 0.001, 0.08);
    normalize(s, 0.9);
    return s;
}

Samples win() {
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};  // C5 E5 G5 C6
    Samples s(static_cast<size_t>(count(0.75)), 0.0);
    for (int i = 0; i < 4; ++i) {
        bool last = i == 3;
        addTone(s, 0.1 * i, last ? 0.45 : 0.2, notes[i], 1, last ? 5 : 14, {1, 0.3, 0.12});
    }
    fadeEnds(s, 0.002, 0.06);
    normalize(s, 0.8);
    return s;
}

Samples lose() {
    Samples s(static_cast<size_t>(count(0.9)), 0.0);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 440 * std::pow(0.5, t / 0.9) * (1 + 0.01 * std::sin(2 * kPi * 6 * t));
        phase += 2 * kPi * hz / kRate;
        s[i] = (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)) * std::exp(-t * 1.5);
    }
    fadeEnds(s, 0.004, 0.1);
    normalize(s, 0.8);
    return s;
}

Samples click() {
    Samples s(static_cast<size_t>(count(0.025)), 0.0);
    Noise noise(0x636c6963);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        s[i] = (std::sin(2 * kPi * 2000 * t) + 0.3 * noise.next()) * std::exp(-t * 300);
    }
    fadeEnds(s, 0.0005, 0.003);
    normalize(s, 0.6);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "assets/sounds";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "gen_sounds: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    struct Sound { const char* name; Samples samples; };
    const Sound sounds[] = {
        {"engine", engineIdle()},        {"countdown", beep(0.18, 880)}, {"go", beep(0.4, 1760)},
        {"pickup", pickup()},            {"crash", crash()},             {"win", win()},
        {"lose", lose()},                {"click", click()},
    };
    for (const Sound& s : sounds) {
        std::string path = dir + "/" + s.name + ".wav";
        if (!writeWav(path, s.samples)) {
            std::fprintf(stderr, "gen_sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("gen_sounds: wrote %zu sounds to %s\n", std::size(sounds), dir.c_str());
    return 0;
}
