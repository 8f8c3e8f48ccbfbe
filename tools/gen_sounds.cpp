// Makes the game's sound effects and menu tune: 16-bit mono 44.1 kHz WAV files
// written into the directory given as the only argument (assets/sounds by default).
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

Samples tap() {
    Samples s(static_cast<size_t>(count(0.06)), 0.0);
    Noise noise(0x74617073);
    // A soft knock: a low-mid tone that drops a little in pitch, with a muffled
    // breath of noise at the front so it reads as a touch rather than a beep.
    Samples n(s.size());
    for (auto& v : n) v = noise.next();
    lowPass(n, 1800);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 420 + 260 * std::exp(-t * 90);
        phase += 2 * kPi * hz / kRate;
        double body = (std::sin(phase) + 0.15 * std::sin(2 * phase)) * std::exp(-t * 75);
        s[i] = (body + 0.6 * n[i] * std::exp(-t * 400)) * std::min(1.0, t / 0.0015);
    }
    fadeEnds(s, 0.0005, 0.012);
    normalize(s, 0.5);
    return s;
}

Samples shot() {
    Samples s(static_cast<size_t>(count(0.28)), 0.0);
    Noise noise(0x73686f74);
    // A blaster's zap: a square-ish tone diving from high to low, over a short
    // crack of bright noise at the front.
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 180 + 1500 * std::exp(-t * 22);
        phase += 2 * kPi * hz / kRate;
        double tone = std::tanh(3 * std::sin(phase)) * std::exp(-t * 11);
        s[i] = 0.7 * tone + 0.8 * noise.next() * std::exp(-t * 120);
    }
    fadeEnds(s, 0.001, 0.03);
    normalize(s, 0.7);
    return s;
}

Samples droidDown() {
    Samples s(static_cast<size_t>(count(0.9)), 0.0);
    Noise noise(0x64726f64);
    // A machine winding down: a buzzing tone sliding low, then a metal clank.
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 620 * std::exp(-t * 2.5) + 60;
        phase += 2 * kPi * hz / kRate;
        double buzz = (std::sin(phase) > 0 ? 1.0 : -1.0) * 0.35 * std::exp(-t * 3) * (1 - std::min(1.0, t / 0.6));
        s[i] = buzz;
    }
    Samples n(s.size());
    for (auto& v : n) v = noise.next();
    lowPass(n, 3500);
    addTone(s, 0.55, 0.3, 1240, 0.35, 14, {1, 0.4, 0.2});
    addTone(s, 0.55, 0.3, 1710, 0.25, 18, {1, 0.3});
    for (size_t i = static_cast<size_t>(count(0.55)); i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate - 0.55;
        s[i] += 0.6 * n[i] * std::exp(-t * 25);
    }
    fadeEnds(s, 0.002, 0.05);
    normalize(s, 0.8);
    return s;
}

Samples doorSlide() {
    Samples s(static_cast<size_t>(count(1.2)), 0.0);
    Noise noise(0x646f6f72);
    // Stone on stone: dark rumbling noise swelling and settling, with a slow
    // grinding wobble.
    Samples n(s.size());
    for (auto& v : n) v = noise.next();
    lowPass(n, 420);
    const double total = static_cast<double>(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double x = static_cast<double>(i) / total;
        double swell = std::sin(kPi * std::pow(x, 0.6));
        s[i] = n[i] * swell * (0.75 + 0.25 * std::sin(2 * kPi * 9 * t));
    }
    fadeEnds(s, 0.02, 0.1);
    normalize(s, 0.7);
    return s;
}

Samples whoosh() {
    Samples s(static_cast<size_t>(count(0.25)), 0.0);
    Noise noise(0x77686f6f);
    // Noise through a wide band-pass whose centre climbs from low to high, swelling
    // and fading, so it passes by like a page swept aside.
    double low = 0, band = 0;
    const double n = static_cast<double>(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        double x = static_cast<double>(i) / n;
        double centre = 350 * std::pow(4500.0 / 350, x);
        double f = 2 * std::sin(kPi * centre / kRate), damping = 1.3;
        double in = noise.next();
        low += f * band;
        double high = in - low - damping * band;
        band += f * high;
        double swell = std::pow(std::sin(kPi * std::pow(x, 0.8)), 2);
        s[i] = band * swell;
    }
    fadeEnds(s, 0.002, 0.02);
    normalize(s, 0.55);
    return s;
}

