/*
 * Turns text shape files into coloured triangles and, once a frame, turns the scene into a flat
 * draw list. parseShape() builds the meshes, using triangulate() for polygons. buildDrawList()
 * walks the object tree with visit(), which writes interface triangles, texts and clips straight
 * away in paint order but only collects world components, as those must be sorted by order before
 * the emit functions turn them into triangles. Both stages share one BuildScratch, which is reset
 * at the start of each build, and the view bounds must be set in it before anything is emitted.
 */
#include "platform/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/draw_list.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/widgets.h"

namespace kb {

// ---- Colours --------------------------------------------------------------------------------

static uint32_t toByte(float v) { return static_cast<uint32_t>(std::lround(clamp(v, 0.f, 1.f) * 255.f)); }

// Red ends up in the top byte and alpha in the lowest. Channels are clamped first, so values
// outside 0 to 1 cannot spill into a neighbour: (1, 0.5, 0, 1) gives 0xff8000ff.
uint32_t packColor(Color c) { return toByte(c.r) << 24 | toByte(c.g) << 16 | toByte(c.b) << 8 | toByte(c.a); }

// Multiplies a packed colour by a tint, channel by channel.
static uint32_t tint(uint32_t rgba, Color c) {
    // Works on one byte in the 0 to 1 range and puts it back at the same shift. A channel of 0x80
    // tinted by 0.5 becomes 0x40.
    auto ch = [&](int shift, float f) {
        return toByte(static_cast<float>((rgba >> shift) & 0xff) / 255.f * f) << shift;
    };
    return ch(24, c.r) | ch(16, c.g) | ch(8, c.b) | ch(0, c.a);
}

// Lets the emit functions keep a vertex colour as it is, since multiplying by one would change
// nothing.
static bool isWhite(Color c) { return c.r >= 1 && c.g >= 1 && c.b >= 1 && c.a >= 1; }

// ---- Triangulation ------------------------------------------------------------------------------

namespace {
struct DVec {
    double x, y;
};
// Twice the signed area of the triangle o, a, b: positive when it turns counter-clockwise, near
// zero when the points lie in a line. For (0,0), (1,0), (0,1) it is 1.
double cross(DVec o, DVec a, DVec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
}  // namespace

// Cuts the outline into triangles by ear clipping and appends them to out, three vertices each. A
// square gives two triangles, so six vertices. Too few distinct points or no area append nothing,
// which is the only sign of failure the caller gets.
void triangulate(const std::vector<Vec2>& polygon, uint32_t rgba, std::vector<Vertex>& out) {
    // Work in doubles on a counter-clockwise copy without repeated points.
    std::vector<DVec> p;
    p.reserve(polygon.size());
    for (const Vec2& v : polygon) {
        DVec d{v.x, v.y};
        if (!p.empty() && p.back().x == d.x && p.back().y == d.y) continue;
        p.push_back(d);
    }
    while (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
    if (p.size() < 3) return;

    // area2 is twice the signed area by the shoelace sum; its sign tells the winding. extent is
    // the largest distance along x or y from the first point, and it sets the tolerance: an extent
    // of 10 gives an eps of 1e-8.
    double area2 = 0, extent = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const DVec& a = p[i];
        const DVec& b = p[(i + 1) % n];
        area2 += a.x * b.y - b.x * a.y;
        extent = std::max({extent, std::fabs(a.x - p[0].x), std::fabs(a.y - p[0].y)});
    }
    // Cross products below this count as zero (collinear), relative to the polygon's size.
    const double eps = extent * extent * 1e-10;
    // This also drops a self-crossing outline whose lobes cancel out to no net area.
    if (std::fabs(area2) <= eps) return;
    // The ear test takes a positive turn to mean convex, which holds only for counter-clockwise
    // order.
    if (area2 < 0) std::reverse(p.begin(), p.end());

    // The vertices still to be cut, as indices into p. Clipping erases from this list only, so p
    // stays fixed and the indices stay valid.
    std::vector<int> idx(p.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);

    auto emit = [&](int a, int b, int c) {
        for (int k : {a, b, c}) out.push_back({static_cast<float>(p[k].x), static_cast<float>(p[k].y), rgba});
    };
    // Wraps round the remaining outline. Callers write k + n - 1 for the previous vertex, because
    // k - 1 would underflow an unsigned index at zero.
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
            // A vertex at the same position as a corner does not block the ear. Outlines that pass
            // through one point twice could otherwise run out of ears.
            bool corner = (q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y) || (q.x == c.x && q.y == c.y);
            if (!corner && cross(a, b, q) >= -eps && cross(b, c, q) >= -eps && cross(c, a, q) >= -eps) return false;
        }
        return true;
    };
    // Clipping some ears leaves a neighbour flat (three points in a row), which would
    // end in a sliver or a T-junction; those ears wait while others exist.
    auto leavesFlat = [&](size_t k) {
        size_t n = idx.size();
        DVec a = at(k + n - 1), c = at(k + 1);
        // With the ear gone, a and c become neighbours, so each is checked for lying in line with
        // the vertex beyond it.
        return std::fabs(cross(at(k + n - 2), a, c)) <= eps || std::fabs(cross(a, c, at(k + 2))) <= eps;
    };
    auto clip = [&](size_t k) {
        size_t n = idx.size();
        emit(idx[(k + n - 1) % n], idx[k], idx[(k + 1) % n]);
        idx.erase(idx.begin() + static_cast<long>(k));
    };

