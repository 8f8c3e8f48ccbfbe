// The terrain heightmap: a square grid of heights over a box of the world.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fields.h"

namespace kb {

// A block of heights, each a 0 to 1 fraction of the terrain's height; the first
// index is the sample along z, the second the sample along x.
struct HeightGrid {
    int width = 0, depth = 0;  // samples along x and along z
    std::vector<float> values;  // depth rows of width values
    float& at(int z, int x) { return values[static_cast<size_t>(z) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    float at(int z, int x) const { return values[static_cast<size_t>(z) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A heightmap of resolution x resolution samples spread over size.x by size.z;
// the object's position is its corner, and heights run from y = position.y to
// position.y + size.y.
class Terrain : public Component {
public:
    int resolution = 513;  // samples along each edge: 2^n + 1, from 33 to 4097
    Vec3 size{200, 50, 400};  // x width, y height, z depth
    static void declare(Fields<Terrain>& f);
    // Checks the resolution and makes the flat map.
    void onCreate() override;

    // A copy of the block that starts at sample (xBase, zBase); (0, 0, resolution,
    // resolution) is the whole map. Samples outside the map read 0.
    HeightGrid heights(int xBase, int zBase, int width, int depth) const;
    // Copies the block into the map at sample (xBase, zBase); what falls outside is dropped.
    void setHeights(int xBase, int zBase, const HeightGrid& block);
    // Called after writes: the data changed.
    void refresh();
    // Those who draw or collide with the terrain take the new heights now.
    void flush();
    // Bumped by each flush.
    uint64_t version() const { return version_; }
    // The world height at world (x, z), between the samples around it; the
    // edge's height outside the map.
    float worldHeightAt(float x, float z) const;
    // Every sample, row after row (index z * resolution + x).
    const std::vector<float>& samples() const { return samples_; }

private:
    std::vector<float> samples_;
    uint64_t version_ = 0;
    bool changed_ = false;
};

}  // namespace kb
