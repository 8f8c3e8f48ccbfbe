#include "server/accounts.h"

#include <sodium.h>

#include <cstdint>
#include <stdexcept>

namespace server {

namespace {

// argon2id at 19 MiB and two passes: the cost the usual guidance gives for a
// login, a few tens of milliseconds here.
constexpr unsigned long long kOps = 2;
constexpr size_t kMemory = 19u << 20;

// The next code point of s from at (moving at past it); -1 for bad UTF-8.
long nextCodePoint(const std::string& s, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) return -1;
    long cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if (at + static_cast<size_t>(i) >= s.size() || (byte(at + static_cast<size_t>(i)) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (byte(at + static_cast<size_t>(i)) & 0x3F);
    }
    static const long least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    at += static_cast<size_t>(extra) + 1;
    return cp;
}

// Letters beyond ASCII, roughly: no controls, symbols of Latin-1, punctuation
// blocks, private use or specials.
bool otherLetter(long cp) {
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
    if (cp >= 0x2000 && cp <= 0x2BFF) return false;   // punctuation, symbols, arrows, boxes
    if (cp >= 0x3000 && cp <= 0x303F) return false;   // CJK punctuation
    if (cp >= 0xE000 && cp <= 0xF8FF) return false;   // private use
    if (cp >= 0xFE00 && cp <= 0xFE0F) return false;   // variation selectors
    if (cp >= 0xFFF0) return cp >= 0x10000 && cp < 0x1F000;  // specials out; the emoji planes too
    return true;
}

}  // namespace

std::string nameProblem(const std::string& name) {
    size_t at = 0, count = 0;
    while (at < name.size()) {
        const long cp = nextCodePoint(name, at);
        if (cp < 0) return "a name must be UTF-8 text";
        const bool ascii = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == ' ' ||
                           cp == '-' || cp == '_';
        if (!ascii && !otherLetter(cp)) return "a name may hold only letters, digits, spaces, '-' and '_'";
        ++count;
    }
    if (count < 3 || count > 20) return "a name has 3 to 20 characters";
    if (name.front() == ' ' || name.back() == ' ') return "a name may not start or end with a space";
    return "";
}

std::string passwordProblem(const std::string& password) {
    if (password.size() < 8) return "a password has at least 8 characters";
    if (password.size() > 128) return "a password has at most 128 bytes";
    return "";
}

std::string nameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::string hashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOps, kMemory, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory hashing a password");
    return out;
}

bool checkPassword(const std::string& stored, const std::string& password) {
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

std::string newToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool validToken(const std::string& token) {
    if (token.size() != 64) return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace server