    // The search resumes where the last ear was cut instead of at zero, which spreads the cuts
    // round the outline. It may equal the new size after the last entry is erased, and the modulo
    // below takes care of that.
    size_t start = 0;
    while (idx.size() > 3) {
        const size_t n = idx.size();
        // A value of n means nothing found yet. The first search wants an ear that leaves no flat
        // neighbour, and the second runs only if that failed and takes any ear.
        size_t found = n;
        for (size_t s = 0; s < n && found == n; ++s)
            if (isEar((start + s) % n) && !leavesFlat((start + s) % n)) found = (start + s) % n;
        for (size_t s = 0; s < n && found == n; ++s)
            if (isEar((start + s) % n)) found = (start + s) % n;
        if (found < n) {
            clip(found);
            start = found;
            continue;
        }
        // No ear: a flat vertex can go without a triangle; a polygon that is not simple
        // gets its most convex corner clipped so the loop always ends.
        size_t flat = n, best = 0;
        // Each way out of this branch removes one index, so the outer loop always gets nearer to
        // three vertices.
        for (size_t k = 0; k < n; ++k) {
            if (std::fabs(turn(k)) <= eps && flat == n) flat = k;
            if (turn(k) > turn(best)) best = k;
        }
        if (flat < n) idx.erase(idx.begin() + static_cast<long>(flat));
        else clip(best);
    }
    // The last three vertices are a triangle already, left out when they lie in a line.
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
    // Splits on spaces, tabs and carriage returns, so files with Windows line ends parse the same.
    // The tokens are views into the line and file_ is a reference, so both the text and the file
    // name must outlive this object.
    ShapeLine(std::string_view line, const std::string& file, int number) : file_(file), number_(number) {
        size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
            size_t start = pos;
            while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
            if (pos > start) tokens_.push_back(line.substr(start, pos - start));
        }
    }
    // A leading # marks a comment only in the first token; later tokens starting with # are
    // colours. Check this before kind(), which reads the first token without testing that there is
    // one.
    bool empty() const { return tokens_.empty() || tokens_[0][0] == '#'; }
    std::string_view kind() const { return tokens_[0]; }
    size_t count() const { return tokens_.size(); }

    [[noreturn]] void fail(const std::string& what) const {
        throw FieldError(file_ + ":" + std::to_string(number_) + ": " + what);
    }
    // n counts the keyword too, while the message counts only the values after it. A circle
    // expects 4 tokens: the keyword and three values.
    void expectCount(size_t n, const char* usage) const {
        if (tokens_.size() != n) fail(std::string(kind()) + " needs " + usage + ", found " + std::to_string(tokens_.size() - 1) + " values");
    }
    uint32_t color(size_t i) const {
        std::string_view s = tokens_[i];
        uint32_t v = 0;
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
        // The parse must reach the end of the token, so a bad digit in the middle, as in #12x456,
        // is refused instead of giving a shorter number.
        if (ok) {
            auto r = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
            ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
        }
        if (!ok) fail(quoted(s) + " is not a colour (#rrggbb or #rrggbbaa)");
        // Six digits leave out alpha, so the value moves up a byte and becomes opaque: #102030
        // gives 0x102030ff.
        return s.size() == 7 ? (v << 8 | 0xff) : v;
    }
    float number(size_t i, const char* what) const { return parseNumber(tokens_[i], what); }
    float positive(size_t i, const char* what) const {
        float v = number(i, what);
        if (!(v > 0)) fail(std::string(what) + " must be above zero, found " + quoted(tokens_[i]));
        return v;
    }
    // Both numbers must be in one token. A space after the comma, as in "1, 2", splits it and
    // leaves y empty, which is an error.
    Vec2 point(size_t i) const {
        std::string_view s = tokens_[i];
        size_t comma = s.find(',');
        if (comma == std::string_view::npos) fail(quoted(s) + " is not a point x,y");
        return {parseNumber(s.substr(0, comma), "point x"), parseNumber(s.substr(comma + 1), "point y")};
    }

