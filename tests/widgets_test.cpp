// Sliders, scrollbars and scroll views: values, what they draw, and how they
// answer a dragging pointer (one pointer event per frame, as a finger gives them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/ui/widgets.h"
#include "tests/harness.h"

namespace {

using kb::Vec2;

// Notes what the widgets' bindings call on it.
class WidgetProbe : public kb::Component {
public:
    // Kept in call order, so a test can compare the whole vector and catch an extra call or a
    // wrong order as well as a missing one.
    std::vector<std::string> calls;
    static void declare(kb::Fields<WidgetProbe>& f) {
        // These strings are the names the scenes bind to: "Probe:Changed" in a widget's field
        // reaches Changed() through this table, so renaming one here means changing the scene
        // texts too.
        f.method("Scrolling", &WidgetProbe::Scrolling).method("Clicked", &WidgetProbe::Clicked).method("Changed", &WidgetProbe::Changed);
    }
    // The argument comes from the binding's own text: "Probe:Scrolling(true)" notes "scrolling"
    // and "Probe:Scrolling(false)" notes "stopped".
    void Scrolling(bool on) { calls.push_back(on ? "scrolling" : "stopped"); }
    void Clicked() { calls.push_back("click"); }
    void Changed() { calls.push_back("changed"); }
    // Unlike the three methods above, this is no binding but an override, noted by the probe on
    // the object that was pressed. The scroll scene therefore puts a second WidgetProbe on its
    // Button, apart from the one on Probe.
    void onPressCompleted() override { calls.push_back("completed"); }
    int count(const std::string& what) const { return static_cast<int>(std::count(calls.begin(), calls.end(), what)); }
};

struct Widgets : test::SceneTest {
    kb::DrawList list;
    void SetUp() override {
        // The scenes name this component in their text, so its type has to be registered before
        // any of them is loaded.
        kb::Registry::get().add<WidgetProbe>("WidgetProbe");
        SceneTest::SetUp();
        // Two sprites that differ in proportion, 1:1 and 2:1, so that swapping one for the other
        // changes the height drawn in a square rect.
        test::writeFile(assets + "/sprites/box.shape", "rect #ffffff 0,0 1,1\n");
        test::writeFile(assets + "/sprites/wide.shape", "rect #ffffff 0,0 2,1\n");
    }
    // Appends the Probe object to the scene text, so every scene started here has a target for its
    // "Probe:" bindings. Calling it again in one test loads a new scene with an empty probe;
    // widget references taken before that must be fetched again.
    void start(const std::string& scene) {
        writeScene("s", scene + "object Probe\n  component WidgetProbe\n");
        load("s");
        frames(1);
    }
    WidgetProbe& probe() { return *engine().find("Probe")->get<WidgetProbe>(); }
    // Needs a started scene that has the named object with that component: neither lookup is
    // checked for null.
    template <class T>
    T& widget(const std::string& name) {
        return *engine().find(name)->get<T>();
    }
    // The position relative to the parent. For the scroll scene's Content, {0, 0} means centred in
    // the view, and moving right makes x grow.
    Vec2 local(const std::string& name) { return engine().find(name)->localPosition().xy(); }
    // Each pointer helper pushes one event and then runs one frame, so the widgets answer it
    // before the next is sent. Pushing several events in one frame would change what the speed and
    // threshold tests measure.
    void down(Vec2 p) {
        engine().input().pushPointer(p, true);
        frames(1);
    }
    void move(Vec2 p) {
        engine().input().pushPointerMove(p);
        frames(1);
    }
    void up(Vec2 p) {
        engine().input().pushPointer(p, false);
        frames(1);
    }
    // Presses at from, moves to `to` in equal steps (one a frame), and releases there.
    void drag(Vec2 from, Vec2 to, int steps) {
        down(from);
        // The last step lands exactly on `to`, so the release that follows adds no movement. From
        // 500 to 700 in 10 steps, the pointer goes to 520, 540 and so on up to 700.
        for (int i = 1; i <= steps; ++i) move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        up(to);
    }
    // Draws from the widgets' present state without running a frame, so a test can change a field
    // and look at the result at once.
    void build() { kb::buildDrawList(engine(), list); }
    // Bounds of the interface vertices of one colour.
    struct Extent {
        // The bounds start inside out, so the first matching vertex sets all four. With no match
        // they stay that way, which is why `vertices` should be checked before the bounds are
        // trusted.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        int vertices = 0;
    };
    // Tells the parts of a widget apart by exact packed colour, alpha included (0xff0000ff is
    // opaque red), so each part under test needs a colour of its own. It reads the list left by
    // the last build().
    Extent extentOf(uint32_t rgba) const {
        Extent e;
        for (const kb::Vertex& v : list.ui)
            if (v.rgba == rgba) {
                e.x0 = std::min(e.x0, v.x), e.x1 = std::max(e.x1, v.x), e.y0 = std::min(e.y0, v.y), e.y1 = std::max(e.y1, v.y);
                ++e.vertices;
            }
        return e;
    }
};

// ---- Slider -------------------------------------------------------------------------------------

TEST_F(Widgets, SliderClampsRoundsAndNotifiesOnlyOnChange) {
    start("object Bar pos=640,360\n"
          "  component UIRect size=400,20\n"
          "  component Slider value=5 onValueChanged=Probe:Changed\n");
    kb::Slider& s = widget<kb::Slider>("Bar");
    EXPECT_FLOAT_EQ(s.value(), 1) << "a scene value past the range is clamped at load";

    struct Case {
        float lo, hi;
        bool whole;
        float set, expect;
    };
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f}, {0, 1, false, -3, 0},      {0, 1, false, 7, 1},  {0, 10, true, 3.4f, 3},
        {0, 10, true, 3.6f, 4},      {0, 10, true, 12.7f, 10}, {-5, 5, true, -4.6f, -5}, {2, 2, false, 5, 2},
    };
    for (const Case& c : cases) {
        s.minValue = c.lo, s.maxValue = c.hi, s.wholeNumbers = c.whole;
        // Starts from the end of the range that is not the expected result, so setValue has a real
        // change to make. Setting 3.4 in 0..10 starts at 0 and ends at 3; setting -4.6 in -5..5
        // starts at 5 and ends at -5.
        s.setValueWithoutNotify(c.expect == c.lo ? c.hi : c.lo);
        // Zero just for the 2..2 range, where both ends are the expected value and there is
        // nothing to change; one for the other cases.
        const int changes = s.value() != c.expect ? 1 : 0;
        // Drops what the earlier cases left, so the counts below belong to this case alone.
        probe().calls.clear();
        s.setValue(c.set);
        EXPECT_FLOAT_EQ(s.value(), c.expect) << c.lo << ".." << c.hi << (c.whole ? " whole " : " ") << c.set;
        EXPECT_EQ(probe().count("changed"), changes) << c.set;
        s.setValue(c.set);
        // NaN compares unequal to everything, itself included, so a plain "is it different?" test
        // would take it for a change; the value must stay and no call be made.
        s.setValue(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(probe().count("changed"), changes) << "the same value again (or no number) changes nothing";
        EXPECT_FLOAT_EQ(s.value(), c.expect);
    }
}

