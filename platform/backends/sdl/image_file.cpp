/*
 * Writes 24-bit RGB pixels, top row first with no padding between rows, to a picture file whose
 * format follows the ending of its path. writeImage has encodePng build a PNG in memory, lets SDL
 * save a BMP, and writes a binary PPM for other endings. The PNG and PPM bytes go out through
 * writeBytes, and failure comes back as false.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backends/sdl/window.h"
#include "platform/core/crc32.h"

namespace kb {

namespace {

// suffix must be in lower case, as only the path's characters are lowered: "A.PNG" matches ".png".
bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Highest byte first, as PNG wants: 258 becomes 0, 0, 1, 2.
void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    // The length before this point counts the body alone, while the checksum covers the type and
    // the body.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

// An uncompressed PNG: zlib "stored" blocks need no compressor and every viewer reads them.
std::vector<unsigned char> encodePng(int w, int h, const unsigned char* rgb) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        const unsigned char* row = rgb + static_cast<size_t>(y) * w * 3;
        raw.insert(raw.end(), row, row + static_cast<size_t>(w) * 3);
    }
    std::vector<unsigned char> z{0x78, 0x01};
    size_t pos = 0;
    do {
        // A stored block's length has 16 bits, so 100000 bytes go out as 65535 and then 34465, the
        // second marked last. The length and its complement follow, low byte first.
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<unsigned char>(n & 0xff));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n & 0xff));
        z.push_back(static_cast<unsigned char>((~n >> 8) & 0xff));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The Adler-32 checksum that ends a zlib stream, taken over the raw bytes and not the blocks.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);

    std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> ihdr;
    put32(ihdr, static_cast<uint32_t>(w));
    put32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

bool writeBytes(const std::string& path, const unsigned char* data, size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, n, f) == n;
    // fclose comes first in the expression so that it runs even after a short write; its result
    // counts because buffered bytes may fail only there.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

bool writeImage(const std::string& path, int w, int h, const unsigned char* rgb) {
    if (w <= 0 || h <= 0) return false;
    if (endsWith(path, ".png")) {
        auto png = encodePng(w, h, rgb);
        return writeBytes(path, png.data(), png.size());
    }
    if (endsWith(path, ".bmp")) {
        // The surface borrows the pixels without copying them, so rgb must stay alive until it is
        // freed.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgb), w, h, 24, w * 3,
                                                            SDL_PIXELFORMAT_RGB24);
        if (!s) return false;
        bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
        SDL_FreeSurface(s);
        return ok;
    }
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<unsigned char> ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb, rgb + static_cast<size_t>(w) * h * 3);
    return writeBytes(path, ppm.data(), ppm.size());
}

}  // namespace kb
