// The 3D world: lit meshes, the directional light and the terrain's mesh, seen
// through the main camera (render.h) in the 3D pass.
//
// Sections: built-in meshes; MeshRenderer; DirectionalLight; TerrainMeshRenderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/render.h"

namespace kb {

// ---- Meshes ------------------------------------------------------------------------------

// The built-in meshes, each centred on its object's origin: "cube" of edge 1,
// "sphere" of diameter 1, "capsule" and "cylinder" of diameter 1 and height 2
// along y (the capsule matches a default capsule collider), "quad" of 1 by 1 in
// the xy plane, facing -z (towards a camera that looks down +z at it) and seen
// from both sides.
enum class MeshId : uint8_t { Cube, Sphere, Capsule, Cylinder, Quad };
constexpr int kMeshCount = 5;

struct MeshVertex {
    Vec3 position;
    Vec3 normal;    // length 1, pointing out of the surface
    uint32_t rgba;  // 0xRRGGBBAA, multiplied with the material colour
};

// Triangles by index, three per triangle, counter-clockwise round the outward
// normal (the right-hand rule).
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// The mesh of an id; made on first use, the same for the life of the process.
const MeshData& builtinMesh(MeshId id);
// The id of a mesh name ("cube", "sphere", "capsule", "cylinder", "quad"); false for any other.
bool meshByName(std::string_view name, MeshId& out);

// ---- Components ----------------------------------------------------------------------------

// Draws a built-in mesh with its object's world matrix, lit by the scene's light.
// An alpha below 1 draws it see-through, after every opaque thing, farthest first.
// Switched off with setEnabled(false), it draws nothing.
class MeshRenderer : public Component {
public:
    std::string mesh = "cube";
    Color color{1, 1, 1, 1};
    static void declare(Fields<MeshRenderer>& f);
    // The colour's alpha.
    std::optional<float> opacity() const override { return color.a; }
};

// The one light of the 3D pass (the first active one in scene order): it shines
// along its object's forward() with colour times intensity, on top of an even
// ambient light. Without one the 3D pass shows every colour as it is, unlit.
class DirectionalLight : public Component {
public:
    Color color{1, 1, 1, 1};
    float intensity = 1;
    Color ambient{0.35f, 0.37f, 0.42f, 1};
    static void declare(Fields<DirectionalLight>& f);
};

// Draws the Terrain on the same object as a lit mesh coloured by height, from
// lowColor at the map's lowest sample to highColor at its highest, rising fast
// off the bottom so that even a low block stands out from the floor. The mesh
// is made again whenever the terrain's version() changes (after a flush). The
// terrain's corner is its object's position; the object's turn and scale do not
// apply.
//
// A blocky map (raised blocks on a floor, as level scripts make) gets a mesh
// with a line of vertices on both sides of every step in height, so each raised
// block stands with sharp walls exactly where its samples are, however coarse
// the rest; a map whose heights change too often for that (hills) gets an even
// grid of at most maxLines vertices along each side. Each quad is shaded flat.
class TerrainMeshRenderer : public Component {
public:
    Color lowColor{0.36f, 0.55f, 0.3f, 1};
    Color highColor{0.82f, 0.74f, 0.58f, 1};
    int maxLines = 129;  // vertices along a side at most
    static void declare(Fields<TerrainMeshRenderer>& f);

    // The mesh of the terrain as it stands (in the terrain's space: its corner at
    // the origin); null without a Terrain on the object. Made again when stale.
    const MeshData* mesh() const;
    // Counts the times the mesh was made; the renderer uploads it again when this changes.
    uint64_t meshVersion() const { return meshVersion_; }

private:
    mutable MeshData mesh_;
    mutable uint64_t builtFor_ = UINT64_MAX;  // the terrain version the mesh shows
    mutable uint64_t meshVersion_ = 0;
    mutable Color builtLow_, builtHigh_;
    mutable int builtLines_ = 0;
};

// Makes the render mesh of a heightmap of res x res samples (row after row along
// z) spread over size, as TerrainMeshRenderer describes; out keeps its storage.
void buildTerrainMesh(const std::vector<float>& samples, int res, Vec3 size, Color low, Color high, int maxLines,
                      MeshData& out);

}  // namespace kb
