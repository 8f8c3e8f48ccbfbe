/*
 * Moves menus page by page in two ways. SnapScrolling builds its pages in onStart, and each
 * physics step finds the page nearest the content's position, scales the pages with what stands on
 * them, and eases the content to the chosen page once scrolling slows. Its onUpdate turns
 * selection changes and wheel notches into led_, the page that overrides the nearest one.
 * ScrollbarPager works once a frame on its object's children: it reads the scrollbar while the
 * pointer is held and eases it to the closest page after release.
 */
#include "menus/pagers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace menus {

namespace {

// Goes from a to b by the weight 3t² - 2t³, with t clamped so that a long step cannot overshoot.
// Callers pass the current value as a at each step, so each call closes a share of the remaining
// gap: half of it for t = 0.5, but only 0.028 of it for t = 0.1.
float smoothStep(float a, float b, float t) {
    t = kb::clamp(t, 0.f, 1.f);
    float u = t * t * (3.f - 2.f * t);
    return b * u + a * (1.f - u);
}

float lerpClamped(float a, float b, float t) { return a + (b - a) * kb::clamp(t, 0.f, 1.f); }

}  // namespace

// ---- SnapScrolling ----

void SnapScrolling::declare(kb::Fields<SnapScrolling>& f) {
    f.add("panCount", &SnapScrolling::panCount).add("panOffset", &SnapScrolling::panOffset);
    f.add("snapSpeed", &SnapScrolling::snapSpeed).add("scaleOffset", &SnapScrolling::scaleOffset);
    f.add("scaleSpeed", &SnapScrolling::scaleSpeed).add("panPrefab", &SnapScrolling::panPrefab);
    f.add("scrollRect", &SnapScrolling::scrollRect).add("selectedPanID", &SnapScrolling::selectedPanID);
    f.method("Scrolling", &SnapScrolling::Scrolling);
}

void SnapScrolling::onStart() {
    contentRect = object().get<kb::UIRect>();
    int n = std::max(panCount, 1);  // at least one page
    instPans.assign(static_cast<size_t>(n), kb::ObjectRef());
    pansPos.assign(static_cast<size_t>(n), kb::Vec2{});
    pansScale.assign(static_cast<size_t>(n), kb::Vec2{});
    // Without a template the page references stay empty and riders_ has no entries, which is why
    // later code checks both.
    if (panPrefab.empty()) return;
    for (int i = 0; i < n; ++i) {
        kb::Object* page = kb::engine().instantiatePrefab(panPrefab, &object());
        // Pages go behind whatever else the content holds (the level buttons ride on them).
        page->setSiblingIndex(i);
        instPans[static_cast<size_t>(i)] = kb::ObjectRef(page);
        if (i >= 1) {
            kb::Object* prev = instPans[static_cast<size_t>(i - 1)].get();
            auto* rect = page->get<kb::UIRect>();
            float width = rect ? rect->size.x : 0;
            kb::Vec3 p = page->localPosition();
            // Page 0 keeps its own place; each later one stands a page width plus panOffset to the
            // right of the one before. With width 800, offset 100 and the first page at 0, they
            // stand at 0, 900 and 1800. pansPos holds the negated values, 0, -900 and -1800,
            // because the content moves left to bring a later page to the middle.
            page->setLocalPosition({prev->localPosition().x + width + static_cast<float>(panOffset), p.y, 0});
            kb::Vec3 q = page->localPosition();
            pansPos[static_cast<size_t>(i)] = {-q.x, -q.y};
        }
    }
    // The content's own children stand on the page under them, if any.
    riders_.assign(static_cast<size_t>(n), {});
    const auto* rect = instPans[0] ? instPans[0]->get<kb::UIRect>() : nullptr;
    // Half the distance between two pages: 450 for width 800 and offset 100. A child farther than
    // that from each page rides on none.
    const float reach = ((rect ? rect->size.x : 0) + static_cast<float>(panOffset)) / 2;
    // setSiblingIndex gave the pages the indexes 0 to n - 1, so the content's own children begin
    // at n.
    for (int c = n; c < object().childCount(); ++c) {
        kb::Object* o = object().child(c);
        int best = -1;
        float bestD = reach;
        for (int i = 0; i < n; ++i) {
            float d = std::fabs(o->localPosition().x - instPans[static_cast<size_t>(i)]->localPosition().x);
            if (d <= bestD) best = i, bestD = d;
        }
        if (best >= 0)
            riders_[static_cast<size_t>(best)].push_back(
                {kb::ObjectRef(o), o->localPosition() - instPans[static_cast<size_t>(best)]->localPosition(), o->localScale()});
    }
}

