// Numbers to and from text without the standard library's floating-point
// from_chars/to_chars (the browser build's library lacks them): the game's own
// functions must give exactly what the standard ones give, so a scene, a
// recording or a stored setting reads and writes the same in the browser as on
// the desktop. Checked here against the standard functions.
#include "platform/core/number_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a reading gave: how far it read, its error and the value's bits.
template <class T>
std::string readOutcome(std::from_chars_result r, const char* first, T v) {
    std::ostringstream s;
    s << "read " << (r.ptr - first) << " ec " << static_cast<int>(r.ec) << " bits ";
    if constexpr (sizeof(T) == 4) s << std::bit_cast<uint32_t>(v);
    else s << std::bit_cast<uint64_t>(v);
    return s.str();
}

template <class T>
void expectSameReading(const std::string& text) {
    const char* b = text.data();
    const char* e = b + text.size();
    // A value the reading leaves alone must stay as it was in both.
    T ours = T(42.5), theirs = T(42.5);
    auto r1 = kb::portable::fromChars(b, e, ours);
    auto r2 = std::from_chars(b, e, theirs);
    if (std::isnan(ours) && std::isnan(theirs)) ours = theirs;  // any NaN is a NaN
    EXPECT_EQ(readOutcome(r1, b, ours), readOutcome(r2, b, theirs))
        << "'" << text << "' as " << (sizeof(T) == 4 ? "float" : "double");
}

std::string written(float v, bool ours) {
    char b[64];
    auto r = ours ? kb::portable::toChars(b, b + sizeof b, v) : std::to_chars(b, b + sizeof b, v);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(b, r.ptr);
}

void expectSameWriting(float v) {
    ASSERT_EQ(written(v, true), written(v, false)) << "float bits " << std::bit_cast<uint32_t>(v);
}

void expectSameBothWays(const std::string& text) {
    expectSameReading<float>(text);
    expectSameReading<double>(text);
    float f = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), f).ec == std::errc()) expectSameWriting(f);
}

TEST(NumberChars, ReadsEveryFormAsTheStandardDoes) {
    const char* texts[] = {
        // plain, signs, points, exponents, leading zeros
        "0", "-0", "1", "-1", "12.5", "0.1", ".5", "5.", "-.5", "00012", "1e5", "1E5", "1e+5", "1e-5", "1.e5",
        "3.14159265358979323846", "123456789012345678901234567890", "0.000000000000000000000000000001",
        // only a part reads: a '+', a bare point or sign, an exponent without digits, hex, trailing words
        "+1", "-", ".", "", "e5", "1e", "1e+", "1e-", "1ex", "0x1p3", "12abc", "1.2.3", " 1", "1 ", "--1", "-+1",
        // words
        "inf", "-inf", "INF", "Infinity", "-infinity", "infx", "infinit", "nan", "-nan", "NaN", "nan(abc_1)",
        "nan(a-b)", "nan(", "nan()", "nanx",
        // the edges of float and double: largest, just over, smallest normal and denormal, rounding to zero
        "3.4028234e38", "3.40282347e38", "3.4028235e38", "3.4028236e38", "3.40282357e38", "1e39", "-1e39",
        "1.17549435e-38", "1.4e-45", "1.401298464e-45", "7.006e-46", "7e-46", "7.0064923216240854e-46",
        "7.0064923216240862e-46", "1e-46", "-1e-50", "0e-500", "0e500", "1.7976931348623157e308",
        "1.7976931348623159e308", "1e309", "2.2250738585072014e-308", "4.9406564584124654e-324", "2e-324",
        "3e-324", "1e-400", "1e99999999999999999999", "1e-99999999999999999999",
        // halfway cases between two floats and between two doubles
        "16777217", "16777219", "9007199254740993", "0.30000000000000004", "1.00000005960464477539062500001",
        "1.000000059604644775390625", "2.0000001192092896", "33554431",
    };
    for (const char* t : texts) expectSameBothWays(t);
    // A long number (past any small buffer) reads the same too.
    expectSameBothWays("1." + std::string(300, '3') + "e-5");
    expectSameBothWays(std::string(400, '9'));
}

TEST(NumberChars, WritesTheShortestTextAsTheStandardDoes) {
    const float values[] = {0.f, -0.f, 1.f, -1.f, 0.1f, 1.f / 3, 12.5f, 100.f, 1e6f, 1e7f, 12345678.f, 123456792.f,
                            16777216.f, 4294967296.f, 1e20f, 1.5e10f, 0.0001f, 1e-5f, 1.2e-5f, 2.5e-6f,
                            3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 9.999999e-1f, 0.999999940395f,
                            INFINITY, -INFINITY, std::nanf(""), -std::nanf("")};
    for (float v : values) expectSameWriting(v);
    // Every power of two, where the gap below a float is half the gap above.
    for (int e = -149; e <= 127; ++e) {
        expectSameWriting(std::ldexp(1.f, e));
        expectSameWriting(std::nextafter(std::ldexp(1.f, e), 0.f));
        expectSameWriting(std::nextafter(std::ldexp(1.f, e), INFINITY));
    }
    // A text that does not fit is refused, not cut short.
    char small[3];
    EXPECT_EQ(kb::portable::toChars(small, small + sizeof small, 12.5f).ec, std::errc::value_too_large);
}

TEST(NumberChars, AgreesOverManyFloats) {
    std::mt19937 rng(20270101);
    std::uniform_int_distribution<uint32_t> bits;
    std::uniform_real_distribution<float> game(-1000.f, 1000.f);
    for (int i = 0; i < 200000; ++i) {
        // Any bit pattern, and numbers of the sizes a scene holds.
        float any = std::bit_cast<float>(bits(rng));
        float near = game(rng);
        expectSameWriting(any);
        expectSameWriting(near);
        if (i % 4 == 0) {
            // Reading back what was written, and the digits of the double beside it.
            expectSameReading<float>(written(any, false));
            char b[40];
            std::snprintf(b, sizeof b, "%.17g", static_cast<double>(near) * 1.000001);
            expectSameBothWays(b);
        }
        if (HasFailure()) return;
    }
}

// Every number written in the game's own files: scenes, prefabs, shapes,
// levels, games files and the recorded runs the tests replay.
TEST(NumberChars, AgreesOnEveryNumberInTheGamesFiles) {
    size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KNOBBY_ASSETS)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".wav") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        // Every run of the characters a number is written with that holds a
        // digit ("-0.25", "1e-3", "12,5" as two), read from its start.
        const auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; };
        for (size_t i = 0; i < text.size();) {
            if (!numeric(text[i])) {
                ++i;
                continue;
            }
            size_t end = i;
            bool digits = false;
            for (; end < text.size() && numeric(text[end]); ++end) digits = digits || (text[end] >= '0' && text[end] <= '9');
            if (digits) {
                expectSameBothWays(text.substr(i, end - i));
                ++seen;
            }
            i = end;
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(seen, 1000u);
}

}  // namespace
