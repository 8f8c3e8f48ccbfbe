/*
 * Keeps a square heightmap in one row-major array, copies blocks in and out of it clipped to the
 * map, and interpolates world heights from it. onCreate sizes the array; before that, reads give
 * zeros or the corner's height and writes are dropped. A write shows in worldHeightAt at once, but
 * version moves only in flush, and TerrainMeshRenderer compares that number to decide on a
 * rebuild. So a run of writes needs a flush at its end before the mesh follows.
 */
#include "platform/terrain.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kb {

void Terrain::declare(Fields<Terrain>& f) {
    f.add("resolution", &Terrain::resolution, FieldRange::between(33, 4097)).add("size", &Terrain::size, FieldRange::above(0));
}

void Terrain::onCreate() {
    int steps = resolution - 1;
    // The field range alone lets through sizes such as 500. A power of two shares no bit with the
    // number below it: 512 & 511 is 0, while 499 & 498 is not.
    if (steps < 32 || steps > 4096 || (steps & (steps - 1)) != 0)
        throw FieldError("terrain resolution " + std::to_string(resolution) + " is not 2^n + 1 between 33 and 4097");
    samples_.assign(static_cast<size_t>(resolution) * static_cast<size_t>(resolution), 0.f);
}

HeightGrid Terrain::heights(int xBase, int zBase, int width, int depth) const {
    HeightGrid g;
    g.width = std::max(0, width);
    g.depth = std::max(0, depth);
    g.values.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.depth), 0.f);
    if (samples_.empty()) return g;
    for (int z = 0; z < g.depth; ++z) {
        int sz = zBase + z;
        if (sz < 0 || sz >= resolution) continue;
        // The columns of the block that lie on the map. With resolution 513, xBase 510 and width
        // 5, columns 0 to 2 are copied and the rest stay 0; with xBase -2, copying starts at
        // column 2 from sample 0.
        int x0 = std::max(0, -xBase), x1 = std::min(g.width, resolution - xBase);
        if (x1 <= x0) continue;
        const float* from = &samples_[static_cast<size_t>(sz) * static_cast<size_t>(resolution) + static_cast<size_t>(xBase + x0)];
        std::copy(from, from + (x1 - x0), &g.at(z, x0));
    }
    return g;
}

void Terrain::setHeights(int xBase, int zBase, const HeightGrid& block) {
    // A block holding fewer values than its width and depth promise is ignored whole, as the row
    // copies would read past its end.
    if (samples_.empty() || block.values.size() < static_cast<size_t>(block.width) * static_cast<size_t>(block.depth)) return;
    for (int z = 0; z < block.depth; ++z) {
        int sz = zBase + z;
        if (sz < 0 || sz >= resolution) continue;
        int x0 = std::max(0, -xBase), x1 = std::min(block.width, resolution - xBase);
        if (x1 <= x0) continue;
        const float* from = block.values.data() + static_cast<size_t>(z) * static_cast<size_t>(block.width) + static_cast<size_t>(x0);
        std::copy(from, from + (x1 - x0), &samples_[static_cast<size_t>(sz) * static_cast<size_t>(resolution) + static_cast<size_t>(xBase + x0)]);
    }
    changed_ = true;
}

void Terrain::refresh() { changed_ = true; }

void Terrain::flush() {
    changed_ = false;
    ++version_;
}

float Terrain::worldHeightAt(float x, float z) const {
    const Vec3 corner = object().position();
    if (samples_.empty()) return corner.y;
    const float steps = static_cast<float>(resolution - 1);
    // World units become sample units: 50 along a width of 200 at resolution 513 is 128.
    float fx = clamp((x - corner.x) / size.x * steps, 0.f, steps);
    float fz = clamp((z - corner.z) / size.z * steps, 0.f, steps);
    // Stopping one short of the last sample keeps x0 + 1 on the map. At the far edge of 513
    // samples x0 is 511 and tx is 1, which reads sample 512 exactly.
    int x0 = std::min(static_cast<int>(fx), resolution - 2), z0 = std::min(static_cast<int>(fz), resolution - 2);
    float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    auto at = [&](int zi, int xi) { return samples_[static_cast<size_t>(zi) * static_cast<size_t>(resolution) + static_cast<size_t>(xi)]; };
    float near = lerp(at(z0, x0), at(z0, x0 + 1), tx), far = lerp(at(z0 + 1, x0), at(z0 + 1, x0 + 1), tx);
    return corner.y + lerp(near, far, tz) * size.y;
}

}  // namespace kb