int SnapScrolling::pageOf(const kb::Object* o) const {
    // Climbs through the parents, so an object nested inside a rider still counts as on its page.
    // Null gives -1.
    for (; o; o = o->parent())
        for (size_t i = 0; i < riders_.size(); ++i)
            for (const Rider& r : riders_[i])
                if (r.object.get() == o) return static_cast<int>(i);
    return -1;
}

kb::Object* SnapScrolling::buttonOn(int page) const {
    if (page < 0 || page >= static_cast<int>(riders_.size())) return nullptr;
    for (const Rider& r : riders_[static_cast<size_t>(page)])
        if (kb::Object* o = r.object.get(); o && o->get<kb::UIButton>()) return o;
    return nullptr;
}

// Once a frame, after the input: the selection moved onto a page's button
// leads the content to that page; a notch of the wheel leads it a page on
// (down or right) or back, and takes a selected button along.
void SnapScrolling::onUpdate() {
    kb::EventSystem& events = kb::engine().eventSystem();
    kb::Object* selected = events.selected();
    // Acts only on a change: after a drag has cleared led_, a button that is still selected must
    // not pull the content back every frame.
    if (!(lastSelected_ == kb::ObjectRef(selected))) {
        lastSelected_ = kb::ObjectRef(selected);
        if (int p = pageOf(selected); p >= 0) led_ = p;
    }
    const kb::Vec2 wheel = kb::engine().input().wheel();
    // y counts negatively, so a turn of y = -1 gives 1, a page on. A turn of less than half a
    // notch rounds to 0 and is dropped.
    const int notches = static_cast<int>(std::lround(wheel.x - wheel.y));
    if (notches == 0 || instPans.empty() || isScrolling) return;
    const int last = static_cast<int>(instPans.size()) - 1;
    // Starts from the page already led to, so quick notches add up before the content arrives.
    // With three pages, two notches from page 1 ask for 3 and get 2.
    led_ = std::clamp((led_ >= 0 ? led_ : selectedPanID) + notches, 0, last);
    if (pageOf(selected) >= 0)
        if (kb::Object* b = buttonOn(led_)) {
            events.setSelected(b);
            lastSelected_ = kb::ObjectRef(b);
        }
}

void SnapScrolling::Scrolling(bool scroll) {
    isScrolling = scroll;
    if (!scroll) return;
    // The player's own drag decides the page from here on.
    led_ = -1;
    if (auto* sv = scrollRect.get()) sv->inertia = true;
}

void SnapScrolling::onPhysicsStep() {
    kb::ScrollView* sv = scrollRect.get();
    if (instPans.empty()) return;
    const float dt = kb::gameTime().fixedDeltaTime;
    float x = object().localPosition().x;
    // pansPos falls from the first page to the last, so this is true at or beyond either end,
    // where the content should not glide on.
    if (!isScrolling && sv && (x >= pansPos.front().x || x <= pansPos.back().x)) sv->inertia = false;
    float best = std::numeric_limits<float>::max();
    for (size_t j = 0; j < instPans.size(); ++j) {
        float d = std::fabs(x - pansPos[j].x);
        if (d < best) {
            selectedPanID = static_cast<int>(j);
            best = d;
        }
        // The scale falls with distance. With scaleOffset 0.5 and panOffset 100, d = 50 gives 1 +
        // 0.3 = 1.3, while d = 200 gives 0.25, raised to 0.5, so 0.8. At d = 0 the division gives
        // infinity, which the clamp brings down to 1.
        float target = kb::clamp(scaleOffset * (1.f / (d / static_cast<float>(panOffset))), 0.5f, 1.f) + 0.3f;
        kb::Object* page = instPans[j].get();
        if (!page) continue;
        kb::Vec3 s = page->localScale();
        kb::Vec2 ns{smoothStep(s.x, target, scaleSpeed * dt), smoothStep(s.y, target, scaleSpeed * dt)};
        pansScale[j] = ns;
        page->setLocalScale({ns.x, ns.y, 0});
        if (j < riders_.size())
            for (const Rider& r : riders_[j])
                if (kb::Object* o = r.object.get()) {
                    kb::Vec3 at = page->localPosition();
                    // Riders are siblings of the page, not its children, so its scale must be
                    // applied by hand: an offset of 40 becomes 52 at scale 1.3.
                    o->setLocalPosition({at.x + r.offset.x * ns.x, at.y + r.offset.y * ns.y, at.z + r.offset.z});
                    o->setLocalScale({r.scale.x * ns.x, r.scale.y * ns.y, r.scale.z});
                }
    }
    // Replaces the nearest page found in the loop; the lead lasts until a drag begins.
    if (led_ >= 0 && !isScrolling) selectedPanID = led_;
    float v = sv ? std::fabs(sv->velocity().x) : 0;
    if (v < 400 && !isScrolling && sv) sv->inertia = false;
    // While the content is dragged or still fast, the pages keep scaling but nothing pulls it to a
    // page.
    if (v > 400 || isScrolling) return;
    // Settled where the player left it, a selected button goes to the page in the middle.
    if (led_ < 0) {
        kb::EventSystem& events = kb::engine().eventSystem();
        if (int p = pageOf(events.selected()); p >= 0 && p != selectedPanID)
            if (kb::Object* b = buttonOn(selectedPanID)) {
                events.setSelected(b);
                // Recorded as already seen, or the next onUpdate would take it for the player's
                // move and set led_.
                lastSelected_ = kb::ObjectRef(b);
            }
    }
    contentVector.x = smoothStep(x, pansPos[static_cast<size_t>(selectedPanID)].x, snapSpeed * dt);
    kb::Vec3 p = object().localPosition();
    object().setLocalPosition({contentVector.x, contentVector.y, p.z});
}

