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
// a blocky map comes out exact (true); when that takes more than maxLines,
// lines every so many samples instead (false).
bool chooseLines(const std::vector<char>& changed, int res, int maxLines, std::vector<int>& lines) {
    lines.clear();
    lines.push_back(0);
    for (int i = 0; i + 1 < res; ++i)
        if (changed[static_cast<size_t>(i)]) {
            if (lines.back() != i) lines.push_back(i);
            lines.push_back(i + 1);
        }
    if (lines.back() != res - 1) lines.push_back(res - 1);
    if (static_cast<int>(lines.size()) <= maxLines) return true;
    lines.clear();
    const int cells = maxLines - 1;
    for (int k = 0; k <= cells; ++k) {
        int line = static_cast<int>(std::lround(static_cast<double>(k) * (res - 1) / cells));
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    return false;
}

// Adds a line every `every` samples where near[i] says the smoothing changes
// heights, keeping the lines in order and each once.
void addSmoothLines(const std::vector<char>& near, int every, std::vector<int>& lines, std::vector<int>& scratch) {
    scratch.clear();
    size_t k = 0;
    for (int i = 0; i < static_cast<int>(near.size()); ++i) {
        bool wanted = near[static_cast<size_t>(i)] && i % every == 0;
        bool have = k < lines.size() && lines[k] == i;
        if (have) ++k;
        if (have || wanted) scratch.push_back(i);
    }
    lines.swap(scratch);
}

// Marks the samples of an axis within reach of a step between two raised heights.
void markNear(const std::vector<char>& steps, int reach, std::vector<char>& near) {
    const int n = static_cast<int>(near.size());
    std::fill(near.begin(), near.end(), 0);
    for (int i = 0; i + 1 < n; ++i)
        if (steps[static_cast<size_t>(i)])
            for (int j = std::max(0, i - reach); j <= std::min(n - 1, i + 1 + reach); ++j) near[static_cast<size_t>(j)] = 1;
}

}  // namespace

void buildTerrainMesh(const std::vector<float>& samples, int res, Vec3 size, Color low, Color high, int maxLines,
                      MeshData& out, float smoothing) {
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
    const bool exact = chooseLines(xChanged, res, maxLines, xs) & chooseLines(zChanged, res, maxLines, zs);
    const float step = 1.f / static_cast<float>(res - 1);

    // Smoothing, for a blocky map (one whose steps all have lines): where raised
    // ground steps to raised ground, every raised sample is drawn at the mean of
    // the raised samples round it, taken from running sums over the whole map
    // (heights in 1/1024ths of the terrain's height).
    std::vector<uint32_t> heightSums, countSums;
    int reachX = 0, reachZ = 0;
    if (smoothing > 0 && exact && hi > lo) {
        reachX = std::max(1, static_cast<int>(smoothing / (size.x * step)));
        reachZ = std::max(1, static_cast<int>(smoothing / (size.z * step)));
        // The steps between two raised heights, along each axis.
        std::vector<char> xSteps(n - 1, 0), zSteps(n - 1, 0);
        bool any = false;
        for (int z = 0; z < res; ++z) {
            const float* row = &samples[static_cast<size_t>(z) * n];
            for (int x = 0; x + 1 < res; ++x)
                if (row[x] > lo && row[x + 1] > lo && row[x] != row[x + 1]) xSteps[static_cast<size_t>(x)] = any = 1;
            if (z + 1 < res && zChanged[static_cast<size_t>(z)])
                for (int x = 0; x < res; ++x)
                    if (row[x] > lo && row[x + n] > lo && row[x] != row[x + n]) zSteps[static_cast<size_t>(z)] = any = 1;
        }
        if (any) {
            std::vector<char> near(n, 0);
            std::vector<int> scratch;
            markNear(xSteps, reachX, near);
            addSmoothLines(near, std::max(1, reachX / 3), xs, scratch);
            markNear(zSteps, reachZ, near);
            addSmoothLines(near, std::max(1, reachZ / 3), zs, scratch);
            const size_t m = n + 1;
            heightSums.assign(m * m, 0);
            countSums.assign(m * m, 0);
            for (size_t z = 0; z < n; ++z) {
                uint32_t rowHeight = 0, rowCount = 0;
                for (size_t x = 0; x < n; ++x) {
                    float h = samples[z * n + x];
                    if (h > lo) {
                        rowHeight += static_cast<uint32_t>(std::lround(h * 1024));
                        ++rowCount;
                    }
                    heightSums[(z + 1) * m + x + 1] = heightSums[z * m + x + 1] + rowHeight;
                    countSums[(z + 1) * m + x + 1] = countSums[z * m + x + 1] + rowCount;
                }
            }
        }
    }
    // The height a sample is drawn at.
    auto drawn = [&](int z, int x) {
        float h = sample(z, x);
        if (heightSums.empty() || h <= lo) return h;
        const size_t m = n + 1;
        size_t x0 = static_cast<size_t>(std::max(0, x - reachX)), x1 = static_cast<size_t>(std::min(res - 1, x + reachX)) + 1;
        size_t z0 = static_cast<size_t>(std::max(0, z - reachZ)), z1 = static_cast<size_t>(std::min(res - 1, z + reachZ)) + 1;
        auto box = [&](const std::vector<uint32_t>& t) { return t[z1 * m + x1] - t[z0 * m + x1] - t[z1 * m + x0] + t[z0 * m + x0]; };
        uint32_t count = box(countSums);
        return count ? static_cast<float>(box(heightSums)) / 1024.f / static_cast<float>(count) : h;
    };

    // A low raised block reads clearly too: the colour rises fast off the floor.
    auto colour = [&](float h) {
        float t = hi > lo ? std::sqrt((h - lo) / (hi - lo)) : 0.f;
        return packColor(lerp(low, high, t));
    };
    const int w = static_cast<int>(xs.size()), d = static_cast<int>(zs.size());
    out.vertices.reserve(static_cast<size_t>(w) * static_cast<size_t>(d));
    for (int zi = 0; zi < d; ++zi)
        for (int xi = 0; xi < w; ++xi) {
            float h = drawn(zs[static_cast<size_t>(zi)], xs[static_cast<size_t>(xi)]);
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
    if (builtFor_ != t->version() || !(builtLow_ == lowColor) || !(builtHigh_ == highColor) || builtLines_ != maxLines ||
        builtSmoothing_ != smoothing) {
        buildTerrainMesh(t->samples(), t->resolution, t->size, lowColor, highColor, maxLines, mesh_, smoothing);
        builtSmoothing_ = smoothing;
        builtFor_ = t->version();
        builtLow_ = lowColor;
        builtHigh_ = highColor;
        builtLines_ = maxLines;
        ++meshVersion_;
    }
    return &mesh_;
}

}  // namespace kb
