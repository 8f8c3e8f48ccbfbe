// The terrain heightmap: block reads and writes, flushes to the collider.
#include "platform/physics/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/log.h"
#include "platform/physics/physics3d.h"

namespace kb {

bool validTerrainResolution(int n) {
    if (n < 33 || n > 4097) return false;
    int m = n - 1;
    return (m & (m - 1)) == 0;
}

void Terrain::declare(Fields<Terrain>& f) {
    f.add("resolution", &Terrain::resolution, FieldRange::between(33, 4097), +[](int n) { return validTerrainResolution(n); },
          "2^n + 1 (33, 65, 129, 257, 513, 1025, 2049 or 4097)")
        // Metres across, high and deep: a grid finer than a body's own size
        // would have the physics test thousands of its cells every step.
        .add("size", &Terrain::size, FieldRange::between(1, 1e4));
}

void Terrain::ensureGrid() const {
    if (gridResolution_ == resolution && !samples_.empty()) return;
    int res = resolution;
    if (!validTerrainResolution(res)) {
        // Set by code to something the grid cannot be: the next valid size up.
        int fixed = 33;
        while (fixed < res && fixed < 4097) fixed = (fixed - 1) * 2 + 1;
        logError(cat("terrain: object '", object().path(), "': resolution ", res, " is not 2^n + 1 from 33 to 4097; using ",
                     fixed));
        res = fixed;
    }
    gridResolution_ = res;
    samples_.assign(static_cast<size_t>(res) * static_cast<size_t>(res), 0.f);
}

const std::vector<float>& Terrain::samples() const {
    ensureGrid();
    return samples_;
}

HeightGrid Terrain::heights(int xBase, int zBase, int width, int depth) const {
    ensureGrid();
    HeightGrid out(std::max(0, width), std::max(0, depth));
    int res = gridResolution_;
    // The part of the block that lies on the map, copied row by row.
    int x0 = std::max(xBase, 0), x1 = std::min(xBase + out.width, res);
    int z0 = std::max(zBase, 0), z1 = std::min(zBase + out.depth, res);
    if (x0 >= x1) return out;
    for (int z = z0; z < z1; ++z)
        std::memcpy(&out.at(z - zBase, x0 - xBase), &samples_[static_cast<size_t>(z) * res + static_cast<size_t>(x0)],
                    static_cast<size_t>(x1 - x0) * sizeof(float));
    return out;
}

void Terrain::setHeights(int xBase, int zBase, const HeightGrid& block) {
    ensureGrid();
    int res = gridResolution_;
    if (block.width < 0 || block.depth < 0 ||
        block.values.size() != static_cast<size_t>(block.width) * static_cast<size_t>(block.depth)) {
        logError(cat("terrain: object '", object().path(), "': a height block of ", block.width, " x ", block.depth, " holds ",
                     block.values.size(), " values; nothing written"));
        return;
    }
    int x0 = std::max(xBase, 0), x1 = std::min(xBase + block.width, res);
    int z0 = std::max(zBase, 0), z1 = std::min(zBase + block.depth, res);
    if (x0 != xBase || z0 != zBase || x1 != xBase + block.width || z1 != zBase + block.depth)
        logError(cat("terrain: object '", object().path(), "': a height block of ", block.width, " x ", block.depth, " at (",
                     xBase, ", ", zBase, ") leaves the ", res, " x ", res, " map; the part outside is left out"));
    if (x0 >= x1) return;
    for (int z = z0; z < z1; ++z) {
        const float* from = &block.values[static_cast<size_t>(z - zBase) * static_cast<size_t>(block.width) +
                                          static_cast<size_t>(x0 - xBase)];
        float* to = &samples_[static_cast<size_t>(z) * res + static_cast<size_t>(x0)];
        // Heights outside 0..1 would leave the collider's box (and NaN reads as 0).
        for (int i = 0, n = x1 - x0; i < n; ++i) {
            float v = from[i];
            to[i] = v > 0 ? (v < 1 ? v : 1) : 0;
        }
    }
}

void Terrain::refresh() { ensureGrid(); }

void Terrain::flush() {
    ensureGrid();
    ++version_;
    if (auto* c = object().get<TerrainCollider>()) c->terrainChanged();
}

float Terrain::worldHeightAt(float x, float z) const {
    ensureGrid();
    int res = gridResolution_;
    Vec3 corner = object().position();
    float cells = static_cast<float>(res - 1);
    float u = clamp((x - corner.x) / size.x * cells, 0, cells);
    float v = clamp((z - corner.z) / size.z * cells, 0, cells);
    int i = std::min(static_cast<int>(u), res - 2), j = std::min(static_cast<int>(v), res - 2);
    float fu = u - static_cast<float>(i), fv = v - static_cast<float>(j);
    auto h = [&](int zz, int xx) { return samples_[static_cast<size_t>(zz) * res + static_cast<size_t>(xx)]; };
    float near = lerp(h(j, i), h(j, i + 1), fu);
    float far = lerp(h(j + 1, i), h(j + 1, i + 1), fu);
    return corner.y + size.y * lerp(near, far, fv);
}

void Terrain::onDestroy() {
    // A collider left on the object must not read heights that are gone.
    if (auto* c = object().get<TerrainCollider>()) c->terrainChanged();
}

}  // namespace kb
