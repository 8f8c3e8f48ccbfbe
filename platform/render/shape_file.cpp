// Sprite files (assets/sprites/NAME.shape, format in render.h) and the
// polygon triangulation they are drawn with.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/core/bit_cast.h"
#include "platform/render/draw_build.h"
#include "platform/render/draw_list.h"
#include "platform/core/engine.h"
#include "platform/core/resources.h"
#include "platform/render/render.h"
#include "platform/core/number_chars.h"

namespace kb {

// ---- Indexed meshes -------------------------------------------------------------------------------

void indexTriangles(const std::vector<Vertex>& triangles, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices) {
    // The outputs are emptied but keep their storage for reuse. The input must be a different
    // vector from vertices, or this line would wipe it.
    vertices.clear();
    indices.clear();
    indices.reserve(triangles.size());
    // A corner is the same corner when its position and colour are the same to the bit.
    struct Corner {
        // Coordinates are held as raw bits, so equality and hash agree exactly. 0 and -0 therefore
        // count as two corners.
        uint32_t x, y, rgba;
        bool operator==(const Corner&) const = default;
    };
    struct Hash {
        size_t operator()(const Corner& k) const {
            // x and y get different multipliers so that swapping them gives another hash. A
            // collision costs only time, since operator== decides.
            return (static_cast<size_t>(k.x) * 0x9e3779b97f4a7c15ull) ^ (static_cast<size_t>(k.y) * 0xc2b2ae3d27d4eb4full) ^ k.rgba;
        }
    };
    std::unordered_map<Corner, uint32_t, Hash> seen;
    for (const Vertex& v : triangles) {
        Corner k{kb::bit_cast<uint32_t>(v.x), kb::bit_cast<uint32_t>(v.y), v.rgba};
        // The index offered is the one the vertex would get if pushed now. For a corner already
        // seen, emplace changes nothing and it->second is the earlier index. Two triangles sharing
        // an edge, six corners in all, become 4 vertices with indices such as 0 1 2 0 2 3.
        auto [it, added] = seen.emplace(k, static_cast<uint32_t>(vertices.size()));
        if (added) vertices.push_back(v);
        indices.push_back(it->second);
    }
}

// ---- Triangulation ------------------------------------------------------------------------------

namespace {
struct DVec {
    double x, y;
};
// Twice the signed area of the triangle o, a, b: positive when they turn counter-clockwise with y
// up. (0,0), (1,0), (0,1) gives 1.
double cross(DVec o, DVec a, DVec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
}  // namespace

// Triangulates by ear clipping: it cuts off one convex corner after another until three vertices
// are left. Triangles are appended to out, whose earlier content stays. A polygon without area
// adds nothing and raises no error; parseShape detects that from the unchanged size.
void triangulate(const std::vector<Vec2>& polygon, uint32_t rgba, std::vector<Vertex>& out) {
    // Work in doubles on a counter-clockwise copy without repeated points.
    std::vector<DVec> p;
    p.reserve(polygon.size());
    for (const Vec2& v : polygon) {
        DVec d{v.x, v.y};
        // Only neighbouring repeats go. A point the outline visits again later stays, and isEar
        // allows for it.
        if (!p.empty() && p.back().x == d.x && p.back().y == d.y) continue;
        p.push_back(d);
    }
    while (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
    if (p.size() < 3) return;

    double area2 = 0, extent = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const DVec& a = p[i];
        const DVec& b = p[(i + 1) % n];
        // The shoelace sum: twice the signed area, so a counter-clockwise unit square gives 2. The
        // sign tells the winding.
        area2 += a.x * b.y - b.x * a.y;
        // Measured from the first point, not from the origin, so the tolerance depends on the
        // polygon's size and not on where it lies. An extent of 100 gives an eps of 1e-6.
        extent = std::max({extent, std::fabs(a.x - p[0].x), std::fabs(a.y - p[0].y)});
    }
    // Cross products below this count as zero (collinear), relative to the polygon's size.
    const double eps = extent * extent * 1e-10;
    // This also drops an outline that crosses itself so that its loops cancel out, such as an even
    // figure of eight.
    if (std::fabs(area2) <= eps) return;
    // The ear tests below take a positive turn as convex, which holds only for counter-clockwise
    // order.
    if (area2 < 0) std::reverse(p.begin(), p.end());

    // The vertices still to be cut, as indices into p. Clipping shortens this list and leaves p as
    // it is.
    std::vector<int> idx(p.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);

    // The coordinates came from floats, so narrowing gives back the same bits, and indexTriangles
    // can merge corners shared between triangles.
    auto emit = [&](int a, int b, int c) {
        for (int k : {a, b, c}) out.push_back({static_cast<float>(p[k].x), static_cast<float>(p[k].y), rgba});
    };
    // Positions wrap round the remaining outline. Callers write k + n - 1 for the previous vertex
    // because k - 1 would underflow at 0.
    auto at = [&](size_t k) { return p[idx[k % idx.size()]]; };
    auto turn = [&](size_t k) {
        size_t n = idx.size();
        return cross(at(k + n - 1), at(k), at(k + 1));
    };
    // A convex corner whose triangle holds no other vertex, not even on its edges.
    auto isEar = [&](size_t k) {
        if (turn(k) <= eps) return false;
        size_t n = idx.size();
        DVec a = at(k + n - 1), b = at(k), c = at(k + 1);
        for (size_t j = 0; j < n; ++j) {
            if (j == k || j == (k + 1) % n || j == (k + n - 1) % n) continue;
            DVec q = at(j);
            // Another vertex at the same place as one of the ear's corners, as where an outline
            // touches itself, lies on the ear's edge and would otherwise block it.
            bool corner = (q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y) || (q.x == c.x && q.y == c.y);
            // The tolerance is on the strict side: a point on an edge, or within eps outside it,
            // counts as inside.
            if (!corner && cross(a, b, q) >= -eps && cross(b, c, q) >= -eps && cross(c, a, q) >= -eps) return false;
        }
        return true;
    };
    // Clipping some ears leaves a neighbour flat (three points in a row), which would
    // end in a sliver or a T-junction; those ears wait while others exist.
    auto leavesFlat = [&](size_t k) {
        size_t n = idx.size();
        DVec a = at(k + n - 1), c = at(k + 1);
        // With k gone, a and c become neighbours. These are the turns the outline would then have
        // at a and at c.
        return std::fabs(cross(at(k + n - 2), a, c)) <= eps || std::fabs(cross(a, c, at(k + 2))) <= eps;
    };
    auto clip = [&](size_t k) {
        size_t n = idx.size();
        emit(idx[(k + n - 1) % n], idx[k], idx[(k + 1) % n]);
        idx.erase(idx.begin() + static_cast<long>(k));
    };

    size_t start = 0;
    // Each round removes exactly one vertex. For a square 0 1 2 3 the first round emits 3 0 1, and
    // the remaining 1 2 3 is emitted after the loop.
    while (idx.size() > 3) {
        const size_t n = idx.size();
        size_t found = n;
        for (size_t s = 0; s < n && found == n; ++s)
            if (isEar((start + s) % n) && !leavesFlat((start + s) % n)) found = (start + s) % n;
        // Runs only if the first search found nothing, and now takes an ear that leaves a flat
        // neighbour.
        for (size_t s = 0; s < n && found == n; ++s)
            if (isEar((start + s) % n)) found = (start + s) % n;
        if (found < n) {
            clip(found);
            // After the erase this position holds the next vertex, so the search moves on round
            // the outline instead of fanning out from one corner. It may equal the new size; the
            // modulo brings it back to 0.
            start = found;
            continue;
        }
        // No ear: a flat vertex can go without a triangle; a polygon that is not simple
        // gets its most convex corner clipped so the loop always ends.
        size_t flat = n, best = 0;
        for (size_t k = 0; k < n; ++k) {
            if (std::fabs(turn(k)) <= eps && flat == n) flat = k;
            if (turn(k) > turn(best)) best = k;
        }
        // Dropping a flat vertex is preferred, since it loses practically no area.
        if (flat < n) idx.erase(idx.begin() + static_cast<long>(flat));
        else clip(best);
    }
    if (std::fabs(cross(p[idx[0]], p[idx[1]], p[idx[2]])) > eps) emit(idx[0], idx[1], idx[2]);
}

// ---- Sprite files -----------------------------------------------------------------------------

namespace {

std::string quoted(std::string_view s) {
    std::string q(1, '\'');
    q.append(s);
    q.push_back('\'');
    return q;
}

// Reads one line of a sprite file; every error names the file and line.
class ShapeLine {
public:
    // The tokens are views into line, and file is kept by reference, so both must outlive this
    // object. \r separates like a blank, so files with Windows line ends read the same.
    ShapeLine(std::string_view line, const std::string& file, int number) : file_(file), number_(number) {
        size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
            size_t start = pos;
            while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
            if (pos > start) tokens_.push_back(line.substr(start, pos - start));
        }
    }
    // Must be false before kind() is called, which reads the first token unchecked.
    bool empty() const { return tokens_.empty() || tokens_[0][0] == '#'; }
    std::string_view kind() const { return tokens_[0]; }
    size_t count() const { return tokens_.size(); }

