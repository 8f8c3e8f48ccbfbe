#include <algorithm>
// The built-in meshes of the 3D pass: cube, sphere, capsule, cylinder, quad, cone, bell.
#include <array>
#include <cmath>
#include <string_view>

#include "platform/render/render3d.h"

namespace kb {

namespace {

constexpr uint32_t kWhite = 0xffffffffu;

// A face of the cube: four corners counter-clockwise round normal n (u x v = n).
void addFace(MeshData& m, Vec3 n, Vec3 u, Vec3 v) {
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    const Vec3 c = n * 0.5f;
    const Vec3 corners[4] = {c - u * 0.5f - v * 0.5f, c + u * 0.5f - v * 0.5f, c + u * 0.5f + v * 0.5f,
                             c - u * 0.5f + v * 0.5f};
    // A side face: u along the horizontal, v down; the top and bottom: u along x, v along z.
    const Vec3 across = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : cross(Vec3{0, 1, 0}, n);
    for (const Vec3& p : corners) {
        float tu = dot(p, across) + 0.5f;
        float tv = std::fabs(n.y) > 0.5f ? p.z + 0.5f : 0.5f - p.y;
        m.vertices.push_back({p, n, kWhite, tu, tv});
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

MeshData makeCube() {
    MeshData m;
    addFace(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    addFace(m, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    addFace(m, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    addFace(m, {0, -1, 0}, {1, 0, 0}, {0, 0, 1});
    addFace(m, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
    addFace(m, {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
    return m;
}

// A point of a solid of revolution's outline: distance from the y axis, height,
// and the outline's outward normal in that plane.
struct ProfilePoint {
    float r, y, nr, ny;
};

// Turns an outline (top to bottom) round the y axis. Each triangle is wound
// counter-clockwise seen from outside; the solids are convex round the origin,
// so "outside" is away from it. Triangles with no area (at a pole, at a sharp
// rim given twice) are left out.
MeshData revolve(const std::vector<ProfilePoint>& profile, int segments) {
    MeshData m;
    const int rings = static_cast<int>(profile.size());
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            float a = 2.f * kPi * static_cast<float>(j) / static_cast<float>(segments);
            float c = std::cos(a), s = std::sin(a);
            const ProfilePoint& p = profile[static_cast<size_t>(i)];
            float tu = static_cast<float>(j) / static_cast<float>(segments);
            float tv = static_cast<float>(i) / static_cast<float>(rings - 1);
            m.vertices.push_back({{p.r * c, p.y, p.r * s}, normalize(Vec3{p.nr * c, p.ny, p.nr * s}), kWhite, tu, tv});
        }
    auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (segments + 1) + j); };
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        Vec3 pa = m.vertices[a].position, pb = m.vertices[b].position, pc = m.vertices[c].position;
        Vec3 n = cross(pb - pa, pc - pa);
        if (n.length() < 1e-7f) return;
        if (dot(n, pa + pb + pc) < 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    };
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return m;
}

// Round the y axis and over a quarter circle, for each level of detail.
constexpr int kSegmentsAt[kMeshDetails] = {24, 12, 8};
constexpr int kArcStepsAt[kMeshDetails] = {6, 3, 2};

// A quarter circle of the outline, centred at height cy, from the pole (top or
// bottom) to the equator or back.
void addArc(std::vector<ProfilePoint>& out, float cy, bool top, bool fromPole, int steps) {
    for (int k = 0; k <= steps; ++k) {
        int step = fromPole ? k : steps - k;
        float a = static_cast<float>(step) / static_cast<float>(steps) * kPi / 2;  // 0 at the pole
        float nr = std::sin(a), ny = std::cos(a) * (top ? 1.f : -1.f);
        out.push_back({0.5f * nr, cy + 0.5f * ny, nr, ny});
    }
}

MeshData makeSphere(int detail) {
    std::vector<ProfilePoint> p;
    addArc(p, 0, true, true, kArcStepsAt[detail]);
    p.pop_back();  // the equator once
    addArc(p, 0, false, false, kArcStepsAt[detail]);
    return revolve(p, kSegmentsAt[detail]);
}

MeshData makeCapsule(int detail) {
    std::vector<ProfilePoint> p;
    addArc(p, 0.5f, true, true, kArcStepsAt[detail]);
    addArc(p, -0.5f, false, false, kArcStepsAt[detail]);
    return revolve(p, kSegmentsAt[detail]);
}

MeshData makeCylinder(int detail) {
    // Each rim twice: once with the cap's normal, once with the side's, for a sharp edge.
    std::vector<ProfilePoint> p = {
        {0, 1, 0, 1}, {0.5f, 1, 0, 1}, {0.5f, 1, 1, 0}, {0.5f, -1, 1, 0}, {0.5f, -1, 0, -1}, {0, -1, 0, -1},
    };
    return revolve(p, kSegmentsAt[detail]);
}

MeshData makeCone(int detail) {
    // The side's normal leans up by the slope: 0.5 out over 2 down.
    const float nr = 2 / std::sqrt(4.25f), ny = 0.5f / std::sqrt(4.25f);
    std::vector<ProfilePoint> p = {{0, 1, nr, ny}, {0.5f, -1, nr, ny}, {0.5f, -1, 0, -1}, {0, -1, 0, -1}};
    return revolve(p, kSegmentsAt[detail]);
}

// A bell's outline from the crown down: a rounded shoulder, a waist, the flare
// out to the lip, then the mouth closed flat. Each normal is square to the
// outline there (from its neighbours), the lip sharp.
MeshData makeBell(int detail) {
    const float outline[][2] = {{0, 1},        {0.16f, 0.97f}, {0.25f, 0.88f}, {0.29f, 0.72f}, {0.3f, 0.45f},
                                {0.31f, 0.15f}, {0.34f, -0.2f}, {0.39f, -0.5f}, {0.45f, -0.76f}, {0.5f, -0.94f},
                                {0.5f, -1}};
    const int n = static_cast<int>(std::size(outline));
    std::vector<ProfilePoint> p;
    for (int i = 0; i < n; ++i) {
        const float* a = outline[std::max(0, i - 1)];
        const float* b = outline[std::min(n - 1, i + 1)];
        // The outward normal of an outline walked downward: the tangent turned a quarter.
        float tr = b[0] - a[0], ty = b[1] - a[1];
        float len = std::sqrt(tr * tr + ty * ty);
        p.push_back({outline[i][0], outline[i][1], -ty / len, tr / len});
    }
    p.push_back({0.5f, -1, 0, -1});
    p.push_back({0, -1, 0, -1});
    return revolve(p, kSegmentsAt[detail]);
}

MeshData makeQuad() {
    MeshData m;
    const Vec3 n{0, 0, -1};
    for (Vec3 p : {Vec3{-0.5f, -0.5f, 0}, Vec3{0.5f, -0.5f, 0}, Vec3{0.5f, 0.5f, 0}, Vec3{-0.5f, 0.5f, 0}})
        m.vertices.push_back({p, n, kWhite, p.x + 0.5f, 0.5f - p.y});
    m.indices = {0, 3, 2, 0, 2, 1};
    return m;
}

}  // namespace

const MeshData& builtinMesh(MeshId id, int detail) {
    auto all = [](int d) {
        return std::array<MeshData, kMeshCount>{makeCube(),  makeSphere(d), makeCapsule(d), makeCylinder(d),
                                                makeQuad(),  makeCone(d),   makeBell(d)};
    };
    static const std::array<std::array<MeshData, kMeshCount>, kMeshDetails> meshes = {all(0), all(1), all(2)};
    return meshes[static_cast<size_t>(std::clamp(detail, 0, kMeshDetails - 1))][static_cast<size_t>(id)];
}

int meshDetailFor(float radiusPixels) {
    // A circle of n sides strays from the true one by r (1 - cos(pi / n)): under half a pixel.
    if (radiusPixels < 6) return 2;
    if (radiusPixels < 14) return 1;
    return 0;
}

bool meshByName(std::string_view name, MeshId& out) {
    static constexpr std::string_view names[kMeshCount] = {"cube", "sphere", "capsule", "cylinder", "quad", "cone", "bell"};
    for (int i = 0; i < kMeshCount; ++i)
        if (name == names[i]) {
            out = static_cast<MeshId>(i);
            return true;
        }
    return false;
}

}  // namespace kb
