// Page scrollers of the menus: SnapScrolling snaps a scroll view's content to
// whole pages built from a template and enlarges the page nearest the centre;
// the scrollbar pagers (main_menu, HomeScrollView) ease a scrollbar to the
// page under the finger and enlarge that page.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/widgets.h"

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
    void onPhysicsStep() override;
    // Bound to the scroll view's drag begin (true) and end (false).
    void Scrolling(bool scroll);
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
