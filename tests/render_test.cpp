// What the renderer is handed: sprite files, polygon triangulation, and the
// frame's draw list built from a scene (camera, sprite order and pose, terrain,
// interface widgets, overlay quads).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "tests/harness.h"

namespace {

using kb::Vec2;
using kb::Vertex;

// Shoelace sum: each edge adds the cross product of its two end points, and half the total is the
// area. The sign carries the winding, positive for counter-clockwise with y up, so callers that
// accept either winding take fabs. For (0,0), (1,0), (1,1) the terms are 0, 1 and 0, giving 0.5.
// The modulo joins the last point back to the first; an empty polygon skips the loop and gives 0.
double signedArea(const std::vector<Vec2>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % p.size()];
        // Widening one factor of each product before multiplying keeps the difference of two
        // nearly equal products from losing digits to float rounding.
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return a / 2;
}

// Half the cross product of the edges from a to b and from a to c. It is positive when the corners
// turn counter-clockwise: (0,0), (1,0), (0,1) gives 0.5, and swapping two corners gives -0.5. The
// triangulation tests rely on that sign; where winding does not matter, the caller takes fabs.
double triangleArea(const Vertex& a, const Vertex& b, const Vertex& c) {
    return ((b.x - a.x) * static_cast<double>(c.y - a.y) - (b.y - a.y) * static_cast<double>(c.x - a.x)) / 2;
}

// ---- Sprite files ----------------------------------------------------------------------------

TEST(ShapeFile, BadLinesNameFileAndLine) {
    struct Case {
        const char* line;
        const char* says;
    };
    // The second string is only a fragment that must occur somewhere in the message, so the
    // wording around it can change without touching this table.
    const Case cases[] = {
        {"circle #ff0000 0,0", "circle needs"},
        {"poly #ff0000 0,0 1,0", "at least 3 points"},
        {"poly #ffffff 0,0 1,1 2,2", "no area"},
        {"rect #ff00 0,0 1,1", "'#ff00' is not a colour"},
        {"rect ff0000 0,0 1,1", "is not a colour"},
        {"rect #gg0000 0,0 1,1", "is not a colour"},
        {"rect #ff0000 0,0 0,1", "no area"},
        {"line #ffffff 0,0 1;1 0.1", "'1;1' is not a point"},
        {"line #ffffff 1,1 1,1 0.1", "same point"},
        {"ring #ffffff 0,0 1 -2", "width must be above zero"},
        {"circle #ffffff 0,0 abc", "'abc' is not a number"},
        {"circle #ffffff 0,x 1", "'x' is not a number"},
        {"blob #ffffff 0,0", "unknown primitive 'blob'"},
    };
    for (const Case& c : cases) {
        std::string text = "# a comment\nrect #00ff00 0,0 1,1\n";
        text += c.line;
        text += "\ncircle #000000 0,0 1\n";
        try {
            kb::parseShape(text, "sprites/t.shape");
            // A non-fatal failure, so the remaining cases still run when one bad line is accepted.
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const kb::FieldError& e) {
            std::string m = e.what();
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a starts-with test.
            EXPECT_EQ(m.rfind("sprites/t.shape:3: ", 0), 0u) << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << c.line << " -> " << m;
        }
    }
}

TEST(ShapeFile, PrimitivesKeepColourOrderAndBounds) {
    // The text mixes in an indented comment, a blank line and a CRLF ending. The rect also names
    // its corners in reverse, 3,4 before -1,-2, so neither point may be taken for the minimum. Its
    // eight-digit colour carries alpha 80; six-digit colours come out with alpha ff.
    kb::ShapeMesh m = kb::parseShape(
        "\n  # comments and blank lines are skipped\n"
        "rect #ff000080 3,4 -1,-2\r\n"
        "circle #00ff00 10,0 1\n"
        "line #0000ff 0,-5 0,5 2\n"
        "ring #123456 0,0 2 1\n",
        "t.shape");
    ASSERT_GE(m.triangles.size(), 6u);
    // The rect comes first, in its own colour with alpha, exactly 2 triangles.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.triangles[static_cast<size_t>(i)].rgba, 0xff000080u);
    EXPECT_NE(m.triangles[6].rgba, 0xff000080u);
    EXPECT_EQ(m.triangles.size() % 3, 0u);
    // Line half-width 1 on x; the ring's band reaches r + width/2 = 2.5; the circle reaches x = 11.
    EXPECT_NEAR(m.min.x, -2.5f, 1e-4f);
    EXPECT_NEAR(m.max.x, 11.f, 1e-4f);
    // The line alone sets both y limits, at its end points. If its half-width of 1 were also added
    // past the ends, these would be -6 and 6.
    EXPECT_NEAR(m.min.y, -5.f, 1e-4f);
    EXPECT_NEAR(m.max.y, 5.f, 1e-4f);
    double ring = 0;
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3)
        if (m.triangles[i].rgba == 0x123456ffu) ring += std::fabs(triangleArea(m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]));
    // A band from radius 1.5 to 2.5 has area 4 pi, about 12.57. The tolerance allows for the
    // circles being built from straight pieces.
    EXPECT_NEAR(ring, kb::kPi * (2.5 * 2.5 - 1.5 * 1.5), 0.1);
}

// Adds nothing to SceneTest; the tests need its assets directory, because loadShape takes a bare
// sprite name and finds the file under sprites/.
struct ShapeLoading : test::SceneTest {};

TEST_F(ShapeLoading, MissingSpriteNamesItsFile) {
    try {
        kb::loadShape("nothing_here");
        FAIL() << "a missing sprite loaded";
    } catch (const kb::FieldError& e) {
        EXPECT_NE(std::string(e.what()).find(assets + "/sprites/nothing_here.shape"), std::string::npos) << e.what();
    }
}

