// The 2D world of the frame's draw list: sprites placed by reference to their
// meshes, ground and track ribbons by the segments the camera sees, in draw order.
#include <algorithm>
#include <cmath>

#include "platform/render/draw_build.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"

namespace kb {

namespace {

// The affine map of an object's pose onto the view plane.
struct Pose2 {
    Vec2 origin;
    float angle = 0;
    float c = 1, s = 0;
    Vec2 scale{1, 1};
    explicit Pose2(const Object& o) {
        origin = o.position().xy();
        angle = o.rotation().zAngle();
        float a = angle * kDegToRad;
        c = std::cos(a);
        s = std::sin(a);
        for (const Object* p = &o; p; p = p->parent()) scale = {scale.x * p->localScale().x, scale.y * p->localScale().y};
    }
    Vec2 apply(Vec2 local) const {
        Vec2 v{local.x * scale.x, local.y * scale.y};
        return {origin.x + c * v.x - s * v.y, origin.y + s * v.x + c * v.y};
    }
};

// Whether the segment from a to b can be seen (with a metre to spare).
bool segmentInView(Vec2 a, Vec2 b, const draw::BuildScratch& s) {
    return std::max(a.x, b.x) >= s.viewMin.x - 1 && std::min(a.x, b.x) <= s.viewMax.x + 1;
}

// Two triangles a-b-c and a-c-d, by index.
void addRibbonQuad(RibbonMesh& m, Vec2 a, Vec2 b, Vec2 c, Vec2 d, uint32_t rgba) {
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    for (Vec2 p : {a, b, c, d}) m.vertices.push_back({p.x, p.y, rgba});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

// Whether c lies on the line on from a through b, beyond b: then the segments
// a-b and b-c draw as one (to well under a thousandth of a pixel).
bool straightOn(Vec2 a, Vec2 b, Vec2 c) {
    const Vec2 d1 = b - a, d2 = c - b;
    const float cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
    return dot > 0 && std::fabs(cross) <= 1e-6f * d1.length() * d2.length();
}

// The last point of the straight run of segments that starts at point i of
// pts (and of the offset points pts + off, when given).
size_t runEnd(const std::vector<Vec2>& pts, const std::vector<Vec2>* off, size_t i) {
    size_t j = i + 1;
    while (j + 1 < pts.size() && straightOn(pts[i], pts[j], pts[j + 1]) &&
           (!off || straightOn(pts[i] + (*off)[i], pts[j] + (*off)[j], pts[j + 1] + (*off)[j + 1])))
        ++j;
    return j;
}

// A band of the given width on the right-hand side of a path (below a path
// running left to right), its points offset along mitred normals: band `band` of m.
void addBand(RibbonMesh& m, int band, const std::vector<Vec2>& pts, float width, uint32_t rgba) {
    const size_t n = pts.size();
    m.bandStart[band] = static_cast<uint32_t>(m.indices.size());
    m.quads[band] = 0;
    m.spans[band].clear();
    if (width <= 0 || n < 2) return;
    auto normal = [&](size_t i) {
        Vec2 d = pts[i + 1] - pts[i];
        float len = d.length();
        return len > 0 ? Vec2{d.y / len, -d.x / len} : Vec2{0, -1};
    };
    std::vector<Vec2> off;
    off.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Vec2 n0 = normal(i == 0 ? 0 : i - 1), n1 = normal(i + 1 < n ? i : n - 2);
        Vec2 mid = n0 + n1;
        float len = mid.length();
        mid = len > 1e-6f ? mid * (1.f / len) : n1;
        float dot = mid.x * n1.x + mid.y * n1.y;
        // Sharp corners would throw the mitre far out; cap it at twice the band.
        float k = width / std::max(dot, 0.5f);
        off.push_back(mid * k);
    }
    // A straight run (both edges straight) is one quad.
    m.spans[band].push_back(0);
    for (size_t i = 0; i + 1 < n;) {
        const size_t j = runEnd(pts, &off, i);
        addRibbonQuad(m, pts[i] + off[i], pts[j] + off[j], pts[j], pts[i], rgba);
        m.spans[band].push_back(static_cast<uint32_t>(j));
        i = j;
    }
    m.quads[band] = static_cast<uint32_t>(m.spans[band].size() - 1);
}

void startRibbon(RibbonMesh& m, const Object& o, const std::vector<Vec2>& points) {
    Pose2 pose(o);
    m.vertices.clear();
    m.indices.clear();
    m.points.clear();
    m.quads[0] = m.quads[1] = 0;
    m.bandStart[0] = m.bandStart[1] = 0;
    m.spans[0].clear();
    m.spans[1].clear();
    for (const Vec2& p : points) m.points.push_back(pose.apply(p));
}

// Whether a ribbon must be made again, noting what it is made from now.
template <class R>
bool stale(RibbonCache& c, const R& r, float surfaceWidth, float depth) {
    Pose2 pose(r.object());
    if (c.made && c.points == r.points && c.fill == r.fill && c.surface == r.surface && c.surfaceWidth == surfaceWidth &&
        c.depth == depth && c.origin == pose.origin && c.angle == pose.angle && c.scale == pose.scale)
        return false;
    c.made = true;
    c.points = r.points;
    c.fill = r.fill;
    c.surface = r.surface;
    c.surfaceWidth = surfaceWidth;
    c.depth = depth;
    c.origin = pose.origin;
    c.angle = pose.angle;
    c.scale = pose.scale;
    return true;
}

}  // namespace

namespace draw {

void makeTerrainRibbon(const TerrainRenderer& t, RibbonMesh& m) {
    startRibbon(m, t.object(), t.points);
    const auto& pts = m.points;
    const size_t n = pts.size();
    if (n < 2) return;
    float minY = pts[0].y;
    for (const Vec2& p : pts) minY = std::min(minY, p.y);
    const float bottom = minY - t.depth;
    // Body: one trapezoid per segment (per straight run of them), from the surface down to a flat bottom.
    m.spans[0].push_back(0);
    for (size_t i = 0; i + 1 < n;) {
        const size_t j = runEnd(pts, nullptr, i);
        Vec2 a = pts[i], b = pts[j];
        addRibbonQuad(m, {a.x, bottom}, {b.x, bottom}, b, a, packColor(t.fill));
        m.spans[0].push_back(static_cast<uint32_t>(j));
        i = j;
    }
    m.quads[0] = static_cast<uint32_t>(m.spans[0].size() - 1);
    // Surface band: along the mitred downward normal of the surface.
    addBand(m, 1, pts, t.surfaceWidth, packColor(t.surface));
}

void makeTrackRibbon(const TrackRenderer& t, RibbonMesh& m) {
    startRibbon(m, t.object(), t.points);
    if (m.points.size() < 2) return;
    addBand(m, 0, m.points, t.depth, packColor(t.fill));
    addBand(m, 1, m.points, t.surfaceWidth, packColor(t.surface));
}

}  // namespace draw

const RibbonMesh& TerrainRenderer::mesh() const {
    if (stale(cache_, *this, surfaceWidth, depth)) {
        draw::makeTerrainRibbon(*this, cache_.mesh);
        ++cache_.mesh.version;
    }
    return cache_.mesh;
}

const RibbonMesh& TrackRenderer::mesh() const {
    if (stale(cache_, *this, surfaceWidth, depth)) {
        draw::makeTrackRibbon(*this, cache_.mesh);
        ++cache_.mesh.version;
    }
    return cache_.mesh;
}

namespace draw {

namespace {

void emitSprite(const SpriteRenderer& sr, DrawList& out, const BuildScratch& s) {
    if (sr.sprite.empty()) return;
    Pose2 pose(sr.object());
    // Small on the screen, its discs need fewer sides to look round.
    const float canvasPerUnit = kCanvasHeight / std::max(s.viewMax.y - s.viewMin.y, 1e-6f);
    const ShapeMesh& mesh = loadShape(sr.sprite).atScale(canvasPerUnit * std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.y)));
    // Off-screen sprites (most backdrop tiles) cost nothing.
    float reach = std::max({std::fabs(mesh.min.x), std::fabs(mesh.max.x), std::fabs(mesh.min.y), std::fabs(mesh.max.y)}) *
                  std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.y)) * 1.5f;
    if (pose.origin.x + reach < s.viewMin.x || pose.origin.x - reach > s.viewMax.x || pose.origin.y + reach < s.viewMin.y ||
        pose.origin.y - reach > s.viewMax.y)
        return;
    if (mesh.indices.empty()) return;
    const float flip = sr.flipX ? -1.f : 1.f;
    if (isWhite(sr.color)) {
        // Drawn by reference: the mesh stays on the GPU, only its placement is sent.
        const int at = static_cast<int>(out.instances.size());
        const WorldInstance p{pose.origin.x, pose.origin.y, pose.c, pose.s, flip * pose.scale.x, pose.scale.y};
        out.instances.push_back(p);
        WorldDraw d;
        d.kind = WorldDraw::Sprite;
        d.first = at;
        d.count = 1;
        d.handle = mesh.serial;
        d.shape = &mesh;
        // The bounds of local box lo-hi where this placement puts it, with a little to spare.
        auto inView = [&](Vec2 lo, Vec2 hi, bool whole) {
            float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
            for (Vec2 q : {lo, Vec2{hi.x, lo.y}, hi, Vec2{lo.x, hi.y}}) {
                const float x = q.x * p.sx, y = q.y * p.sy;
                const float wx = p.x0 + p.c * x - p.s * y, wy = p.y0 + p.s * x + p.c * y;
                x0 = std::min(x0, wx), x1 = std::max(x1, wx), y0 = std::min(y0, wy), y1 = std::max(y1, wy);
            }
            const float pad = 0.01f * (s.viewMax.y - s.viewMin.y);
            if (whole)  // entirely inside the view
                return x0 >= s.viewMin.x + pad && x1 <= s.viewMax.x - pad && y0 >= s.viewMin.y + pad && y1 <= s.viewMax.y - pad;
            return x1 >= s.viewMin.x - pad && x0 <= s.viewMax.x + pad && y1 >= s.viewMin.y - pad && y0 <= s.viewMax.y + pad;
        };
        if (mesh.chunks.size() > 1 && !inView(mesh.min, mesh.max, true)) {
            // Partly in view: only the runs of triangles the camera can see.
            const size_t before = out.worldDraws.size();
            for (const ShapeMesh::Chunk& c : mesh.chunks) {
                if (!inView(c.min, c.max, false)) continue;
                if (out.worldDraws.size() > before) {
                    WorldDraw& last = out.worldDraws.back();
                    if (last.indexFirst + last.indexCount == c.first) {
                        last.indexCount += c.count;
                        continue;
                    }
                }
                WorldDraw run = d;
                run.indexFirst = c.first;
                run.indexCount = c.count;
                out.worldDraws.push_back(run);
            }
            const size_t runs = out.worldDraws.size() - before;
            if (runs == 0) {
                out.instances.pop_back();
                return;
            }
            const WorldDraw& only = out.worldDraws.back();
            if (runs > 1 || only.indexFirst != 0 || only.indexCount != mesh.indices.size()) return;
            // Every run seen: drawn whole, like a sprite wholly in view.
            out.worldDraws.pop_back();
        }
        if (!out.worldDraws.empty()) {
            WorldDraw& last = out.worldDraws.back();
            if (last.kind == WorldDraw::Sprite && last.shape == &mesh && last.indexCount == 0 && last.first + last.count == at) {
                ++last.count;
                return;
            }
        }
        out.worldDraws.push_back(d);
        return;
    }
    // A tinted sprite goes as triangles of its own colours.
    const int first = static_cast<int>(out.world.size());
    for (const Vertex& v : mesh.triangles) {
        Vec2 w = pose.apply({v.x * flip, v.y});
        out.world.push_back({w.x, w.y, tint(v.rgba, sr.color)});
    }
    const int count = static_cast<int>(out.world.size()) - first;
    if (!out.worldDraws.empty()) {
        WorldDraw& last = out.worldDraws.back();
        if (last.kind == WorldDraw::Streamed && last.first + last.count == first) {
            last.count += count;
            return;
        }
    }
    WorldDraw d;
    d.kind = WorldDraw::Streamed;
    d.first = first;
    d.count = count;
    out.worldDraws.push_back(d);
}

