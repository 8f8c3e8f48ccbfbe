// The menus' page scrollers: SnapScrolling's pages and snapping, and the
// scrollbar pagers' page positions.
#include <gtest/gtest.h>

#include "menus/pagers.h"
#include "platform/ui/widgets.h"
#include "tests/harness.h"

namespace {

// Drives the page scrollers through real engine frames: the snapping tests start from a scene with
// three pages, push the content or the view's velocity by hand, let frames run and then read
// positions, scales and the selected page. SetUp has to write the prefab and the scene before
// loading, and runs one frame before it takes the component pointers. The scrollbar test loads a
// scene of its own, after which snap and view are no longer used.
struct Pagers : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        // The width of 200 plus the scene's panOffset=50 gives the pitch of 250 that the tests
        // count in.
        writePrefab("page", "object Page pos=0,5\n  component UIRect size=200,100\n");
        writeScene("snap",
                   "object View pos=640,360\n"
                   "  component UIRect size=1280,300\n"
                   "  component ScrollView content=View/Content movementType=unrestricted\n"
                   "  object Content\n"
                   "    component UIRect size=1200,300\n"
                   "    component SnapScrolling panCount=3 panOffset=50 snapSpeed=5 scaleOffset=2 scaleSpeed=10\n"
                   "      panPrefab=page scrollRect=View\n"
                   "    object Button pos=0,0\n"
                   "      component UIRect size=100,100\n");
        load("snap");
        frames(1);
        snap = engine().find("View/Content")->get<menus::SnapScrolling>();
        view = engine().find("View")->get<kb::ScrollView>();
    }
    menus::SnapScrolling* snap = nullptr;
    kb::ScrollView* view = nullptr;
    void step() { frames(2); }  // a physics step or so
    // The content moves against the pages: page 1 stands at 250, so it is centred when the content
    // is at -250.
    void contentAt(float x) { engine().find("View/Content")->setLocalPosition({x, 0, 0}); }
};

TEST_F(Pagers, PagesAreBuiltAPitchApartBehindTheContent) {
    kb::Object* content = engine().find("View/Content");
    ASSERT_EQ(snap->instPans.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        kb::Object* page = snap->instPans[static_cast<size_t>(i)].get();
        EXPECT_FLOAT_EQ(page->localPosition().x, 250.f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(page->localPosition().y, 5) << "the template's own y";
        // Button is in the scene before any page is built, yet the pages must take child indexes 0
        // to 2 ahead of it.
        EXPECT_EQ(content->child(i), page) << "pages sit behind what the content already held";
        // A snap position is the page's own position negated: page 2 at x = 500 snaps with the
        // content at -500.
        EXPECT_FLOAT_EQ(snap->pansPos[static_cast<size_t>(i)].x, -250.f * static_cast<float>(i));
    }
    EXPECT_FLOAT_EQ(snap->pansPos[1].y, -5);
    EXPECT_FLOAT_EQ(snap->pansPos[0].y, 0) << "page 0's snap position stays (0, 0)";
}

TEST_F(Pagers, SnapsToTheNearestPageAndEqualDistancesPickTheLower) {
    // Both snap positions, 0 and -250, are 125 away, so the tie has to go to the lower index.
    contentAt(-125);  // halfway between pages 0 and 1
    step();
    EXPECT_EQ(snap->selectedPanID, 0);
    contentAt(-200);
    for (int i = 0; i < 200; ++i) step();
    EXPECT_EQ(snap->selectedPanID, 1);
    EXPECT_NEAR(engine().find("View/Content")->localPosition().x, -250, 1);
    EXPECT_NEAR(snap->instPans[1]->localScale().x, 1.3f, 0.01f) << "the centred page grows";
    EXPECT_NEAR(snap->instPans[0]->localScale().x, 0.8f, 0.01f);
}

TEST_F(Pagers, AFlingFasterThan400IsNotSnappedUntilItSlows) {
    contentAt(-200);
    view->inertia = true;
    view->setVelocity({-900, 0});
    float x0 = engine().find("View/Content")->localPosition().x;
    step();
    EXPECT_TRUE(view->inertia) << "still flying";
    view->setVelocity({-400, 0});  // exactly 400 goes on to snap
    step();
    float x1 = engine().find("View/Content")->localPosition().x;
    EXPECT_NE(x1, x0);
    snap->Scrolling(true);  // a finger on the view: no snapping, inertia on
    EXPECT_TRUE(view->inertia);
    // With no velocity left, any movement in the next step could come only from snapping.
    view->setVelocity({0, 0});
    float held = engine().find("View/Content")->localPosition().x;
    step();
    EXPECT_FLOAT_EQ(engine().find("View/Content")->localPosition().x, held);
    snap->Scrolling(false);
    step();
    EXPECT_FALSE(view->inertia) << "a slow release snaps with inertia off";
}

TEST_F(Pagers, ScrollbarPagerWithOneChildOrNoSpanSelectsNothing) {
    writeScene("bars",
               "object Bar\n  component UIRect size=400,20\n  component Scrollbar value=0.3\n"
               "object One\n  component HomeScrollView scrollbar=Bar\n  object Only\n"
               "object Flat\n  component main_menu scrollbar=Bar disrate=0\n  object A\n  object B\n  object C\n"
               "object Pages\n  component HomeScrollView scrollbar=Bar\n  object P0\n  object P1\n  object P2\n");
    load("bars");
    frames(3);
    EXPECT_FLOAT_EQ(engine().find("One/Only")->localScale().x, 1) << "one child matches no value";
    // A scale still at 1 shows that a page was neither picked and grown nor passed over and
    // shrunk.
    for (const char* c : {"Flat/A", "Flat/B", "Flat/C"}) EXPECT_FLOAT_EQ(engine().find(c)->localScale().x, 1) << c;
    // Three pages at 0, 0.5, 1: a released bar near 0.3 eases toward 0.5 and that page grows.
    auto* pages = engine().find("Pages")->get<menus::HomeScrollView>();
    // 0.3 is 0.2 away from page 1's value and 0.3 away from page 0's, so page 1 is the nearest.
    pages->scroll_pos = 0.3f;
    frames(60);
    EXPECT_NEAR(engine().find("Bar")->get<kb::Scrollbar>()->value(), 0.5f, 0.01f);
    EXPECT_NEAR(engine().find("Pages/P1")->localScale().x, 1.0f, 0.01f);
    EXPECT_NEAR(engine().find("Pages/P0")->localScale().x, 0.7f, 0.01f);
}

}  // namespace