TEST_F(ShapeLoading, LoadsOnceAndReportsBadLines) {
    test::writeFile(assets + "/sprites/box.shape", "rect #ffffff 0,0 1,1\n");
    test::writeFile(assets + "/sprites/bad.shape", "rect #ffffff 0,0 1,1\ncircle #fff 0,0 1\n");
    const kb::ShapeMesh& a = kb::loadShape("box");
    // Comparing addresses rather than contents shows that the second call returns the stored mesh
    // instead of building another.
    EXPECT_EQ(&a, &kb::loadShape("box"));
    EXPECT_EQ(a.triangles.size(), 6u);
    try {
        kb::loadShape("bad");
        FAIL();
    } catch (const kb::FieldError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(assets + "/sprites/bad.shape:2: ", 0), 0u) << e.what();
    }
}

// ---- Triangulation ------------------------------------------------------------------------------

TEST(Triangulate, ConcavePolygonsGiveNMinusTwoTrianglesCoveringTheArea) {
    const std::vector<std::vector<Vec2>> shapes = {
        // an arrow (one reflex vertex)
        {{0, 0}, {4, 2}, {0, 4}, {1, 2}},
        // an L
        {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}},
        // a comb: many reflex vertices, where a careless ear test clips across a tooth
        {{0, 0}, {7, 0}, {7, 3}, {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
        // a star
        {{0, 3}, {0.7f, 1}, {3, 1}, {1.1f, -0.4f}, {1.8f, -2.5f}, {0, -1.2f}, {-1.8f, -2.5f}, {-1.1f, -0.4f}, {-3, 1}, {-0.7f, 1}},
    };
    for (size_t s = 0; s < shapes.size(); ++s)
        for (bool reversed : {false, true}) {
            std::vector<Vec2> poly = shapes[s];
            // Every outline runs in both directions, since callers may pass either winding.
            if (reversed) std::reverse(poly.begin(), poly.end());
            std::vector<Vertex> out;
            kb::triangulate(poly, 0x11223344u, out);
            SCOPED_TRACE("shape " + std::to_string(s) + (reversed ? " clockwise" : " counter-clockwise"));
            // An outline of n corners splits into n - 2 triangles: the arrow's 4 points give 2
            // triangles, or 6 vertices, and the comb's 16 give 14, or 42. The check is fatal
            // because the loop below reads vertices in threes.
            ASSERT_EQ(out.size(), (poly.size() - 2) * 3);
            // Non-overlapping triangles all turn the same way and their areas add up exactly.
            double sum = 0;
            for (size_t i = 0; i < out.size(); i += 3) {
                double a = triangleArea(out[i], out[i + 1], out[i + 2]);
                // The area stays signed here, so a triangle turned the wrong way fails instead of
                // hiding in the sum. The output must be counter-clockwise even when the input
                // outline is clockwise.
                EXPECT_GT(a, 0);
                sum += a;
                EXPECT_EQ(out[i].rgba, 0x11223344u);
            }
            EXPECT_NEAR(sum, std::fabs(signedArea(poly)), 1e-4);
        }
}

TEST(Triangulate, CollinearAndRepeatedPointsAddNoArea) {
    // A square with extra points along its edges, a repeated point and a closing repeat.
    std::vector<Vec2> poly = {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
    std::vector<Vertex> out;
    kb::triangulate(poly, 1, out);
    double sum = 0;
    for (size_t i = 0; i < out.size(); i += 3) {
        double a = triangleArea(out[i], out[i + 1], out[i + 2]);
        EXPECT_GT(a, 0) << "no sliver triangles";
        sum += a;
    }
    EXPECT_NEAR(sum, 4.0, 1e-6);
    // Every one of the 8 distinct points is a corner (no T-junctions, which show as cracks).
    EXPECT_EQ(out.size(), 6u * 3);
    // Degenerate input yields nothing rather than hanging.
    out.clear();
    // All four points lie on the line y = x. The output was emptied first so that the square's
    // triangles cannot be taken for a result.
    kb::triangulate({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 1, out);
    EXPECT_TRUE(out.empty());
}

// ---- Draw list from a scene ---------------------------------------------------------------------

struct DrawListTest : test::SceneTest {
    kb::DrawList list;
    std::vector<Vertex> world;  // the world's triangles as the list has them drawn
    void SetUp() override {
        SceneTest::SetUp();
        // A unit box with its bottom-left corner at the origin.
        test::writeFile(assets + "/sprites/box.shape", "rect #ffffff 0,0 1,1\n");
        test::writeFile(assets + "/sprites/wide.shape", "rect #808080 0,0 2,1\n");
    }
    void build() {
        kb::buildDrawList(engine(), list);
        world.clear();
        kb::worldTriangles(list, world);
    }
    // The vertices of the given colour in the world list.
    std::vector<Vertex> worldOf(uint32_t rgba) const {
        std::vector<Vertex> v;
        for (auto& x : world)
            if (x.rgba == rgba) v.push_back(x);
        return v;
    }
};

TEST_F(DrawListTest, CameraTaggedMainWinsAndSetsTheView) {
    writeScene("s",
               "object Other pos=50,50\n"
               "  component Camera size=2 background=#ff0000\n"
               "object Main tag=MainCamera pos=3,4\n"
               "  component Camera size=7 background=#0000ff\n");
    load("s");
    build();
    EXPECT_EQ(kb::Camera::main(), engine().find("Main")->get<kb::Camera>());
    EXPECT_FLOAT_EQ(list.cameraCenter.x, 3);
    EXPECT_FLOAT_EQ(list.cameraCenter.y, 4);
    EXPECT_FLOAT_EQ(list.cameraHalfHeight, 7);
    EXPECT_EQ(list.clear, (kb::Color{0, 0, 1, 1}));
    // With the tagged camera hidden, the choice falls to the untagged one. The question goes
    // straight to the scene, so no rebuild is needed.
    engine().find("Main")->setShown(false);
    EXPECT_EQ(kb::Camera::main(), engine().find("Other")->get<kb::Camera>());
}

TEST_F(DrawListTest, SpritesFollowPoseFlipAndTintInOrder) {
    writeScene("s",
               "object Cam tag=MainCamera\n"
               "  component Camera\n"
               "object Top pos=10,0 rot=90 scale=2,3\n"
               "  component SpriteRenderer sprite=box order=5 color=#ff000080\n"
               "object Under pos=-1,0\n"
               "  component SpriteRenderer sprite=box order=-1 flipX=true\n"
               "object Hidden shown=false\n"
               "  component SpriteRenderer sprite=box\n"
               "object Off\n"
               "  component SpriteRenderer sprite=box\n");
    load("s");
    engine().find("Off")->get<kb::SpriteRenderer>()->setEnabled(false);
    build();
    ASSERT_EQ(world.size(), 12u) << "hidden objects and disabled renderers draw nothing";
    // Lower order first: Under, mirrored about its y axis, spans x -2..-1.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(world[static_cast<size_t>(i)].rgba, 0xffffffffu);
        EXPECT_GE(world[static_cast<size_t>(i)].x, -2.f - 1e-5f);
        EXPECT_LE(world[static_cast<size_t>(i)].x, -1.f + 1e-5f);
    }
    // Top: scaled 2 x 3, then turned 90 degrees: local (1,1) lands at (10-3, 0+2).
    bool corner = false;
    for (int i = 6; i < 12; ++i) {
        const Vertex& v = world[static_cast<size_t>(i)];
        EXPECT_EQ(v.rgba, 0xff000080u);
        corner = corner || (std::fabs(v.x - 7.f) < 1e-4f && std::fabs(v.y - 2.f) < 1e-4f);
    }
    EXPECT_TRUE(corner);
}

TEST_F(DrawListTest, EqualOrdersKeepSceneOrderAndChildrenFollowParents) {
    writeScene("s",
               "object Cam\n"
               "  component Camera\n"
               "object A\n"
               "  component SpriteRenderer sprite=box color=#010101\n"
               "  object A1\n"
               "    component SpriteRenderer sprite=box color=#020202\n"
               "object B\n"
               "  component SpriteRenderer sprite=box color=#030303\n");
    load("s");
    build();
    ASSERT_EQ(world.size(), 18u);
    EXPECT_EQ(world[0].rgba, 0x010101ffu);
    EXPECT_EQ(world[6].rgba, 0x020202ffu);
    EXPECT_EQ(world[12].rgba, 0x030303ffu);
}

TEST_F(DrawListTest, TerrainFillsDownAndBandsAlongTheSlope) {
    writeScene("s",
               "object Cam\n"
               "  component Camera\n"
               "object Ground pos=0,1\n"
               "  component TerrainRenderer points=0,0;1,1;2,0 fill=#ff0000 surface=#00ff00 surfaceWidth=0.25 depth=2\n");
    load("s");
    build();
    // Fill and band share the world list and can be told apart only by colour.
    auto fill = worldOf(0xff0000ffu), band = worldOf(0x00ff00ffu);
    // Three surface points make two segments, each a quad of 2 triangles: 2 x 2 x 3 = 12 vertices,
    // for the fill and for the band alike.
    ASSERT_EQ(fill.size(), 12u);
    ASSERT_EQ(band.size(), 12u);
    float low = 1e9f;
    for (auto& v : fill) low = std::min(low, v.y);
    EXPECT_FLOAT_EQ(low, 1.f - 2.f) << "fill reaches depth below the lowest surface point";
    // At the peak the band's lower edge lies straight down, at the band width from both slopes.
    bool peak = false;
    for (auto& v : band)
        if (std::fabs(v.x - 1.f) < 1e-4f && std::fabs(v.y - (2.f - 0.25f * std::sqrt(2.f))) < 1e-4f) peak = true;
    EXPECT_TRUE(peak);
    // Elsewhere the lower edge is the band width from its segment's line (x - y + 1 = 0 for the first slope).
    for (auto& v : band)
        if (v.x < 0.5f && v.y < 1.f + v.x - 1e-4f) {
            // This is the perpendicular distance to the first slope. The filter above passes over
            // surface vertices such as (0,1), where it is 0, and those beyond the left end. It
            // holds whether the band's end is cut square or straight down: (0.177, 0.823) and (0,
            // 0.646) both give 0.25.
            EXPECT_NEAR((v.x - v.y + 1.f) / std::sqrt(2.f), 0.25f, 1e-4f);
        }
}

TEST_F(DrawListTest, InterfaceDrawsImageThenTextInSceneOrder) {
    writeScene("s",
               "object Panel pos=640,360\n"
               "  component UIRect size=200,100\n"
               "  component Image color=#204060 corner=16\n"
               "  component TextLabel text=\"Hello Привет\" fontSize=40 align=left shadow=false\n"
               "  object Icon pos=-100,0\n"
               "    component UIRect size=100,100\n"
               "    component Image sprite=wide\n"
               "object NoRect\n"
               "  component TextLabel text=ignored\n");
    load("s");
    build();
    // Panel gives its image and then its text, and its child Icon follows with one image. NoRect
    // adds nothing, because a label without a UIRect has no place to be drawn. The scene has no
    // camera, and the interface is built all the same.
    ASSERT_EQ(list.uiCommands.size(), 3u);
    EXPECT_EQ(list.uiCommands[0].kind, kb::UiCommand::Triangles);
    EXPECT_EQ(list.uiCommands[1].kind, kb::UiCommand::Text);
    EXPECT_EQ(list.uiCommands[2].kind, kb::UiCommand::Triangles);
    ASSERT_EQ(list.texts.size(), 1u);
    const kb::DrawText& t = list.texts[0];
    EXPECT_EQ(t.text, "Hello Привет");
    EXPECT_EQ(t.center, (Vec2{640, 360}));
    EXPECT_EQ(t.size, (Vec2{200, 100}));
    EXPECT_EQ(t.align, -1);
    EXPECT_FALSE(t.shadow);
    EXPECT_FLOAT_EQ(t.fontSize, 40);

    // The rounded panel stays inside its rect and leaves the very corners open.
    const auto& panel = list.uiCommands[0];
    double area = 0;
    // A command's first and count are in triangles while the ui list holds vertices, hence the
    // factor of 3 on both.
    for (int i = panel.first * 3; i < (panel.first + panel.count) * 3; i += 3) {
        const auto& a = list.ui[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            const auto& v = list.ui[static_cast<size_t>(i + k)];
            EXPECT_EQ(v.rgba, 0x204060ffu);
            EXPECT_LE(std::fabs(v.x - 640.f), 100.f + 1e-3f);
            EXPECT_LE(std::fabs(v.y - 360.f), 50.f + 1e-3f);
        }
        area += std::fabs(triangleArea(a, list.ui[static_cast<size_t>(i + 1)], list.ui[static_cast<size_t>(i + 2)]));
    }
    // Each rounded corner leaves out a 16 x 16 square less a quarter circle, about 220 for all
    // four, so about 19780 is expected. The tolerance of 20 covers arcs made of straight pieces,
    // yet square corners, at 20000, would still fail.
    EXPECT_NEAR(area, 200.0 * 100.0 - (4 - kb::kPi) * 16 * 16, 20.0);

    // The 2:1 sprite fits a 100 x 100 rect centred at (540, 360): 100 wide, 50 high.
    const auto& icon = list.uiCommands[2];
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (int i = icon.first * 3; i < (icon.first + icon.count) * 3; ++i) {
        const auto& v = list.ui[static_cast<size_t>(i)];
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    // The smaller of 100/2 and 100/1 sets the scale, 50 units per sprite unit. The height of 50 is
    // then centred in the rect, which leaves 25 free above and below.
    EXPECT_FLOAT_EQ(x0, 490);
    EXPECT_FLOAT_EQ(x1, 590);
    EXPECT_FLOAT_EQ(y0, 335);
    EXPECT_FLOAT_EQ(y1, 385);
}

TEST_F(DrawListTest, AFlippedImageIsMirroredAboutItsRectsCentreAndStaysInIt) {
    // A narrow red block left of a wide green one, fitted to a 300 x 100 rect at
    // (640, 360): 100 units per sprite unit, so red spans 490..590 and green 590..790.
    test::writeFile(assets + "/sprites/lopsided.shape", "rect #ff0000 0,0 1,1\nrect #00ff00 1,0 3,1\n");
    // Mirroring about the centre at 640 takes x to 1280 - x: red 490..590 becomes 690..790, and
    // green 590..790 becomes 490..690.
    struct Case {
        const char* flip;
        float red0, red1, green0, green1;
    } cases[] = {{"false", 490, 590, 590, 790}, {"true", 690, 790, 490, 690}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip);
        // The same scene name is overwritten and loaded again for each case, and the rebuild
        // replaces the ui list, so the limits below see just this case's image.
        writeScene("s", std::string("object Icon pos=640,360\n  component UIRect size=300,100\n"
                                    "  component Image sprite=lopsided flipX=") + c.flip + "\n");
        load("s");
        build();
        float r0 = 1e9f, r1 = -1e9f, g0 = 1e9f, g1 = -1e9f;
        for (const Vertex& v : list.ui) {
            EXPECT_GE(v.y, 310.f - 1e-3f);
            EXPECT_LE(v.y, 410.f + 1e-3f);
            if (v.rgba == 0xff0000ffu) r0 = std::min(r0, v.x), r1 = std::max(r1, v.x);
            if (v.rgba == 0x00ff00ffu) g0 = std::min(g0, v.x), g1 = std::max(g1, v.x);
        }
        // A colour that was never drawn leaves its limits at plus and minus 1e9, so a missing
        // block fails here as well.
        EXPECT_FLOAT_EQ(r0, c.red0);
        EXPECT_FLOAT_EQ(r1, c.red1);
        EXPECT_FLOAT_EQ(g0, c.green0);
        EXPECT_FLOAT_EQ(g1, c.green1);
    }
}

TEST_F(DrawListTest, OverlayIsCopiedAndASteadySceneReusesBuffers) {
    writeScene("s",
               "object Cam\n"
               "  component Camera\n"
               "object Box\n"
               "  component SpriteRenderer sprite=box\n"
               "object Label pos=100,100\n"
               "  component UIRect\n"
               "  component TextLabel text=\"a label longer than any small-string buffer\"\n");
    load("s");
    kb::drawOverlay({0, 0, 0, 0.5f}, 3);
    build();
    ASSERT_EQ(list.overlay.size(), 1u);
    EXPECT_EQ(list.overlay[0].depth, 3);
    const kb::WorldInstance* placements = list.instances.data();
    const char* text = list.texts.at(0).text.data();
    renderer.overlay.clear();
    build();
    EXPECT_TRUE(list.overlay.empty());
    EXPECT_EQ(list.instances.data(), placements);
    EXPECT_EQ(list.texts.at(0).text.data(), text) << "label strings keep their storage between frames";

    engine().find("Cam")->setShown(false);
    build();
    EXPECT_TRUE(world.empty()) << "no camera, no world";
    EXPECT_EQ(list.texts.size(), 1u) << "the interface needs no camera";
}

// The load itself fails, so a headless run finds a bad sprite as a window would.
TEST_F(DrawListTest, MissingSpriteIsAnAssetErrorNamingTheFile) {
    writeScene("s",
               "object Cam\n"
               "  component Camera\n"
               "object Ghost\n"
               "  component SpriteRenderer sprite=ghost\n");
    try {
        load("s");
        FAIL() << "loaded a sprite that does not exist";
    } catch (const kb::AssetError& e) {
        // loadShape on its own reports a FieldError; through a scene load the fault must arrive as
        // an AssetError, and an unrelated type would escape this catch and fail the test.
        EXPECT_NE(std::string(e.what()).find("sprites/ghost.shape"), std::string::npos) << e.what();
    }
    // A refused scene leaves none of its objects behind, not even the one that named the missing
    // sprite.
    EXPECT_EQ(engine().find("Ghost"), nullptr);
}

}  // namespace

// ---- What stands still is kept, and drawn by reference ----------------------------------------

namespace {

// The triangles of one sprite placed as the renderer once placed it on the CPU.
std::vector<Vertex> placedAsBefore(const kb::ShapeMesh& m, const kb::Object& o, bool flip) {
    const Vec2 origin = o.position().xy();
    const float a = o.rotation().zAngle() * kb::kDegToRad, c = std::cos(a), s = std::sin(a);
    Vec2 scale{1, 1};
    for (const kb::Object* p = &o; p; p = p->parent()) scale = {scale.x * p->localScale().x, scale.y * p->localScale().y};
    std::vector<Vertex> out;
    for (const Vertex& v : m.triangles) {
        const Vec2 l{v.x * (flip ? -1.f : 1.f) * scale.x, v.y * scale.y};
        out.push_back({origin.x + c * l.x - s * l.y, origin.y + s * l.x + c * l.y, v.rgba});
    }
    return out;
}

}  // namespace

TEST(IndexedMeshes, EveryTriangleStaysInOrderWithEachCornerGivenOnce) {
    // Two quads sharing an edge, the second in another colour where they meet.
    const std::vector<Vertex> tris = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                      {1, 0, 2}, {2, 0, 2}, {2, 1, 2}, {1, 0, 2}, {2, 1, 2}, {1, 1, 2}};
    std::vector<Vertex> verts;
    std::vector<uint32_t> idx;
    kb::indexTriangles(tris, verts, idx);
    EXPECT_EQ(verts.size(), 8u) << "a corner shared within one colour is one vertex, across colours two";
    ASSERT_EQ(idx.size(), tris.size());
    for (size_t i = 0; i < idx.size(); ++i) EXPECT_EQ(verts[idx[i]], tris[i]) << i;
}