private:
    float parseNumber(std::string_view s, const char* what) const {
        float v = 0;
        const char* begin = s.data();
        // from_chars does not accept a leading plus, so it is stepped over.
        if (!s.empty() && s[0] == '+') ++begin;
        // from_chars ignores the locale, so the decimal sign is a point on every system. It does
        // accept inf and nan, which the finite check below turns away.
        auto r = std::from_chars(begin, s.data() + s.size(), v);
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

// Takes the corners in order round the outline and splits along the diagonal from a to c. Corners
// in crossed order would give overlapping triangles.
void addQuad(std::vector<Vertex>& out, Vec2 a, Vec2 b, Vec2 c, Vec2 d, uint32_t rgba) {
    out.push_back({a.x, a.y, rgba});
    out.push_back({b.x, b.y, rgba});
    out.push_back({c.x, c.y, rgba});
    out.push_back({a.x, a.y, rgba});
    out.push_back({c.x, c.y, rgba});
    out.push_back({d.x, d.y, rgba});
}

}  // namespace

// Builds one mesh from all primitives, with triangles in the file's order. The first bad line
// throws FieldError, so no partly read mesh is returned. A text with no primitives gives an empty
// mesh whose bounds are left at their defaults.
ShapeMesh parseShape(const std::string& text, const std::string& file) {
    ShapeMesh mesh;
    std::vector<Vec2> poly;
    std::string_view rest = text;
    int number = 0;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        // A last line without a newline is still read, and the empty view then ends the loop.
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the file.
        ++number;
        ShapeLine line(raw, file, number);
        if (line.empty()) continue;
        std::string_view kind = line.kind();
        auto& out = mesh.triangles;
        if (kind == "poly") {
            // Five tokens are the keyword, the colour and three points.
            if (line.count() < 5) line.fail("poly needs COLOR and at least 3 points x,y");
            uint32_t c = line.color(1);
            poly.clear();
            for (size_t i = 2; i < line.count(); ++i) poly.push_back(line.point(i));
            // triangulate() returns nothing, so an unchanged size is how a polygon without area is
            // noticed.
            size_t before = out.size();
            triangulate(poly, c, out);
            if (out.size() == before) line.fail("poly has no area");
        } else if (kind == "circle") {
            line.expectCount(4, "COLOR cx,cy r");
            uint32_t c = line.color(1);
            Vec2 o = line.point(2);
            float r = line.positive(3, "radius");
            // A small radius still gets 24 segments, a radius of 2 gets 32, and from 3 upwards it
            // stays at 48.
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
            // Uses the outer radius, the longer edge, where corners would show most.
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
            // Only equal coordinates are refused; the two corners may be any opposite pair.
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
            // The unit normal times half the width. From (0,0) to (4,0) with width 1 this is (0,
            // 0.5), so the quad runs from y -0.5 to 0.5. The length check above keeps the division
            // from being by zero.
            Vec2 n{-d.y / len * w / 2, d.x / len * w / 2};
            addQuad(out, a - n, b - n, b + n, a + n, c);
        } else {
            line.fail("unknown primitive " + quoted(kind) + " (poly, circle, ring, rect, line)");
        }
    }
    // Bounds come from the finished triangles, so they cover line widths and ring bands as well as
    // the points written in the file.
    if (!mesh.triangles.empty()) {
        mesh.min = mesh.max = {mesh.triangles[0].x, mesh.triangles[0].y};
        for (const Vertex& v : mesh.triangles) {
            mesh.min = {std::min(mesh.min.x, v.x), std::min(mesh.min.y, v.y)};
            mesh.max = {std::max(mesh.max.x, v.x), std::max(mesh.max.y, v.y)};
        }
    }
    return mesh;
}

// Needs a running engine. The caller gets a reference and does not own the mesh.
const ShapeMesh& loadShape(const std::string& name) { return Engine::get().resources().sprite(name); }

// ---- Component declarations -------------------------------------------------------------------

void Camera::declare(Fields<Camera>& f) { f.add("size", &Camera::size).add("background", &Camera::background); }

void SpriteRenderer::declare(Fields<SpriteRenderer>& f) {
    f.add("sprite", &SpriteRenderer::sprite)
        .add("color", &SpriteRenderer::color)
        .add("flipX", &SpriteRenderer::flipX)
        .add("order", &SpriteRenderer::order);
}

// Asks for the mesh at creation, so trouble with its file can show here instead of at the first
// draw. The result is dropped, because drawing looks the sprite up by name again.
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
    f.add("color", &Image::color).add("corner", &Image::corner).add("sprite", &Image::sprite);
}

// ---- Camera and interface rects -------------------------------------------------------------------