Samples bling() {
    Samples s(static_cast<size_t>(count(0.2)), 0.0);
    Noise noise(0x626c696e);
    // Four high bell notes tumbling upward fast, with a glitter of bright noise.
    const double notes[] = {2093.0, 2637.0, 3136.0, 4186.0};  // C7 E7 G7 C8
    for (int i = 0; i < 4; ++i) addTone(s, 0.022 * i, 0.2 - 0.022 * i, notes[i], 1 - 0.12 * i, 22, {1, 0.12, 0.04});
    double prev = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double v = noise.next(), bright = v - prev;
        prev = v;
        s[i] += 0.12 * bright * std::exp(-t * 30);
    }
    fadeEnds(s, 0.001, 0.03);
    normalize(s, 0.55);
    return s;
}

// ---- The menu tune -------------------------------------------------------------------------

// 126 beats a minute makes an eighth note exactly 10500 samples, so every note
// starts on a whole sample and the twelve bars fill the clip to the sample.
constexpr int kEighth = 10500;
constexpr int kBar = 8 * kEighth;
constexpr int kBars = 12;
constexpr int kTuneLength = kBars * kBar;

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// How one instrument of the tune sounds: its harmonics and its envelope.
struct Voice {
    std::vector<double> harmonics;
    double attack, decay, sustain, release;  // seconds, 1/seconds, level, seconds
    double vibrato;                          // depth as a fraction of pitch
};

// The tune is rendered round a loop: anything ringing past the last bar lands on
// the first, so the end flows into the start without a seam.
struct Loop {
    Samples s = Samples(kTuneLength, 0.0);
    double& at(long i) { return s[static_cast<size_t>(((i % kTuneLength) + kTuneLength) % kTuneLength)]; }

    // One note held for gate seconds and then let go; the release reaches zero exactly.
    void note(long start, int midi, double gate, double gain, const Voice& v) {
        double hz = midiHz(midi), phase = 0;
        int n = count(gate + v.release);
        for (int i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            double env = t < v.attack ? t / v.attack
                                      : v.sustain + (1 - v.sustain) * std::exp(-(t - v.attack) * v.decay);
            if (t > gate) env *= std::pow(1 - (t - gate) / v.release, 2);
            // Vibrato creeps in, so short notes stay clean and long ones sing.
            double wobble = 1 + v.vibrato * std::min(1.0, t / 0.3) * std::sin(2 * kPi * 5.5 * t);
            phase += 2 * kPi * hz * wobble / kRate;
            double sum = 0;
            for (size_t h = 0; h < v.harmonics.size() && hz * double(h + 1) < 16000; ++h)
                sum += v.harmonics[h] * std::sin(double(h + 1) * phase);
            at(start + i) += gain * env * sum;
        }
    }
};