TEST_F(DrawListTest, SpritesAreDrawnByReferenceExactlyWhereTheyWereDrawnBefore) {
    test::writeFile(assets + "/sprites/blob.shape", "circle #336699 0,0 1\nrect #ffffff -0.5,-2 0.5,0\npoly #aa0000 0,0 2,1 0,2\n");
    writeScene("s",
               "object Cam tag=MainCamera\n"
               "  component Camera size=8\n"
               "object Tiles pos=0,1 scale=1.5,0.75\n"
               "  object A pos=-3,0\n"
               "    component SpriteRenderer sprite=blob\n"
               "  object B pos=3,0 rot=33\n"
               "    component SpriteRenderer sprite=blob flipX=true\n"
               "object Between pos=10,5\n"
               "  component SpriteRenderer sprite=box\n"
               "object Lone pos=0.25,-2 rot=-71 scale=0.3,2\n"
               "  component SpriteRenderer sprite=blob order=1\n");
    load("s");
    build();
    // One mesh, three placements: the two tiles in one draw, the one drawn after
    // another sprite in its own.
    ASSERT_EQ(list.worldDraws.size(), 3u);
    EXPECT_EQ(list.worldDraws[0].kind, kb::WorldDraw::Sprite);
    EXPECT_EQ(list.worldDraws[0].count, 2);
    EXPECT_EQ(list.worldDraws[1].count, 1);
    EXPECT_EQ(list.worldDraws[2].count, 1);
    EXPECT_NE(list.worldDraws[1].shape, list.worldDraws[0].shape);
    EXPECT_EQ(list.worldDraws[0].shape, list.worldDraws[2].shape);
    EXPECT_EQ(list.worldDraws[0].handle, list.worldDraws[0].shape->serial);
    EXPECT_TRUE(list.world.empty()) << "no triangle is sent for an untinted sprite";
    // The GPU is asked for the very triangles the CPU used to work out, to the bit.
    std::vector<Vertex> before;
    for (auto [name, flip] : {std::pair{"Tiles/A", false}, std::pair{"Tiles/B", true}, std::pair{"Between", false}, std::pair{"Lone", false}}) {
        const kb::Object& o = *engine().find(name);
        auto v = placedAsBefore(kb::loadShape(o.get<kb::SpriteRenderer>()->sprite), o, flip);
        before.insert(before.end(), v.begin(), v.end());
    }
    ASSERT_EQ(world.size(), before.size());
    for (size_t i = 0; i < world.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(world[i].x), std::bit_cast<uint32_t>(before[i].x)) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(world[i].y), std::bit_cast<uint32_t>(before[i].y)) << i;
        EXPECT_EQ(world[i].rgba, before[i].rgba) << i;
    }
}

