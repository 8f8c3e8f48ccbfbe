// Sound files and the silent recorder the headless game plays through.
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Builds WAV images chunk by chunk, so each test can break exactly one thing.
struct WavBuilder {
    std::vector<uint8_t> bytes;
    // Low byte first, as RIFF files store numbers: 22050 is 0x5622 and goes out as 22 56. Bits
    // above the sixteenth are dropped.
    void u16(unsigned v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xff));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    }
    void u32(uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    // Copies exactly four characters without a terminator, so shorter ids need their padding
    // space, as in "fmt ".
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    // The declared size is written as given and never checked against the body, which lets a test
    // lie about a chunk's length while the bytes stay real.
    void chunk(const char* id, const std::vector<uint8_t>& body, uint32_t declared) {
        tag(id);
        u32(declared);
        bytes.insert(bytes.end(), body.begin(), body.end());
        // The pad byte follows the real body length and is not counted in the size field: a 5-byte
        // body declares 5 but takes up 6, keeping the next chunk on an even offset.
        if (body.size() % 2) bytes.push_back(0);
    }
    void chunk(const char* id, const std::vector<uint8_t>& body) { chunk(id, body, static_cast<uint32_t>(body.size())); }
};

// The defaults describe a playable 16-bit mono format, so a test names just the field it wants to
// change.
struct Format {
    unsigned format = 1, channels = 1, rate = 22050, bits = 16;
    int align = -1;  // -1: the right one
};

std::vector<uint8_t> fmtBody(const Format& f) {
    WavBuilder b;
    // Bytes per frame across all channels: 2 channels of 8 bits give 2 * 8 / 8 = 2. Any
    // non-negative override, zero included, is used as is and also feeds the byte rate below.
    unsigned align = f.align >= 0 ? static_cast<unsigned>(f.align) : f.channels * f.bits / 8;
    b.u16(f.format);
    b.u16(f.channels);
    b.u32(f.rate);
    b.u32(f.rate * align);
    b.u16(align);
    b.u16(f.bits);
    return b.bytes;
}

std::vector<uint8_t> pcm16(const std::vector<int16_t>& s) {
    WavBuilder b;
    // The cast keeps the two's complement bits, so -1000 becomes 0xfc18 and is stored as 18 fc.
    for (int16_t v : s) b.u16(static_cast<uint16_t>(v));
    return b.bytes;
}

// RIFF header around the given chunks (the size field is filled in).
std::vector<uint8_t> riff(const std::vector<uint8_t>& chunks, const char* kind = "WAVE") {
    WavBuilder b;
    b.tag("RIFF");
    // The size counts the four-byte kind tag and the chunks, but not the "RIFF" tag or the size
    // field itself.
    b.u32(static_cast<uint32_t>(chunks.size() + 4));
    b.tag(kind);
    b.bytes.insert(b.bytes.end(), chunks.begin(), chunks.end());
    return b.bytes;
}

// Holds both ends of the 16-bit range and small values of either sign, so a mistake in sign or
// byte order shows up.
const std::vector<int16_t> kSamples = {0, 1000, -1000, 32767, -32768, 5, -5, 12345};

// Comes to 60 bytes: 12 of header, 24 for the fmt chunk and 24 for the data chunk with its 16
// bytes of samples. The truncation and damage tests start from this image.
std::vector<uint8_t> validWav() {
    WavBuilder c;
    c.chunk("fmt ", fmtBody({}));
    c.chunk("data", pcm16(kSamples));
    return riff(c.bytes);
}

TEST(ParseWav, ReadsSixteenBitMono) {
    kb::AudioClip clip;
    ASSERT_TRUE(kb::parseWav(validWav(), clip));
    EXPECT_EQ(clip.sampleRate, 22050);
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.samples, kSamples);
    EXPECT_FLOAT_EQ(clip.seconds(), 8.f / 22050.f);
}