// The runs of a ribbon's segments the camera sees, band 0's then band 1's.
void emitRibbon(const RibbonMesh& m, uint64_t handle, DrawList& out, const BuildScratch& s) {
    const auto& pts = m.points;
    for (uint8_t band = 0; band < 2; ++band) {
        const int quads = static_cast<int>(m.quads[band]);
        const auto& span = m.spans[band];
        // A quad's path runs straight from one end to the other: its ends bound it.
        auto seen = [&](int q) { return segmentInView(pts[span[static_cast<size_t>(q)]], pts[span[static_cast<size_t>(q) + 1]], s); };
        for (int i = 0; i < quads;) {
            if (!seen(i)) {
                ++i;
                continue;
            }
            int end = i + 1;
            while (end < quads && seen(end)) ++end;
            WorldDraw d;
            d.kind = WorldDraw::Ribbon;
            d.band = band;
            d.first = i;
            d.count = end - i;
            d.handle = handle;
            d.version = m.version;
            d.ribbon = &m;
            out.worldDraws.push_back(d);
            i = end;
        }
    }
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
            case WorldItem::Terrain: {
                auto& t = *static_cast<const TerrainRenderer*>(item.component);
                emitRibbon(t.mesh(), t.serial(), out, s);
                break;
            }
            case WorldItem::Track: {
                auto& t = *static_cast<const TrackRenderer*>(item.component);
                emitRibbon(t.mesh(), t.serial(), out, s);
                break;
            }
            case WorldItem::Sprite: emitSprite(*static_cast<const SpriteRenderer*>(item.component), out, s); break;
        }
    }
}

}  // namespace draw