TEST_F(DrawListTest, APartlySeenSpriteDrawsOnlyRunsOfTrianglesInView) {
    // A row of 300 small discs from x = -60 to 60; the camera sees x -8.9..8.9.
    std::string shape;
    for (int i = 0; i < 300; ++i) shape += "circle #228833 " + std::to_string(-60 + i * 0.4) + ",0 0.15\n";
    test::writeFile(assets + "/sprites/row.shape", shape);
    writeScene("s",
               "object Cam tag=MainCamera\n"
               "  component Camera size=5\n"
               "object Row\n"
               "  component SpriteRenderer sprite=row\n");
    load("s");
    build();
    const kb::ShapeMesh& mesh = kb::loadShape("row");
    ASSERT_FALSE(list.worldDraws.empty());
    size_t drawn = 0;
    for (const kb::WorldDraw& d : list.worldDraws) {
        EXPECT_GT(d.indexCount, 0u) << "drawn by ranges, not whole";
        drawn += d.indexCount;
    }
    EXPECT_LT(drawn, mesh.indices.size() / 4) << "most of the row is out of view";
    // Every triangle left out lies wholly outside the view; every one seen is drawn.
    std::vector<Vertex> all = placedAsBefore(mesh, *engine().find("Row"), false);
    const float hw = 5.f * 16 / 9;
    size_t seen = 0;
    for (size_t i = 0; i < all.size(); i += 3) {
        float x0 = std::min({all[i].x, all[i + 1].x, all[i + 2].x}), x1 = std::max({all[i].x, all[i + 1].x, all[i + 2].x});
        if (x1 >= -hw && x0 <= hw) ++seen;
    }
    EXPECT_GE(world.size() / 3, seen);
    for (const Vertex& v : world) EXPECT_LT(std::fabs(v.x), hw + 0.4f * 48);
    // Moved wholly into view, the same sprite is one whole draw again.
    engine().find("Row")->setLocalScale({0.1f, 0.1f, 1});
    build();
    ASSERT_EQ(list.worldDraws.size(), 1u);
    EXPECT_EQ(list.worldDraws[0].indexCount, 0u);
}

