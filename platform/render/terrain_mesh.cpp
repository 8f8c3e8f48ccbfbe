// The terrain's render mesh: a grid over the heightmap that keeps every step in
// height sharp, with flat-shaded quads coloured by height.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/render.h"
#include "platform/render/render3d.h"
#include "platform/physics/terrain.h"

namespace kb {

namespace {

// The sample lines of one axis the mesh is made on. changed[i] says whether
// sample i and sample i + 1 differ anywhere along the other axis. Lines on both
// sides of every change make each mesh cell flat or exactly one sample wide, so
// a blocky map comes out exact; when that takes more than maxLines, lines every
// so many samples instead.
void chooseLines(const std::vector<char>& changed, int res, int maxLines, std::vector<int>& lines) {
    lines.clear();
    lines.push_back(0);
    for (int i = 0; i + 1 < res; ++i)
        if (changed[static_cast<size_t>(i)]) {
            if (lines.back() != i) lines.push_back(i);
            lines.push_back(i + 1);
        }
    if (lines.back() != res - 1) lines.push_back(res - 1);
    if (static_cast<int>(lines.size()) <= maxLines) return;
    lines.clear();
    const int cells = maxLines - 1;
    for (int k = 0; k <= cells; ++k) {
        int line = static_cast<int>(std::lround(static_cast<double>(k) * (res - 1) / cells));
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
}

}  // namespace

void buildTerrainMesh(const std::vector<float>& samples, int res, Vec3 size, Color low, Color high, int maxLines,
                      MeshData& out) {
    out.vertices.clear();
    out.indices.clear();
    if (res < 2 || samples.size() < static_cast<size_t>(res) * static_cast<size_t>(res)) return;
    maxLines = std::clamp(maxLines, 2, res);
    const size_t n = static_cast<size_t>(res);
    auto sample = [&](int z, int x) { return samples[static_cast<size_t>(z) * n + static_cast<size_t>(x)]; };

    // Where the heights step, along x and along z, and the range they span. A
    // row like the one before it adds nothing new (most rows of a blocky map).
    std::vector<char> xChanged(n - 1, 0), zChanged(n - 1, 0);
    float lo = samples[0], hi = samples[0];
    for (int z = 0; z < res; ++z) {
        const float* row = &samples[static_cast<size_t>(z) * n];
        if (z > 0) {
            bool same = std::memcmp(row, row - n, n * sizeof(float)) == 0;
            zChanged[static_cast<size_t>(z - 1)] = !same;
            if (same) continue;
        }
        for (int x = 0; x < res; ++x) {
            lo = std::min(lo, row[x]);
            hi = std::max(hi, row[x]);
            if (x + 1 < res && row[x] != row[x + 1]) xChanged[static_cast<size_t>(x)] = 1;
        }
    }
    std::vector<int> xs, zs;
    chooseLines(xChanged, res, maxLines, xs);
    chooseLines(zChanged, res, maxLines, zs);

    // A low raised block reads clearly too: the colour rises fast off the floor.
    auto colour = [&](float h) {
        float t = hi > lo ? std::sqrt((h - lo) / (hi - lo)) : 0.f;
        return packColor(lerp(low, high, t));
    };
    const float step = 1.f / static_cast<float>(res - 1);
    const int w = static_cast<int>(xs.size()), d = static_cast<int>(zs.size());
    out.vertices.reserve(static_cast<size_t>(w) * static_cast<size_t>(d));
    for (int zi = 0; zi < d; ++zi)
        for (int xi = 0; xi < w; ++xi) {
            float h = sample(zs[static_cast<size_t>(zi)], xs[static_cast<size_t>(xi)]);
            Vec3 p{static_cast<float>(xs[static_cast<size_t>(xi)]) * step * size.x, h * size.y,
                   static_cast<float>(zs[static_cast<size_t>(zi)]) * step * size.z};
            out.vertices.push_back({p, {0, 1, 0}, colour(h)});
        }

    // Each quad's normal goes on its corner nearest the origin, the first vertex
    // of both its triangles, so a flat-shading backend shades the quad with it.
    auto at = [&](int zi, int xi) { return static_cast<uint32_t>(zi * w + xi); };
    out.indices.reserve(static_cast<size_t>(w - 1) * static_cast<size_t>(d - 1) * 6);
    for (int zi = 0; zi + 1 < d; ++zi)
        for (int xi = 0; xi + 1 < w; ++xi) {
            uint32_t ll = at(zi, xi), lr = at(zi, xi + 1), ur = at(zi + 1, xi + 1), ul = at(zi + 1, xi);
            Vec3 normal = normalize(cross(out.vertices[ul].position - out.vertices[lr].position,
                                          out.vertices[ur].position - out.vertices[ll].position));
            out.vertices[ll].normal = normal;
            out.indices.insert(out.indices.end(), {ll, ur, lr, ll, ul, ur});
        }
    // The far edges belong to no quad of their own: they take their neighbour's normal.
    for (int zi = 0; zi < d; ++zi)
        for (int xi = 0; xi < w; ++xi)
            if (zi + 1 == d || xi + 1 == w)
                out.vertices[at(zi, xi)].normal = out.vertices[at(std::max(0, std::min(zi, d - 2)), std::max(0, std::min(xi, w - 2)))].normal;
}

const MeshData* TerrainMeshRenderer::mesh() const {
    const Terrain* t = object().get<Terrain>();
    if (!t) return nullptr;
    if (builtFor_ != t->version() || !(builtLow_ == lowColor) || !(builtHigh_ == highColor) || builtLines_ != maxLines) {
        buildTerrainMesh(t->samples(), t->resolution, t->size, lowColor, highColor, maxLines, mesh_);
        builtFor_ = t->version();
        builtLow_ = lowColor;
        builtHigh_ = highColor;
        builtLines_ = maxLines;
        ++meshVersion_;
    }
    return &mesh_;
}

}  // namespace kb
