// The 2D world of the frame's draw list: sprites, ground and track ribbons as
// world-space triangles, in draw order.
#include <algorithm>
#include <cmath>

#include "platform/draw_build.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace kb::draw {

namespace {

// The affine map of an object's pose onto the view plane.
struct Pose2 {
    Vec2 origin;
    float c = 1, s = 0;
    Vec2 scale{1, 1};
    explicit Pose2(const Object& o) {
        origin = o.position().xy();
        float a = o.rotation().zAngle() * kDegToRad;
        c = std::cos(a);
        s = std::sin(a);
        for (const Object* p = &o; p; p = p->parent()) scale = {scale.x * p->localScale().x, scale.y * p->localScale().y};
    }
    Vec2 apply(Vec2 local) const {
        Vec2 v{local.x * scale.x, local.y * scale.y};
        return {origin.x + c * v.x - s * v.y, origin.y + s * v.x + c * v.y};
    }
};

void emitSprite(const SpriteRenderer& sr, std::vector<Vertex>& out, const BuildScratch& s) {
    if (sr.sprite.empty()) return;
    const ShapeMesh& mesh = loadShape(sr.sprite);
    Pose2 pose(sr.object());
    // Off-screen sprites (most backdrop tiles) cost nothing.
    float reach = std::max({std::fabs(mesh.min.x), std::fabs(mesh.max.x), std::fabs(mesh.min.y), std::fabs(mesh.max.y)}) *
                  std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.y)) * 1.5f;
    if (pose.origin.x + reach < s.viewMin.x || pose.origin.x - reach > s.viewMax.x || pose.origin.y + reach < s.viewMin.y ||
        pose.origin.y - reach > s.viewMax.y)
        return;
    float flip = sr.flipX ? -1.f : 1.f;
    bool plain = isWhite(sr.color);
    for (const Vertex& v : mesh.triangles) {
        Vec2 w = pose.apply({v.x * flip, v.y});
        out.push_back({w.x, w.y, plain ? v.rgba : tint(v.rgba, sr.color)});
    }
}

template <class Visible>
void emitBand(const std::vector<Vec2>& pts, float width, uint32_t rgba, std::vector<Vertex>& out, BuildScratch& s,
              Visible visible);

// Whether the segment from a to b can be seen (with a metre to spare).
bool segmentInView(Vec2 a, Vec2 b, const BuildScratch& s) {
    return std::max(a.x, b.x) >= s.viewMin.x - 1 && std::min(a.x, b.x) <= s.viewMax.x + 1;
}

void emitTerrain(const TerrainRenderer& t, std::vector<Vertex>& out, BuildScratch& s) {
    if (t.points.size() < 2) return;
    Pose2 pose(t.object());
    auto& pts = s.points;
    pts.clear();
    float minY = 0;
    for (const Vec2& p : t.points) {
        pts.push_back(pose.apply(p));
        minY = pts.size() == 1 ? pts.back().y : std::min(minY, pts.back().y);
    }
    const float bottom = minY - t.depth;
    const uint32_t fill = packColor(t.fill), band = packColor(t.surface);
    const size_t n = pts.size();

    // Body: one trapezoid per segment, from the surface down to a flat bottom.
    auto visible = [&](size_t i) { return segmentInView(pts[i], pts[i + 1], s); };
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!visible(i)) continue;
        Vec2 a = pts[i], b = pts[i + 1];
        addQuad(out, {a.x, bottom}, {b.x, bottom}, b, a, fill);
    }

    // Surface band: along the mitred downward normal of the surface.
    emitBand(pts, t.surfaceWidth, band, out, s, visible);
}

// A band of the given width on the right-hand side of a path (below a path
// running left to right), its points offset along mitred normals.
template <class Visible>
void emitBand(const std::vector<Vec2>& pts, float width, uint32_t rgba, std::vector<Vertex>& out, BuildScratch& s,
              Visible visible) {
    const size_t n = pts.size();
    if (width <= 0 || n < 2) return;
    auto normal = [&](size_t i) {
        Vec2 d = pts[i + 1] - pts[i];
        float len = d.length();
        return len > 0 ? Vec2{d.y / len, -d.x / len} : Vec2{0, -1};
    };
    auto& off = s.miters;
    off.clear();
    for (size_t i = 0; i < n; ++i) {
        Vec2 n0 = normal(i == 0 ? 0 : i - 1), n1 = normal(i + 1 < n ? i : n - 2);
        Vec2 m = n0 + n1;
        float len = m.length();
        m = len > 1e-6f ? m * (1.f / len) : n1;
        float dot = m.x * n1.x + m.y * n1.y;
        // Sharp corners would throw the mitre far out; cap it at twice the band.
        float k = width / std::max(dot, 0.5f);
        off.push_back(m * k);
    }
    for (size_t i = 0; i + 1 < n; ++i)
        if (visible(i)) addQuad(out, pts[i] + off[i], pts[i + 1] + off[i + 1], pts[i + 1], pts[i], rgba);
}

void emitTrack(const TrackRenderer& t, std::vector<Vertex>& out, BuildScratch& s) {
    if (t.points.size() < 2) return;
    Pose2 pose(t.object());
    auto& pts = s.points;
    pts.clear();
    for (const Vec2& p : t.points) pts.push_back(pose.apply(p));
    auto visible = [&](size_t i) { return segmentInView(pts[i], pts[i + 1], s); };
    emitBand(pts, t.depth, packColor(t.fill), out, s, visible);
    emitBand(pts, t.surfaceWidth, packColor(t.surface), out, s, visible);
}

}  // namespace

void collectWorld(const Object& o, BuildScratch& s) {
    for (auto& c : o.components()) {
        if (!c->active()) continue;
        if (auto* sr = dynamic_cast<const SpriteRenderer*>(c.get()))
            s.items.push_back({sr->order, static_cast<int>(s.items.size()), sr, WorldItem::Sprite});
        else if (auto* tr = dynamic_cast<const TerrainRenderer*>(c.get()))
            s.items.push_back({tr->order, static_cast<int>(s.items.size()), tr, WorldItem::Terrain});
        else if (auto* tk = dynamic_cast<const TrackRenderer*>(c.get()))
            s.items.push_back({tk->order, static_cast<int>(s.items.size()), tk, WorldItem::Track});
    }
}

void emitWorld(DrawList& out, BuildScratch& s) {
    // Sorting by (order, scene position) is stable without the buffer stable_sort would allocate.
    std::sort(s.items.begin(), s.items.end(), [](const WorldItem& a, const WorldItem& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    for (const WorldItem& item : s.items) {
        switch (item.kind) {
            case WorldItem::Terrain: emitTerrain(*static_cast<const TerrainRenderer*>(item.component), out.world, s); break;
            case WorldItem::Track: emitTrack(*static_cast<const TrackRenderer*>(item.component), out.world, s); break;
            case WorldItem::Sprite: emitSprite(*static_cast<const SpriteRenderer*>(item.component), out.world, s); break;
        }
    }
}

}  // namespace kb::draw