namespace {
// Scene-order search for the main camera without building any list.
void findCameras(const Object& o, Camera*& first, Camera*& tagged) {
    // A hidden object takes its whole subtree out of the search, and once a tagged camera is found
    // every level of the recursion stops.
    if (!o.shown() || tagged) return;
    for (auto& c : o.components()) {
        auto* cam = dynamic_cast<Camera*>(c.get());
        if (!cam || !cam->active()) continue;
        // The first active camera is kept as the fallback while the search goes on for a tagged
        // one.
        if (!first) first = cam;
        if (o.tag() == "MainCamera") {
            tagged = cam;
            return;
        }
    }
    for (int i = 0; i < o.childCount() && !tagged; ++i) findCameras(*o.child(i), first, tagged);
}
}  // namespace

// A camera on an object tagged MainCamera wins even if an untagged one comes earlier in the scene.
// Returns null without an engine or without an active camera on a shown object, so callers must
// check.
Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    Camera *first = nullptr, *tagged = nullptr;
    for (Object* r : Engine::get().roots()) {
        findCameras(*r, first, tagged);
        if (tagged) return tagged;
    }
    return first;
}

Vec2 UIRect::center() const { return object().position().xy(); }

// Multiplies by the scale of the object and of every ancestor. A 100 by 40 rect at scale 2 under a
// parent at 1.5 is 300 by 120. Signs are dropped so a mirrored object still has a positive size
// factor; rotation plays no part.
Vec2 UIRect::worldSize() const {
    Vec2 s = size;
    for (const Object* o = &object(); o; o = o->parent()) s = {s.x * std::fabs(o->localScale().x), s.y * std::fabs(o->localScale().y)};
    return s;
}

// Tests an upright box round the centre, with points on the edge counted as inside.
bool UIRect::contains(Vec2 p) const {
    Vec2 c = center();
    Vec2 ws = worldSize();
    return std::fabs(p.x - c.x) <= ws.x / 2 && std::fabs(p.y - c.y) <= ws.y / 2;
}

// Queues the colour on the renderer, from where buildDrawList() copies it into the frame. Without
// an engine or a renderer the call does nothing.
void drawOverlay(Color color, int depth) {
    if (!Engine::exists()) return;
    if (RenderBackend* r = Engine::get().renderer()) r->overlay.push_back({color, depth});
}

// ---- The frame's draw list --------------------------------------------------------------------

namespace {

// One world component waiting to be drawn. The pointer is borrowed, kind tells which type to cast
// it back to, and sequence is its place in the walk, unique within a frame.
struct WorldItem {
    enum Kind { Sprite, Terrain, Track };
    int order;
    int sequence;
    const Component* component;
    Kind kind;
};

// A scroll view's content, cut to the view when the walk reaches it.
struct PendingClip {
    // Compared with the address of each object visited, to find where the clip has to begin.
    const Object* content;
    UiClip view;
};

// Working buffers kept between frames so a steady scene allocates nothing.
struct BuildScratch {
    std::vector<WorldItem> items;
    // World-space path points of the terrain or track being emitted. The offsets go into miters
    // because emitBand() still reads these points while it fills them.
    std::vector<Vec2> points;
    std::vector<Vec2> miters;
    std::vector<PendingClip> pendingClips;
    int clip = -1;  // the clip in force (an index into the list's clips), -1 for none
    size_t textsUsed = 0;
    bool world = false;
    Vec2 viewMin, viewMax;  // what the camera sees, in world units
    const Object* selected = nullptr;  // the interface's selection, drawn highlighted
};

// The affine map of an object's pose onto the view plane.
struct Pose2 {
    Vec2 origin;
    float c = 1, s = 0;
    Vec2 scale{1, 1};
    // Scales multiply axis by axis up to the root and keep their signs, so a negative scale
    // mirrors. Only the rotation about z is used.
    explicit Pose2(const Object& o) {
        origin = o.position().xy();
        float a = o.rotation().zAngle() * kDegToRad;
        c = std::cos(a);
        s = std::sin(a);
        for (const Object* p = &o; p; p = p->parent()) scale = {scale.x * p->localScale().x, scale.y * p->localScale().y};
    }
    // Scales first, then rotates, then moves. With scale 2, a quarter turn and origin (5,0), the
    // local point (1,0) lands on (5,2).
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
    // reach must cover the mesh at any angle: a corner can be 1.42 times as far out as the largest
    // coordinate, and the factor 1.5 is just above that. Flipping does not matter, since absolute
    // values were taken.
    if (pose.origin.x + reach < s.viewMin.x || pose.origin.x - reach > s.viewMax.x || pose.origin.y + reach < s.viewMin.y ||
        pose.origin.y - reach > s.viewMax.y)
        return;
    // Mirrors about the local x of zero, before the pose, so the object's own position does not
    // move.
    float flip = sr.flipX ? -1.f : 1.f;
    bool plain = isWhite(sr.color);
    for (const Vertex& v : mesh.triangles) {
        Vec2 w = pose.apply({v.x * flip, v.y});
        out.push_back({w.x, w.y, plain ? v.rgba : tint(v.rgba, sr.color)});
    }
}

// Declared ahead because emitTerrain() below calls it before the definition.
template <class Visible>
void emitBand(const std::vector<Vec2>& pts, float width, uint32_t rgba, std::vector<Vertex>& out, BuildScratch& s,
              Visible visible);

// Whether the segment from a to b can be seen (with a metre to spare).
bool segmentInView(Vec2 a, Vec2 b, const BuildScratch& s) {
    // Only x is compared, so a segment far above or below the view still counts as visible.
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
        // The first point sets the minimum. Starting from zero would pull the bottom down to zero
        // for terrain that lies wholly above it.
        minY = pts.size() == 1 ? pts.back().y : std::min(minY, pts.back().y);
    }
    // Taken from all points, not just the visible ones, so the bottom does not shift as the camera
    // moves. A lowest point at 2 with a depth of 10 gives -8.
    const float bottom = minY - t.depth;
    const uint32_t fill = packColor(t.fill), band = packColor(t.surface);
    const size_t n = pts.size();

