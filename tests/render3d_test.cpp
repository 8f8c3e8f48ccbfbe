// The 3D side of the engine: math helpers, cached world transforms, camera
// rays, the 3D pass of the draw list and the terrain's render mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/render.h"
#include "platform/render/render3d.h"
#include "platform/physics/terrain.h"
#include "tests/harness.h"

namespace {

using kb::Quat;
using kb::Vec3;

// Compares axis by axis, so eps bounds each component and not the distance between the points. An
// eps of 0 demands equal numbers. The checks are EXPECTs, so one bad vector reports all its wrong
// axes and the caller's loop goes on.
void expectNear(Vec3 a, Vec3 b, float eps, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// ---- Math ------------------------------------------------------------------------------------

TEST(Math3D, SmoothDampSettlesWithoutOvershootAndStandsStillAtZeroTime) {
    struct Case {
        float from, to, smoothTime;
    };
    // One climb, one fall through zero and one short, slow move. The 600 steps of 1/60 s make 10
    // s, which is ten smoothing times even for the slowest case, so the 1e-3 bound below is fair
    // to all three.
    for (const Case& c : {Case{0, 10, 0.1f}, Case{5, -3, 0.3f}, Case{-2, -2.5f, 1.f}}) {
        float x = c.from, v = 0;
        bool passed = false;
        for (int i = 0; i < 600; ++i) {
            x = kb::smoothDamp(x, c.to, v, c.smoothTime, 1.f / 60);
            // Which side counts as overshoot depends on the direction of travel. The comparison is
            // strict, so landing exactly on the target is allowed, and the flag latches so that a
            // brief overshoot which later settles still fails.
            passed = passed || (c.to > c.from ? x > c.to : x < c.to);
        }
        EXPECT_FALSE(passed) << c.from << " -> " << c.to;
        EXPECT_NEAR(x, c.to, 1e-3f) << c.from << " -> " << c.to;
    }
    // Half way there after about the smoothing time, with the rate of change carried.
    float x = 0, v = 0;
    // Six steps of 1/60 s are 0.1 s, one smoothing time. The velocity v lives outside the loop
    // because smoothDamp reads and updates it on each call; resetting it would restart the motion
    // from rest.
    for (int i = 0; i < 6; ++i) x = kb::smoothDamp(x, 1, v, 0.1f, 1.f / 60);
    EXPECT_GT(x, 0.2f);
    EXPECT_LT(x, 0.8f);
    EXPECT_GT(v, 0);
    float before = x, vBefore = v;
    // Exact equality on purpose: a step of no time must hand back the same value and leave the
    // velocity as it was, not merely something close.
    EXPECT_EQ(kb::smoothDamp(x, 1, v, 0.1f, 0), before);
    EXPECT_EQ(v, vBefore);

    // The vector form moves each axis as the number form does.
    Vec3 p{0, 5, 0}, pv{};
    // The scalar run has the same start, target, smoothing time and step as the vector's x axis.
    // The y axis starts on its target of 5 and so has to stay there while x moves.
    float a = 0, av = 0;
    for (int i = 0; i < 10; ++i) {
        p = kb::smoothDamp(p, {10, 5, 0}, pv, 0.3f, 1.f / 60);
        a = kb::smoothDamp(a, 10, av, 0.3f, 1.f / 60);
    }
    EXPECT_FLOAT_EQ(p.x, a);
    EXPECT_FLOAT_EQ(p.y, 5);
    EXPECT_FLOAT_EQ(pv.x, av);
}

TEST(Math3D, LookRotationTurnsForwardOntoTheDirectionAndKeepsUpUp) {
    // Level, sloping and backward directions, several of them not unit length, then straight up
    // and straight down, where the direction is parallel to the up axis and no sideways axis
    // follows from the two.
    const Vec3 directions[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {3, -1, 2}, {-1, 0.2f, -4}, {0, 1, 0}, {0, -2, 0}};
    for (Vec3 d : directions) {
        Quat q = Quat::lookRotation(d);
        std::string what = std::to_string(d.x) + "," + std::to_string(d.y) + "," + std::to_string(d.z);
        expectNear(q.rotate({0, 0, 1}), kb::normalize(d), 1e-5f, what);
        // A rotation has to stay a unit quaternion; otherwise rotating a vector with it could also
        // change the vector's length.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-5f) << what;
        // A vertical direction leaves right and up undetermined, so only the forward and
        // unit-length checks apply to it: for (0, 1, 0), 1 < 0.99 is false. For (3, -1, 2) the
        // length is about 3.74 and the level checks run.
        if (std::fabs(d.y) < d.length() * 0.99f) {
            EXPECT_NEAR(q.rotate({1, 0, 0}).y, 0, 1e-5f) << what << ": right stays level";
            EXPECT_GT(q.rotate({0, 1, 0}).y, 0) << what << ": up stays up";
        }
    }
    // Facing +x is a quarter turn about y, as the Euler angles say.
    Quat right = Quat::lookRotation({1, 0, 0});
    expectNear(right.eulerAngles(), {0, 90, 0}, 1e-3f, "yaw");
    // No direction, no turn.
    EXPECT_EQ(Quat::lookRotation({0, 0, 0}), Quat::identity());
}

TEST(Math3D, SlerpGoesTheShortWayAndClampsItsFactor) {
    Quat a = Quat::identity(), b = Quat::euler(0, 90, 0);
    // The results are compared by where they send +z, not by their components, because q and -q
    // are the same rotation and either sign is a right answer.
    expectNear(Quat::slerp(a, b, 0.5f).rotate({0, 0, 1}), Quat::euler(0, 45, 0).rotate({0, 0, 1}), 1e-5f, "half way");
    expectNear(Quat::slerp(a, b, 2).rotate({0, 0, 1}), b.rotate({0, 0, 1}), 1e-5f, "t above 1");
    expectNear(Quat::slerp(a, b, -1).rotate({0, 0, 1}), {0, 0, 1}, 1e-5f, "t below 0");
    // The same rotation written negated is still a short turn away.
    Quat negB{-b.x, -b.y, -b.z, -b.w};
    // From the identity to negB the quaternion dot product is about -0.71. Interpolating without
    // flipping a sign would take the 270 degree way round and be at -135 degrees half way, instead
    // of at 45.
    expectNear(Quat::slerp(a, negB, 0.5f).rotate({0, 0, 1}), Quat::euler(0, 45, 0).rotate({0, 0, 1}), 1e-5f, "negated");
}

TEST(Math3D, HelpersAndMatrices) {
    // The zero vector must come back as zero; dividing by its length would give NaN.
    EXPECT_EQ(kb::normalize(Vec3{0, 0, 0}), Vec3(0, 0, 0));
    expectNear(kb::normalize(Vec3{3, 0, 4}), {0.6f, 0, 0.8f}, 1e-6f, "normalize");
    EXPECT_EQ(kb::cross({1, 0, 0}, {0, 1, 0}), Vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(kb::dot({1, 2, 3}, {4, 5, 6}), 32);
    EXPECT_EQ(Vec3::lerp({0, 0, 0}, {10, 20, 30}, 0.5f), Vec3(5, 10, 15));
    // A factor of 3 is clamped to 1 and stops at the end point. The colour form below is checked
    // at the other end, where -1 counts as 0.
    EXPECT_EQ(Vec3::lerp({0, 0, 0}, {10, 20, 30}, 3), Vec3(10, 20, 30));
    EXPECT_EQ(kb::lerp(kb::Color{0, 0, 0, 0}, kb::Color{1, 1, 1, 1}, 0.25f), (kb::Color{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(kb::lerp(kb::Color{0, 0, 0, 0}, kb::Color{1, 1, 1, 1}, -1), (kb::Color{0, 0, 0, 0}));

    // An object's matrix maps a point as scale, then turn, then move.
    const Vec3 t{1, 2, 3}, s{2, 3, 4}, p{0.5f, -1, 2};
    const Quat r = Quat::euler(30, 60, 10);
    kb::Mat4 m = kb::Mat4::trs(t, r, s);
    // Scaling gives (2*0.5, 3*-1, 4*2) = (1, -3, 8), which is then turned by r and moved by t. The
    // uneven scale makes a swap of scale and turn show up as a wrong point.
    expectNear(m.multiplyPoint(p), t + r.rotate(s.scaled(p)), 1e-5f, "trs");
    expectNear(m.inverse().multiplyPoint(m.multiplyPoint(p)), p, 1e-5f, "inverse");
    // The call operator takes row, then column, so (0, 3) is the x translation, 1. In the flat
    // array, column 3 starts at index 12 and its row 1, the y translation, is at 13.
    EXPECT_FLOAT_EQ(m(0, 3), 1);
    EXPECT_FLOAT_EQ(m.m[13], 2) << "column-major: translation in the last column";

    // The view looks down the camera's +z with +x to the right; the projection
    // puts the near plane at depth -1 and the far one at +1.
    kb::Mat4 view = kb::Mat4::view(t, r);
    // The view undoes the camera's pose: a point built 5 units ahead of it in the world comes back
    // as (0, 0, 5), whatever t and r are.
    expectNear(view.multiplyPoint(t + r.rotate({0, 0, 5})), {0, 0, 5}, 1e-5f, "ahead");
    expectNear(view.multiplyPoint(t + r.rotate({1, 0, 0})), {1, 0, 0}, 1e-5f, "right");
    kb::Mat4 proj = kb::Mat4::perspective(60, 16.f / 9, 0.5f, 100);
    // These checks rely on multiplyPoint dividing by w, since the normalised depth is only -1 or
    // +1 after that division.
    EXPECT_NEAR(proj.multiplyPoint({0, 0, 0.5f}).z, -1, 1e-5f);
    EXPECT_NEAR(proj.multiplyPoint({0, 0, 100}).z, 1, 1e-4f);
    // The field of view is the full vertical angle, so its upper edge is 30 degrees up. At depth
    // 10 that is a height of 10 * tan(30), about 5.77, which must land on y = 1.
    EXPECT_NEAR(proj.multiplyPoint({0, std::tan(30 * kb::kDegToRad) * 10, 10}).y, 1, 1e-5f) << "top of the view";
    EXPECT_GT(proj.multiplyPoint({1, 0, 10}).x, 0) << "+x is to the right";
}

// ---- Cached world transforms ---------------------------------------------------------------------

// The world pose as the parent chain gives it, worked out afresh.
Vec3 chainPosition(const kb::Object& o) {
    // Walks from the object up to the root, applying each ancestor's scale, then turn, then move.
    // It reads local values only, so a stale world pose can't leak into the expected answer. The
    // results are compared bit for bit, so rearranging this arithmetic can break the test even
    // where the maths is equivalent.
    Vec3 p = o.localPosition();
    for (const kb::Object* a = o.parent(); a; a = a->parent()) p = a->localPosition() + a->localRotation().rotate(a->localScale().scaled(p));
    return p;
}
Quat chainRotation(const kb::Object& o) {
    // The parent's rotation goes on the left, and the recursion groups the product from the root
    // down: (root * mid) * leaf. Another grouping is the same rotation but may round differently,
    // which the bitwise comparison would notice.
    return o.parent() ? chainRotation(*o.parent()) * o.localRotation() : o.localRotation();
}
// Stricter than ==: 0 and -0 count as different, while a NaN equals a NaN of the same bits. This
// works on the bytes, so it needs types made of plain floats without padding.
bool sameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(Quat a, Quat b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct TransformCache : test::SceneTest {};

TEST_F(TransformCache, WorldPosesEqualTheParentChainToTheBitAfterEveryChange) {
    kb::Object* root = engine().createObject("Root");
    kb::Object* mid = engine().createObject("Mid", root);
    kb::Object* leaf = engine().createObject("Leaf", mid);
    kb::Object* other = engine().createObject("Other");
    // Most of these fractions have no exact binary form, so the sums round, and a different order
    // of operations shows in the bits.
    root->setLocalPosition({1.1f, -2.3f, 0.7f});
    mid->setLocalPosition({0.3f, 1.9f, -4.1f});
    leaf->setLocalPosition({-0.77f, 0.13f, 2.2f});
    std::vector<kb::Object*> all{root, mid, leaf, other};

    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    // The steps build on each other and must run in this order: the leaf moves under Other before
    // Other moves, for example. Local and world setters, the physics path and both forms of
    // setParent are each a separate way for a world pose to go stale.
    const Step steps[] = {
        {"move the root", [&] { root->setLocalPosition({3.3f, 0.1f, -1.7f}); }},
        {"turn the middle", [&] { mid->setLocalRotation(Quat::euler(17, 33, 71)); }},
        {"scale the root unevenly", [&] { root->setLocalScale({1.5f, 0.25f, 3}); }},
        {"turn the root", [&] { root->setEulerAngles({0, 0, 12.5f}); }},
        {"place the leaf in the world", [&] { leaf->setPosition({9.1f, -3.3f, 0.4f}); }},
        {"turn the leaf in the world", [&] { leaf->setRotation(Quat::euler(5, 6, 7)); }},
        {"physics moves the middle", [&] { mid->syncPoseFromPhysics({0.5f, 0.25f, 0.125f}, Quat::euler(0, 0, 33)); }},
        {"the leaf changes parent", [&] { leaf->setParent(other); }},
        {"the new parent moves", [&] { other->setLocalPosition({-7, 2, 1}); }},
        {"the middle changes parent, not keeping its place", [&] { mid->setParent(other, false); }},
        {"the old root scales", [&] { root->setLocalScale({2, 2, 2}); }},
        {"the new parent turns", [&] { other->setLocalRotation(Quat::euler(90, 0, 45)); }},
    };
    for (const Step& step : steps) {
        step.apply();
        // Deepest first, so a child is read before its parent has been worked out.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            const kb::Object& o = **it;
            // Reading every object after each step also leaves its world pose worked out, so the
            // next change has an old value to invalidate. A setter that fails to reach its
            // descendants is then caught at the following read.
            EXPECT_TRUE(sameBits(o.position(), chainPosition(o))) << step.what << ": " << o.name();
            EXPECT_TRUE(sameBits(o.rotation(), chainRotation(o))) << step.what << ": " << o.name();
            // The matrix goes through different arithmetic from transformPoint, so the two are
            // held to a tolerance and not to equal bits.
            expectNear(o.worldMatrix().multiplyPoint({0.5f, -1, 2}), o.transformPoint({0.5f, -1, 2}), 1e-4f,
                       std::string(step.what) + ": matrix of " + o.name());
        }
    }
}

// ---- Camera rays -----------------------------------------------------------------------------

struct CameraRays : test::SceneTest {};

TEST_F(CameraRays, ThroughTheCentreAndTheCornersOfTheCanvas) {
    writeScene("s",
               "object Eye tag=MainCamera pos=1,2,3 rot=10,90,0\n"
               "  component Camera projection=perspective fieldOfView=50 nearClip=0.5\n"
               "object Flat pos=4,-1,-10\n"
               "  component Camera size=3\n");
    load("s");
    // Eye is pitched 10 degrees down and turned to face +x, so mixed-up axes can't cancel out as
    // they might for a camera looking along +z.
    const kb::Camera& eye = *engine().find("Eye")->get<kb::Camera>();
    const kb::Object& o = eye.object();
    // The canvas is 1280 by 720, so this is its middle and the ray must run straight along the
    // camera's forward.
    kb::Ray centre = eye.screenPointToRay({640, 360});
    expectNear(centre.direction, o.forward(), 1e-5f, "centre direction");
    expectNear(centre.origin, o.position() + o.forward() * 0.5f, 1e-5f, "starts on the near plane");

    // Every point along a corner's ray shows at that corner of the canvas.
    const kb::Mat4 toClip = eye.projectionMatrix() * eye.viewMatrix();
    // A canvas point with the normalised x and y it must project to. The canvas origin is the
    // bottom-left corner, so (0, 0) pairs with (-1, -1) and (1280, 0) with (1, -1).
    struct Corner {
        kb::Vec2 canvas;
        float nx, ny;
    };
    for (const Corner& c : {Corner{{0, 0}, -1, -1}, Corner{{1280, 720}, 1, 1}, Corner{{1280, 0}, 1, -1}}) {
        kb::Ray r = eye.screenPointToRay(c.canvas);
        EXPECT_NEAR(r.direction.length(), 1, 1e-5f);
        // Distance 0 tests the ray's origin by itself; the longer distances magnify any error in
        // its direction.
        for (float d : {0.f, 10.f, 200.f}) {
            Vec3 ndc = toClip.multiplyPoint(r.at(d));
            EXPECT_NEAR(ndc.x, c.nx, 1e-4f) << c.canvas.x << "," << c.canvas.y << " at " << d;
            EXPECT_NEAR(ndc.y, c.ny, 1e-4f) << c.canvas.x << "," << c.canvas.y << " at " << d;
        }
    }
    // The bottom-left corner of a camera turned to face +x lies ahead, to its left (+z) and below.
    kb::Ray low = eye.screenPointToRay({0, 0});
    EXPECT_GT(low.direction.x, 0);
    EXPECT_GT(low.direction.z, 0);

    // Orthographic: parallel rays down +z, from where the 2D view shows that point.
    const kb::Camera& flat = *engine().find("Flat")->get<kb::Camera>();
    kb::Ray corner = flat.screenPointToRay({0, 0});
    expectNear(corner.direction, {0, 0, 1}, 1e-6f, "ortho direction");
    // Size is half the view's height, so the half width is 3 * 16/9, about 5.33, and the corner is
    // at x = 4 - 5.33 = -1.33 and y = -1 - 3 = -4. The scene sets no nearClip for Flat; the ray
    // starts at the default of 0.3 ahead of z = -10.
    expectNear(corner.origin, {4 - 3 * 16.f / 9, -1 - 3, -10 + 0.3f}, 1e-5f, "ortho corner");
    expectNear(flat.screenPointToRay({640, 360}).origin, {4, -1, -9.7f}, 1e-5f, "ortho centre");
}

// ---- The 3D pass of the draw list --------------------------------------------------------------

struct DrawList3D : test::SceneTest {
    // Kept between builds, not made anew, so a test can see what a rebuild replaces and whether it
    // reuses the storage.
    kb::DrawList list;
    void build() { kb::buildDrawList(engine(), list); }
};

TEST_F(DrawList3D, CameraLightAndMeshesOpaqueThenSeeThroughFarthestFirst) {
    // NearGlass is listed before FarGlass, so the expected order can't come from scene order. Off,
    // Hidden and Clear are three separate grounds for leaving a mesh out: a disabled component, an
    // object not shown, and zero alpha.
    writeScene("s",
               "object Cam tag=MainCamera pos=0,1,-10\n"
               "  component Camera projection=perspective fieldOfView=45 nearClip=0.1 farClip=500 fog=true fogColor=#808080 fogStart=5 fogEnd=50\n"
               "object Sun rot=90,0,0\n"
               "  component DirectionalLight intensity=0.5 color=#ff8000 ambient=#202020\n"
               "object Moon\n"
               "  component DirectionalLight\n"
               "object Box pos=0,0,5 scale=2,1,1\n"
               "  component MeshRenderer mesh=cube color=#ff0000\n"
               "object NearGlass pos=0,0,1\n"
               "  component MeshRenderer mesh=quad color=#ffffff40\n"
               "object FarGlass pos=0,0,20\n"
               "  component MeshRenderer mesh=sphere color=#00ff0080\n"
               "object Off\n"
               "  component MeshRenderer mesh=capsule\n"
               "object Hidden shown=false\n"
               "  component MeshRenderer mesh=cylinder\n"
               "object Clear\n"
               "  component MeshRenderer color=#ffffff00\n");
    load("s");
    engine().find("Off")->get<kb::MeshRenderer>()->setEnabled(false);
    build();

    const kb::Camera& cam = *engine().find("Cam")->get<kb::Camera>();
    EXPECT_TRUE(list.camera.perspective);
    EXPECT_EQ(list.camera.view, cam.viewMatrix());
    EXPECT_EQ(list.camera.projection, cam.projectionMatrix());
    expectNear(list.camera.position, {0, 1, -10}, 0, "camera");
    EXPECT_TRUE(list.camera.fog);
    EXPECT_FLOAT_EQ(list.camera.fogStart, 5);
    EXPECT_FLOAT_EQ(list.camera.fogEnd, 50);
    // The first light in scene order, shining along its forward (straight down).
    expectNear(list.light.direction, {0, -1, 0}, 1e-6f, "light");
    EXPECT_FLOAT_EQ(list.light.intensity, 0.5f);
    // The hex byte 80 is 128, hence 128/255 and not 0.5. The colour gives no alpha byte, so alpha
    // is 1.
    EXPECT_EQ(list.light.color, (kb::Color{1, 128 / 255.f, 0, 1}));

    ASSERT_EQ(list.opaque.size(), 1u) << "switched off, hidden and fully clear meshes are not drawn";
    EXPECT_EQ(list.opaque[0].mesh, kb::MeshId::Cube);
    EXPECT_EQ(list.opaque[0].world, engine().find("Box")->worldMatrix());
    ASSERT_EQ(list.blended.size(), 2u);
    EXPECT_EQ(list.blended[0].mesh, kb::MeshId::Sphere) << "farthest first";
    EXPECT_EQ(list.blended[1].mesh, kb::MeshId::Quad);
    // Depth is measured along the camera's forward: 1 - (-10) = 11. The straight distance, with
    // the camera one unit higher, would be about 11.05. By the same measure FarGlass is at 30 and
    // is drawn first.
    EXPECT_FLOAT_EQ(list.blended[1].depth, 11);

    // Switching a renderer off and on, and fading one to opaque, moves it between the passes.
    engine().find("Off")->get<kb::MeshRenderer>()->setEnabled(true);
    engine().find("NearGlass")->get<kb::MeshRenderer>()->color.a = 1;
    build();
    // Box, Off and the now opaque NearGlass. Only FarGlass is left in the blended list.
    EXPECT_EQ(list.opaque.size(), 3u);
    EXPECT_EQ(list.blended.size(), 1u);
    EXPECT_EQ(engine().find("NearGlass")->get<kb::MeshRenderer>()->opacity(), 1.f);

    // A steady scene reuses the lists' storage.
    const kb::MeshInstance* opaque = list.opaque.data();
    build();
    EXPECT_EQ(list.opaque.data(), opaque);
}

// The camera at the origin looks down +z, 60 degrees high and about 91 wide,
// fog from 5 to 50: a mesh wholly outside that view, or wholly past the fog's
// end (where it would show nothing but the fog's colour), is left out; one with
// any part inside stays, whatever its mesh's size and shape.
TEST_F(DrawList3D, MeshesOutOfViewOrLostInTheFogAreLeftOut) {
    struct Case {
        const char* name;
        const char* object;  // position, scale and renderer
        bool drawn;
    };
    const Case cases[] = {
        {"Ahead", "pos=0,0,10\n  component MeshRenderer mesh=cube", true},
        {"Behind", "pos=0,0,-3\n  component MeshRenderer mesh=sphere", false},
        {"BehindButBigEnoughToReach", "pos=0,0,-3 scale=8,8,8\n  component MeshRenderer mesh=sphere", true},
        {"FarLeft", "pos=-30,0,10\n  component MeshRenderer mesh=cube", false},
        {"CentreOffTheLeftEdgeCornerIn", "pos=-12,0,10 scale=4,4,4\n  component MeshRenderer mesh=cube", true},
        {"Overhead", "pos=0,30,10\n  component MeshRenderer mesh=cube", false},
        {"TallCapsuleReachingDownIntoView", "pos=0,10,10 scale=1,5,1\n  component MeshRenderer mesh=capsule", true},
        {"PastTheFog", "pos=0,0,60\n  component MeshRenderer mesh=sphere", false},
        {"PastTheFogGlass", "pos=0,0,70\n  component MeshRenderer mesh=sphere color=#ffffff80", false},
        {"BigOneReachingBackIntoTheFog", "pos=0,0,52 scale=8,8,8\n  component MeshRenderer mesh=sphere", true},
        {"ChildOfAMovedParent", "pos=0,0,200\n  object Inner pos=0,0,-190\n    component MeshRenderer mesh=cube", true},
    };
    std::string scene =
        "object Cam tag=MainCamera\n"
        "  component Camera projection=perspective fieldOfView=60 nearClip=0.3 farClip=1000 fog=true fogStart=5 fogEnd=50\n";
    for (const Case& c : cases) scene += std::string("object ") + c.name + " " + c.object + "\n";
    writeScene("s", scene);
    load("s");
    auto drawn = [&](const kb::Object* o) {
        for (const auto* v : {&list.opaque, &list.blended})
            for (const kb::MeshInstance& m : *v)
                if (m.world == o->worldMatrix()) return true;
        return false;
    };
    auto find = [&](const Case& c) {
        kb::Object* o = engine().find(c.name);
        return o->get<kb::MeshRenderer>() ? o : o->child(0);
    };
    build();
    for (const Case& c : cases) EXPECT_EQ(drawn(find(c)), c.drawn) << c.name;

    // Without fog the far ones show again; the ones out of view stay out.
    engine().find("Cam")->get<kb::Camera>()->fog = false;
    build();
    for (const Case& c : cases)
        EXPECT_EQ(drawn(find(c)), c.drawn || std::string(c.name).starts_with("PastTheFog")) << c.name << ", no fog";
}

// A round mesh is drawn as finely as its size on screen needs: a sphere of
// diameter 1 seen by a 60-degree camera is about 468 / distance pixels across
// its radius in a 1080-line picture; one the camera is inside of, finest.
TEST_F(DrawList3D, RoundMeshesFarAwayAreDrawnWithFewerSides) {
    struct Case {
        float z;
        int detail;
    };
    const Case cases[] = {{0.2f, 0}, {5, 0}, {30, 0}, {40, 1}, {60, 1}, {90, 2}, {400, 2}};
    std::string scene = "object Cam tag=MainCamera\n  component Camera projection=perspective fieldOfView=60 farClip=1000\n";
    for (const Case& c : cases)
        scene += "object S pos=0,0," + std::to_string(c.z) + "\n  component MeshRenderer mesh=sphere\n";
    writeScene("s", scene);
    load("s");
    build();
    ASSERT_EQ(list.opaque.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.opaque[i].detail, cases[i].detail) << "at distance " << cases[i].z;
    const int edges[][2] = {{0, 2}, {5, 2}, {6, 1}, {13, 1}, {14, 0}, {100, 0}};
    for (const auto& e : edges) EXPECT_EQ(kb::meshDetailFor(static_cast<float>(e[0])), e[1]) << e[0] << " pixels";
}

TEST_F(DrawList3D, WithoutALightColoursShowAsTheyAreAndTheRideGetsNoThreeDPass) {
    writeScene("s",
               "object Cam tag=MainCamera pos=0,0,-10\n"
               "  component Camera size=5\n"
               "object Box\n"
               "  component MeshRenderer\n");
    load("s");
    build();
    EXPECT_FALSE(list.camera.perspective);
    EXPECT_FLOAT_EQ(list.light.intensity, 0);
    // With the light's intensity at 0, white ambient multiplies a mesh's colour by 1 and leaves it
    // unchanged.
    EXPECT_EQ(list.light.ambient, (kb::Color{1, 1, 1, 1}));
    EXPECT_EQ(list.opaque.size(), 1u) << "an orthographic camera sees meshes too";

    engine().find("Box")->setShown(false);
    build();
    // Hiding the only mesh must empty the lists left by the previous build, which a builder that
    // only appends would not do.
    EXPECT_FALSE(list.has3D());
}

TEST_F(DrawList3D, BadMeshAndProjectionNamesAreLoadErrorsNamingTheLine) {
    struct Case {
        const char* scene;
        const char* says;
    };
    const Case cases[] = {
        {"object A\n  component MeshRenderer mesh=pyramid\n",
         "s.scene:2: object 'A' component MeshRenderer field 'mesh': 'pyramid' is not one of cube, sphere, capsule, cylinder, quad, cone, bell"},
        {"object A\n  component MeshRenderer shine=1.5\n", "field 'shine': '1.5' is out of range"},
        {"object A\n  component MeshRenderer glow=-0.1\n", "field 'glow': '-0.1' is out of range"},
        {"object A\n  component Sky sunSize=90\n", "field 'sunSize': '90' is out of range"},
        {"object A\n  component Camera projection=fisheye\n", "field 'projection': 'fisheye' is not one of orthographic, perspective"},
        {"object A\n  component Camera fieldOfView=0\n", "field 'fieldOfView': '0' is out of range"},
    };
    for (const Case& c : cases) {
        writeScene("s", c.scene);
        try {
            load("s");
            ADD_FAILURE() << "loaded: " << c.scene;
        } catch (const kb::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// ---- The terrain's mesh ------------------------------------------------------------------------

// The mesh's vertex over world (x, z), if it has one there.
const kb::MeshVertex* vertexAt(const kb::MeshData& m, float x, float z) {
    // Positions are those stored in the mesh, before the instance's world matrix: Ground stands at
    // x 10, yet its first sample is looked up at x 0. The pointer leads into the mesh's vertex
    // array, so it must not be kept past a rebuild.
    for (const kb::MeshVertex& v : m.vertices)
        if (std::fabs(v.position.x - x) < 1e-3f && std::fabs(v.position.z - z) < 1e-3f) return &v;
    return nullptr;
}

TEST_F(DrawList3D, TerrainMeshStandsRaisedBlocksOnSharpWallsAndFollowsFlushes) {
    writeScene("s",
               "object Cam tag=MainCamera pos=0,30,-20 rot=30,0,0\n"
               "  component Camera projection=perspective\n"
               "object Ground pos=10,0,5\n"
               "  component Terrain resolution=65 size=64,32,128\n"
               "  component TerrainMeshRenderer maxLines=17 lowColor=#000000 highColor=#ffffff\n");
    load("s");
    kb::Object* ground = engine().find("Ground");
    // 65 samples span 64 units in x and 128 in z, so neighbours are 1 apart in x and 2 apart in z.
    // Heights are fractions of 32.
    kb::Terrain& t = *ground->get<kb::Terrain>();
    build();
    ASSERT_EQ(list.terrains.size(), 1u);
    EXPECT_EQ(list.terrains[0].mesh->vertices.size(), 4u) << "a flat map is one quad";
    EXPECT_EQ(list.terrains[0].world, kb::Mat4::translation({10, 0, 5})) << "the corner sits at the object";
    const uint64_t firstVersion = list.terrains[0].version;

    // A block of samples x 20..29, z 8..40 raised to half height: the mesh has
    // both samples of each step, so the wall is one sample wide as the collider's.
    kb::HeightGrid block(10, 33, 0.5f);
    t.setHeights(20, 8, block);
    // refresh alone must not change the drawn mesh; the version stays the same until flush.
    t.refresh();
    build();
    EXPECT_EQ(list.terrains[0].version, firstVersion) << "nothing shows before the flush";
    t.flush();
    build();
    const kb::MeshData& m = *list.terrains[0].mesh;
    EXPECT_NE(list.terrains[0].version, firstVersion);
    // Each step needs a line on both sides, 19|20 and 29|30 in x and 7|8 and 40|41 in z, plus the
    // outer edges. Six lines each way give 6 * 6 = 36 vertices.
    EXPECT_EQ(m.vertices.size(), 36u) << "lines at x 0,19,20,29,30,64 and z 0,7,8,40,41,64";
    // x and z are sample indexes, while height is in world units. The probes sit on both sides of
    // the block's steps, so a wall shifted by one sample fails.
    struct Probe {
        int x, z;
        float height;
    };
    for (const Probe& p : {Probe{19, 8, 0}, Probe{20, 8, 16}, Probe{29, 40, 16}, Probe{30, 40, 0}, Probe{20, 7, 0},
                           Probe{20, 41, 0}, Probe{64, 64, 0}}) {
        // z is doubled because samples are 2 units apart that way; sample z 8 is at 16.
        const kb::MeshVertex* v = vertexAt(m, static_cast<float>(p.x), static_cast<float>(p.z) * 2);
        ASSERT_NE(v, nullptr) << p.x << "," << p.z;
        EXPECT_FLOAT_EQ(v->position.y, p.height) << p.x << "," << p.z;
    }
    // The block's top is shaded flat and lit from above, in the high colour; the floor is in the low one.
    const kb::MeshVertex* top = vertexAt(m, 20, 16);
    expectNear(top->normal, {0, 1, 0}, 1e-6f, "top");
    // The colour is packed with red in the top byte and alpha in the lowest, so opaque black is
    // 0x000000ff. White is expected at 16 units, half the terrain's full height, so the ramp must
    // reach highColor by there.
    EXPECT_EQ(top->rgba, 0xffffffffu);
    EXPECT_EQ(vertexAt(m, 0, 0)->rgba, 0x000000ffu);
    // The quad from the floor at x 19 up to the block at x 20 is a wall facing -x.
    EXPECT_LT(vertexAt(m, 19, 16)->normal.x, -0.99f);
    // Triangles wind counter-clockwise round their normals (seen from above, the top faces up).
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const Vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                   c = m.vertices[m.indices[i + 2]].position;
        // The y part of the cross product is positive when a triangle winds counter-clockwise seen
        // from above. Zero passes, so a triangle seen exactly edge-on is allowed.
        ASSERT_GE(kb::cross(b - a, c - a).y, 0) << "triangle " << i / 3;
    }

    // Heights that change everywhere get an even grid of maxLines a side.
    kb::HeightGrid hills = t.heights(0, 0, 65, 65);
    for (int z = 0; z < 65; ++z)
        for (int x = 0; x < 65; ++x) hills.at(z, x) = 0.5f + 0.25f * std::sin(static_cast<float>(x * z) * 0.01f);
    // The sine of x * z varies along both axes, so keeping each line where heights change would
    // take far more than 17. The 64 intervals are cut to 16 of 4 samples each, which makes 17
    // lines a side.
    t.setHeights(0, 0, hills);
    t.flush();
    build();
    EXPECT_EQ(list.terrains[0].mesh->vertices.size(), 17u * 17u);

    ground->get<kb::TerrainMeshRenderer>()->setEnabled(false);
    build();
    EXPECT_TRUE(list.terrains.empty());
}

TEST(BuiltinMeshes, ClosedAndWoundOutwardsAtTheirSizes) {
    struct Case {
        kb::MeshId id;
        const char* name;
        Vec3 extent;  // half size along x, y, z
    };
    const Case cases[] = {
        {kb::MeshId::Cube, "cube", {0.5f, 0.5f, 0.5f}},       {kb::MeshId::Sphere, "sphere", {0.5f, 0.5f, 0.5f}},
        {kb::MeshId::Capsule, "capsule", {0.5f, 1, 0.5f}},   {kb::MeshId::Cylinder, "cylinder", {0.5f, 1, 0.5f}},
        {kb::MeshId::Quad, "quad", {0.5f, 0.5f, 0}},         {kb::MeshId::Cone, "cone", {0.5f, 1, 0.5f}},
        {kb::MeshId::Bell, "bell", {0.5f, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        kb::MeshId byName{};
        ASSERT_TRUE(kb::meshByName(c.name, byName));
        EXPECT_EQ(byName, c.id);
        // Every level of detail has the same extent and winding, the coarser ones fewer triangles
        // (the cube and the quad have no fewer to give).
        const bool round = c.id != kb::MeshId::Cube && c.id != kb::MeshId::Quad;
        for (int detail = 0; detail < kb::kMeshDetails; ++detail) {
            const std::string what = std::string(c.name) + " at detail " + std::to_string(detail);
            const kb::MeshData& m = kb::builtinMesh(c.id, detail);
            if (detail > 0) {
                const size_t finer = kb::builtinMesh(c.id, detail - 1).indices.size();
                if (round) EXPECT_LT(m.indices.size(), finer) << what;
                else EXPECT_EQ(m.indices.size(), finer) << what;
            }
            Vec3 hi{};
            for (const kb::MeshVertex& v : m.vertices) {
                hi = {std::max(hi.x, std::fabs(v.position.x)), std::max(hi.y, std::fabs(v.position.y)),
                      std::max(hi.z, std::fabs(v.position.z))};
                EXPECT_NEAR(v.normal.length(), 1, 1e-5f) << what;
            }
            expectNear(hi, c.extent, 1e-5f, what.c_str());
            ASSERT_EQ(m.indices.size() % 3, 0u);
            for (size_t i = 0; i < m.indices.size(); i += 3) {
                const kb::MeshVertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]], &d = m.vertices[m.indices[i + 2]];
                Vec3 n = kb::cross(b.position - a.position, d.position - a.position);
                ASSERT_GT(kb::dot(n, a.normal + b.normal + d.normal), 0) << what << " triangle " << i / 3;
            }
        }
    }
    kb::MeshId none{};
    EXPECT_FALSE(kb::meshByName("pyramid", none));
}

}  // namespace