    [[noreturn]] void fail(const std::string& what) const {
        throw FieldError(file_ + ":" + std::to_string(number_) + ": " + what);
    }
    // n counts the kind itself, while the message counts only what follows it: a circle expects 4
    // tokens, and with its radius left out reports 2 values.
    void expectCount(size_t n, const char* usage) const {
        if (tokens_.size() != n) fail(std::string(kind()) + " needs " + usage + ", found " + std::to_string(tokens_.size() - 1) + " values");
    }
    uint32_t color(size_t i) const {
        std::string_view s = tokens_[i];
        uint32_t v = 0;
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
        if (ok) {
            auto r = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
            // The whole token must be used up, or "#12x456" would pass as 0x12.
            ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
        }
        if (!ok) fail(quoted(s) + " is not a colour (#rrggbb or #rrggbbaa)");
        // Six digits get full alpha: #ff8000 becomes 0xff8000ff.
        return s.size() == 7 ? (v << 8 | 0xff) : v;
    }
    float number(size_t i, const char* what) const { return parseNumber(tokens_[i], what); }
    float positive(size_t i, const char* what) const {
        float v = number(i, what);
        if (!(v > 0)) fail(std::string(what) + " must be above zero, found " + quoted(tokens_[i]));
        return v;
    }
    Vec2 point(size_t i) const {
        std::string_view s = tokens_[i];
        // Splits at the first comma, so the rest of "1,2,3" fails as y. A blank after the comma
        // splits the token and leaves y empty, also an error.
        size_t comma = s.find(',');
        if (comma == std::string_view::npos) fail(quoted(s) + " is not a point x,y");
        return {parseNumber(s.substr(0, comma), "point x"), parseNumber(s.substr(comma + 1), "point y")};
    }

private:
    float parseNumber(std::string_view s, const char* what) const {
        float v = 0;
        const char* begin = s.data();
        if (!s.empty() && s[0] == '+') ++begin;
        auto r = kb::fromChars(begin, s.data() + s.size(), v);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
            fail(std::string(what) + " " + quoted(s) + " is not a number");
        return v;
    }