    // Body: one trapezoid per segment, from the surface down to a flat bottom.
    auto visible = [&](size_t i) { return segmentInView(pts[i], pts[i + 1], s); };
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!visible(i)) continue;
        Vec2 a = pts[i], b = pts[i + 1];
        // The sides are vertical, so neighbouring trapezoids share an edge without a gap. The band
        // is added after the body and so lies over it.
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
    // A width of zero or less is the way to have no band.
    if (width <= 0 || n < 2) return;
    auto normal = [&](size_t i) {
        Vec2 d = pts[i + 1] - pts[i];
        float len = d.length();
        // Turns the direction clockwise: (1,0) gives (0,-1), the underside of a path going right.
        // Repeated points have no direction, so they count as pointing straight down.
        return len > 0 ? Vec2{d.y / len, -d.x / len} : Vec2{0, -1};
    };
    auto& off = s.miters;
    off.clear();
    for (size_t i = 0; i < n; ++i) {
        // A path end has one segment only, so its normal is used twice and the band ends square.
        Vec2 n0 = normal(i == 0 ? 0 : i - 1), n1 = normal(i + 1 < n ? i : n - 2);
        Vec2 m = n0 + n1;
        float len = m.length();
        // When the path turns straight back the two normals cancel out. The next segment's normal
        // then stands in, which avoids dividing by almost zero.
        m = len > 1e-6f ? m * (1.f / len) : n1;
        // The cosine of half the turn. Dividing the width by it keeps the band equally thick on
        // both sides of a corner: a right angle gives 0.707, so the offset is 1.41 widths.
        float dot = m.x * n1.x + m.y * n1.y;
        // Sharp corners would throw the mitre far out; cap it at twice the band.
        float k = width / std::max(dot, 0.5f);
        off.push_back(m * k);
    }
    // Offsets exist for every point, seen or not, so a segment at the view's edge keeps the same
    // joint as when its neighbour is drawn.
    for (size_t i = 0; i + 1 < n; ++i)
        if (visible(i)) addQuad(out, pts[i] + off[i], pts[i + 1] + off[i + 1], pts[i + 1], pts[i], rgba);
}

// Both bands start at the path itself, and the surface is added second to cover the top of the
// fill. With depth 1 and surfaceWidth 0.2, fill shows from 0.2 to 1 below the path. Unlike
// terrain, the underside follows the path.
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

// Takes just this object's components; visit() does the recursion and skips hidden objects. The
// list size at the time of adding serves as the sequence number, so it follows scene order.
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

// Records the triangles added since the vertex index first. Commands count triangles, so first 12
// and a size of 18 mean start 4, count 2. If the last command covers 0 to 3 it grows to six
// triangles. A text or clip in between prevents the merge, which keeps the paint order.
void addUiTriangles(DrawList& out, size_t first) {
    int count = static_cast<int>(out.ui.size() - first) / 3;
    if (count == 0) return;
    int start = static_cast<int>(first) / 3;
    if (!out.uiCommands.empty()) {
        UiCommand& last = out.uiCommands.back();
        if (last.kind == UiCommand::Triangles && last.first + last.count == start) {
            last.count += count;
            return;
        }
    }
    out.uiCommands.push_back({UiCommand::Triangles, start, count});
}