TEST_F(Widgets, SliderFillCoversItsShareOfTheBarAndTheKnobSitsAtItsEnd) {
    struct Case {
        const char* direction;
        Vec2 size;
    };
    for (const Case& c : {Case{"horizontal", {400, 20}}, Case{"vertical", {20, 400}}}) {
        start("object Bar pos=640,360\n"
              "  component UIRect size=" +
              std::to_string(c.size.x) + "," + std::to_string(c.size.y) +
              "\n"
              "  component Slider minValue=10 maxValue=50 value=20 handle=true fillColor=#ff0000 backColor=#0000ff "
              "handleColor=#00ff00 direction=" +
              c.direction + "\n");
        build();
        // Picks the axis that runs along the bar, so the same checks serve both directions with x
        // and y exchanged.
        const bool h = std::string(c.direction) == "horizontal";
        Extent back = extentOf(0x0000ffffu), fill = extentOf(0xff0000ffu), knob = extentOf(0x00ff00ffu);
        ASSERT_GT(fill.vertices, 0) << c.direction;
        ASSERT_GT(knob.vertices, 0);
        // The whole bar: 640 +- 200 along, 360 +- 10 across (or the other way up).
        EXPECT_NEAR(h ? back.x0 : back.y0, h ? 440 : 160, 1e-3f);
        EXPECT_NEAR(h ? back.x1 : back.y1, h ? 840 : 560, 1e-3f);
        // 20 of 10..50 fills the first quarter, and nothing of the fill strays outside it.
        float start = h ? 440 : 160;
        EXPECT_NEAR(h ? fill.x0 : fill.y0, start, 1e-3f) << c.direction;
        // (20 - 10) / (50 - 10) is 0.25, and a quarter of the 400-unit bar is 100 units from its
        // low end.
        EXPECT_NEAR(h ? fill.x1 : fill.y1, start + 100, 1e-3f) << c.direction;
        EXPECT_GE(h ? fill.y0 : fill.x0, (h ? 360.f : 640.f) - 10 - 1e-3f);
        EXPECT_LE(h ? fill.y1 : fill.x1, (h ? 360.f : 640.f) + 10 + 1e-3f);
        EXPECT_NEAR(h ? (knob.x0 + knob.x1) / 2 : (knob.y0 + knob.y1) / 2, start + 100, 1e-3f);
        // Draw order: back, then fill, then knob.
        ASSERT_EQ(list.uiCommands.size(), 1u);
        // With everything in a single command, vertex order is draw order: the first vertex
        // belongs to the part at the bottom and the last to the part on top.
        EXPECT_EQ(list.ui.front().rgba, 0x0000ffffu);
        EXPECT_EQ(list.ui.back().rgba, 0x00ff00ffu);
    }
}