    const std::string& file_;
    int number_;
    std::vector<std::string_view> tokens_;
};

// Enough segments that a disc looks round at the sizes sprites are drawn.
int circleSegments(float r) { return std::clamp(static_cast<int>(std::ceil(r * 16.f)), 24, 48); }

}  // namespace

using draw::addQuad;

// Appends each primitive's triangles in file order, then derives the bounds, the indexed form and
// the chunks from the finished list. The first bad line throws, so no partial mesh is returned.
ShapeMesh parseShape(const std::string& text, const std::string& file) {
    ShapeMesh mesh;
    std::vector<Vec2> poly;
    std::string_view rest = text;
    int number = 0;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        // Without the test for npos, nl + 1 would wrap to 0 and the last line would be read for
        // ever.
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // Counted before blank and comment lines are skipped, so errors name the line as an editor
        // shows it.
        ++number;
        ShapeLine line(raw, file, number);
        if (line.empty()) continue;
        std::string_view kind = line.kind();
        auto& out = mesh.triangles;
        if (kind == "poly") {
            if (line.count() < 5) line.fail("poly needs COLOR and at least 3 points x,y");
            uint32_t c = line.color(1);
            poly.clear();
            for (size_t i = 2; i < line.count(); ++i) poly.push_back(line.point(i));
            size_t before = out.size();
            triangulate(poly, c, out);
            if (out.size() == before) line.fail("poly has no area");
        } else if (kind == "circle") {
            line.expectCount(4, "COLOR cx,cy r");
            uint32_t c = line.color(1);
            Vec2 o = line.point(2);
            float r = line.positive(3, "radius");
            // A radius of 2 gives 32 sides; 1.5 or less gives 24, 3 or more 48.
            int n = circleSegments(r);
            for (int i = 0; i < n; ++i) {
                float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
                float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
                out.push_back({o.x, o.y, c});
                out.push_back({o.x + r * std::cos(a0), o.y + r * std::sin(a0), c});
                out.push_back({o.x + r * std::cos(a1), o.y + r * std::sin(a1), c});
            }
        } else if (kind == "ring") {
            line.expectCount(5, "COLOR cx,cy r width");
            uint32_t c = line.color(1);
            Vec2 o = line.point(2);
            float r = line.positive(3, "radius");
            float w = line.positive(4, "width");
            // The band is centred on the circle, as a pen of that width would draw it.
            float ri = std::max(0.f, r - w / 2), ro = r + w / 2;
            int n = circleSegments(ro);
            for (int i = 0; i < n; ++i) {
                float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
                float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
                Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
                addQuad(out, o + d0 * ri, o + d0 * ro, o + d1 * ro, o + d1 * ri, c);
            }
        } else if (kind == "rect") {
            line.expectCount(4, "COLOR x0,y0 x1,y1");
            uint32_t c = line.color(1);
            Vec2 a = line.point(2), b = line.point(3);
            // The points are any two opposite corners, in either order.
            if (a.x == b.x || a.y == b.y) line.fail("rect has no area");
            addQuad(out, a, {b.x, a.y}, b, {a.x, b.y}, c);
        } else if (kind == "line") {
            line.expectCount(5, "COLOR x0,y0 x1,y1 width");
            uint32_t c = line.color(1);
            Vec2 a = line.point(2), b = line.point(3);
            float w = line.positive(4, "width");
            Vec2 d = b - a;
            float len = d.length();
            if (len <= 0) line.fail("line starts and ends at the same point");
            // Half the width, square to the line. From 0,0 to 4,0 with width 2 this is (0,1),
            // giving corners from y -1 to y 1; the ends stop flat at the two points.
            Vec2 n{-d.y / len * w / 2, d.x / len * w / 2};
            addQuad(out, a - n, b - n, b + n, a + n, c);
        } else {
            line.fail("unknown primitive " + quoted(kind) + " (poly, circle, ring, rect, line)");
        }
    }
    if (!mesh.triangles.empty()) {
        // Starts from a real vertex, so a sprite lying away from the origin does not get bounds
        // stretched to 0,0.
        mesh.min = mesh.max = {mesh.triangles[0].x, mesh.triangles[0].y};
        for (const Vertex& v : mesh.triangles) {
            mesh.min = {std::min(mesh.min.x, v.x), std::min(mesh.min.y, v.y)};
            mesh.max = {std::max(mesh.max.x, v.x), std::max(mesh.max.y, v.y)};
        }
    }
    indexTriangles(mesh.triangles, mesh.vertices, mesh.indices);
    // Runs of up to 48 triangles, in drawing order.
    constexpr uint32_t kChunkIndices = 48 * 3;
    for (uint32_t first = 0; first < mesh.indices.size(); first += kChunkIndices) {
        // The size is a multiple of 3, so no triangle is split. 130 triangles, 390 indices, give
        // chunks of 144, 144 and 102.
        ShapeMesh::Chunk c{first, std::min<uint32_t>(kChunkIndices, static_cast<uint32_t>(mesh.indices.size()) - first), {}, {}};
        const Vertex& v0 = mesh.vertices[mesh.indices[first]];
        c.min = c.max = {v0.x, v0.y};
        for (uint32_t i = first; i < first + c.count; ++i) {
            const Vertex& v = mesh.vertices[mesh.indices[i]];
            c.min = {std::min(c.min.x, v.x), std::min(c.min.y, v.y)};
            c.max = {std::max(c.max.x, v.x), std::max(c.max.y, v.y)};
        }
        mesh.chunks.push_back(c);
    }
    static uint64_t serials = 0;
    // Numbers start at 1, and parsing the same text again gives a new one.
    mesh.serial = ++serials;
    return mesh;
}

const ShapeMesh& loadShape(const std::string& name) { return Engine::get().resources().sprite(name); }

}  // namespace kb