// A filled rectangle with rounded corners, as a fan from its centre.
void emitRoundedRect(Vec2 c, Vec2 size, float corner, uint32_t rgba, std::vector<Vertex>& out) {
    float hx = std::fabs(size.x) / 2, hy = std::fabs(size.y) / 2;
    // A corner can be no larger than half the shorter side, so an oversized value gives a pill or
    // a disc.
    float r = std::min({corner, hx, hy});
    if (r < 0.5f) {
        addQuad(out, {c.x - hx, c.y - hy}, {c.x + hx, c.y - hy}, {c.x + hx, c.y + hy}, {c.x - hx, c.y + hy}, rgba);
        return;
    }
    // Segments per quarter turn: a radius of 20 gets 10, within the limits of 4 and 12.
    const int steps = std::clamp(static_cast<int>(r / 2), 4, 12);
    // Ordered to match the angles below: quarter q sweeps from q times 90 degrees round its own
    // centre.
    const Vec2 centres[4] = {{hx - r, hy - r}, {-(hx - r), hy - r}, {-(hx - r), -(hy - r)}, {hx - r, -(hy - r)}};
    Vec2 first{}, prev{};
    bool havePrev = false;
    // The straight sides need no code of their own: the fan triangle from the last point of one
    // quarter to the first of the next covers them.
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i <= steps; ++i) {
            float a = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(steps)) * kPi / 2;
            Vec2 p{c.x + centres[q].x + r * std::cos(a), c.y + centres[q].y + r * std::sin(a)};
            if (havePrev) {
                out.push_back({c.x, c.y, rgba});
                out.push_back({prev.x, prev.y, rgba});
                out.push_back({p.x, p.y, rgba});
            } else {
                first = p;
            }
            prev = p;
            havePrev = true;
        }
    }
    // Closes the fan between the last point and the first.
    out.push_back({c.x, c.y, rgba});
    out.push_back({prev.x, prev.y, rgba});
    out.push_back({first.x, first.y, rgba});
}

// A widget that does not take presses shows it by fading.
constexpr float kDimmedAlpha = 0.6f;
// Works on its own copy, so the widget keeps its colour. An alpha of 0.5 becomes 0.3.
Color dimmed(Color c, bool dim) {
    if (dim) c.a *= kDimmedAlpha;
    return c;
}

void emitImage(const Image& img, Vec2 c, Vec2 size, bool dim, DrawList& out) {
    size_t first = out.ui.size();
    const Color color = dimmed(img.color, dim);
    if (img.sprite.empty()) {
        emitRoundedRect(c, size, img.corner, packColor(color), out.ui);
    } else {
        // Looked up by name every frame, so code may swap the sprite at any time.
        const ShapeMesh& mesh = loadShape(img.sprite);
        float bw = mesh.max.x - mesh.min.x, bh = mesh.max.y - mesh.min.y;
        // A mesh flat in either direction cannot be fitted, and this keeps the divisions below
        // from being by zero. Nothing has been added yet, so no command is needed.
        if (bw <= 0 || bh <= 0) return;
        // The smaller ratio keeps the sprite's proportions: a mesh 2 by 1 in a rect of 100 by 100
        // is scaled by 50 and covers 100 by 50.
        float k = std::min(std::fabs(size.x) / bw, std::fabs(size.y) / bh);
        // The mesh is centred by its bounds, as its own origin may lie anywhere.
        Vec2 mid{(mesh.min.x + mesh.max.x) / 2, (mesh.min.y + mesh.max.y) / 2};
        bool plain = isWhite(color);
        for (const Vertex& v : mesh.triangles)
            out.ui.push_back({c.x + (v.x - mid.x) * k, c.y + (v.y - mid.y) * k, plain ? v.rgba : tint(v.rgba, color)});
    }
    addUiTriangles(out, first);
}

// The selected button stands in a white frame with a dark rim, which reads on
// light and dark backgrounds and around buttons of any colour.
constexpr Color kSelectedFrame{1.f, 1.f, 1.f, 1.f};
constexpr Color kSelectedRim{0.05f, 0.07f, 0.1f, 0.6f};
constexpr float kSelectedFrameWidth = 6.f;
constexpr float kSelectedRimWidth = 2.f;

void emitSelectedFrame(const Image* img, Vec2 c, Vec2 size, DrawList& out) {
    size_t first = out.ui.size();
    const float corner = img ? img->corner : 0.f;
    // The rim goes first at 8 units out, then the frame at 6 covers all but its outer 2. The
    // corner grows by the same width, so the curves stay parallel to the button's.
    for (auto [width, color] : {std::pair{kSelectedFrameWidth + kSelectedRimWidth, kSelectedRim}, std::pair{kSelectedFrameWidth, kSelectedFrame}}) {
        Vec2 framed{std::fabs(size.x) + 2 * width, std::fabs(size.y) + 2 * width};
        emitRoundedRect(c, framed, corner + width, packColor(color), out.ui);
    }
    addUiTriangles(out, first);
}

// Bars are drawn with fully rounded ends.
float pill(Vec2 size) { return std::min(std::fabs(size.x), std::fabs(size.y)) / 2; }

