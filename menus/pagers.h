// Page scrollers of the menus: SnapScrolling snaps a scroll view's content to
// whole pages built from a template and enlarges the page nearest the centre,
// with what stands on it; the selection and the mouse wheel lead it from page
// to page;
// the scrollbar pagers (main_menu, HomeScrollView) ease a scrollbar to the
// page under the finger and enlarge that page.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets.h"

namespace menus {

class SnapScrolling : public kb::Component {
public:
    int panCount = 1;
    int panOffset = 0;
    float snapSpeed = 0;
    float scaleOffset = 0;
    float scaleSpeed = 0;
    std::string panPrefab;            // the page template (a prefab)
    kb::Ref<kb::ScrollView> scrollRect;
    std::vector<kb::ObjectRef> instPans;
    std::vector<kb::Vec2> pansPos;
    std::vector<kb::Vec2> pansScale;
    kb::UIRect* contentRect = nullptr;
    kb::Vec2 contentVector;
    int selectedPanID = 0;
    bool isScrolling = false;

    static void declare(kb::Fields<SnapScrolling>& f);
    void onStart() override;
    void onUpdate() override;
    void onPhysicsStep() override;
    // Bound to the scroll view's drag begin (true) and end (false).
    void Scrolling(bool scroll);
private:
    // What stands on a page (the level's button, with its stars and time):
    // it grows and shrinks with the page, about the page's centre.
    struct Rider {
        kb::ObjectRef object;
        kb::Vec3 offset;  // from the page's local position, at the page's scale 1
        kb::Vec3 scale;   // its own local scale at the page's scale 1
    };
    std::vector<std::vector<Rider>> riders_;  // per page
    int led_ = -1;  // the page the selection or the wheel leads to; -1: the nearest
    kb::ObjectRef lastSelected_;
    int pageOf(const kb::Object* o) const;
    kb::Object* buttonOn(int page) const;
};

// Shared by the two scrollbar pagers; they differ in span and in how big the chosen page grows.
class ScrollbarPager : public kb::Component {
public:
    kb::ObjectRef scrollbar;
    float scroll_pos = 0;
    std::vector<float> pos;

    void onUpdate() override;

protected:
    virtual float span() const = 0;
    virtual float bigScale() const = 0;
    virtual float bigRate() const = 0;
};

class main_menu : public ScrollbarPager {
public:
    float disrate = 0;  // the scrollbar value of the last page
    static void declare(kb::Fields<main_menu>& f);

protected:
    float span() const override { return disrate; }
    float bigScale() const override { return 1.3f; }
    float bigRate() const override { return 0.1f; }
};

class HomeScrollView : public ScrollbarPager {
public:
    static void declare(kb::Fields<HomeScrollView>& f);

protected:
    float span() const override { return 1.0f; }
    float bigScale() const override { return 1.0f; }
    float bigRate() const override { return 0.3f; }
};

}  // namespace menus
