// Texture files: binary PPM pictures read into RGBA rows.
#include <atomic>
#include <cctype>
#include <string>

#include "platform/core/fields.h"
#include "platform/render/render3d.h"

namespace kb {

// Turns the bytes of a binary PPM into RGBA rows, reading front to back through one shared
// position that the header helpers move along. Any fault throws a FieldError naming the file and
// the line reached, so a returned image is complete. Bytes after the last needed pixel are
// ignored.
TextureImage parseTexture(const std::string& bytes, const std::string& file) {
    size_t at = 0;
    int line = 1;
    auto fail = [&](const std::string& message) { throw FieldError(file + ":" + std::to_string(line) + ": " + message); };
    // Blanks and "#" comments between the header's words, counting lines.
    auto skip = [&] {
        while (at < bytes.size()) {
            char c = bytes[at];
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                // A comment stops short of its newline, so that newline is counted here too.
                if (c == '\n') ++line;
                ++at;
            } else {
                break;
            }
        }
    };
    int wordLine = 1;  // the line of the last number read
    auto number = [&](const char* what) {
        skip();
        wordLine = line;
        if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at])))
            fail(std::string("texture: expected the ") + what + " (a whole number)");
        long v = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            v = v * 10 + (bytes[at++] - '0');
            // Checked after each digit, so v never passes 655359 and cannot overflow: 70000 goes
            // 7, 70, 700, 7000, 70000, then fails.
            if (v > 65535) fail(std::string("texture: the ") + what + " is too large");
        }
        return static_cast<int>(v);
    };
    if (bytes.compare(0, 2, "P6") != 0) fail("texture: not a binary PPM (it must begin with \"P6\")");
    at = 2;
    TextureImage out;
    out.width = number("width");
    out.height = number("height");
    line = wordLine;
    if (out.width < 1 || out.height < 1) fail("texture: width and height must be at least 1");
    if (out.width > 4096 || out.height > 4096) fail("texture: at most 4096 pixels a side");
    const int maxval = number("largest value");
    if (maxval != 255) fail("texture: the largest value must be 255");
    // One blank after the header, then the pixels.
    if (at >= bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[at]))) fail("texture: no pixels after the header");
    // Skips exactly one byte: a pixel byte may itself equal a blank or "#", so skip() here could
    // eat picture data.
    ++at;
    const size_t pixels = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    // at is at most bytes.size() here, so the subtraction cannot wrap. A 2 x 2 picture needs 12
    // bytes.
    if (bytes.size() - at < pixels * 3)
        fail("texture: " + std::to_string(out.width) + " x " + std::to_string(out.height) + " needs " +
             std::to_string(pixels * 3) + " bytes of pixels, the file has " + std::to_string(bytes.size() - at));
    out.rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Pixel 1 goes from bytes at + 3 to at + 5 into rgba[4] to rgba[6], with its alpha in
        // rgba[7].
        for (size_t k = 0; k < 3; ++k) out.rgba[i * 4 + k] = static_cast<uint8_t>(bytes[at + i * 3 + k]);
        out.rgba[i * 4 + 3] = 255;
    }
    // Shared by all calls and atomic, so parses on different threads get different serials, even
    // for the same bytes. The first is 1.
    static std::atomic<uint64_t> serials{0};
    out.serial = ++serials;
    return out;
}

}  // namespace kb
