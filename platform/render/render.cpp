// The renderer's components and the frame's draw list: the walk over the scene
// that hands each shown object to the 2D world (draw_list_2d.cpp), the 3D pass
// (draw_list_3d.cpp) and the interface (ui_draw.cpp). Sprite files are read in
// shape_file.cpp.
//
// Sections: colours; component declarations; camera and interface rects; the
// frame's draw list.
#include "platform/render/render.h"

#include <algorithm>
#include <cmath>

#include "platform/render/draw_build.h"
#include "platform/render/draw_list.h"
#include "platform/core/engine.h"
#include "platform/ui/event_system.h"
#include "platform/render/render3d.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets.h"

namespace kb {

// ---- Colours --------------------------------------------------------------------------------

static uint32_t toByte(float v) { return static_cast<uint32_t>(std::lround(clamp(v, 0.f, 1.f) * 255.f)); }

uint32_t packColor(Color c) { return toByte(c.r) << 24 | toByte(c.g) << 16 | toByte(c.b) << 8 | toByte(c.a); }

namespace draw {

uint32_t tint(uint32_t rgba, Color c) {
    auto ch = [&](int shift, float f) {
        return toByte(static_cast<float>((rgba >> shift) & 0xff) / 255.f * f) << shift;
    };
    return ch(24, c.r) | ch(16, c.g) | ch(8, c.b) | ch(0, c.a);
}

bool isWhite(Color c) { return c.r >= 1 && c.g >= 1 && c.b >= 1 && c.a >= 1; }

void addQuad(std::vector<Vertex>& out, Vec2 a, Vec2 b, Vec2 c, Vec2 d, uint32_t rgba) {
    out.push_back({a.x, a.y, rgba});
    out.push_back({b.x, b.y, rgba});
    out.push_back({c.x, c.y, rgba});
    out.push_back({a.x, a.y, rgba});
    out.push_back({c.x, c.y, rgba});
    out.push_back({d.x, d.y, rgba});
}

}  // namespace draw

// ---- Component declarations -------------------------------------------------------------------

void Camera::declare(Fields<Camera>& f) {
    // Half the height the view shows, in world units: nothing shows at 0 or below.
    f.add("size", &Camera::size, FieldRange::aboveUpTo(0, 1e5)).add("background", &Camera::background);
    f.add("projection", &Camera::projection, {"orthographic", "perspective"})
        .add("fieldOfView", &Camera::fieldOfView, FieldRange::aboveUpTo(0, 179))
        .add("nearClip", &Camera::nearClip, FieldRange::aboveUpTo(0, 1e6))
        .add("farClip", &Camera::farClip, FieldRange::aboveUpTo(0, 1e6))
        .add("fog", &Camera::fog)
        .add("fogColor", &Camera::fogColor)
        .add("fogStart", &Camera::fogStart)
        .add("fogEnd", &Camera::fogEnd);
    f.rule({"nearClip", "farClip"}, +[](const Camera& c) -> std::string {
        return c.nearClip < c.farClip ? "" : cat("nearClip ", c.nearClip, " is not nearer than farClip ", c.farClip);
    });
}

void MeshRenderer::declare(Fields<MeshRenderer>& f) {
    f.add("mesh", &MeshRenderer::mesh, {"cube", "sphere", "capsule", "cylinder", "quad", "cone", "bell"})
        .add("color", &MeshRenderer::color)
        .add("texture", &MeshRenderer::texture)
        .add("textureScale", &MeshRenderer::textureScale, FieldRange::atLeast(0))
        .add("shine", &MeshRenderer::shine, FieldRange::between(0, 1))
        .add("glow", &MeshRenderer::glow, FieldRange::between(0, 1));
}

void Sky::declare(Fields<Sky>& f) {
    f.add("topColor", &Sky::topColor)
        .add("horizonColor", &Sky::horizonColor)
        .add("groundColor", &Sky::groundColor)
        .add("sunColor", &Sky::sunColor)
        .add("sunSize", &Sky::sunSize, FieldRange::between(0, 45))
        .add("hillColor", &Sky::hillColor)
        .add("hillHeight", &Sky::hillHeight, FieldRange::between(0, 45));
}

void DirectionalLight::declare(Fields<DirectionalLight>& f) {
    f.add("color", &DirectionalLight::color)
        .add("intensity", &DirectionalLight::intensity, FieldRange::atLeast(0))
        .add("ambient", &DirectionalLight::ambient);
}

void TerrainMeshRenderer::declare(Fields<TerrainMeshRenderer>& f) {
    f.add("lowColor", &TerrainMeshRenderer::lowColor)
        .add("highColor", &TerrainMeshRenderer::highColor)
        .add("maxLines", &TerrainMeshRenderer::maxLines, FieldRange::between(2, 4097))
        .add("smoothing", &TerrainMeshRenderer::smoothing, FieldRange::between(0, 1000))
        .add("topTexture", &TerrainMeshRenderer::topTexture)
        .add("sideTexture", &TerrainMeshRenderer::sideTexture)
        .add("textureScale", &TerrainMeshRenderer::textureScale, FieldRange::between(0.01f, 10000));
}

void SpriteRenderer::declare(Fields<SpriteRenderer>& f) {
    f.add("sprite", &SpriteRenderer::sprite)
        .add("color", &SpriteRenderer::color)
        .add("flipX", &SpriteRenderer::flipX)
        .add("order", &SpriteRenderer::order);
}

void SpriteRenderer::onCreate() {
    if (!sprite.empty()) loadShape(sprite);
}

void Image::onCreate() {
    if (!sprite.empty()) loadShape(sprite);
}

void TrackRenderer::declare(Fields<TrackRenderer>& f) {
    f.add("points", &TrackRenderer::points).add("fill", &TrackRenderer::fill).add("surface", &TrackRenderer::surface);
    f.add("surfaceWidth", &TrackRenderer::surfaceWidth).add("depth", &TrackRenderer::depth).add("order", &TrackRenderer::order);
}

void TerrainRenderer::declare(Fields<TerrainRenderer>& f) {
    f.add("points", &TerrainRenderer::points)
        .add("fill", &TerrainRenderer::fill)
        .add("surface", &TerrainRenderer::surface)
        .add("surfaceWidth", &TerrainRenderer::surfaceWidth)
        .add("depth", &TerrainRenderer::depth)
        .add("order", &TerrainRenderer::order);
}

void UIRect::declare(Fields<UIRect>& f) { f.add("size", &UIRect::size); }

void TextLabel::declare(Fields<TextLabel>& f) {
    f.add("text", &TextLabel::text)
        .add("fontSize", &TextLabel::fontSize)
        .add("color", &TextLabel::color)
        .add("align", &TextLabel::align)
        .add("shadow", &TextLabel::shadow)
        .add("wrap", &TextLabel::wrap);
}

void Image::declare(Fields<Image>& f) {
    f.add("color", &Image::color).add("corner", &Image::corner).add("sprite", &Image::sprite).add("flipX", &Image::flipX);
}

// ---- Camera and interface rects -------------------------------------------------------------------

namespace {
// Scene-order search for the main camera without building any list.
void findCameras(const Object& o, Camera*& first, Camera*& tagged) {
    if (!o.shown() || tagged) return;
    for (auto& c : o.components()) {
        auto* cam = dynamic_cast<Camera*>(c.get());
        if (!cam || !cam->active()) continue;
        if (!first) first = cam;
        if (o.tag() == "MainCamera") {
            tagged = cam;
            return;
        }
    }
    for (int i = 0; i < o.childCount() && !tagged; ++i) findCameras(*o.child(i), first, tagged);
}
}  // namespace

Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    Camera *first = nullptr, *tagged = nullptr;
    for (Object* r : Engine::get().roots()) {
        findCameras(*r, first, tagged);
        if (tagged) return tagged;
    }
    return first;
}

