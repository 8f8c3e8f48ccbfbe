#include "platform/core/number_chars.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kb::portable {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [p, last) starts with word, in any case.
bool startsWith(const char* p, const char* last, const char* word) {
    for (; *word; ++word, ++p)
        if (p == last || lower(*p) != *word) return false;
    return true;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

template <class T>
T readNumber(const char* text);
template <>
float readNumber<float>(const char* text) {
    return std::strtof(text, nullptr);
}
template <>
double readNumber<double>(const char* text) {
    return std::strtod(text, nullptr);
}

template <class T>
std::from_chars_result readFloat(const char* first, const char* last, T& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    // inf, infinity, nan and nan(letters, digits and underscores)
    if (startsWith(p, last, "inf")) {
        p += startsWith(p, last, "infinity") ? 8 : 3;
        value = negative ? -INFINITY : INFINITY;
        return {p, std::errc()};
    }
    if (startsWith(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (digit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        value = negative ? -NAN : NAN;
        return {p, std::errc()};
    }
    // digits [. digits] [e [sign] digits], at least one digit before the exponent
    const char* start = p;
    bool anyDigit = false, nonzero = false;
    for (; p != last && digit(*p); ++p) anyDigit = true, nonzero = nonzero || *p != '0';
    if (p != last && *p == '.') {
        ++p;
        for (; p != last && digit(*p); ++p) anyDigit = true, nonzero = nonzero || *p != '0';
    }
    if (!anyDigit) return {first, std::errc::invalid_argument};
    if (p != last && lower(*p) == 'e') {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && digit(*q)) {
            while (q != last && digit(*q)) ++q;
            p = q;
        }
    }
    // The C library reads the text, which is now known to be a plain decimal
    // number (nothing of the locale in it), correctly rounded.
    char small[64];
    std::string big;
    const size_t n = static_cast<size_t>(p - start);
    const char* text = small;
    if (n < sizeof small) {
        std::memcpy(small, start, n);
        small[n] = '\0';
    } else {
        big.assign(start, p);
        text = big.c_str();
    }
    T v = readNumber<T>(text);
    if (std::isinf(v) || (v == 0 && nonzero)) return {p, std::errc::result_out_of_range};
    value = negative ? -v : v;
    return {p, std::errc()};
}

// Writes s (of n characters) at first when it fits.
std::to_chars_result put(char* first, char* last, const char* s, size_t n) {
    if (static_cast<size_t>(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, s, n);
    return {first + n, std::errc()};
}

// Whether m x 10^(x - digits + 1) reads back as v.
bool readsBack(uint64_t m, int x, int digits, float v) {
    char b[48];
    std::snprintf(b, sizeof b, "%llue%d", static_cast<unsigned long long>(m), x - digits + 1);
    return std::strtof(b, nullptr) == v;
}

}  // namespace

std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return readFloat(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return readFloat(first, last, value);
}

std::to_chars_result toChars(char* first, char* last, float v) {
    if (std::isnan(v)) return std::signbit(v) ? put(first, last, "-nan", 4) : put(first, last, "nan", 3);
    if (std::isinf(v)) return v < 0 ? put(first, last, "-inf", 4) : put(first, last, "inf", 3);
    if (v == 0) return std::signbit(v) ? put(first, last, "-0", 2) : put(first, last, "0", 1);
    const bool negative = v < 0;
    const float a = negative ? -v : v;
    // The fewest significant digits that read back as the float: the correctly
    // rounded ones, or, just above a power of two where the gap below is half
    // the gap above, the next decimal up.
    uint64_t m = 0;
    int x = 0, digits = 0;
    for (int p = 1; p <= 9 && digits == 0; ++p) {
        char b[40];
        std::snprintf(b, sizeof b, "%.*e", p - 1, static_cast<double>(a));
        uint64_t mm = 0;
        const char* c = b;
        for (; *c && *c != 'e'; ++c)
            if (digit(*c)) mm = mm * 10 + static_cast<uint64_t>(*c - '0');
        int xx = std::atoi(c + 1);
        if (readsBack(mm, xx, p, a)) {
            m = mm, x = xx, digits = p;
            break;
        }
        if (std::strtod(b, nullptr) < static_cast<double>(a)) {
            uint64_t up = mm + 1;
            int ux = xx;
            uint64_t top = 1;
            for (int i = 0; i < p; ++i) top *= 10;
            if (up == top) up /= 10, ++ux;
            if (readsBack(up, ux, p, a)) m = up, x = ux, digits = p;
        }
    }
    // Trailing zeros say nothing.
    while (digits > 1 && m % 10 == 0) m /= 10, --digits;
    char d[24];
    std::snprintf(d, sizeof d, "%llu", static_cast<unsigned long long>(m));

    // Scientific: d[.ddd]e+XX; fixed: as many characters as the digits need.
    char sci[32];
    size_t sn = 0;
    if (negative) sci[sn++] = '-';
    sci[sn++] = d[0];
    if (digits > 1) {
        sci[sn++] = '.';
        for (int i = 1; i < digits; ++i) sci[sn++] = d[i];
    }
    sn += static_cast<size_t>(std::snprintf(sci + sn, sizeof sci - sn, "e%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x));
    const size_t fixedLen = (negative ? 1u : 0u) + (x >= digits - 1 ? static_cast<size_t>(x) + 1
                                                    : x >= 0         ? static_cast<size_t>(digits) + 1
                                                                     : static_cast<size_t>(digits - x) + 1);
    if (sn < fixedLen) return put(first, last, sci, sn);
    char fixed[64];
    size_t fn = 0;
    if (x >= digits - 1) {
        // A whole number: its exact digits, as printf writes it.
        fn = static_cast<size_t>(std::snprintf(fixed, sizeof fixed, "%.0f", static_cast<double>(v)));
    } else {
        if (negative) fixed[fn++] = '-';
        if (x >= 0) {
            for (int i = 0; i < digits; ++i) {
                fixed[fn++] = d[i];
                if (i == x) fixed[fn++] = '.';
            }
        } else {
            fixed[fn++] = '0';
            fixed[fn++] = '.';
            for (int i = 0; i < -x - 1; ++i) fixed[fn++] = '0';
            for (int i = 0; i < digits; ++i) fixed[fn++] = d[i];
        }
    }
    return put(first, last, fixed, fn);
}

}  // namespace kb::portable
