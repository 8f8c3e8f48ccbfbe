// The interface part of the frame's draw list: images, sliders, scrollbars and
// labels in scene order, with the clips of scroll views. The walk over the scene
// notes what each piece is made from (UiItem); the triangles are made again
// from those notes only when they differ from the last frame's.
#include <algorithm>
#include <cmath>

#include <utility>

#include "platform/render/draw_build.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets.h"

namespace kb {

namespace draw {

namespace {

// Adds the triangles from first on to the last Triangles command, or starts one
// (always, for a layer that hides what came before it).
void addUiTriangles(DrawList& out, size_t first, bool own = false) {
    int count = static_cast<int>(out.ui.size() - first) / 3;
    if (count == 0) return;
    int start = static_cast<int>(first) / 3;
    if (!out.uiCommands.empty() && !own) {
        UiCommand& last = out.uiCommands.back();
        // Only a run that ends exactly where the new triangles start can grow: one covering
        // triangles 0 to 3 takes on 4 and 5. A Text or Clip command in between forces a new
        // command, which keeps the drawing order.
        if (last.kind == UiCommand::Triangles && last.first + last.count == start) {
            last.count += count;
            return;
        }
    }
    out.uiCommands.push_back({UiCommand::Triangles, start, count});
}

// A filled rectangle with rounded corners, as a fan from its centre.
void emitRoundedRect(Vec2 c, Vec2 size, float corner, uint32_t rgba, std::vector<Vertex>& out) {
    float hx = std::fabs(size.x) / 2, hy = std::fabs(size.y) / 2;
    // No corner can be larger than half the shorter side: a 100 x 40 rect with corner 30 gets
    // radius 20, fully rounded ends.
    float r = std::min({corner, hx, hy});
    if (r < 0.5f) {
        addQuad(out, {c.x - hx, c.y - hy}, {c.x + hx, c.y - hy}, {c.x + hx, c.y + hy}, {c.x - hx, c.y + hy}, rgba);
        return;
    }
    // Segments per quarter circle grow with the radius: 20 gives 10, 6 gives 3 raised to 4, and 40
    // gives 20 cut to 12.
    const int steps = std::clamp(static_cast<int>(r / 2), 4, 12);
    // Arc centres run counter-clockwise from the top right, so quarter q starts at q times 90
    // degrees. Another order would make the outline cross itself.
    const Vec2 centres[4] = {{hx - r, hy - r}, {-(hx - r), hy - r}, {-(hx - r), -(hy - r)}, {hx - r, -(hy - r)}};
    Vec2 first{}, prev{};
    bool havePrev = false;
    for (int q = 0; q < 4; ++q) {
        // Both ends of a quarter are emitted; the triangle joining its last point to the next
        // quarter's first fills the straight side between them.
        for (int i = 0; i <= steps; ++i) {
            float a = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(steps)) * kPi / 2;
            Vec2 p{c.x + centres[q].x + r * std::cos(a), c.y + centres[q].y + r * std::sin(a)};
            if (havePrev) {
                out.push_back({c.x, c.y, rgba});
                out.push_back({prev.x, prev.y, rgba});
                out.push_back({p.x, p.y, rgba});
            } else {
                first = p;
            }
            prev = p;
            havePrev = true;
        }
    }
    // Closes the fan along the right side, from the end of the fourth quarter back to the very
    // first point.
    out.push_back({c.x, c.y, rgba});
    out.push_back({prev.x, prev.y, rgba});
    out.push_back({first.x, first.y, rgba});
}

// A widget that does not take presses shows it by fading.
constexpr float kDimmedAlpha = 0.6f;
Color dimmed(Color c, bool dim) {
    if (dim) c.a *= kDimmedAlpha;
    return c;
}

// The selected button stands in a white frame with a dark rim, which reads on
// light and dark backgrounds and around buttons of any colour.
constexpr Color kSelectedFrame{1.f, 1.f, 1.f, 1.f};
constexpr Color kSelectedRim{0.05f, 0.07f, 0.1f, 0.6f};
constexpr float kSelectedFrameWidth = 6.f;
constexpr float kSelectedRimWidth = 2.f;

// Draws two filled shapes, the wider dark one first; the button's image then covers the middle. A
// 100 x 40 button gets 116 x 56 under 112 x 52. The corner grows by the same width, which keeps
// the border even round the bends.
void emitSelectedFrame(const UiItem& it, DrawList& out) {
    size_t first = out.ui.size();
    for (auto [width, color] : {std::pair{kSelectedFrameWidth + kSelectedRimWidth, kSelectedRim}, std::pair{kSelectedFrameWidth, kSelectedFrame}}) {
        Vec2 framed{std::fabs(it.size.x) + 2 * width, std::fabs(it.size.y) + 2 * width};
        emitRoundedRect(it.center, framed, it.corner + width, packColor(color), out.ui);
    }
    addUiTriangles(out, first);
}

// Whether an image is an opaque plain rectangle over the whole canvas.
bool fillsCanvas(const UiItem& it) {
    // A sprite may leave parts of its rect bare.
    if (it.sprite) return false;
    const float hx = std::fabs(it.size.x) / 2, hy = std::fabs(it.size.y) / 2;
    const bool square = std::min({it.corner, hx, hy}) < 0.5f;
    // The low byte is the alpha, taken after dimming, so a faded image does not count. Edges that
    // just touch the canvas's do: centre 640, 360 with size 1280 x 720 passes.
    return square && (packColor(dimmed(it.colors[0], it.dim)) & 0xffu) == 0xffu && it.center.x - hx <= 0 &&
           it.center.x + hx >= kCanvasWidth && it.center.y - hy <= 0 && it.center.y + hy >= kCanvasHeight;
}

void emitImage(const UiItem& it, bool cover, DrawList& out) {
    size_t first = out.ui.size();
    const Color color = dimmed(it.colors[0], it.dim);
    const Vec2 c = it.center, size = it.size;
    if (!it.sprite) {
        emitRoundedRect(c, size, it.corner, packColor(color), out.ui);
    } else {
        const ShapeMesh& mesh = *it.sprite;
        float bw = mesh.max.x - mesh.min.x, bh = mesh.max.y - mesh.min.y;
        // A mesh flat in either direction has no scale to fit; leaving here avoids a division by
        // zero.
        if (bw <= 0 || bh <= 0) return;
        // One scale for both axes keeps the sprite's proportions: a 50 x 100 mesh in a 100 x 100
        // rect gets min(2, 1) = 1 and is centred with room at the sides.
        float k = std::min(std::fabs(size.x) / bw, std::fabs(size.y) / bh);
        float kx = it.flipX ? -k : k;
        Vec2 mid{(mesh.min.x + mesh.max.x) / 2, (mesh.min.y + mesh.max.y) / 2};
        bool plain = isWhite(color);
        for (const Vertex& v : mesh.triangles)
            out.ui.push_back({c.x + (v.x - mid.x) * kx, c.y + (v.y - mid.y) * k, plain ? v.rgba : tint(v.rgba, color)});
    }
    if (cover) {
        // Merged into an earlier command, the cover would share it with triangles it hides; on its
        // own, uiCover can name the exact command. A later cover overwrites the index, so the last
        // one stands.
        addUiTriangles(out, first, true);
        out.uiCover = static_cast<int>(out.uiCommands.size()) - 1;
    } else {
        addUiTriangles(out, first);
    }
}

// Bars are drawn with fully rounded ends.
float pill(Vec2 size) { return std::min(std::fabs(size.x), std::fabs(size.y)) / 2; }

// Bar, fill and knob are added in that order, each over the one before. The fill is given the
// whole bar's radius, which emitRoundedRect cuts down while the fill is short: 10 long in a bar 20
// thick, it gets radius 5.
void emitSlider(const UiItem& it, DrawList& out) {
    size_t first = out.ui.size();
    const Vec2 size = it.size;
    emitRoundedRect(it.center, size, pill(size), packColor(dimmed(it.colors[0], it.dim)), out.ui);
    const Vec2 fillCenter = it.boxes[0], fillSize = it.boxes[1];
    if (fillSize.x > 0 && fillSize.y > 0) emitRoundedRect(fillCenter, fillSize, pill(size), packColor(dimmed(it.colors[1], it.dim)), out.ui);
    if (it.knob) emitRoundedRect(it.boxes[2], it.boxes[3], it.boxes[3].x / 2, packColor(dimmed(it.colors[2], it.dim)), out.ui);
    addUiTriangles(out, first);
}

void emitScrollbar(const UiItem& it, DrawList& out) {
    size_t first = out.ui.size();
    emitRoundedRect(it.center, it.size, pill(it.size), packColor(dimmed(it.colors[0], it.dim)), out.ui);
    emitRoundedRect(it.boxes[0], it.boxes[1], pill(it.boxes[1]), packColor(dimmed(it.colors[1], it.dim)), out.ui);
    addUiTriangles(out, first);
}

// Finish filling in the returned item before noting another, since growing the list may move it.
UiItem& note(DrawList& out, UiItem::Kind kind, Vec2 c, Vec2 size) {
    UiItem& it = out.uiItems.emplace_back();
    it.kind = kind;
    it.center = c;
    it.size = size;
    return it;
}

void noteText(const TextLabel& label, DrawList& out, BuildScratch& s) {
    if (label.text.empty()) return;
    if (!describeLabel(label, s.text)) return;
    // The texts list is kept between frames and its entries are reused in order, textsUsed being
    // the next one. An added or differing entry sets textsChanged.
    if (s.textsUsed == out.texts.size()) {
        out.texts.push_back(s.text);
        s.textsChanged = true;
    } else if (!(out.texts[s.textsUsed] == s.text)) {
        out.texts[s.textsUsed] = s.text;  // assignment keeps the string's capacity from earlier frames
        s.textsChanged = true;
    }
    // The item carries just the index, with no rect. New wording under the same index leaves the
    // item equal, so textsChanged has to report it.
    UiItem& it = note(out, UiItem::Text, {}, {});
    it.text = static_cast<int>(s.textsUsed);
    ++s.textsUsed;
}

}  // namespace

// For a clip, the item's center and size hold the min and max corners, which makeInterface reads
// back as such. Each call needs its noteClipEnd, or the clip stays in force for what follows.
void noteClip(const UiClip& rect, DrawList& out, BuildScratch& s) {
    note(out, UiItem::PushClip, rect.min, rect.max);
    ++s.clipDepth;
}

void noteClipEnd(DrawList& out, BuildScratch& s) {
    note(out, UiItem::PopClip, {}, {});
    --s.clipDepth;
}

// Notes one object's own pieces, bottom to top: selection frame, image, slider, scrollbar, label.
// Returns true when a clip for a scroll view's content was put in pendingClips; without an active
// UIRect nothing is noted.
bool noteWidgets(const Object& o, DrawList& out, BuildScratch& s) {
    bool viewPending = false;
    if (const UIRect* rect = o.get<UIRect>(); rect && rect->active()) {
        Vec2 c = rect->center();
        Vec2 size = rect->worldSize();
        const UIButton* button = o.get<UIButton>();
        const Image* img = o.get<Image>();
        if (img && !img->active()) img = nullptr;
        if (&o == s.selected && button && button->active()) note(out, UiItem::Frame, c, size).corner = img ? img->drawnCorner() : 0.f;
        if (img) {
            // The sprite is looked up by name every frame, so code may swap it at any time.
            const ShapeMesh* sprite = img->sprite.empty() ? nullptr : &loadShape(img->sprite);
            UiItem& it = note(out, UiItem::Image, c, size);
            it.corner = img->drawnCorner();
            it.colors[0] = img->color;
            it.dim = button && !button->interactable;
            it.sprite = sprite;
            it.flipX = img->flipX;
        }
        if (const Slider* sl = o.get<Slider>(); sl && sl->active()) {
            UiItem& it = note(out, UiItem::Slider, c, size);
            it.dim = !sl->interactable;
            it.colors[0] = sl->backColor;
            it.colors[1] = sl->fillColor;
            it.colors[2] = sl->handleColor;
            // Boxes are worked out here rather than when drawing, so a slider value that moves the
            // fill makes the item itself differ from the last frame's.
            UiBox fill = sl->fillBox(c, size);
            it.boxes[0] = fill.center;
            it.boxes[1] = fill.size;
            if (sl->handle) {
                UiBox knob = sl->knobBox(c, size);
                it.knob = true;
                it.boxes[2] = knob.center;
                it.boxes[3] = knob.size;
            }
        }
        if (const Scrollbar* sb = o.get<Scrollbar>(); sb && sb->active()) {
            UiItem& it = note(out, UiItem::Scrollbar, c, size);
            it.dim = !sb->interactable;
            it.colors[0] = sb->backColor;
            it.colors[1] = sb->handleColor;
            UiBox h = sb->handleBox(c, size);
            it.boxes[0] = h.center;
            it.boxes[1] = h.size;
        }
        if (const TextLabel* label = o.get<TextLabel>(); label && label->active()) noteText(*label, out, s);
        if (const ScrollView* view = o.get<ScrollView>(); view && view->active())
            if (const Object* content = view->content.get()) {
                Vec2 half{std::fabs(size.x) / 2, std::fabs(size.y) / 2};
                // The clip waits with the content it is for instead of being noted now, so it does
                // not cut the view's own pieces.
                s.pendingClips.push_back({content, {c - half, c + half}});
                viewPending = true;
            }
    }
    return viewPending;
}

void makeInterface(DrawList& out) {
    out.ui.clear();
    out.uiCommands.clear();
    out.clips.clear();
    out.uiCover = -1;
    // The clips in force, innermost last (kept for its capacity).
    static std::vector<int> outer;
    outer.clear();
    int clip = -1;
    for (const UiItem& it : out.uiItems) {
        switch (it.kind) {
            case UiItem::Frame: emitSelectedFrame(it, out); break;
            // Under a clip even a full-size image may hide just part of the canvas, so it is not
            // taken as the cover.
            case UiItem::Image: emitImage(it, clip < 0 && fillsCanvas(it), out); break;
            case UiItem::Slider: emitSlider(it, out); break;
            case UiItem::Scrollbar: emitScrollbar(it, out); break;
            case UiItem::Text: out.uiCommands.push_back({UiCommand::Text, it.text, 1}); break;
            case UiItem::PushClip: {
                // Cut to the view, within the clip already in force.
                UiClip c{it.center, it.size};
                // Nested clips intersect: x from 50 to 300 inside one from 100 to 500 leaves 100
                // to 300.
                if (clip >= 0) {
                    const UiClip& o = out.clips[static_cast<size_t>(clip)];
                    c.min = {std::max(c.min.x, o.min.x), std::max(c.min.y, o.min.y)};
                    c.max = {std::min(c.max.x, o.max.x), std::min(c.max.y, o.max.y)};
                }
                // Keeps the enclosing clip, -1 when there is none, for PopClip to bring back.
                outer.push_back(clip);
                clip = static_cast<int>(out.clips.size());
                out.clips.push_back(c);
                out.uiCommands.push_back({UiCommand::Clip, clip, 0});
                break;
            }
            case UiItem::PopClip:
                clip = outer.empty() ? -1 : outer.back();
                if (!outer.empty()) outer.pop_back();
                out.uiCommands.push_back({UiCommand::Clip, clip, 0});
                break;
        }
    }
}

}  // namespace draw

// Copies the label and its placing into t. Returns false, with t untouched, when the object has no
// enabled UIRect.
bool describeLabel(const TextLabel& label, DrawText& t) {
    const UIRect* rect = label.object().get<UIRect>();
    if (!rect || !rect->enabled()) return false;
    const Vec2 size = rect->worldSize();
    t.text = label.text;  // assignment keeps the string's capacity from earlier frames
    t.center = rect->center();
    t.size = size;
    // Text follows the rect's vertical scale: 40 units high drawn at 80 turns size 32 into 64. A
    // rect of no height keeps the label's own size, avoiding a division by zero.
    t.fontSize = label.fontSize * (rect->size.y != 0 ? size.y / rect->size.y : 1.f);
    t.color = label.color;
    t.align = label.align == "left" ? -1 : label.align == "right" ? 1 : 0;
    t.shadow = label.shadow;
    t.wrap = label.wrap;
    return true;
}

}  // namespace kb