TEST_F(Widgets, DraggingAlongASliderSetsItsValueOnlyWhenInteractable) {
    for (bool interactable : {true, false}) {
        start("object Bar pos=640,360\n"
              "  component UIRect size=400,20\n"
              "  component Slider onValueChanged=Probe:Changed interactable=" +
              std::string(interactable ? "true" : "false") + "\n");
        kb::Slider& s = widget<kb::Slider>("Bar");
        // The bar spans x 440 to 840, so 540 is (540 - 440) / 400 = 0.25 and 740 below is 0.75;
        // 1000 lies past the end and is held at 1. That makes three changes for the final count.
        down({540, 365});
        EXPECT_FLOAT_EQ(s.value(), interactable ? 0.25f : 0.f) << "a press jumps to the finger";
        move({740, 400});
        EXPECT_FLOAT_EQ(s.value(), interactable ? 0.75f : 0.f) << "the drag may leave the bar's height";
        move({1000, 400});
        EXPECT_FLOAT_EQ(s.value(), interactable ? 1.f : 0.f);
        up({1000, 400});
        // x 440 is the bar's zero end, so a slider still following the pointer would drop from 1
        // to 0 here.
        move({440, 360});
        EXPECT_FLOAT_EQ(s.value(), interactable ? 1.f : 0.f) << "a released pointer moves nothing";
        EXPECT_EQ(probe().count("changed"), interactable ? 3 : 0);
    }
    // A press beside the bar is not a drag on it.
    widget<kb::Slider>("Bar").interactable = true;
    // Uses the scene from the loop's second pass, where the value is still 0. The press at y 420
    // misses the bar (350 to 370), and though the pointer then ends on it, the drag belongs to
    // where it was pressed.
    drag({540, 420}, {800, 360}, 4);
    EXPECT_FLOAT_EQ(widget<kb::Slider>("Bar").value(), 0);
}

// ---- Scrollbar ------------------------------------------------------------------------------------

TEST_F(Widgets, ScrollbarHandleFollowsTheDragWithinTheTrack) {
    // Track 440..840, handle 100 long: its centre travels 490..790.
    start("object Bar pos=640,100\n"
          "  component UIRect size=400,20\n"
          "  component Scrollbar size=0.25 onValueChanged=Probe:Changed\n");
    kb::Scrollbar& b = widget<kb::Scrollbar>("Bar");
    // Taken 20 units right of the handle's centre, the handle keeps that grip.
    down({510, 100});
    EXPECT_FLOAT_EQ(b.value(), 0) << "grabbing the handle does not move it";
    // The grip of 20 units puts the handle's centre at 640, and (640 - 490) / 300 units of travel
    // is 0.5.
    move({660, 110});
    EXPECT_NEAR(b.value(), 0.5f, 1e-5f);
    move({2000, 100});
    EXPECT_FLOAT_EQ(b.value(), 1);
    up({2000, 100});
    EXPECT_EQ(probe().count("changed"), 2);
    // The box is worked out for the track centre and size passed in. At value 1 the centre is at
    // the far end of its travel.
    kb::UiBox h = b.handleBox({640, 100}, {400, 20});
    EXPECT_NEAR(h.center.x, 790, 1e-3f);
    EXPECT_NEAR(h.size.x, 100, 1e-3f);

    // A press on the bare track brings the handle's middle there.
    down({590, 100});
    up({590, 100});
    EXPECT_NEAR(b.value(), 1.f / 3, 1e-5f);
}

// ---- ScrollView -----------------------------------------------------------------------------------