TEST_F(DrawListTest, DiscsSmallOnTheScreenHaveOnlyTheSidesTheyNeed) {
    // A bolt of radius 0.03 and a wheel of radius 1, side by side; the camera
    // shows 720 canvas pixels over 18 units, 40 a unit, times the sprite's scale.
    test::writeFile(assets + "/sprites/bolt.shape", "circle #ff0000 0,0 0.03\ncircle #00ff00 2,0 1\n");
    writeScene("s",
               "object Cam tag=MainCamera\n"
               "  component Camera size=9\n"
               "object Bolt\n"
               "  component SpriteRenderer sprite=bolt\n");
    load("s");
    const kb::ShapeMesh& full = kb::loadShape("bolt");
    ASSERT_EQ(full.indices.size(), 2u * 24 * 3) << "each disc has 24 sides as the file is read";
    const struct {
        float scale;
        bool coarser;  // the bolt loses sides
    } cases[] = {{1, true}, {0.2f, true}, {3, true}, {40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        engine().find("Bolt")->setLocalScale({c.scale, c.scale, 1});
        build();
        ASSERT_EQ(list.worldDraws.size(), 1u);
        const kb::ShapeMesh& drawn = *list.worldDraws[0].shape;
        EXPECT_EQ(list.worldDraws[0].handle, drawn.serial);
        if (!c.coarser) {
            EXPECT_EQ(&drawn, &full) << "big enough, the sprite is drawn as it was read";
            continue;
        }
        ASSERT_LT(drawn.indices.size(), full.indices.size());
        // The bolt's sides: its triangles before the wheel's green ones.
        const auto bolt = static_cast<int>(std::count_if(drawn.triangles.begin(), drawn.triangles.end(),
                                                         [](const Vertex& v) { return v.rgba == 0xff0000ffu; }) / 3);
        const auto wheel = static_cast<int>(drawn.triangles.size() / 3) - bolt;
        const float pixelsPerUnit = 40 * c.scale;
        EXPECT_GE(bolt, 6);
        EXPECT_LT(bolt, 24);
        // Still round to a tenth of a pixel, and every corner on the circle.
        EXPECT_LE(0.03f * pixelsPerUnit * (1 - std::cos(kb::kPi / static_cast<float>(bolt))), 0.1f);
        for (const Vertex& v : drawn.triangles)
            if (v.rgba == 0xff0000ffu && (v.x != 0 || v.y != 0)) {
                EXPECT_NEAR(std::hypot(v.x, v.y), 0.03f, 1e-5f);
            }
        // The wheel, 40 pixels or more across, needs all its sides, down to a fifth of the size.
        if (c.scale >= 1) {
            EXPECT_EQ(wheel, 24);
        }
        // The same size again: the same mesh, so a renderer's copy of it stays good.
        build();
        EXPECT_EQ(list.worldDraws[0].shape, &drawn);
    }
}

TEST_F(DrawListTest, OutlinesSmallOnTheScreenLeaveOutPointsNoOneCouldSee) {
    // A helmet-like outline: 64 points round a unit circle, bumped every 8th
    // point by a twentieth of a unit; the camera shows 40 canvas pixels a unit.
    std::string poly = "poly #3366ff";
    std::vector<Vec2> ring;
    for (int i = 0; i < 64; ++i) {
        const float a = 2 * kb::kPi * static_cast<float>(i) / 64, r = i % 8 == 0 ? 1.05f : 1.f;
        ring.push_back({r * std::cos(a), r * std::sin(a)});
        poly += ' ';
        poly += std::to_string(ring.back().x);
        poly += ',';
        poly += std::to_string(ring.back().y);
    }
    poly += '\n';
    test::writeFile(assets + "/sprites/helmet.shape", poly);
    writeScene("s",
               "object Cam tag=MainCamera\n"
               "  component Camera size=9\n"
               "object Helmet\n"
               "  component SpriteRenderer sprite=helmet\n");
    load("s");
    const kb::ShapeMesh& full = kb::loadShape("helmet");
    ASSERT_EQ(full.triangles.size(), 62u * 3);
    const struct {
        float scale;
        bool fewer;
    } cases[] = {{0.05f, true}, {0.25f, true}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        engine().find("Helmet")->setLocalScale({c.scale, c.scale, 1});
        build();
        ASSERT_EQ(list.worldDraws.size(), 1u);
        const kb::ShapeMesh& drawn = *list.worldDraws[0].shape;
        if (!c.fewer) {
            EXPECT_EQ(&drawn, &full);
            continue;
        }
        ASSERT_LT(drawn.triangles.size(), full.triangles.size());
        // Every corner left is one of the outline's, and the bumps, four pixels
        // out at a quarter of the size, stay.
        const float pixel = 1 / (40 * c.scale);
        size_t bumps = 0;
        for (const Vertex& v : drawn.vertices) {
            const auto same = [&](const Vec2& p) { return std::fabs(p.x - v.x) < 1e-4f && std::fabs(p.y - v.y) < 1e-4f; };
            EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), same)) << v.x << "," << v.y;
            if (std::hypot(v.x, v.y) > 1.04f) ++bumps;
        }
        if (0.05f / pixel > 1) {
            EXPECT_EQ(bumps, 8u);
        }
        // What is left covers the outline's area to within a tenth of a pixel along its length.
        float area = 0, fullArea = 0;
        for (auto [mesh, sum] : {std::pair{&drawn, &area}, std::pair{&full, &fullArea}})
            for (size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
                const Vertex &a = mesh->triangles[i], &b = mesh->triangles[i + 1], &d = mesh->triangles[i + 2];
                *sum += std::fabs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) / 2;
            }
        EXPECT_NEAR(area, fullArea, 0.1f * pixel * 2 * kb::kPi * 1.05f);
    }
}