// The canvas is 16:9 whatever the window: the letterbox keeps it so.
constexpr float kCanvasAspect = kCanvasWidth / kCanvasHeight;

Mat4 Camera::viewMatrix() const { return Mat4::view(object().position(), object().rotation()); }

Mat4 Camera::projectionMatrix() const {
    if (perspective()) return Mat4::perspective(fieldOfView, kCanvasAspect, nearClip, farClip);
    return Mat4::orthographic(size * kCanvasAspect, size, nearClip, farClip);
}

Ray Camera::screenPointToRay(Vec2 p) const {
    // The point in view space on the near plane, from its place on the canvas (-1 to 1 each way).
    const float nx = p.x / kCanvasWidth * 2.f - 1.f, ny = p.y / kCanvasHeight * 2.f - 1.f;
    const Quat turn = object().rotation();
    Vec3 nearPoint, direction{0, 0, 1};
    if (perspective()) {
        const float halfH = std::tan(fieldOfView * 0.5f * kDegToRad) * nearClip;
        nearPoint = {nx * halfH * kCanvasAspect, ny * halfH, nearClip};
        direction = normalize(nearPoint);
    } else {
        nearPoint = {nx * size * kCanvasAspect, ny * size, nearClip};
    }
    return {object().position() + turn.rotate(nearPoint), normalize(turn.rotate(direction))};
}