// A 400 x 200 view centred on the canvas over content `width` wide; the content's
// local x may range over +-(width - 400) / 2 before an edge shows.
std::string scrollScene(int width, const std::string& viewFields = "") {
    // Button lies inside Content and moves with it, while After is a separate object that follows
    // the view and shows whether clipping has ended. The last object is not indented, so start()
    // can append Probe at the top level.
    return "object View pos=640,360\n"
           "  component UIRect size=400,200\n"
           "  component Image color=#102030\n"
           "  component ScrollView content=Content onBeginDrag=Probe:Scrolling(true) onEndDrag=Probe:Scrolling(false) " +
           viewFields +
           "\n"
           "  object Content\n"
           "    component UIRect size=" +
           std::to_string(width) +
           ",200\n"
           "    component Image color=#203040\n"
           "    object Button\n"
           "      component UIRect size=100,60\n"
           "      component UIButton onClick=Probe:Clicked\n"
           "      component WidgetProbe\n"
           "object After pos=100,100\n"
           "  component UIRect size=10,10\n"
           "  component Image color=#ffffff\n";
}

TEST_F(Widgets, ScrollViewDragMovesContentAndTakesTheTouchFromTheButton) {
    start(scrollScene(2000, "inertia=false"));
    kb::ScrollView& view = widget<kb::ScrollView>("View");
    auto* button = engine().find("Button")->get<kb::UIButton>();
    down({640, 360});
    EXPECT_TRUE(button->held()) << "a press on a button in the content is the button's";
    move({648, 360});
    EXPECT_EQ(local("Content"), (Vec2{0, 0})) << "within the drag threshold nothing moves";
    EXPECT_TRUE(probe().calls.empty());
    // About 20 units from the press, past the threshold. The content does not jump to catch up:
    // this point, 660, becomes the origin the positions below are measured from.
    move({660, 365});
    EXPECT_TRUE(view.dragging());
    EXPECT_FALSE(button->held()) << "the drag takes the press over";
    EXPECT_EQ(probe().calls, (std::vector<std::string>{"scrolling"}));
    for (float x : {700.f, 760.f, 500.f}) {
        move({x, 300});
        EXPECT_FLOAT_EQ(local("Content").x, x - 660) << "content follows the finger from where the drag began";
        EXPECT_FLOAT_EQ(local("Content").y, 0) << "a horizontal view never moves vertically";
    }
    up({500, 300});
    frames(3);
    EXPECT_FALSE(view.dragging());
    EXPECT_EQ(probe().calls, (std::vector<std::string>{"scrolling", "stopped"})) << "one begin, one end, no click";

    // Released over the button after dragging off and back: still no click.
    view.setContentPosition({0, 0});
    // The drag begins at the first step, 660, and leaves the content at 40, so the button covers
    // 630 to 730 and the next press at 640 still lands on it. That second drag begins at 700 and
    // returns to 640, moving the content to -20; the button then covers 570 to 670, under the
    // release.
    drag({640, 360}, {700, 360}, 3);
    down({640, 360});
    move({700, 360});
    move({640, 360});
    up({640, 360});
    EXPECT_EQ(probe().count("click"), 0);
    auto* onButton = engine().find("Button")->get<WidgetProbe>();
    EXPECT_EQ(onButton->count("completed"), 0) << "a drag is no completed press on the object either";
    EXPECT_EQ(probe().count("scrolling"), 3);
    EXPECT_EQ(probe().count("stopped"), 3);
}

TEST_F(Widgets, ButtonsScrolledOutOfTheViewCannotBePressed) {
    start(scrollScene(2000, "movementType=unrestricted"));
    widget<kb::ScrollView>("View").setContentPosition({300, 0});  // the button now sits at x 940, past the view's edge
    kb::Object* button = engine().find("Button");
    // The button's own rect covers this point (890 to 990), but the view ends at 840, and the part
    // outside takes no press.
    EXPECT_EQ(engine().pointerTarget({940, 360}), nullptr);
    widget<kb::ScrollView>("View").setContentPosition({100, 0});  // back inside, at x 740
    EXPECT_EQ(engine().pointerTarget({740, 360}), button);
}

TEST_F(Widgets, ScrollViewStillLetsAStillPressClickAButton) {
    start(scrollScene(2000));
    down({650, 365});
    move({655, 362});  // a shaky finger, inside the threshold
    up({655, 362});
    // Comparing the whole list also shows that no drag was begun or ended.
    EXPECT_EQ(probe().calls, (std::vector<std::string>{"click"}));
    EXPECT_EQ(local("Content"), (Vec2{0, 0}));
}