TEST_F(DrawListTest, GroundInAStraightLineIsOneQuadPerRun) {
    // Points every half metre along straight stretches, as the levels have them:
    // a straight run of segments draws as one quad of each band, covering the same ground.
    const struct {
        const char* points;
        uint32_t quads;  // per band
    } cases[] = {
        {"-8,0;-7.5,0;-7,0;-6.5,0;-6,0", 1},
        {"-8,0;-6,0;-4,0;-2,1;0,2;2,3;4,3;6,3", 3},  // flat, a slope, flat again
        {"-8,0;-6,1;-4,0;-2,1;0,0", 4},              // no two segments in line
        {"-8,0;-6,0;-4,3;-2,0;0,0", 4},              // a spike between two flats
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        writeScene("s",
                   "object Cam tag=MainCamera\n"
                   "  component Camera size=10\n"
                   "object Ground\n"
                   "  component TerrainRenderer depth=2 surfaceWidth=0.3 points=" + std::string(c.points) + "\n");
        load("s");
        build();
        const kb::RibbonMesh& mesh = engine().find("Ground")->get<kb::TerrainRenderer>()->mesh();
        EXPECT_EQ(mesh.quads[0], c.quads);
        EXPECT_EQ(mesh.quads[1], c.quads);
        // The body covers what one trapezoid per segment covered: from the path
        // down to 2 below its lowest point.
        std::vector<Vec2> pts;
        for (const Vec2& p : mesh.points) pts.push_back(p);
        float lowest = pts[0].y, expected = 0;
        for (const Vec2& p : pts) lowest = std::min(lowest, p.y);
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            expected += (pts[i + 1].x - pts[i].x) * ((pts[i].y + pts[i + 1].y) / 2 - (lowest - 2));
        std::vector<Vertex> body;
        kb::ribbonTriangles(mesh, 0, 0, static_cast<int>(mesh.quads[0]), body);
        float area = 0;
        for (size_t i = 0; i + 2 < body.size(); i += 3)
            area += std::fabs((body[i + 1].x - body[i].x) * (body[i + 2].y - body[i].y) -
                              (body[i + 2].x - body[i].x) * (body[i + 1].y - body[i].y)) / 2;
        EXPECT_NEAR(area, expected, 1e-3f);
        // Seen whole, each band is drawn in one run of all its quads.
        ASSERT_EQ(list.worldDraws.size(), 2u);
        for (const kb::WorldDraw& d : list.worldDraws) EXPECT_EQ(d.count, static_cast<int>(c.quads));
    }
}