// ---- Scrollbar pagers ----

void main_menu::declare(kb::Fields<main_menu>& f) {
    f.add("scrollbar", &main_menu::scrollbar).add("scroll_pos", &main_menu::scroll_pos).add("disrate", &main_menu::disrate);
}

void HomeScrollView::declare(kb::Fields<HomeScrollView>& f) {
    f.add("scrollbar", &HomeScrollView::scrollbar).add("scroll_pos", &HomeScrollView::scroll_pos);
}

void ScrollbarPager::onUpdate() {
    kb::Scrollbar* bar = scrollbar ? scrollbar->get<kb::Scrollbar>() : nullptr;
    int n = object().childCount();
    pos.resize(static_cast<size_t>(n));  // rebuilt each frame, its storage kept
    // One child: 0 / 0 gives a position that no scrollbar value ever matches.
    float distance = span() / static_cast<float>(n - 1);
    // With a span of 1 and five children, distance is 0.25 and the positions are 0, 0.25, 0.5,
    // 0.75 and 1.
    for (int i = 0; i < n; ++i) pos[static_cast<size_t>(i)] = distance * static_cast<float>(i);
    if (kb::engine().input().pointerHeld()) {
        // Changes only while the pointer is held, so the target page stays fixed while the bar
        // eases towards it.
        if (bar) scroll_pos = bar->value();
    } else {
        for (int i = 0; i < n; ++i) {
            float p = pos[static_cast<size_t>(i)];
            // Each page owns half a distance on either side, ends excluded: with a distance of
            // 0.25, the page at 0.5 takes values between 0.375 and 0.625.
            if (scroll_pos < p + distance / 2 && scroll_pos > p - distance / 2 && bar)
                bar->setValue(lerpClamped(bar->value(), p, 0.3f));
        }
    }
    for (int i = 0; i < n; ++i) {
        float p = pos[static_cast<size_t>(i)];
        if (!(scroll_pos < p + distance / 2 && scroll_pos > p - distance / 2)) continue;
        kb::Object* chosen = object().child(i);
        kb::Vec3 s = chosen->localScale();
        // Closes a fixed share of the gap per frame: in main_menu a page at 1.0 goes to 1.03 on
        // its way to 1.3, while the others shrink towards 0.7.
        chosen->setLocalScale({lerpClamped(s.x, bigScale(), bigRate()), lerpClamped(s.y, bigScale(), bigRate()), 0});
        for (int k = 0; k < n; ++k) {
            if (k == i) continue;
            kb::Object* other = object().child(k);
            kb::Vec3 o = other->localScale();
            other->setLocalScale({lerpClamped(o.x, 0.7f, 0.3f), lerpClamped(o.y, 0.7f, 0.3f), 0});
        }
    }
}

}  // namespace menus
