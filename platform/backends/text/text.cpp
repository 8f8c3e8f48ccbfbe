#include "platform/backends/text/text.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include "platform/backends/gl/gl_api.h"
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace kb {

uint32_t decodeUtf8(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = b0 >= 0xf0 && b0 < 0xf8 ? 3 : b0 >= 0xe0 ? 2 : b0 >= 0xc2 && b0 < 0xe0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return 0xfffd;
    }
    uint32_t cp = b0 & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + static_cast<size_t>(k));
        if ((b & 0xc0) != 0x80) {
            i += static_cast<size_t>(k);
            return 0xfffd;
        }
        cp = cp << 6 | (b & 0x3f);
    }
    i += static_cast<size_t>(extra) + 1;
    // Overlong forms, surrogates and values past Unicode are not characters.
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0xfffd;
    return cp;
}

namespace {

constexpr int kPageSize = 1024;
constexpr int kPad = 1;

struct FontFile {
    std::string path;
    int index = 0;
    TTF_Font* font = nullptr;
    int size = 0;  // the point size the font is set to now
};

struct Page {
    GLuint texture = 0;
    int x = 0, y = 0, shelf = 0;
};

struct Glyph {
    int page = -1;        // -1: nothing to draw (a space)
    float u0, v0, u1, v1;
    int w = 0, h = 0;     // bitmap size in pixels
    int left = 0;         // bitmap left edge relative to the pen
    int top = 0;          // bitmap top relative to the baseline (negative is above)
    int advance = 0;
};

struct SizeMetrics {
    int ascent, height, lineSkip;
};

#ifdef __EMSCRIPTEN__
// The browser has no fonts to ask for: the game's own come with its assets,
// under the families the desktop asks fontconfig for.
constexpr const char* kBundledFonts = "/fonts/";
bool findFont(const char* family, bool, std::string& path, int& index) {
    struct Bundled {
        const char* family;
        const char* file;
    };
    const Bundled bundled[] = {{"WenQuanYi Micro Hei", "wqy-microhei.ttc"}, {"DejaVu Sans", "DejaVuSans.ttf"}};
    for (const Bundled& b : bundled)
        if (std::strcmp(family, b.family) == 0) {
            path = std::string(kBundledFonts) + b.file;
            index = 0;
            return true;
        }
    return false;
}
#else
// Asks fontconfig for a family; empty when only an unrelated substitute exists.
bool findFont(const char* family, bool requireFamily, std::string& path, int& index) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pat) return false;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        bool familyOk = !requireFamily;
        for (int n = 0; !familyOk && FcPatternGetString(match, FC_FAMILY, n, &fam) == FcResultMatch; ++n)
            familyOk = FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(family)) == 0;
        if (familyOk) {
            path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            ok = true;
        }
    }
    FcPatternDestroy(match);
    return ok;
}
#endif

bool isHangul(uint32_t cp) {
    return (cp >= 0x3130 && cp <= 0x318F) || (cp >= 0xA960 && cp <= 0xA97F) || (cp >= 0xAC00 && cp <= 0xD7FF);
}

// Few distinct sizes keep the atlas small; the quads stretch the last fraction.
int quantizeSize(float px) {
    int p = static_cast<int>(std::lround(px));
    if (p > 96) p = (p + 4) / 8 * 8;
    else if (p > 48) p = (p + 2) / 4 * 4;
    else if (p > 24) p = (p + 1) / 2 * 2;
    return std::clamp(p, 4, 480);
}

}  // namespace

struct TextRenderer::Impl {
    std::vector<FontFile> fonts;
    std::vector<Page> pages;
    std::unordered_map<uint64_t, Glyph> glyphs;
    std::unordered_map<uint64_t, int> advances;  // measuring needs no atlas
    std::unordered_map<int, SizeMetrics> metrics;
    std::vector<unsigned char> bitmap;  // staging for one glyph's coverage
    std::vector<std::pair<size_t, size_t>> lines;  // [begin, end) of each line of the last measured text
    bool ttfStarted = false;