// Paints the bar, then the fill, then the knob, each over the one before. The boxes come from the
// slider itself, so drawing holds no layout rules of its own.
void emitSlider(const Slider& sl, Vec2 c, Vec2 size, DrawList& out) {
    size_t first = out.ui.size();
    const bool dim = !sl.interactable;
    emitRoundedRect(c, size, pill(size), packColor(dimmed(sl.backColor, dim)), out.ui);
    UiBox fill = sl.fillBox(c, size);
    // An empty fill is skipped. It is given the whole bar's radius, which emitRoundedRect() cuts
    // down when the fill is narrower than that.
    if (fill.size.x > 0 && fill.size.y > 0) emitRoundedRect(fill.center, fill.size, pill(size), packColor(dimmed(sl.fillColor, dim)), out.ui);
    if (sl.handle) {
        UiBox knob = sl.knobBox(c, size);
        emitRoundedRect(knob.center, knob.size, knob.size.x / 2, packColor(dimmed(sl.handleColor, dim)), out.ui);
    }
    addUiTriangles(out, first);
}

void emitScrollbar(const Scrollbar& sb, Vec2 c, Vec2 size, DrawList& out) {
    size_t first = out.ui.size();
    const bool dim = !sb.interactable;
    emitRoundedRect(c, size, pill(size), packColor(dimmed(sb.backColor, dim)), out.ui);
    UiBox h = sb.handleBox(c, size);
    emitRoundedRect(h.center, h.size, pill(h.size), packColor(dimmed(sb.handleColor, dim)), out.ui);
    addUiTriangles(out, first);
}

// Cuts what follows to rect (within the clip already in force); returns the clip it replaced.
int pushClip(const UiClip& rect, DrawList& out, BuildScratch& s) {
    // The caller must keep the returned index and pass it to popClip(), since nested clips are
    // remembered only in those return values.
    int outer = s.clip;
    UiClip c = rect;
    if (outer >= 0) {
        const UiClip& o = out.clips[static_cast<size_t>(outer)];
        // Keeps the overlap of both boxes: an outer x range of 0 to 100 and an inner one of 50 to
        // 200 leave 50 to 100.
        c.min = {std::max(c.min.x, o.min.x), std::max(c.min.y, o.min.y)};
        c.max = {std::min(c.max.x, o.max.x), std::min(c.max.y, o.max.y)};
    }
    s.clip = static_cast<int>(out.clips.size());
    // Clips stay in the list for the whole frame, because commands refer to them by index even
    // after they are popped.
    out.clips.push_back(c);
    out.uiCommands.push_back({UiCommand::Clip, s.clip, 0});
    return outer;
}

// Going back is a command too, with -1 when no clip was in force before.
void popClip(int outer, DrawList& out, BuildScratch& s) {
    s.clip = outer;
    out.uiCommands.push_back({UiCommand::Clip, outer, 0});
}

void emitText(const TextLabel& label, DrawList& out, BuildScratch& s) {
    if (label.text.empty()) return;
    // Slots left from earlier frames are filled again, and the list grows only when they run out.
    if (s.textsUsed == out.texts.size()) out.texts.emplace_back();
    // A refused label does not raise the count, so the next one takes the same slot.
    if (!describeLabel(label, out.texts[s.textsUsed])) return;
    out.uiCommands.push_back({UiCommand::Text, static_cast<int>(s.textsUsed), 1});
    ++s.textsUsed;
}

// Draws an object before its children, so children lie on top. Its own parts go down in a fixed
// order: selection frame, image, slider, scrollbar, text. A hidden object drops its whole subtree.
void visit(const Object& o, DrawList& out, BuildScratch& s) {
    if (!o.shown()) return;
    // World components are taken whether or not the object has a UIRect, but only when there is a
    // camera to see them.
    if (s.world) collectWorld(o, s);
    // A scroll view's content, background and all, is cut to the view.
    int outerClip = -1;
    bool clipped = false;
    for (const PendingClip& p : s.pendingClips)
        if (p.content == &o) {
            outerClip = pushClip(p.view, out, s);
            clipped = true;
            break;
        }
    bool viewPending = false;
    // An inactive rect hides just this object's widgets; the children are still visited below.
    if (const UIRect* rect = o.get<UIRect>(); rect && rect->active()) {
        Vec2 c = rect->center();
        Vec2 size = rect->worldSize();
        const UIButton* button = o.get<UIButton>();
        const Image* img = o.get<Image>();
        // An inactive image counts as absent, so the selection frame gets square-based corners as
        // well.
        if (img && !img->active()) img = nullptr;
        // Goes before the image, so the button covers the middle and only the border shows.
        if (&o == s.selected && button && button->active()) emitSelectedFrame(img, c, size, out);
        if (img) emitImage(*img, c, size, button && !button->interactable, out);
        if (const Slider* sl = o.get<Slider>(); sl && sl->active()) emitSlider(*sl, c, size, out);
        if (const Scrollbar* sb = o.get<Scrollbar>(); sb && sb->active()) emitScrollbar(*sb, c, size, out);
        if (const TextLabel* label = o.get<TextLabel>(); label && label->active())
            emitText(*label, out, s);
        if (const ScrollView* view = o.get<ScrollView>(); view && view->active())
            if (const Object* content = view->content.get()) {
                Vec2 half{std::fabs(size.x) / 2, std::fabs(size.y) / 2};
                // The clip is only noted here and starts when the walk reaches the content. It is
                // removed after this object's children, so content must lie below the view to be
                // cut.
                s.pendingClips.push_back({content, {c - half, c + half}});
                viewPending = true;
            }
    }
    for (int i = 0; i < o.childCount(); ++i) visit(*o.child(i), out, s);
    // Every visit removes what it added before it returns, so the last entry is this object's own.
    if (viewPending) s.pendingClips.pop_back();
    if (clipped) popClip(outerClip, out, s);
}

}  // namespace