Samples music() {
    // A quarter-wave pulse for the tune, a rounded square for the bass, a thin
    // hollow square for the off-beat chords.
    const Voice lead{{0.71, 0.5, 0.24, 0, 0.14, 0.17, 0.1, 0, 0.08, 0.1}, 0.006, 5, 0.55, 0.07, 0.004};
    const Voice bass{{1, 0.18, 0.3, 0.06, 0.12, 0, 0.05}, 0.004, 7, 0.5, 0.04, 0};
    const Voice stab{{1, 0, 0.3, 0, 0.15}, 0.003, 18, 0.15, 0.05, 0};

    // Two chords a bar: C Am F G, twice, then F G Em-Am Dm-G turning back to the top.
    struct Chord { int bass; int notes[3]; };
    const Chord C{36, {60, 64, 67}}, Am{45, {60, 64, 69}}, F{41, {60, 65, 69}}, G{43, {59, 62, 67}},
        Em{40, {59, 64, 67}}, Dm{38, {62, 65, 69}};
    const Chord halves[2 * kBars] = {C, C, Am, Am, F, F, G, G, C, C, Am, Am, F, F, G, G,
                                     F, F, G, G, Em, Am, Dm, G};

    // The melody in eighth notes: {note, length}; note 0 rests.
    struct Step { int note, eighths; };
    const Step melody[] = {
        {76, 1}, {79, 1}, {84, 2}, {79, 1}, {76, 1}, {79, 2},  // C
        {81, 2}, {79, 1}, {76, 1}, {72, 2}, {76, 2},           // Am
        {77, 1}, {81, 1}, {84, 2}, {81, 1}, {77, 1}, {81, 2},  // F
        {79, 2}, {74, 1}, {79, 1}, {83, 2}, {0, 2},            // G
        {76, 1}, {79, 1}, {84, 2}, {86, 1}, {84, 1}, {79, 2},  // C
        {81, 1}, {84, 1}, {88, 2}, {86, 1}, {84, 1}, {81, 2},  // Am
        {77, 1}, {81, 1}, {84, 1}, {81, 1}, {79, 1}, {77, 1}, {76, 1}, {74, 1},  // F
        {79, 2}, {81, 1}, {83, 1}, {86, 3}, {0, 1},            // G
        {84, 3}, {81, 1}, {77, 2}, {81, 2},                    // F
        {83, 3}, {79, 1}, {74, 2}, {79, 2},                    // G
        {79, 2}, {76, 2}, {81, 2}, {84, 2},                    // Em Am
        {77, 2}, {81, 1}, {77, 1}, {74, 2}, {71, 1}, {74, 1},  // Dm G
    };

    Loop tune;
    const double eighth = static_cast<double>(kEighth) / kRate;
    long at = 0;
    for (const Step& step : melody) {
        if (step.note) tune.note(at, step.note, step.eighths * eighth - 0.04, 0.3, lead);
        at += static_cast<long>(step.eighths) * kEighth;
    }
    // A soft echo of the tune three sixteenths behind, round the loop like the rest.
    Samples dry = tune.s;
    for (long i = 0; i < kTuneLength; ++i) tune.at(i + 3 * kEighth / 2) += 0.22 * dry[static_cast<size_t>(i)];

    for (int half = 0; half < 2 * kBars; ++half) {
        const Chord& chord = halves[half];
        long base = static_cast<long>(half) * 4 * kEighth;
        // Bass bouncing between the root and its octave; chords on the off-beats.
        for (int e = 0; e < 4; ++e) {
            bool up = e % 2 == 1;
            tune.note(base + e * kEighth, chord.bass + (up ? 12 : 0), eighth * 0.7, up ? 0.26 : 0.34, bass);
            if (up)
                for (int n : chord.notes) tune.note(base + e * kEighth, n, eighth * 0.4, 0.06, stab);
        }
    }

    // The beat: kick on one and three, a soft snare on two and four, hats on every
    // off-beat, and a little snare run in the last bar to lead back to the top.
    Noise noise(0x6d757369);
    auto kick = [&](long start, double gain) {
        double phase = 0;
        int n = count(0.22);
        for (int i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate, x = static_cast<double>(i) / n;
            phase += 2 * kPi * (48 + 110 * std::exp(-t * 30)) / kRate;
            double env = std::min(1.0, t / 0.002) * std::exp(-t * 14) * (1 - x) * (1 - x);
            tune.at(start + i) += gain * env * std::sin(phase);
        }
    };
    auto snare = [&](long start, double gain) {
        double low = 0, lower = 0;
        int n = count(0.16);
        double a = std::exp(-2 * kPi * 6000 / kRate), b = std::exp(-2 * kPi * 900 / kRate);
        for (int i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate, x = static_cast<double>(i) / n;
            double v = noise.next();
            low = (1 - a) * v + a * low;
            lower = (1 - b) * v + b * lower;
            double env = std::min(1.0, t / 0.001) * (1 - x) * (1 - x);
            double tone = 0.5 * std::sin(2 * kPi * 185 * t) * std::exp(-t * 40);
            tune.at(start + i) += gain * env * ((low - lower) * std::exp(-t * 28) + tone);
        }
    };
    auto hat = [&](long start, double gain) {
        double low = 0, prev = 0;
        int n = count(0.05);
        double a = std::exp(-2 * kPi * 12000 / kRate);
        for (int i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate, x = static_cast<double>(i) / n;
            double v = noise.next();
            low = (1 - a) * v + a * low;
            double env = std::min(1.0, t / 0.0005) * std::exp(-t * 70) * (1 - x);
            tune.at(start + i) += gain * env * (low - prev);
            prev = low;
        }
    };
    for (int bar = 0; bar < kBars; ++bar) {
        long base = static_cast<long>(bar) * kBar;
        bool last = bar == kBars - 1;
        kick(base, 0.6);
        kick(base + 4 * kEighth, 0.6);
        if (bar % 2 == 1) kick(base + 5 * kEighth, 0.35);
        snare(base + 2 * kEighth, 0.2);
        if (!last) snare(base + 6 * kEighth, 0.2);
        for (int e = 1; e < 8; e += 2) hat(base + e * kEighth, 0.1);
        for (int e = 0; e < 8; e += 2) hat(base + e * kEighth + kEighth / 2, 0.04);
        if (last)
            for (int k = 0; k < 4; ++k) snare(base + 6 * kEighth + k * kEighth / 2, 0.1 + 0.04 * k);
    }

    double mean = 0;
    for (double v : tune.s) mean += v;
    mean /= static_cast<double>(tune.s.size());
    for (double& v : tune.s) v -= mean;
    normalize(tune.s, 0.5);
    return tune.s;
}

