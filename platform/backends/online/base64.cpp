// Base64 for the replays the games server is sent and sends back.
#include <cstdint>
#include <string>

#include "platform/backends/online/http_worker.h"

namespace kb {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Three bytes become four 6-bit indexes, high bits first: "Man" is 0x4D616E, giving 19, 22, 5, 46,
// or "TWFu". The casts to uint8_t keep bytes above 127 from sign-extending over their neighbours.
std::string base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
    }
    // One or two bytes remain, with the missing ones taken as zero bits: "M" alone gives 19 and
    // 16, then two pads, "TQ==".
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Empty text succeeds with empty out. On failure out may already hold the groups decoded before
// the bad one, so use it only when this returns true.
bool base64Decode(const std::string& text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    out.reserve(text.size() / 4 * 3);
    auto value = [](char ch) -> int {
        if (ch >= 'A' && ch <= 'Z') return ch - 'A';
        if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
        if (ch >= '0' && ch <= '9') return ch - '0' + 52;
        if (ch == '+') return 62;
        if (ch == '/') return 63;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char ch = text[i + k];
            int d;
            // Padding counts only in the last two places of the final group; elsewhere '=' reaches
            // value() and fails.
            if (ch == '=' && last && k >= 2) {
                d = 0;
                ++pad;
            } else {
                if (pad > 0) return false;
                d = value(ch);
                if (d < 0) return false;
            }
            v = v << 6 | static_cast<uint32_t>(d);
        }
        // Each pad drops one byte: "TQ==" makes v 0x4D0000 with pad 2, so only 0x4D is written.
        out += static_cast<char>(v >> 16);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return true;
}

}  // namespace kb
