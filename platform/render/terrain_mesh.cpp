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

// Adds the lines where the slopes the smoothing makes begin and end: reach
// samples before and after each step (steps[i]: between samples i and i + 1),
// keeping the lines in order and each once. Between them the mean of a box
// across a step climbs evenly, so one quad draws each slope exactly.
void addSlopeLines(const std::vector<char>& steps, int reach, int res, std::vector<int>& lines, std::vector<int>& scratch) {
    scratch = lines;
    for (int i = 0; i + 1 < res; ++i)
        if (steps[static_cast<size_t>(i)]) {
            scratch.push_back(std::max(0, i - reach));
            scratch.push_back(std::min(res - 1, i + 1 + reach));
        }
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    lines.swap(scratch);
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
    // (heights above the lowest in 1024ths of the range, at most 1; maps of up
    // to 1025 samples a side, whose sums fit in 32 bits).
    // Kept between builds: a level's map is made again and again the same size.
    static thread_local std::vector<uint32_t> heightSums, countSums;
    heightSums.clear();
    int reachX = 0, reachZ = 0;
    const float unit = 1024.f / std::max(1.f, hi - lo);
    if (smoothing > 0 && exact && hi > lo && res <= 1025) {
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
            std::vector<int> scratch;
            addSlopeLines(xSteps, reachX, res, xs, scratch);
            addSlopeLines(zSteps, reachZ, res, zs, scratch);
            // Every entry is written (the first row and column are the zeros).
            const size_t m = n + 1;
            heightSums.resize(m * m);
            countSums.resize(m * m);
            std::fill(heightSums.begin(), heightSums.begin() + static_cast<std::ptrdiff_t>(m), 0u);
            std::fill(countSums.begin(), countSums.begin() + static_cast<std::ptrdiff_t>(m), 0u);
            for (size_t z = 0; z < n; ++z) {
                const float* row = &samples[z * n];
                const uint32_t* hAbove = &heightSums[z * m];
                const uint32_t* cAbove = &countSums[z * m];
                uint32_t* hOut = &heightSums[(z + 1) * m];
                uint32_t* cOut = &countSums[(z + 1) * m];
                hOut[0] = cOut[0] = 0;
                uint32_t rowHeight = 0, rowCount = 0;
                for (size_t x = 0; x < n; ++x) {
                    const bool raised = row[x] > lo;
                    rowHeight += raised ? static_cast<uint32_t>((row[x] - lo) * unit + 0.5f) : 0u;
                    rowCount += raised;
                    hOut[x + 1] = hAbove[x + 1] + rowHeight;
                    cOut[x + 1] = cAbove[x + 1] + rowCount;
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
        const uint32_t count = box(countSums), sum = box(heightSums);
        // Among raised samples all of its own height it stays exactly as it is.
        if (!count || sum == count * static_cast<uint32_t>((h - lo) * unit + 0.5f)) return h;
        return lo + static_cast<float>(sum) / unit / static_cast<float>(count);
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