TEST(ParseWav, ReadsEightBitStereoPastUnknownChunks) {
    WavBuilder c;
    c.chunk("LIST", {'I', 'N', 'F', 'O', 'x'});  // odd size: padded to even
    c.chunk("fmt ", fmtBody({.channels = 2, .rate = 8000, .bits = 8}));
    c.chunk("junk", std::vector<uint8_t>(6, 0xee));
    c.chunk("data", {0, 128, 255, 64, 7});  // an odd byte past the last whole frame
    kb::AudioClip clip;
    ASSERT_TRUE(kb::parseWav(riff(c.bytes), clip));
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.sampleRate, 8000);
    // Eight-bit samples are unsigned around 128 and widen as (b - 128) * 256: 0 gives -32768, 255
    // gives 32512 and 64 gives -16384. The trailing 7 is half a stereo frame and is dropped.
    EXPECT_EQ(clip.samples, (std::vector<int16_t>{-32768, 0, 32512, -16384}));
    // Length counts frames, not samples: four samples over two channels last two frames.
    EXPECT_FLOAT_EQ(clip.seconds(), 2.f / 8000.f);
}

TEST(ParseWav, RejectsWhatItCannotPlay) {
    // Pairs the format under test with good sample data, so a refusal can only come from the fmt
    // chunk.
    auto withFmt = [](const Format& f) {
        WavBuilder c;
        c.chunk("fmt ", fmtBody(f));
        c.chunk("data", pcm16(kSamples));
        return riff(c.bytes);
    };
    std::vector<uint8_t> garbage(200);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    WavBuilder longData, hugeChunk, shortFmt, noData, noFmt;
    longData.chunk("fmt ", fmtBody({}));
    longData.chunk("data", pcm16(kSamples), 4000);  // claims more than the file holds
    hugeChunk.chunk("fmt ", fmtBody({}));
    // Rounding this size up to even in 32 bits would wrap to 0 and hide the overrun. A good data
    // chunk follows, so the bad size is the sole reason to refuse.
    hugeChunk.chunk("LIST", {1, 2}, 0xffffffffu);
    hugeChunk.chunk("data", pcm16(kSamples));
    const auto fmt = fmtBody({});
    // Fourteen bytes cut off the last field, the bits per sample, while the chunk's declared size
    // still agrees with its body.
    shortFmt.chunk("fmt ", std::vector<uint8_t>(fmt.begin(), fmt.begin() + 14));
    shortFmt.chunk("data", pcm16(kSamples));
    noData.chunk("fmt ", fmtBody({}));
    noFmt.chunk("data", pcm16(kSamples));

    struct Case { const char* what; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"RIFF but not WAVE", riff(validWav(), "AVI ")},
        {"header only", riff({})},
        {"float samples", withFmt({.format = 3, .bits = 32})},
        {"compressed", withFmt({.format = 2})},
        {"24-bit", withFmt({.bits = 24})},
        {"three channels", withFmt({.channels = 3})},
        {"no channels", withFmt({.channels = 0})},
        {"zero sample rate", withFmt({.rate = 0})},
        {"wrong block size", withFmt({.align = 3})},
        {"data runs past the end", riff(longData.bytes)},
        {"chunk size past the end", riff(hugeChunk.bytes)},
        {"fmt too short", riff(shortFmt.bytes)},
        {"no data chunk", riff(noData.bytes)},
        {"no fmt chunk", riff(noFmt.bytes)},
    };
    for (const Case& c : cases) {
        kb::AudioClip clip;
        // A marker sample already in the clip shows whether a failed parse cleared or overwrote
        // it.
        clip.samples = {42};
        EXPECT_FALSE(kb::parseWav(c.bytes, clip)) << c.what;
        EXPECT_EQ(clip.samples, std::vector<int16_t>{42}) << c.what << ": a failed parse must leave the clip alone";
    }
}

// A file cut off anywhere is refused, never read past its end.
TEST(ParseWav, RejectsEveryTruncation) {
    const auto full = validWav();
    // Stops one short of the full length, which is valid. The cut at 36 falls exactly between the
    // two chunks, leaving a well-formed fmt chunk and no data.
    for (size_t n = 0; n < full.size(); ++n) {
        kb::AudioClip clip;
        EXPECT_FALSE(kb::parseWav(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)), clip))
            << "cut at " << n;
    }
}