TEST_F(Widgets, ScrollViewFlingCoastsAndSlowsByTheDecelerationRate) {
    start(scrollScene(4000));
    kb::ScrollView& view = widget<kb::ScrollView>("View");
    // 20 units a frame is 1200 units a second.
    drag({500, 360}, {700, 360}, 10);
    float v1 = view.velocity().x;
    EXPECT_GT(v1, 600) << "the fling keeps most of the drag's speed";
    EXPECT_LT(v1, 1200 * 1.01f);
    EXPECT_EQ(view.velocity().y, 0);
    float x1 = local("Content").x;
    frames(1);
    EXPECT_GT(local("Content").x, x1) << "released, the content keeps moving";
    // With the single frame above, this makes one full second since v1 was read, the span the
    // deceleration rate is given for.
    runFor(1.0 - 1.0 / 60);
    EXPECT_NEAR(view.velocity().x, v1 * 0.135f, v1 * 1e-3f) << "a second later 13.5% of the speed is left";
    runFor(6);
    EXPECT_EQ(view.velocity(), (Vec2{0, 0})) << "a slow enough fling stops";
    float rest = local("Content").x;
    frames(10);
    EXPECT_EQ(local("Content").x, rest);
    // The edge shows at (4000 - 400) / 2 = 1800. The drag moves the content 180 and the coast adds
    // about 600 (1200 divided by -ln 0.135, near 2), so it was the slowing that stopped the fling,
    // not the edge.
    EXPECT_LT(rest, 1800) << "the fling never reached the content's edge";
}

TEST_F(Widgets, ScrollViewWithoutInertiaStopsAtRelease) {
    for (bool offMidFling : {false, true}) {
        start(scrollScene(4000, offMidFling ? "" : "inertia=false"));
        kb::ScrollView& view = widget<kb::ScrollView>("View");
        drag({500, 360}, {700, 360}, 10);
        if (offMidFling) {
            frames(5);
            // Makes sure the content is still coasting; otherwise switching inertia off would
            // prove nothing.
            EXPECT_GT(view.velocity().x, 100);
            view.inertia = false;
            // Gives the view a frame to notice the switch before its resting position is read.
            frames(1);
        }
        float at = local("Content").x;
        frames(30);
        EXPECT_EQ(local("Content").x, at) << (offMidFling ? "switched off mid-fling" : "off from the start");
        EXPECT_EQ(view.velocity(), (Vec2{0, 0}));
    }
}

TEST_F(Widgets, ScrollViewEdgesStretchStopOrLetGo) {
    // Content 800 wide in a 400 view: its left edge shows once the local x passes 200.
    struct Case {
        const char* type;
        float lo, hi;  // where the content may be while dragged 200 past the edge
        float rest;    // where it ends a second after release
    };
    const Case cases[] = {
        {"elastic", 200.5f, 399, 200},
        {"clamped", 200, 200, 200},
        {"unrestricted", 400, 400, 400},
    };
    for (const Case& c : cases) {
        start(scrollScene(800, std::string("inertia=false movementType=") + c.type));
        down({500, 360});
        move({520, 360});
        // The drag began at 520, so the finger has gone 400 units: 200 up to the edge and 200
        // beyond. Unrestricted content follows to 400, clamped content stays at 200, and elastic
        // content stops somewhere between.
        move({920, 360});
        float x = local("Content").x;
        EXPECT_GE(x, c.lo - 1e-3f) << c.type;
        EXPECT_LE(x, c.hi + 1e-3f) << c.type;
        up({920, 360});
        // Time for the elastic content to spring back to 200, which it does although inertia is
        // off.
        runFor(1);
        EXPECT_NEAR(local("Content").x, c.rest, 0.5f) << c.type;
    }
}

