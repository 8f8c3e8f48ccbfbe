// A terrain heightmap: a square grid of heights over a box of the world.
//
// The object's position is the terrain's corner: sample (z 0, x 0) sits there,
// x runs across `size.x`, z across `size.z`, and a height of 1 is `size.y` above
// the corner. Heights are fractions from 0 to 1, handled in blocks: read one,
// change it in memory, write it back with one call, then refresh() and flush()
// so that the collider (TerrainCollider) and the render mesh take it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/fields.h"

namespace kb {

// A block of heights, first index z (depth), second x (width).
struct HeightGrid {
    int width = 0, depth = 0;
    std::vector<float> values;  // row-major: z * width + x

    HeightGrid() = default;
    // A block of width x depth heights, all fill (a negative size counts as 0).
    HeightGrid(int width_, int depth_, float fill = 0)
        : width(width_ > 0 ? width_ : 0),
          depth(depth_ > 0 ? depth_ : 0),
          values(static_cast<size_t>(width) * static_cast<size_t>(depth), fill) {}
    float& at(int z, int x) { return values[static_cast<size_t>(z) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    float at(int z, int x) const { return values[static_cast<size_t>(z) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

class Terrain : public Component {
public:
    int resolution = 513;      // samples along each edge: 2^n + 1, 33 to 4097
    Vec3 size{200, 50, 400};   // x width, y height, z depth
    static void declare(Fields<Terrain>& f);

    // A copy of the block of width x depth samples from (xBase, zBase); the whole
    // map with (0, 0, resolution, resolution). Samples outside the map read 0.
    HeightGrid heights(int xBase, int zBase, int width, int depth) const;
    // Writes the block at (xBase, zBase), clamped to 0..1; the part outside the
    // map is left out (with one error line).
    void setHeights(int xBase, int zBase, const HeightGrid& block);
    // Called after writes: the data changed (a resolution set by code since is taken up here).
    void refresh();
    // The collider and the render mesh take the heights now; bumps version().
    void flush();
    // Bumped by each flush; the render mesh rebuilds when it changes.
    uint64_t version() const { return version_; }
    // The terrain's surface height in world units over a world point
    // (bilinear between samples; clamped to the edge outside the map).
    float worldHeightAt(float x, float z) const;
    // Every sample, row-major z * resolution + x (read by the renderer and the collider).
    const std::vector<float>& samples() const;

    void onDestroy() override;

private:
    // Sizes the grid for the present resolution (all heights 0 when it changes).
    void ensureGrid() const;
    mutable std::vector<float> samples_;
    mutable int gridResolution_ = 0;
    uint64_t version_ = 0;
};

// Whether n is a resolution a terrain accepts (2^k + 1, 33 to 4097).
bool validTerrainResolution(int n);

}  // namespace kb