// Flipped bytes anywhere must never crash or read out of bounds (run under a sanitizer to see reads).
TEST(ParseWav, SurvivesDamagedBytes) {
    const auto full = validWav();
    uint32_t seed = 12345;
    // Fixed seed and wrapping 32-bit arithmetic give the same damage on every run, so a failing
    // round can be repeated.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 2000; ++round) {
        auto bytes = full;
        // The right side of an assignment is evaluated first, so the first draw gives the value
        // and the second the position. The value comes from the top byte because the low bits of
        // such a generator repeat quickly.
        for (int k = 0; k < 3; ++k) bytes[next() % bytes.size()] = static_cast<uint8_t>(next() >> 24);
        kb::AudioClip clip;
        // Damage confined to the samples still parses, so success is allowed but its result must
        // stay within bounds. Even if the 16 data bytes were read as 8-bit, 16 samples * 2 = 32 is
        // under 60.
        if (kb::parseWav(bytes, clip)) {
            EXPECT_TRUE(clip.channels == 1 || clip.channels == 2);
            EXPECT_LE(clip.samples.size() * 2, bytes.size());
        }
    }
}

// Reads a sound the game ships; false when it is missing or will not parse.
bool loadShipped(const std::string& name, kb::AudioClip& clip) {
    std::ifstream in(std::string(KNOBBY_ASSETS) + "/sounds/" + name + ".wav", std::ios::binary);
    if (!in) return false;
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return kb::parseWav(bytes, clip);
}

// The sounds the game ships: readable, of a sensible length, and the looping ones
// (the engine and the menu tune) without a click at their seam.
TEST(ShippedSounds, AreSixteenBitMonoAndTheLoopsAreSeamless) {
    struct Shipped { const char* name; float maxSeconds; bool loops; };
    const Shipped shipped[] = {
        {"engine", 3, true}, {"countdown", 3, false}, {"go", 3, false},     {"pickup", 3, false},
        {"crash", 3, false}, {"win", 3, false},       {"lose", 3, false},   {"click", 3, false},
        {"tap", 1, false},   {"whoosh", 1, false},    {"bling", 1, false},  {"music", 30, true},
    };
    for (const Shipped& want : shipped) {
        const std::string path = std::string(want.name) + ".wav";
        kb::AudioClip clip;
        // An unreadable sound ends the whole test here, while the checks below let the remaining
        // sounds be tried.
        ASSERT_TRUE(loadShipped(want.name, clip)) << path;
        EXPECT_EQ(clip.channels, 1) << path;
        EXPECT_EQ(clip.sampleRate, 44100) << path;
        EXPECT_GT(clip.seconds(), 0.01f) << path;
        EXPECT_LT(clip.seconds(), want.maxSeconds) << path;
        if (!want.loops) continue;
        // Seamless: the step from the last sample back to the first is no bigger
        // than the steps around it.
        const auto& s = clip.samples;
        // The index wraps, so step(size - 1) is the jump from the last sample to the first.
        auto step = [&](size_t i) { return std::abs(int(s[(i + 1) % s.size()]) - int(s[i])); };
        int around = 0;
        // Takes the largest of the eight steps before the seam and the eight after it. Starting at
        // 1 leaves the seam itself out, or it would excuse its own click.
        for (size_t i = 1; i <= 8; ++i) around = std::max({around, step(s.size() - 1 - i), step(i - 1)});
        // The seam may be twice the largest neighbour plus 64: with 100 around it, up to 264
        // passes. The constant leaves room where the sound is nearly silent and the neighbours are
        // close to 0.
        EXPECT_LE(step(s.size() - 1), 2 * around + 64) << path;
    }
}