TEST_F(Widgets, ScrollViewAndItsScrollbarFollowEachOther) {
    start(scrollScene(800, "horizontalScrollbar=Bar") +
          "object Bar pos=640,200\n"
          "  component UIRect size=400,20\n"
          "  component Scrollbar\n");
    kb::Scrollbar& bar = widget<kb::Scrollbar>("Bar");
    // Centred content: halfway along, and the view shows half of it.
    EXPECT_NEAR(bar.value(), 0.5f, 1e-5f);
    EXPECT_NEAR(bar.size, 0.5f, 1e-5f);
    // Without this the content would coast on after the release and miss the exact position
    // checked below.
    widget<kb::ScrollView>("View").inertia = false;
    drag({640, 360}, {540, 360}, 5);  // the drag begins at 620, after the first step
    EXPECT_NEAR(local("Content").x, -80, 1e-3f);
    EXPECT_NEAR(bar.value(), 0.5f + 80.f / 400, 1e-5f) << "content dragged left shows more of its right end";

    // The player drags the handle (200 long, its middle at 680) to the left end:
    // the content's left edge comes to the view's.
    drag({680, 200}, {0, 200}, 3);
    // The handle's middle travels from 540 to 740, and 0.5 + 80 / 400 = 0.7 put it at 680, where
    // this drag took it. The bar lies at y 200, below the view's 260 to 460, so the press is the
    // bar's alone.
    EXPECT_FLOAT_EQ(bar.value(), 0);
    EXPECT_NEAR(local("Content").x, 200, 0.02f);
    EXPECT_NEAR(widget<kb::ScrollView>("View").normalizedPosition().x, 0, 1e-4f);
}

TEST_F(Widgets, ScrollViewContentIsClippedToTheView) {
    start(scrollScene(2000));
    build();
    using K = kb::UiCommand;
    // The five are the view's image, clip on, the content, clip off, and the After object.
    ASSERT_EQ(list.uiCommands.size(), 5u);
    EXPECT_EQ(list.uiCommands[0].kind, K::Triangles) << "the view's own image is not cut";
    EXPECT_EQ(list.uiCommands[1].kind, K::Clip);
    EXPECT_EQ(list.uiCommands[2].kind, K::Triangles);
    EXPECT_EQ(list.uiCommands[3].kind, K::Clip);
    EXPECT_EQ(list.uiCommands[3].first, -1) << "after the content, drawing is whole again";
    EXPECT_EQ(list.uiCommands[4].kind, K::Triangles);
    ASSERT_EQ(list.clips.size(), 1u);
    // For a Clip command `first` is an index into list.clips, with -1 for no clipping; for
    // Triangles it counts triangles, hence the times 3 below to reach a vertex.
    EXPECT_EQ(list.uiCommands[1].first, 0);
    EXPECT_EQ(list.clips[0].min, (Vec2{440, 260}));
    EXPECT_EQ(list.clips[0].max, (Vec2{840, 460}));
    EXPECT_EQ(list.ui[static_cast<size_t>(list.uiCommands[2].first) * 3].rgba, 0x203040ffu);
}

// ---- Run-time changes to plain widgets --------------------------------------------------------------

TEST_F(Widgets, RunTimeChangesShowInTheNextDrawList) {
    start("object Ok pos=100,100\n"
          "  component UIRect size=100,100\n"
          "  component Image color=#336699\n"
          "  component UIButton\n"
          "object Icon pos=400,400\n"
          "  component UIRect size=100,100\n"
          "  component Image sprite=box color=#ff0000\n"
          "  component TextLabel text=Go color=#ffffff\n");
    auto* ok = engine().find("Ok")->get<kb::UIButton>();
    auto* icon = engine().find("Icon")->get<kb::Image>();
    auto* label = engine().find("Icon")->get<kb::TextLabel>();

    // The fields are written directly and no frame is run before build(), so the draw list has to
    // take them as they now stand.
    ok->interactable = false;
    icon->sprite = "wide";
    label->color = {0, 1, 0, 1};
    build();
    // Six vertices are the two triangles of one rectangle. The alpha byte is 0.6 * 255 = 153, or
    // 0x99.
    EXPECT_EQ(extentOf(0x33669999u).vertices, 6) << "a button that takes no presses is drawn at 0.6 alpha";
    Extent wide = extentOf(0xff0000ffu);
    EXPECT_NEAR(wide.x1 - wide.x0, 100, 1e-3f);
    // The sprite keeps its proportions inside the 100 x 100 rect: full width, and half of it for
    // the height.
    EXPECT_NEAR(wide.y1 - wide.y0, 50, 1e-3f) << "the swapped-in 2:1 sprite";
    ASSERT_EQ(list.texts.size(), 1u);
    EXPECT_EQ(list.texts[0].color, (kb::Color{0, 1, 0, 1}));

    ok->interactable = true;
    icon->sprite = "box";
    build();
    // Again six and not twelve: the second build replaces what the first left in the same list.
    EXPECT_EQ(extentOf(0x336699ffu).vertices, 6);
    Extent box = extentOf(0xff0000ffu);
    EXPECT_NEAR(box.y1 - box.y0, 100, 1e-3f) << "and back";
}

}  // namespace