    ~Impl() {
        for (auto& f : fonts)
            if (f.font) TTF_CloseFont(f.font);
        for (auto& p : pages)
            if (p.texture) glDeleteTextures(1, &p.texture);
        if (ttfStarted) TTF_Quit();
    }

    void setSize(FontFile& f, int px) {
        if (f.size == px) return;
        TTF_SetFontSize(f.font, px);
        f.size = px;
    }

    const SizeMetrics& sizeMetrics(int px) {
        auto it = metrics.find(px);
        if (it != metrics.end()) return it->second;
        FontFile& f = fonts[0];
        setSize(f, px);
        return metrics.emplace(px, SizeMetrics{TTF_FontAscent(f.font), TTF_FontHeight(f.font), TTF_FontLineSkip(f.font)})
            .first->second;
    }

    int newPage() {
        Page p;
        glGenTextures(1, &p.texture);
        glBindTexture(GL_TEXTURE_2D, p.texture);
        std::vector<unsigned char> zero(static_cast<size_t>(kPageSize) * kPageSize, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kPageSize, kPageSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        pages.push_back(p);
        return static_cast<int>(pages.size()) - 1;
    }

    // Finds room for a w x h bitmap: the current shelf, a new shelf, or a new page.
    int place(int w, int h, int& x, int& y) {
        if (pages.empty()) newPage();
        Page* p = &pages.back();
        if (p->x + w + kPad > kPageSize) {
            p->y += p->shelf + kPad;
            p->x = 0;
            p->shelf = 0;
        }
        if (p->y + h + kPad > kPageSize) {
            newPage();
            p = &pages.back();
        }
        x = p->x + kPad;
        y = p->y + kPad;
        p->x += w + kPad;
        p->shelf = std::max(p->shelf, h + kPad);
        return static_cast<int>(pages.size()) - 1;
    }

    // The first font that has the character, else the first font.
    FontFile& fontFor(uint32_t cp) {
        for (auto& candidate : fonts)
            if (TTF_GlyphIsProvided32(candidate.font, cp)) return candidate;
        return fonts[0];
    }

    int advance(int px, uint32_t cp) {
        // A tab indents: four spaces wide, and nothing drawn (see glyph()).
        if (cp == '\t') return 4 * advance(px, ' ');
        uint64_t key = static_cast<uint64_t>(px) << 32 | cp;
        auto it = advances.find(key);
        if (it != advances.end()) return it->second;
        FontFile& f = fontFor(cp);
        setSize(f, px);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        if (TTF_GlyphMetrics32(f.font, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) adv = 0;
        return advances.emplace(key, adv).first->second;
    }

    const Glyph& glyph(int px, uint32_t cp) {
        uint64_t key = static_cast<uint64_t>(px) << 32 | cp;
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return it->second;

        Glyph g;
        if (cp == '\t') {
            g.advance = advance(px, cp);
            return glyphs.emplace(key, g).first->second;
        }
        FontFile* f = &fontFor(cp);
        setSize(*f, px);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        if (TTF_GlyphMetrics32(f->font, cp, &minx, &maxx, &miny, &maxy, &adv) == 0) g.advance = adv;
        SDL_Surface* s = cp == ' ' ? nullptr : TTF_RenderGlyph32_Blended(f->font, cp, SDL_Color{255, 255, 255, 255});
        if (s) rasterise(*s, std::min(0, minx), TTF_FontAscent(f->font), g);
        if (s) SDL_FreeSurface(s);
        return glyphs.emplace(key, g).first->second;
    }

    // Copies the inked part of a rendered glyph into the atlas.
    void rasterise(SDL_Surface& s, int originX, int ascent, Glyph& g) {
        SDL_Surface* conv = nullptr;
        SDL_Surface* src = &s;
        if (s.format->format != SDL_PIXELFORMAT_ARGB8888) {
            conv = SDL_ConvertSurfaceFormat(&s, SDL_PIXELFORMAT_ARGB8888, 0);
            if (!conv) return;
            src = conv;
        }
        SDL_LockSurface(src);
        auto alpha = [&](int x, int y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + y * src->pitch);
            return static_cast<unsigned char>(row[x] >> 24);
        };
        int x0 = src->w, x1 = -1, y0 = src->h, y1 = -1;
        for (int y = 0; y < src->h; ++y)
            for (int x = 0; x < src->w; ++x)
                if (alpha(x, y)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        if (x1 >= x0 && x1 - x0 + 1 + 2 * kPad <= kPageSize && y1 - y0 + 1 + 2 * kPad <= kPageSize) {
            int w = x1 - x0 + 1, h = y1 - y0 + 1;
            bitmap.resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) bitmap[static_cast<size_t>(y) * w + x] = alpha(x0 + x, y0 + y);
            int ax = 0, ay = 0;
            g.page = place(w, h, ax, ay);
            glBindTexture(GL_TEXTURE_2D, pages[static_cast<size_t>(g.page)].texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, ax, ay, w, h, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
            g.w = w;
            g.h = h;
            g.u0 = static_cast<float>(ax) / kPageSize;
            g.v0 = static_cast<float>(ay) / kPageSize;
            g.u1 = static_cast<float>(ax + w) / kPageSize;
            g.v1 = static_cast<float>(ay + h) / kPageSize;
            // The glyph surface starts at the pen, or at the left bearing when that is negative,
            // and its top row is the line top, ascent above the baseline.
            g.left = originX + x0;
            g.top = y0 - ascent;
        }
        SDL_UnlockSurface(src);
        if (conv) SDL_FreeSurface(conv);
    }

    // One size of a label, in window pixels: quads are drawn from the glyphs of
    // the quantised size px, stretched by k to the size wanted.
    struct Scale {
        int px;
        float k;
        explicit Scale(float wanted) : px(quantizeSize(wanted)), k(wanted / static_cast<float>(px)) {}
    };

    float lineWidth(const std::string& text, size_t begin, size_t end, const Scale& sc) {
        float width = 0;
        for (size_t j = begin; j < end;) width += static_cast<float>(advance(sc.px, decodeUtf8(text, j))) * sc.k;
        return width;
    }

    // Breaks the text into lines: at hard breaks, and when wrapping also to the
    // width maxW (between words, or between any two characters of Chinese or
    // Japanese text; Korean, like Latin, breaks between words). Fills lines;
    // returns the widest line's width.
    float breakLines(const std::string& text, bool wrap, float maxW, const Scale& sc) {
        lines.clear();
        float widest = 0;
        for (size_t i = 0; i <= text.size();) {
            size_t end = text.find('\n', i);
            if (end == std::string::npos) end = text.size();
            size_t start = i, lastBreak = std::string::npos, breakResume = 0;
            float width = 0;
            for (size_t j = i; wrap && j < end;) {
                size_t at = j;
                uint32_t cp = decodeUtf8(text, j);
                bool wide = cp >= 0x2E80 && !isHangul(cp);
                if (cp == ' ') {
                    lastBreak = at;
                    breakResume = j;
                } else if (wide && at > start) {
                    lastBreak = at;
                    breakResume = at;
                }
                width += static_cast<float>(advance(sc.px, cp)) * sc.k;
                if (width > maxW && lastBreak != std::string::npos && lastBreak > start) {
                    lines.emplace_back(start, lastBreak);
                    widest = std::max(widest, lineWidth(text, start, lastBreak, sc));
                    start = breakResume;
                    j = start;
                    width = 0;
                    lastBreak = std::string::npos;
                } else if (wide) {
                    lastBreak = j;  // a break may also follow a wide character
                    breakResume = j;
                }
            }
            lines.emplace_back(start, end);
            widest = std::max(widest, lineWidth(text, start, end, sc));
            i = end + 1;
        }
        return widest;
    }

    float blockHeight(const Scale& sc) {
        const SizeMetrics& m = sizeMetrics(sc.px);
        return (static_cast<float>(lines.size()) - 1) * static_cast<float>(m.lineSkip) * sc.k +
               static_cast<float>(m.height) * sc.k;
    }
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;

bool TextRenderer::ready() const { return !impl_->fonts.empty(); }

std::string TextRenderer::fontNames() const {
    std::string names;
    for (auto& f : impl_->fonts) names += (names.empty() ? "" : ", ") + f.path;
    return names;
}

bool TextRenderer::init(std::string& error) {
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
            return false;
        }
        impl_->ttfStarted = true;
    }
#ifndef __EMSCRIPTEN__
    if (!FcInit()) {
        error = "cannot start fontconfig";
        return false;
    }
#endif
    // One face covering Latin, Cyrillic and the CJK scripts first; others fill any gaps.
    struct Choice {
        const char* family;
        bool require;
    };
    const Choice choices[] = {{"WenQuanYi Micro Hei", true}, {"DejaVu Sans", true}, {"sans-serif", false}};
    for (const Choice& c : choices) {
        FontFile f;
        if (!findFont(c.family, c.require, f.path, f.index)) continue;
        bool seen = false;
        for (auto& g : impl_->fonts) seen = seen || (g.path == f.path && g.index == f.index);
        if (seen) continue;
        f.font = TTF_OpenFontIndex(f.path.c_str(), 32, f.index);
        if (!f.font) continue;
        f.size = 32;
        TTF_SetFontHinting(f.font, TTF_HINTING_LIGHT);
        impl_->fonts.push_back(std::move(f));
    }
    if (impl_->fonts.empty()) {
#ifdef __EMSCRIPTEN__
        error = std::string("no usable font in ") + kBundledFonts + " (the page's data is missing the game's fonts)";
#else
        error = "no usable font found through fontconfig (install fonts-wqy-microhei or fonts-dejavu-core)";
#endif
        return false;
    }
    return true;
}

float smallestFontSize(float fontSize) { return std::min(fontSize, std::max(0.6f * fontSize, 14.f)); }

TextFit TextRenderer::fit(const DrawText& t, float pixelScale) {
    TextFit f;
    f.fontSize = t.fontSize;
    if (!ready() || t.text.empty() || t.fontSize <= 0 || pixelScale <= 0) return f;
    Impl& im = *impl_;
    const float maxW = t.size.x * pixelScale, maxH = t.size.y * pixelScale;
    // Rounding to whole pixels may cost half a pixel either way.
    constexpr float kSlack = 0.5f;
    float widest = 0, height = 0;
    auto measure = [&](float size) {
        const Impl::Scale sc(size * pixelScale);
        widest = im.breakLines(t.text, t.wrap, maxW, sc);
        height = im.blockHeight(sc);
        f.fontSize = size;
        f.lines = static_cast<int>(im.lines.size());
        f.width = widest / pixelScale;
        f.height = height / pixelScale;
        f.fits = widest <= maxW + kSlack && height <= maxH + kSlack;
        return f.fits;
    };
    if (measure(t.fontSize)) return f;

    // Down from the set size to the first size that fits. A single line scales
    // with its size, so each try aims straight at the box; a wrapped block flows
    // anew at each size, so it steps down. Every try is at least 1% smaller.
    const float floor = smallestFontSize(t.fontSize);
    float failed = t.fontSize, size = t.fontSize;
    for (;;) {
        float byWidth = widest > maxW ? size * maxW / widest : size;
        float byHeight = height > maxH ? size * maxH / height : size;
        float next = t.wrap ? std::min(size * 0.96f, byWidth) : std::min(byWidth, byHeight);
        size = std::max(floor, std::min(next, size * 0.99f));
        if (measure(size)) break;
        if (size <= floor) return f;
        failed = size;
    }
    // Then the largest size between that and the last one that failed.
    float fitted = size;
    for (int i = 0; i < 5 && failed - fitted > 0.002f * fitted; ++i) {
        float mid = (fitted + failed) / 2;
        if (measure(mid)) fitted = mid;
        else failed = mid;
    }
    if (f.fontSize != fitted) measure(fitted);
    return f;
}

void TextRenderer::layout(const DrawText& t, float pixelScale, std::vector<TextVertex>& out, std::vector<TextRun>& runs) {
    const size_t ownRuns = runs.size();
    if (!ready() || t.text.empty() || t.fontSize <= 0 || pixelScale <= 0) return;
    Impl& im = *impl_;
    // fit() leaves the lines of the size it settles on.
    const TextFit fitted = fit(t, pixelScale);
    const Impl::Scale sc(fitted.fontSize * pixelScale);
    const int px = sc.px;
    const float k = sc.k;
    const SizeMetrics m = im.sizeMetrics(px);
    const auto& lineRanges = im.lines;
    const int lines = static_cast<int>(lineRanges.size());
    const float lineSkip = static_cast<float>(m.lineSkip) * k;
    const float blockH = static_cast<float>(lines - 1) * lineSkip + static_cast<float>(m.height) * k;

    // Window-pixel frame with y down from the canvas top; canvas = pixel / scale.
    const float cx = t.center.x * pixelScale;
    const float cy = (kCanvasHeight - t.center.y) * pixelScale;
    const float halfW = t.size.x * pixelScale / 2;
    const float top = cy - blockH / 2;

    auto emitPass = [&](float dx, float dy, uint32_t rgba) {
        for (int line = 0; line < lines; ++line) {
            size_t i = lineRanges[static_cast<size_t>(line)].first, end = lineRanges[static_cast<size_t>(line)].second;
            const float width = im.lineWidth(t.text, i, end, sc);
            float x = t.align < 0 ? cx - halfW : t.align > 0 ? cx + halfW - width : cx - width / 2;
            float baseline = top + static_cast<float>(line) * lineSkip + static_cast<float>(m.ascent) * k;
            x = std::round(x) + dx;
            baseline = std::round(baseline) + dy;
            for (size_t j = i; j < end;) {
                const Glyph& g = im.glyph(px, decodeUtf8(t.text, j));
                if (g.page >= 0) {
                    float gx0 = std::round(x + static_cast<float>(g.left) * k);
                    float gy0 = std::round(baseline + static_cast<float>(g.top) * k);
                    float gx1 = gx0 + static_cast<float>(g.w) * k, gy1 = gy0 + static_cast<float>(g.h) * k;
                    unsigned tex = im.pages[static_cast<size_t>(g.page)].texture;
                    // Runs merge only within this label: another label's run may be
                    // drawn before an interface fill that this label must sit on.
                    if (runs.size() == ownRuns || runs.back().texture != tex ||
                        runs.back().first + runs.back().count != static_cast<int>(out.size()))
                        runs.push_back({tex, static_cast<int>(out.size()), 0});
                    // Back to canvas units with y up.
                    auto vx = [&](float p) { return p / pixelScale; };
                    auto vy = [&](float p) { return kCanvasHeight - p / pixelScale; };
                    TextVertex a{vx(gx0), vy(gy0), g.u0, g.v0, rgba}, b{vx(gx1), vy(gy0), g.u1, g.v0, rgba};
                    TextVertex c{vx(gx1), vy(gy1), g.u1, g.v1, rgba}, d{vx(gx0), vy(gy1), g.u0, g.v1, rgba};
                    out.push_back(a);
                    out.push_back(b);
                    out.push_back(c);
                    out.push_back(a);
                    out.push_back(c);
                    out.push_back(d);
                    runs.back().count += 6;
                }
                x += static_cast<float>(g.advance) * k;
            }
        }
    };
    if (t.shadow) {
        float off = std::max(1.f, std::round(2.f * pixelScale));
        emitPass(off, off, packColor({0, 0, 0, 0.5f * t.color.a}));
    }
    emitPass(0, 0, packColor(t.color));
}

}  // namespace kb
