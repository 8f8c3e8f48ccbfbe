/*
 * Builds a full-screen overlay out of scene objects from an OverlayContent, finds it by name and
 * takes it down again. openServiceOverlay first closes any open screen of the same name, then
 * hangs a panel, a Close button, the title, rows, lines and footnote under a new on-top root.
 * Clicks come back through Bindings, which hold an object, a component and a method index looked
 * up by name, so the strings given to methodIndex must match those in the declare methods. A
 * screen counts as open until closing_ is set, which is what Close and findServiceOverlay share.
 */
#include "platform/services/service_overlay.h"

#include <algorithm>
#include <iterator>

#include "platform/core/engine.h"
#include "platform/core/texts.h"
#include "platform/ui/ui.h"

namespace kb {
namespace {

// The game's text of each OverlayText, by id (platform/core/texts.h).
constexpr const char* kTextIds[] = {"close",        "leaderboards",    "no_leaderboards",
                                    "best_times_of", "not_signed_in",   "achievements",
                                    "no_achievements", "advertisement", "placeholder_ad"};
// overlayText indexes the array by enum value, so the ids must stand in enum order. This checks
// only their number, and only while PlaceholderAd stays the last value.
static_assert(std::size(kTextIds) == static_cast<size_t>(OverlayText::PlaceholderAd) + 1, "an id per OverlayText");

constexpr float kCanvasW = 1280, kCanvasH = 720;


Object* widget(Object* parent, const char* name, Vec2 at, Vec2 size) { return overlayWidget(parent, name, at, size); }

TextLabel* label(Object* o, std::string text, float fontSize, const char* align = "center") {
    TextLabel* t = overlayLabel(o, std::move(text), fontSize);
    t->align = align;
    return t;
}

}  // namespace

std::string overlayText(OverlayText which, const std::string& name) { return text(kTextIds[static_cast<size_t>(which)], name); }

void ServiceOverlay::declare(Fields<ServiceOverlay>& f) { f.method("Close", &ServiceOverlay::Close); }

void OverlayRowPress::declare(Fields<OverlayRowPress>& f) { f.method("Press", &OverlayRowPress::Press); }

void OverlayRowPress::Press() {
    // The action may close the screen this row is on: it runs from a copy.
    if (auto run = action) run();
}

void ServiceOverlay::Close() {
    Object& root = object();
    if (closing_) return;
    // Set at once because the object outlives this call: findServiceOverlay skips a closing
    // screen, which is what ends the replacing loop in openServiceOverlay. It also makes a second
    // Close do nothing.
    closing_ = true;
    root.setShown(false);
    engine().destroy(&root);
}

Object* findServiceOverlay(const std::string& name) {
    if (!Engine::exists()) return nullptr;
    // Only top-level on-top objects that carry a ServiceOverlay match, so an ordinary scene object
    // with the same name is passed over.
    for (Object* r : engine().roots())
        if (r->onTop() && r->name() == name)
            if (auto* s = r->get<ServiceOverlay>(); s && !s->closing()) return r;
    return nullptr;
}

Object* overlayWidget(Object* parent, const char* name, Vec2 at, Vec2 size) {
    Object* o = engine().createObject(name, parent);
    o->setLocalPosition({at.x, at.y, 0});
    o->add<UIRect>()->size = size;
    return o;
}

Image* overlayFill(Object* o, Color c, float corner) {
    auto* img = o->add<Image>();
    img->color = c;
    img->corner = corner;
    return img;
}

TextLabel* overlayLabel(Object* o, std::string text, float fontSize) {
    auto* t = o->add<TextLabel>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    return t;
}

Object* openServiceOverlay(const std::string& name, const OverlayContent& content) {
    Registry::get().ensure<ServiceOverlay>("ServiceOverlay");
    while (Object* old = findServiceOverlay(name)) old->get<ServiceOverlay>()->Close();

    // The dimmed backdrop covers the canvas; everything else hangs off it.
    Object* root = engine().createObject(name);
    root->setOnTop(true);
    // The root sits at the canvas centre, (640, 360), so the offsets of the panel and its contents
    // count from the middle, with y up.
    root->setLocalPosition({kCanvasW / 2, kCanvasH / 2, 0});
    root->add<UIRect>()->size = {kCanvasW, kCanvasH};
    overlayFill(root, content.backdrop, 0);
    auto* closer = root->add<ServiceOverlay>();

    const Vec2 ps = content.panelSize;
    Object* panel = widget(root, "Panel", {0, 0}, ps);
    overlayFill(panel, content.panel, 18);

    const float top = ps.y / 2, bottom = -ps.y / 2;

    // Close: clicked by the pointer, and by Escape since it is the screen's back
    // button. Built first, so its fill lies under every label of the screen.
    Object* close = widget(panel, "Close", {0, bottom + 48}, {200, 56});
    overlayFill(close, {0.28f, 0.52f, 0.86f, 1}, 12);
    label(close, overlayText(OverlayText::Close), 28);
    auto* button = close->add<UIButton>();
    button->back = true;
    Binding b;
    b.target = ObjectRef(root);
    b.component = closer;
    b.method = closer->type().methodIndex("Close");
    button->onClick.push_back(b);

    label(widget(panel, "Title", {0, top - 50}, {ps.x - 60, 56}), content.title, 40);

    // Rows and lines share the space between the title and the footnote; a long
    // list packs tighter rather than running into the Close button.
    const float first = top - 110, last = bottom + (content.footnote.empty() ? 100 : 130);
    // A row with a detail line counts twice.
    size_t count = content.lines.size();
    for (const auto& row : content.rows) count += row.detail.empty() ? 1 : 2;
    // A rowStep under 40 is raised to 40; a larger one spreads the rows further apart.
    const float most = std::max(40.f, content.rowStep);
    // count entries have count - 1 gaps between them; the test keeps 0 or 1 entries from dividing
    // by zero or wrapping below it. In a panel 640 high without a footnote, first is 210 and last
    // is -220: 21 single rows get 430 / 20 = 21.5 each, while 5 rows would get 107.5 and are held
    // to most.
    const float unit = count > 1 ? std::min(most, (first - last) / static_cast<float>(count - 1)) : most;
    // The height of one text line, which stays at 40 or less even when unit is larger. With a unit
    // of 21.5 the font becomes 15.48; at a full step of 40 it is capped at 26.
    const float step = std::min(40.f, unit);
    const float font = std::min(26.f, step * 0.72f);
    float y = first;
    int place = 0;
    for (const auto& row : content.rows) {
        // Counts every row, pressable or not, so a pressable third row is named "Race3" whatever
        // comes before it.
        ++place;
        if (row.detail.empty()) {
            const std::string rowName = row.press ? "Race" + std::to_string(place) : "Row";
            Object* r = widget(panel, rowName.c_str(), {0, y}, {ps.x - 80, step - 4});
            if (row.press) {
                overlayFill(r, {1, 1, 1, 0.07f}, 8);
                Registry::get().ensure<OverlayRowPress>("OverlayRowPress");
                auto* press = r->add<OverlayRowPress>();
                press->action = row.press;
                Binding bind;
                bind.target = ObjectRef(r);
                bind.component = press;
                bind.method = press->type().methodIndex("Press");
                r->add<UIButton>()->onClick.push_back(bind);
            }
            // Label and value both span the whole row, and only their alignment keeps them apart.
            label(widget(r, "Label", {0, 0}, {ps.x - 80, step - 4}), row.label, font, "left")->color = row.color;
            label(widget(r, "Value", {0, 0}, {ps.x - 80, step - 4}), row.value, font, "right")->color = row.color;
            y -= unit;
            continue;
        }
        // Title and value on the upper line, the detail under the title, smaller.
        Object* r = widget(panel, "Row", {0, y - unit / 2}, {ps.x - 80, unit + step - 4});
        // The row's centre lies half a unit below y, so the offsets of plus and minus unit / 2 put
        // the label at y and the detail at y - unit, the two places this row was counted for.
        label(widget(r, "Label", {0, unit / 2}, {ps.x - 80, step - 4}), row.label, font, "left")->color = row.color;
        label(widget(r, "Value", {0, unit / 2}, {ps.x - 80, step - 4}), row.value, font, "right")->color = row.color;
        TextLabel* d = label(widget(r, "Detail", {0, -unit / 2}, {ps.x - 80, step - 4}), row.detail, font * 0.75f, "left");
        d->color = {row.color.r * 0.8f, row.color.g * 0.8f, row.color.b * 0.85f, row.color.a};
        y -= unit * 2;
    }
    for (const auto& line : content.lines) {
        label(widget(panel, "Line", {0, y}, {ps.x - 80, step - 4}), line, font);
        // Lines move down by step rather than unit, so they stay close together when rowStep
        // spreads the rows.
        y -= step;
    }
    if (!content.footnote.empty())
        label(widget(panel, "Footnote", {0, bottom + 100}, {ps.x - 80, 28}), content.footnote, 18)->color = {0.75f, 0.75f, 0.8f, 1};

    return root;
}

}  // namespace kb