// ---- The world's triangles, worked out on the CPU ---------------------------------------------

void ribbonTriangles(const RibbonMesh& m, int band, int first, int count, std::vector<Vertex>& out) {
    const size_t from = m.bandStart[band] + static_cast<size_t>(first) * 6, to = from + static_cast<size_t>(count) * 6;
    for (size_t i = from; i < to && i < m.indices.size(); ++i) out.push_back(m.vertices[m.indices[i]]);
}

void worldTriangles(const DrawList& list, std::vector<Vertex>& out) {
    for (const WorldDraw& d : list.worldDraws) {
        switch (d.kind) {
            case WorldDraw::Sprite:
                for (int k = d.first; k < d.first + d.count; ++k) {
                    const WorldInstance& p = list.instances[static_cast<size_t>(k)];
                    const size_t from = d.indexCount ? d.indexFirst : 0,
                                 to = d.indexCount ? from + d.indexCount : d.shape->indices.size();
                    for (size_t n = from; n < to; ++n) {
                        const Vertex& v = d.shape->vertices[d.shape->indices[n]];
                        const float x = v.x * p.sx, y = v.y * p.sy;
                        out.push_back({p.x0 + p.c * x - p.s * y, p.y0 + p.s * x + p.c * y, v.rgba});
                    }
                }
                break;
            case WorldDraw::Ribbon: ribbonTriangles(*d.ribbon, d.band, d.first, d.count, out); break;
            case WorldDraw::Streamed:
                out.insert(out.end(), list.world.begin() + d.first, list.world.begin() + d.first + d.count);
                break;
        }
    }
}

}  // namespace kb