bool describeLabel(const TextLabel& label, DrawText& t) {
    const UIRect* rect = label.object().get<UIRect>();
    // Leaves t untouched, so a reused slot still holds an older text until another label fills it.
    if (!rect || !rect->enabled()) return false;
    const Vec2 size = rect->worldSize();
    t.text = label.text;  // assignment keeps the string's capacity from earlier frames
    t.center = rect->center();
    t.size = size;
    // Text follows the vertical scale only: size 30 in a rect 40 high that ends up 80 high is
    // drawn at 60. A rect without height keeps the plain size.
    t.fontSize = label.fontSize * (rect->size.y != 0 ? size.y / rect->size.y : 1.f);
    t.color = label.color;
    // Any word other than left or right means centred.
    t.align = label.align == "left" ? -1 : label.align == "right" ? 1 : 0;
    t.shadow = label.shadow;
    t.wrap = label.wrap;
    return true;
}

void buildDrawList(Engine& engine, DrawList& out) {
    // One set of buffers serves every call, so two builds must not run at the same time.
    static BuildScratch s;
    // Texts are kept (not cleared) so their strings reuse capacity; trimmed below.
    out.world.clear();
    out.ui.clear();
    out.uiCommands.clear();
    out.clips.clear();
    out.overlay.clear();
    s.items.clear();
    s.pendingClips.clear();
    // State is reset at the start, not the end, so a frame that ended in an exception leaves no
    // clip or pending view behind.
    s.clip = -1;
    s.textsUsed = 0;
    s.selected = engine.eventSystem().selected();

    Camera* cam = Camera::main();
    s.world = cam != nullptr;
    if (cam) {
        out.cameraCenter = cam->object().position().xy();
        out.cameraHalfHeight = cam->size;
        out.clear = cam->background;
        // size is half the visible height, and the width follows from the canvas shape. On a
        // canvas twice as wide as high, size 5 shows 20 by 10 units.
        Vec2 half{cam->size * kCanvasWidth / kCanvasHeight, cam->size};
        s.viewMin = out.cameraCenter - half;
        s.viewMax = out.cameraCenter + half;
    } else {
        // Without a camera nothing of the world is seen.
        out.clear = {0, 0, 0, 1};
    }

    // A sprite file that cannot be read ends the run like any other bad asset.
    try {
        // Overlays (ads, the games service's screens) come after the scene, so on top.
        for (Object* r : engine.roots())
            if (!r->onTop()) visit(*r, out, s);
        for (Object* r : engine.roots())
            if (r->onTop()) visit(*r, out, s);
    } catch (const FieldError& e) {
        throw AssetError(e.what());
    }
    // Drops slots that this frame did not use, which would otherwise show texts from an earlier
    // one.
    out.texts.resize(s.textsUsed);

    // Sorting by (order, scene position) is stable without the buffer stable_sort would allocate.
    std::sort(s.items.begin(), s.items.end(), [](const WorldItem& a, const WorldItem& b) {
        // The sequence numbers differ, so no two items compare equal and those of the same order
        // keep their scene order from frame to frame.
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    try {
        // All items go into one vertex list, lowest order first, so later ones lie on top. The
        // casts rely on collectWorld() having set kind from the real type.
        for (const WorldItem& item : s.items) {
            switch (item.kind) {
                case WorldItem::Terrain: emitTerrain(*static_cast<const TerrainRenderer*>(item.component), out.world, s); break;
                case WorldItem::Track: emitTrack(*static_cast<const TrackRenderer*>(item.component), out.world, s); break;
                case WorldItem::Sprite: emitSprite(*static_cast<const SpriteRenderer*>(item.component), out.world, s); break;
            }
        }
    } catch (const FieldError& e) {
        throw AssetError(e.what());
    }

    // Copied, not moved: the renderer's own list is left as it was.
    if (RenderBackend* r = engine.renderer()) out.overlay.assign(r->overlay.begin(), r->overlay.end());
}

}  // namespace kb