TEST_F(DrawListTest, GroundIsMadeOnceAndDrawnByTheSegmentsInView) {
    writeScene("s",
               "object Cam tag=MainCamera pos=10,0\n"
               "  component Camera size=2\n"
               "object Ground\n"
               "  component TerrainRenderer points=-20,0;-10,0.5;0,0;5,0.2;10,0;15,0.4;20,0;30,0.1;40,0 fill=#ff0000 surface=#00ff00\n");
    load("s");
    build();
    const auto& t = *engine().find("Ground")->get<kb::TerrainRenderer>();
    const kb::RibbonMesh* mesh = &t.mesh();
    const uint64_t version = mesh->version;
    const Vertex* vertices = mesh->vertices.data();
    // The camera sees x 6.4..13.6: segments 3 (5..10) and 4 (10..15), body then band.
    ASSERT_EQ(list.worldDraws.size(), 2u);
    for (int band = 0; band < 2; ++band) {
        const kb::WorldDraw& d = list.worldDraws[static_cast<size_t>(band)];
        EXPECT_EQ(d.kind, kb::WorldDraw::Ribbon);
        EXPECT_EQ(d.band, band);
        EXPECT_EQ(d.first, 3);
        EXPECT_EQ(d.count, 2);
        EXPECT_EQ(d.version, version);
    }
    EXPECT_EQ(world.size(), 2u * 2 * 6);
    // Riding on: other segments, the same mesh.
    engine().find("Cam")->setPosition({-12, 0, -10});
    for (int i = 0; i < 3; ++i) build();
    EXPECT_EQ(&t.mesh(), mesh);
    EXPECT_EQ(mesh->version, version) << "a still ground is not made again";
    EXPECT_EQ(mesh->vertices.data(), vertices);
    EXPECT_EQ(list.worldDraws.at(0).first, 0);
    // Moved, it is made again, once.
    engine().find("Ground")->setPosition({0, 1, 0});
    build();
    build();
    EXPECT_EQ(mesh->version, version + 1);
    EXPECT_EQ(list.worldDraws.at(0).version, version + 1);
}

TEST_F(DrawListTest, TheWorldVersionMovesOnOnlyWhenTheWorldLooksDifferent) {
    writeScene("s",
               "object Cam tag=MainCamera\n"
               "  component Camera size=5\n"
               "object Box\n"
               "  component SpriteRenderer sprite=box\n");
    load("s");
    build();
    const uint64_t v = list.worldVersion;
    build();
    EXPECT_EQ(list.worldVersion, v) << "a still frame";
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the sprite moves", [&] { engine().find("Box")->setPosition({0.5f, 0, 0}); }},
        {"the camera moves", [&] { engine().find("Cam")->setPosition({1, 0, -10}); }},
        {"the sprite is tinted", [&] { engine().find("Box")->get<kb::SpriteRenderer>()->color = {1, 0, 0, 1}; }},
        {"the background changes", [&] { engine().find("Cam")->get<kb::Camera>()->background = {0, 0, 0, 1}; }},
        {"the sprite is hidden", [&] { engine().find("Box")->setShown(false); }},
    };
    for (const Case& c : cases) {
        const uint64_t before = list.worldVersion;
        c.change();
        build();
        EXPECT_NE(list.worldVersion, before) << c.what;
        const uint64_t after = list.worldVersion;
        build();
        EXPECT_EQ(list.worldVersion, after) << c.what << ", then still";
    }
}

