// The interface part of the frame's draw list: images, sliders, scrollbars and
// labels in scene order, with the clips of scroll views.
#include <algorithm>
#include <cmath>

#include <utility>

#include "platform/draw_build.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/widgets.h"

namespace kb {

namespace draw {

namespace {

// Wraps the vertices added since first in a draw command. Commands count triangles, vertices come
// in threes: with first at 30 and 48 vertices now, the command starts at triangle 10 and holds 6.
// Callers note out.ui.size() before they emit and call this afterwards.
void addUiTriangles(DrawList& out, size_t first) {
    int count = static_cast<int>(out.ui.size() - first) / 3;
    if (count == 0) return;
    int start = static_cast<int>(first) / 3;
    if (!out.uiCommands.empty()) {
        UiCommand& last = out.uiCommands.back();
        // Grows the last command only when it ends exactly where the new triangles start. A text
        // or clip command in between forces a new one, which keeps the painting order and the clip
        // in force.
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
    // The radius never exceeds half the shorter side, so a corner of 20 on a 30 by 10 box becomes
    // 5.
    float r = std::min({corner, hx, hy});
    if (r < 0.5f) {
        addQuad(out, {c.x - hx, c.y - hy}, {c.x + hx, c.y - hy}, {c.x + hx, c.y + hy}, {c.x - hx, c.y + hy}, rgba);
        return;
    }
    // Bigger corners get more segments, within limits: a radius of 8 gives 4, 20 gives 10 and 40
    // stops at 12.
    const int steps = std::clamp(static_cast<int>(r / 2), 4, 12);
    // Listed in the order the angle sweeps the quadrants, starting at positive x and y; the loop
    // pairs quarter q with centre q, so the two orders must match.
    const Vec2 centres[4] = {{hx - r, hy - r}, {-(hx - r), hy - r}, {-(hx - r), -(hy - r)}, {hx - r, -(hy - r)}};
    Vec2 first{}, prev{};
    bool havePrev = false;
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i <= steps; ++i) {
            float a = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(steps)) * kPi / 2;
            Vec2 p{c.x + centres[q].x + r * std::cos(a), c.y + centres[q].y + r * std::sin(a)};
            // The first point of a quarter has the same angle as the last point of the one before
            // but another centre, so the triangle between them forms the straight side.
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
    // Closes the fan from the last point back to the first, which fills the one side the loop
    // leaves open.
    out.push_back({c.x, c.y, rgba});
    out.push_back({prev.x, prev.y, rgba});
    out.push_back({first.x, first.y, rgba});
}

// A widget that does not take presses shows it by fading.
constexpr float kDimmedAlpha = 0.6f;
Color dimmed(Color c, bool dim) {
    // Scales the alpha instead of replacing it, so a bar back at 0.8 fades to 0.48.
    if (dim) c.a *= kDimmedAlpha;
    return c;
}

// The selected button stands in a white frame with a dark rim, which reads on
// light and dark backgrounds and around buttons of any colour.
constexpr Color kSelectedFrame{1.f, 1.f, 1.f, 1.f};
constexpr Color kSelectedRim{0.05f, 0.07f, 0.1f, 0.6f};
constexpr float kSelectedFrameWidth = 6.f;
constexpr float kSelectedRimWidth = 2.f;

// Both layers are filled shapes, not outlines, so this must run before the button's image, which
// then covers the middle. A 100 by 40 button gets a rim of 116 by 56 and over it a frame of 112 by
// 52.
void emitSelectedFrame(const Image* img, Vec2 c, Vec2 size, DrawList& out) {
    size_t first = out.ui.size();
    const float corner = img ? img->drawnCorner() : 0.f;
    for (auto [width, color] : {std::pair{kSelectedFrameWidth + kSelectedRimWidth, kSelectedRim}, std::pair{kSelectedFrameWidth, kSelectedFrame}}) {
        Vec2 framed{std::fabs(size.x) + 2 * width, std::fabs(size.y) + 2 * width};
        // Adding the width to the corner keeps the frame's curve parallel to the image's own.
        emitRoundedRect(c, framed, corner + width, packColor(color), out.ui);
    }
    addUiTriangles(out, first);
}

void emitImage(const Image& img, Vec2 c, Vec2 size, bool dim, DrawList& out) {
    size_t first = out.ui.size();
    const Color color = dimmed(img.color, dim);
    if (img.sprite.empty()) {
        emitRoundedRect(c, size, img.drawnCorner(), packColor(color), out.ui);
    } else {
        // Looked up by name every frame, so code may swap the sprite at any time.
        const ShapeMesh& mesh = loadShape(img.sprite);
        float bw = mesh.max.x - mesh.min.x, bh = mesh.max.y - mesh.min.y;
        // A mesh without extent would divide by zero below. Nothing has been added yet, so leaving
        // without a command is fine.
        if (bw <= 0 || bh <= 0) return;
        // One scale for both axes keeps the sprite's proportions: a 200 by 100 mesh in a 100 by
        // 100 rect is drawn 100 by 50, centred.
        float k = std::min(std::fabs(size.x) / bw, std::fabs(size.y) / bh);
        float kx = img.flipX ? -k : k;
        Vec2 mid{(mesh.min.x + mesh.max.x) / 2, (mesh.min.y + mesh.max.y) / 2};
        bool plain = isWhite(color);
        for (const Vertex& v : mesh.triangles)
            out.ui.push_back({c.x + (v.x - mid.x) * kx, c.y + (v.y - mid.y) * k, plain ? v.rgba : tint(v.rgba, color)});
    }
    addUiTriangles(out, first);
}

// Bars are drawn with fully rounded ends.
float pill(Vec2 size) { return std::min(std::fabs(size.x), std::fabs(size.y)) / 2; }

void emitSlider(const Slider& sl, Vec2 c, Vec2 size, DrawList& out) {
    size_t first = out.ui.size();
    const bool dim = !sl.interactable;
    emitRoundedRect(c, size, pill(size), packColor(dimmed(sl.backColor, dim)), out.ui);
    UiBox fill = sl.fillBox(c, size);
    // The corner asked for is the whole bar's; emitRoundedRect cuts it down while the fill is
    // still short, so a fill 4 wide in a bar 20 high gets a radius of 2.
    if (fill.size.x > 0 && fill.size.y > 0) emitRoundedRect(fill.center, fill.size, pill(size), packColor(dimmed(sl.fillColor, dim)), out.ui);
    if (sl.handle) {
        UiBox knob = sl.knobBox(c, size);
        emitRoundedRect(knob.center, knob.size, knob.size.x / 2, packColor(dimmed(sl.handleColor, dim)), out.ui);
    }
    addUiTriangles(out, first);
}

void emitScrollbar(const Scrollbar& sb, Vec2 c, Vec2 size, DrawList& out) {
    size_t first = out.ui.size();
    const bool dim = !sb.interactable;
    emitRoundedRect(c, size, pill(size), packColor(dimmed(sb.backColor, dim)), out.ui);
    UiBox h = sb.handleBox(c, size);
    emitRoundedRect(h.center, h.size, pill(h.size), packColor(dimmed(sb.handleColor, dim)), out.ui);
    addUiTriangles(out, first);
}

void emitText(const TextLabel& label, DrawList& out, BuildScratch& s) {
    if (label.text.empty()) return;
    // Entries of out.texts are reused, and a new one is added only when all are taken.
    if (s.textsUsed == out.texts.size()) out.texts.emplace_back();
    // On failure textsUsed stays put, so the next label takes the same entry.
    if (!describeLabel(label, out.texts[s.textsUsed])) return;
    out.uiCommands.push_back({UiCommand::Text, static_cast<int>(s.textsUsed), 1});
    ++s.textsUsed;
}

}  // namespace

// Narrows the clip to the overlap of rect and the clip in force, so a nested view can't draw
// outside its outer one: 0 to 100 with 50 to 150 inside leaves 50 to 100. Returns the previous
// index, negative for no clip, which the caller hands to popClip.
int pushClip(const UiClip& rect, DrawList& out, BuildScratch& s) {
    int outer = s.clip;
    UiClip c = rect;
    if (outer >= 0) {
        const UiClip& o = out.clips[static_cast<size_t>(outer)];
        c.min = {std::max(c.min.x, o.min.x), std::max(c.min.y, o.min.y)};
        c.max = {std::min(c.max.x, o.max.x), std::min(c.max.y, o.max.y)};
    }
    s.clip = static_cast<int>(out.clips.size());
    out.clips.push_back(c);
    out.uiCommands.push_back({UiCommand::Clip, s.clip, 0});
    return outer;
}

// Restores the clip that the matching pushClip returned. The rect stays in out.clips because
// earlier commands refer to it by index.
void popClip(int outer, DrawList& out, BuildScratch& s) {
    s.clip = outer;
    out.uiCommands.push_back({UiCommand::Clip, outer, 0});
}

// Emits one object's widgets back to front, the selection frame lowest and the label on top.
// Returns true when a scroll view has queued a clip for its content.
bool emitWidgets(const Object& o, DrawList& out, BuildScratch& s) {
    bool viewPending = false;
    if (const UIRect* rect = o.get<UIRect>(); rect && rect->active()) {
        Vec2 c = rect->center();
        Vec2 size = rect->worldSize();
        const UIButton* button = o.get<UIButton>();
        const Image* img = o.get<Image>();
        if (img && !img->active()) img = nullptr;
        if (&o == s.selected && button && button->active()) emitSelectedFrame(img, c, size, out);
        if (img) emitImage(*img, c, size, button && !button->interactable, out);
        if (const Slider* sl = o.get<Slider>(); sl && sl->active()) emitSlider(*sl, c, size, out);
        if (const Scrollbar* sb = o.get<Scrollbar>(); sb && sb->active()) emitScrollbar(*sb, c, size, out);
        if (const TextLabel* label = o.get<TextLabel>(); label && label->active())
            emitText(*label, out, s);
        if (const ScrollView* view = o.get<ScrollView>(); view && view->active())
            if (const Object* content = view->content.get()) {
                Vec2 half{std::fabs(size.x) / 2, std::fabs(size.y) / 2};
                // Queued under the content object rather than pushed here, so the view's own
                // widgets are not cut by it.
                s.pendingClips.push_back({content, {c - half, c + half}});
                viewPending = true;
            }
    }
    return viewPending;
}

}  // namespace draw

bool describeLabel(const TextLabel& label, DrawText& t) {
    const UIRect* rect = label.object().get<UIRect>();
    if (!rect || !rect->enabled()) return false;
    const Vec2 size = rect->worldSize();
    t.text = label.text;  // assignment keeps the string's capacity from earlier frames
    t.center = rect->center();
    t.size = size;
    // Text scales with the rect's height: font size 24 in a rect 50 high that measures 100 in the
    // world becomes 48. A height of zero keeps the size as set.
    t.fontSize = label.fontSize * (rect->size.y != 0 ? size.y / rect->size.y : 1.f);
    t.color = label.color;
    // Any value other than "left" or "right" counts as centred.
    t.align = label.align == "left" ? -1 : label.align == "right" ? 1 : 0;
    t.shadow = label.shadow;
    t.wrap = label.wrap;
    return true;
}

}  // namespace kb
