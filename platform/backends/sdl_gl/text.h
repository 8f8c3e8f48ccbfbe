// Interface text for the GL renderer: fonts found through fontconfig, glyphs
// rasterised once per pixel size into atlas textures, labels laid out as quads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw_list.h"

namespace kb {

// One corner of a glyph quad, in canvas units, with its atlas coordinates.
struct TextVertex {
    float x, y;
    float u, v;
    uint32_t rgba;  // 0xRRGGBBAA
};

// A stretch of text vertices that samples one atlas page.
struct TextRun {
    unsigned texture;  // GL texture name of the page
    int first;         // first vertex
    int count;         // vertex count
};

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Finds and opens the fonts; needs a current GL context. False (with a reason) when no font is usable.
    bool init(std::string& error);
    bool ready() const;
    // The font files in use, first choice first (for the start-up log).
    std::string fontNames() const;

    // Appends the label's glyph quads (its shadow first) and the runs that draw them.
    // pixelScale is window pixels per canvas unit, so glyphs are rasterised at the
    // size they appear and land on whole pixels.
    void layout(const DrawText& text, float pixelScale, std::vector<TextVertex>& out, std::vector<TextRun>& runs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes one UTF-8 code point at s[i], advancing i; malformed bytes give U+FFFD.
uint32_t decodeUtf8(const std::string& s, size_t& i);

}  // namespace kb