Samples coin() {
    Samples s(static_cast<size_t>(count(0.35)), 0.0);
    // A bright two-note chime, the second a fourth above the first.
    addTone(s, 0.0, 0.12, 1320, 0.5, 24, {1, 0.35, 0.15});
    addTone(s, 0.07, 0.28, 1760, 0.6, 12, {1, 0.3, 0.12});
    fadeEnds(s, 0.001, 0.03);
    normalize(s, 0.6);
    return s;
}

Samples doorbell() {
    Samples s(static_cast<size_t>(count(1.3)), 0.0);
    // Ding-dong: two bell strikes a major third apart, each with the bell's
    // inharmonic partials, ringing long.
    addTone(s, 0.0, 1.3, 784, 0.5, 3.2, {1, 0.0, 0.45, 0.0, 0.2});
    addTone(s, 0.0, 1.3, 784 * 2.76, 0.18, 6, {1});
    addTone(s, 0.45, 0.85, 622, 0.55, 3.6, {1, 0.0, 0.4, 0.0, 0.18});
    addTone(s, 0.45, 0.85, 622 * 2.76, 0.16, 7, {1});
    fadeEnds(s, 0.001, 0.08);
    normalize(s, 0.6);
    return s;
}

Samples droidHum() {
    // A soft machine hum that loops without a seam: whole cycles of each tone
    // in exactly one second, a slow wobble of the same length.
    Samples s(static_cast<size_t>(kRate), 0.0);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double wobble = 0.75 + 0.25 * std::sin(2 * kPi * 3 * t);
        s[i] = wobble * (0.6 * std::sin(2 * kPi * 110 * t) + 0.3 * std::sin(2 * kPi * 220 * t) +
                         0.12 * std::sin(2 * kPi * 331 * t));
    }
    normalize(s, 0.35);
    return s;
}

Samples hit() {
    Samples s(static_cast<size_t>(count(0.3)), 0.0);
    Noise noise(0x68697421);
    // Sparks off metal: a sharp ping over a crackle of bright noise.
    addTone(s, 0.0, 0.3, 2350, 0.45, 20, {1, 0.3});
    addTone(s, 0.0, 0.3, 3120, 0.3, 26, {1});
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double crackle = noise.next();
        s[i] += 0.5 * crackle * crackle * crackle * std::exp(-t * 18);
    }
    fadeEnds(s, 0.0005, 0.03);
    normalize(s, 0.7);
    return s;
}

const char* kUsage =
    "usage: gen_sounds [--] [DIR]\n"
    "  writes the game's sound effects and menu tune as 16-bit mono 44.1 kHz WAV\n"
    "  files into DIR (default: assets/sounds); after -- DIR may begin with '-'\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options && (a == "--help" || a == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "gen_sounds: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
        args.push_back(a);
    }
    if (args.size() > 1) {
        std::fprintf(stderr, "gen_sounds: one folder at most, not %zu\n%s", args.size(), kUsage);
        return 2;
    }
    std::string dir = args.empty() ? "assets/sounds" : args[0];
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
        {"lose", lose()},                {"click", click()},             {"tap", tap()},
        {"whoosh", whoosh()},            {"bling", bling()},             {"music", music()},
        {"shot", shot()},                {"droid_down", droidDown()},    {"door_slide", doorSlide()},
        {"coin", coin()},                {"doorbell", doorbell()},       {"droid_hum", droidHum()},
        {"hit", hit()},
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
