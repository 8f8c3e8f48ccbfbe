// Floating-point numbers to and from text, exactly as std::from_chars and
// std::to_chars do them: the shortest text that reads back as the same float,
// and correctly rounded reading. Where the standard library has them (the
// desktop) these are the standard functions; where it has not (the browser
// build's older library) kb::portable's do the same, with the same results.
#pragma once

#include <charconv>
#include <system_error>

namespace kb {

namespace portable {

// Reads what std::from_chars reads in its general format: an optional '-', then
// digits with an optional '.' and exponent, or "inf", "infinity", "nan",
// "nan(...)" in any case. Out of range (a finite text too large, or a nonzero one
// that rounds to zero) leaves value as it was, as the standard says.
std::from_chars_result fromChars(const char* first, const char* last, float& value);
std::from_chars_result fromChars(const char* first, const char* last, double& value);
// The shortest text that reads back as v, fixed or scientific, whichever is
// shorter (fixed on a tie); whole numbers written fixed come out exact.
std::to_chars_result toChars(char* first, char* last, float v);

}  // namespace portable

#if defined(__cpp_lib_to_chars)
inline std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value);
}
inline std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}
inline std::to_chars_result toChars(char* first, char* last, float v) { return std::to_chars(first, last, v); }
#else
inline std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return portable::fromChars(first, last, value);
}
inline std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return portable::fromChars(first, last, value);
}
inline std::to_chars_result toChars(char* first, char* last, float v) { return portable::toChars(first, last, v); }
#endif

}  // namespace kb
