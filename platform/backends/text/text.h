// Interface text for the GL renderer: fonts found through fontconfig, glyphs
// rasterised once per pixel size into atlas textures, labels laid out as quads.
//
// A label is drawn at its own font size when its text fits its box, and smaller
// when it does not, down to a floor (fit() below): one rule, used by layout()
// and by anything that checks the game's labels, measured with the same fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"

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

// The size a label is drawn at and whether its text fits its box there.
struct TextFit {
    float fontSize = 0;            // canvas units
    int lines = 0;                 // lines of the laid-out block
    float width = 0, height = 0;   // the widest line and the block's height, canvas units
    bool fits = true;
};

// The floor a label of this font size may shrink to: 60% of its size, so a title
// stays larger than the captions beside it (they are set at about 60% of it), and
// never below 14 canvas units (14 pixels on a 720-line screen), where the strokes
// of Chinese, Japanese and Korean glyphs still come out; a label set smaller than
// that keeps its size.
float smallestFontSize(float fontSize);

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Finds and opens the fonts. False (with a reason) when no font is usable.
    bool init(std::string& error);
    bool ready() const;
    // The font files in use, first choice first (for the start-up log).
    std::string fontNames() const;

    // The size the label is drawn at: its own, or the largest smaller one (down to
    // smallestFontSize) at which it fits its box. A single-line label must fit its
    // widest line into the box's width; a wrapped one its wrapped block into the
    // box's height, each line within the width. Without fonts every label fits.
    // Measures only (no GL context needed), so tests can check the real layout.
    TextFit fit(const DrawText& text, float pixelScale);

    // Appends the label's glyph quads (its shadow first) and the runs that draw them,
    // at the size fit() gives. pixelScale is window pixels per canvas unit, so glyphs
    // are rasterised at the size they appear and land on whole pixels.
    void layout(const DrawText& text, float pixelScale, std::vector<TextVertex>& out, std::vector<TextRun>& runs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes one UTF-8 code point at s[i], advancing i; malformed bytes give U+FFFD.
uint32_t decodeUtf8(const std::string& s, size_t& i);

}  // namespace kb