// The menu tune plays under the buttons' sounds: it must not clip or drown them.
TEST(ShippedSounds, MenuTuneSitsWellBelowFullScale) {
    kb::AudioClip clip;
    ASSERT_TRUE(loadShipped("music", clip));
    int peak = 0;
    // Widened to int before abs, so -32768 becomes 32768 instead of overflowing.
    for (int16_t v : clip.samples) peak = std::max(peak, std::abs(int(v)));
    // Between about -9 and -3 dBFS.
    EXPECT_GT(peak, 32767 * 0.35);
    // With the bound above, the peak has to land between 11469 and 23264.
    EXPECT_LT(peak, 32767 * 0.71);
}

TEST(RecordingAudio, RecordsEachPlayWithTheVoiceState) {
    kb::AudioClip engine, crash;
    engine.name = "engine";
    engine.samples.assign(44100, 0);
    crash.name = "crash";
    crash.samples.assign(4410, 0);

    kb::RecordingAudio audio;
    int bike = audio.createVoice(), other = audio.createVoice();
    EXPECT_NE(bike, other);
    audio.label(bike, "Bike");
    audio.label(other, "Other");
    audio.setVolume(bike, 0.5f);
    audio.setPitch(bike, 1.25f);
    audio.play(bike, engine, true);
    audio.playOneShot(bike, crash, 0.3f);
    // Changed after both plays on this voice: 0.8 must appear in no entry, since each one keeps
    // the state at the moment of its play.
    audio.setPitch(bike, 0.8f);
    audio.play(other, crash, false);

    const auto& p = audio.played();
    // Stops the test on a wrong count, as the loop below indexes the expected table by the
    // recorder's size.
    ASSERT_EQ(p.size(), 3u);
    struct Want { const char* source; const char* clip; float volume, pitch; bool oneShot; };
    const Want want[] = {
        {"Bike", "engine", 0.5f, 1.25f, false},
        {"Bike", "crash", 0.3f, 1.25f, true},  // the given volume, the voice's pitch
        {"Other", "crash", 1.f, 1.f, false},
    };
    for (size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].source, want[i].source);
        EXPECT_EQ(p[i].clip, want[i].clip);
        EXPECT_FLOAT_EQ(p[i].volume, want[i].volume);
        EXPECT_FLOAT_EQ(p[i].pitch, want[i].pitch);
        EXPECT_EQ(p[i].oneShot, want[i].oneShot);
        EXPECT_EQ(p[i].time, 0.0);  // no engine: no clock
    }

    // The one-shot and the later pitch change have not ended the looping clip.
    EXPECT_TRUE(audio.playing(bike));
    audio.stop(bike);
    EXPECT_FALSE(audio.playing(bike));
    audio.clear();
    EXPECT_TRUE(audio.played().empty());
}

TEST(RecordingAudio, DestroyedAndUnknownVoicesAreIgnored) {
    kb::AudioClip clip;
    clip.name = "click";
    clip.samples.assign(100, 0);
    kb::RecordingAudio audio;
    int v = audio.createVoice();
    audio.play(v, clip, true);
    audio.destroyVoice(v);
    EXPECT_FALSE(audio.playing(v));
    // Drops the entry from the valid play above, so the empty check at the end sees just what the
    // bad ids did.
    audio.clear();
    // Covers an id that was once valid, a negative one and one never handed out.
    for (int bad : {v, -1, 99}) {
        audio.play(bad, clip, false);
        audio.playOneShot(bad, clip, 1);
        audio.setVolume(bad, 2);
        audio.stop(bad);
        EXPECT_FALSE(audio.playing(bad));
    }
    EXPECT_TRUE(audio.played().empty());
    // A new voice starts clean even where an old one was.
    int w = audio.createVoice();
    // If the new voice takes over the destroyed one's place, the volume of 2 set through the stale
    // id must not show: the entry has to report 1.
    audio.play(w, clip, false);
    ASSERT_EQ(audio.played().size(), 1u);
    EXPECT_EQ(audio.played()[0].source, "");
    EXPECT_FLOAT_EQ(audio.played()[0].volume, 1.f);
}

}  // namespace