TEST_F(DrawListTest, TheInterfaceIsMadeAgainOnlyWhenItChanges) {
    writeScene("s",
               "object Panel pos=640,360\n"
               "  component UIRect size=300,100\n"
               "  component Image color=#204060 corner=16\n"
               "  object Label\n"
               "    component UIRect size=280,80\n"
               "    component TextLabel text=Ready\n");
    load("s");
    build();
    const uint64_t ui = list.uiVersion, text = list.textVersion;
    const std::vector<Vertex> triangles = list.ui;
    build();
    EXPECT_EQ(list.uiVersion, ui) << "a still frame makes nothing again";
    EXPECT_EQ(list.textVersion, text);
    // A label that changes its words changes the text, not the triangles.
    engine().find("Panel/Label")->get<kb::TextLabel>()->text = "Go";
    build();
    EXPECT_EQ(list.uiVersion, ui);
    EXPECT_NE(list.textVersion, text);
    EXPECT_EQ(list.texts.at(0).text, "Go");
    EXPECT_EQ(list.ui, triangles);
    // An image that changes colour makes the triangles again, in the new colour.
    engine().find("Panel")->get<kb::Image>()->color = {1, 0, 0, 1};
    build();
    EXPECT_NE(list.uiVersion, ui);
    ASSERT_FALSE(list.ui.empty());
    EXPECT_EQ(list.ui[0].rgba, 0xff0000ffu);
    // A label emptied drops its text command.
    const uint64_t ui2 = list.uiVersion;
    engine().find("Panel/Label")->get<kb::TextLabel>()->text = "";
    build();
    EXPECT_NE(list.uiVersion, ui2);
    for (const kb::UiCommand& c : list.uiCommands) EXPECT_NE(c.kind, kb::UiCommand::Text);
}

TEST_F(DrawListTest, AnOpaqueLayerOverTheWholeCanvasHidesWhatIsUnderIt) {
    struct Case {
        const char* cover;   // the layer over a panel and a label
        bool hides;
    } cases[] = {
        {"object Cover pos=640,360\n  component UIRect size=1280,720\n  component Image color=#0b1a2a\n", true},
        {"object Cover pos=640,360\n  component UIRect size=1400,800\n  component Image color=#000000\n", true},
        {"object Cover pos=640,360\n  component UIRect size=1280,720\n  component Image color=#0b1a2ac0\n", false},
        {"object Cover pos=640,360\n  component UIRect size=1280,720\n  component Image color=#0b1a2a corner=30\n", false},
        {"object Cover pos=640,360\n  component UIRect size=1200,720\n  component Image color=#0b1a2a\n", false},
        {"object Cover pos=660,360\n  component UIRect size=1280,720\n  component Image color=#0b1a2a\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cover);
        writeScene("s", std::string("object Cam tag=MainCamera\n  component Camera\n"
                                    "object Box\n  component SpriteRenderer sprite=box\n"
                                    "object Panel pos=300,300\n  component UIRect size=200,100\n  component Image color=#ffffff\n"
                                    "object Label pos=300,300\n  component UIRect size=200,100\n  component TextLabel text=Hi\n") +
                            c.cover + "object Top pos=100,100\n  component UIRect size=50,50\n  component Image color=#ff0000\n");
        load("s");
        build();
        EXPECT_EQ(list.sceneCovered, c.hides);
        if (c.hides) {
            // Only the cover and what lies on it are drawn.
            ASSERT_EQ(list.uiCommands.size() - static_cast<size_t>(list.uiFrom), 1u);
            const kb::UiCommand& first = list.uiCommands[static_cast<size_t>(list.uiFrom)];
            EXPECT_EQ(first.kind, kb::UiCommand::Triangles);
            const uint32_t rgba = list.ui[static_cast<size_t>(first.first) * 3].rgba;
            EXPECT_TRUE(rgba == 0x0b1a2affu || rgba == 0x000000ffu) << std::hex << rgba;
        } else {
            EXPECT_EQ(list.uiFrom, 0);
        }
    }
}

TEST_F(DrawListTest, OverlayQuadsThatShowNothingOrLieUnderAnOpaqueOneAreLeftOut) {
    writeScene("s", "object Cam\n  component Camera\nobject Label pos=100,100\n  component UIRect\n  component TextLabel text=Hi\n");
    load("s");
    struct Quad {
        float alpha;
        int depth;
    };
    struct Case {
        std::vector<Quad> quads;
        std::vector<int> drawn;  // indices, in drawing order
        bool covers;
    } cases[] = {
        {{{0, -1000}}, {}, false},                                   // a fade at rest
        {{{0.5f, 5}, {0.f, 1}, {0.25f, 9}}, {2, 0}, false},          // deepest first, the clear one left out
        {{{0.5f, 1}, {1.f, 5}, {0.25f, 9}}, {1, 0}, true},           // the opaque one hides the deeper one
        {{{1.f, 3}, {1.f, 3}}, {1}, true},                           // equal depths: the later one lies on top
    };
    for (const Case& c : cases) {
        renderer.overlay.clear();
        for (const Quad& q : c.quads) kb::drawOverlay({0, 0, 0, q.alpha}, q.depth);
        build();
        EXPECT_EQ(list.overlayOrder, c.drawn);
        EXPECT_EQ(list.sceneCovered, c.covers);
        EXPECT_EQ(list.uiFrom, c.covers ? static_cast<int>(list.uiCommands.size()) : 0);
    }
}