Vec2 UIRect::center() const { return object().position().xy(); }

Vec2 UIRect::worldSize() const {
    Vec2 s = size;
    for (const Object* o = &object(); o; o = o->parent()) s = {s.x * std::fabs(o->localScale().x), s.y * std::fabs(o->localScale().y)};
    return s;
}

float Image::drawnCorner() const {
    const UIRect* r = object().get<UIRect>();
    if (!r || r->size.x == 0 || r->size.y == 0) return corner;
    const Vec2 ws = r->worldSize();
    return corner * std::min(std::fabs(ws.x / r->size.x), std::fabs(ws.y / r->size.y));
}

bool UIRect::contains(Vec2 p) const {
    Vec2 c = center();
    Vec2 ws = worldSize();
    return std::fabs(p.x - c.x) <= ws.x / 2 && std::fabs(p.y - c.y) <= ws.y / 2;
}

void drawOverlay(Color color, int depth) {
    if (!Engine::exists()) return;
    if (RenderBackend* r = Engine::get().renderer()) r->overlay.push_back({color, depth});
}


// ---- The frame's draw list --------------------------------------------------------------------

namespace {

using draw::BuildScratch;
using draw::PendingClip;

void visit(const Object& o, DrawList& out, BuildScratch& s) {
    if (!o.shown()) return;
    if (s.world) {
        draw::collectWorld(o, s);
        draw::collect3D(o, out, s);
    }
    // A scroll view's content, background and all, is cut to the view.
    bool clipped = false;
    for (const PendingClip& p : s.pendingClips)
        if (p.content == &o) {
            draw::noteClip(p.view, out, s);
            clipped = true;
            break;
        }
    bool viewPending = draw::noteWidgets(o, out, s);
    for (int i = 0; i < o.childCount(); ++i) visit(*o.child(i), out, s);
    if (viewPending) s.pendingClips.pop_back();
    if (clipped) draw::noteClipEnd(out, s);
}

// The overlay quads that show, deepest first (equal depths in the order queued):
// none that is fully clear, none under an opaque one. True when one is opaque.
bool orderOverlay(DrawList& out) {
    auto& order = out.overlayOrder;
    order.clear();
    for (size_t i = 0; i < out.overlay.size(); ++i)
        if ((packColor(out.overlay[i].color) & 0xffu) != 0) order.push_back(static_cast<int>(i));
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        int da = out.overlay[static_cast<size_t>(a)].depth, db = out.overlay[static_cast<size_t>(b)].depth;
        return da != db ? da > db : a < b;
    });
    size_t from = 0;
    for (size_t k = 0; k < order.size(); ++k)
        if ((packColor(out.overlay[static_cast<size_t>(order[k])].color) & 0xffu) == 0xffu) from = k + 1;
    if (from == 0) return false;
    order.erase(order.begin(), order.begin() + static_cast<long>(from - 1));
    return true;
}

}  // namespace

void buildDrawList(Engine& engine, DrawList& out) {
    static BuildScratch s;
    // What physics moved is drawn between its last two steps; the real poses
    // are back before anything else runs, a bad sprite file included.
    struct DrawnPoses {
        Engine& engine;
        explicit DrawnPoses(Engine& e) : engine(e) { engine.showDrawnPoses(); }
        ~DrawnPoses() { engine.showRealPoses(); }
    } drawn(engine);
    // Last frame's world and interface notes are kept to tell what changed.
    // (Copied, not swapped: each buffer keeps its storage from frame to frame.)
    out.lastWorldDraws = out.worldDraws;
    out.lastInstances = out.instances;
    out.lastWorld = out.world;
    out.lastUiItems = out.uiItems;
    out.worldDraws.clear();
    out.instances.clear();
    out.world.clear();
    out.uiItems.clear();
    out.overlay.clear();
    const Vec2 lastCenter = out.cameraCenter;
    const float lastHalfHeight = out.cameraHalfHeight;
    const Color lastClear = out.clear;
    const bool last3D = out.has3D();
    s.items.clear();
    s.pendingClips.clear();
    s.clipDepth = 0;
    s.textsUsed = 0;
    s.textsChanged = false;
    s.selected = engine.eventSystem().selected();

    Camera* cam = Camera::main();
    s.world = cam != nullptr;
    if (cam) {
        out.cameraCenter = cam->object().position().xy();
        out.cameraHalfHeight = cam->size;
        out.clear = cam->background;
        Vec2 half{cam->size * kCanvasWidth / kCanvasHeight, cam->size};
        s.viewMin = out.cameraCenter - half;
        s.viewMax = out.cameraCenter + half;
    } else {
        // Without a camera nothing of the world is seen.
        out.clear = {0, 0, 0, 1};
    }
    draw::begin3D(cam, out, s);

    // A sprite file that cannot be read ends the run like any other bad asset.
    try {
        // Banners come after the scene and overlays (ads, the games service's
        // screens) after both, so each lies on top of what is under it.
        for (Object* r : engine.roots())
            if (!r->onTop() && !r->floating()) visit(*r, out, s);
        for (Object* r : engine.roots())
            if (!r->onTop() && r->floating()) visit(*r, out, s);
        for (Object* r : engine.roots())
            if (r->onTop()) visit(*r, out, s);
        draw::emitWorld(out, s);
    } catch (const FieldError& e) {
        throw AssetError(e.what());
    }
    draw::finish3D(out, s);

    // The interface is made again only when what it is made from has changed.
    if (s.textsUsed != out.texts.size()) {
        out.texts.resize(s.textsUsed);
        s.textsChanged = true;
    }
    if (s.textsChanged) ++out.textVersion;
    if (out.uiItems != out.lastUiItems) {
        draw::makeInterface(out);
        ++out.uiVersion;
    }
    // So is the world's picture, which the backend may keep while it stands still.
    if (out.has3D() || last3D || !(out.cameraCenter == lastCenter) || out.cameraHalfHeight != lastHalfHeight ||
        !(out.clear == lastClear) || out.worldDraws != out.lastWorldDraws || out.instances != out.lastInstances ||
        out.world != out.lastWorld)
        ++out.worldVersion;

    if (RenderBackend* r = engine.renderer()) out.overlay.assign(r->overlay.begin(), r->overlay.end());
    // An opaque layer over the whole canvas hides what is under it.
    const bool overlayCovers = orderOverlay(out);
    out.sceneCovered = overlayCovers || out.uiCover >= 0;
    out.uiFrom = overlayCovers ? static_cast<int>(out.uiCommands.size()) : std::max(0, out.uiCover);
}

}  // namespace kb
