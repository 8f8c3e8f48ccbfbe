// The 3D world: lit meshes, the directional light and the terrain's mesh, seen
// through the main camera (render.h) in the 3D pass.
//
// Sections: built-in meshes; textures; MeshRenderer; DirectionalLight; Sky;
// TerrainMeshRenderer.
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
// from both sides; "cone" of diameter 1 at its base (y -1) and height 2, its
// tip at y 1; "bell" of diameter 1 at its flared mouth (y -1), its crown at y 1.
enum class MeshId : uint8_t { Cube, Sphere, Capsule, Cylinder, Quad, Cone, Bell };
constexpr int kMeshCount = 7;

// Texture coordinates: u across, v down the picture (0,0 its top-left corner).
// A cube face and the quad take the whole picture once; solids of revolution
// wrap it once round (u) from top to bottom (v).
struct MeshVertex {
    Vec3 position;
    Vec3 normal;    // length 1, pointing out of the surface
    uint32_t rgba;  // 0xRRGGBBAA, multiplied with the material colour
    float u = 0, v = 0;
};

// Triangles by index, three per triangle, counter-clockwise round the outward
// normal (the right-hand rule).
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// The mesh of an id at a level of detail (0 the finest; kMeshDetails - 1 the
// coarsest: fewer sides round, for something a few pixels across); made on
// first use, the same for the life of the process. A cube and the quad are
// the same at every level.
constexpr int kMeshDetails = 3;
const MeshData& builtinMesh(MeshId id, int detail = 0);
// The level of detail at which a round mesh of that radius on screen (in pixels
// of a 1080-line picture) looks as it does at the finest.
int meshDetailFor(float radiusPixels);
// The id of a mesh name ("cube", "sphere", "capsule", "cylinder", "quad"); false for any other.
bool meshByName(std::string_view name, MeshId& out);

// ---- Textures ----------------------------------------------------------------------------

// A picture for the 3D pass, row after row from the top, 4 bytes a pixel (RGBA).
// Read through Resources::texture from "textures/NAME.ppm": a binary PPM ("P6",
// width and height, 255, then the RGB bytes; "#" comments between the numbers).
struct TextureImage {
    std::string name;
    uint64_t serial = 0;  // tells one picture from another for the life of the process
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Reads a PPM's bytes; throws FieldError "FILE:LINE: message" (the line of the
// header the fault is on) when they are not one.
TextureImage parseTexture(const std::string& bytes, const std::string& file);

// ---- Components ----------------------------------------------------------------------------

// Draws a built-in mesh with its object's world matrix, lit by the scene's light.
// An alpha below 1 draws it see-through, after every opaque thing, farthest first.
// Switched off with setEnabled(false), it draws nothing.
//
// Its look: a texture (a name of Resources::texture; none when empty) times the
// colour, laid on either by the mesh's own coordinates (textureScale 0) or
// fixed in the world (textureScale world units a repeat, projected along each
// face's main axis, so a stretched block keeps its grain); shine, a highlight
// of the light (0 matte to 1 polished metal); glow, how far it shines by itself
// (0 lit, 1 its colour as it is, in the dark too: a lamp, an eye).
class MeshRenderer : public Component {
public:
    std::string mesh = "cube";
    Color color{1, 1, 1, 1};
    std::string texture;
    float textureScale = 0;
    float shine = 0;
    float glow = 0;
    static void declare(Fields<MeshRenderer>& f);
    // The picture named by texture (Resources::texture), null for none; looked up
    // again only when the name changes.
    const TextureImage* textureImage() const;
    // The colour's alpha.
    std::optional<float> opacity() const override { return color.a; }

private:
    mutable std::string textureFor_;
    mutable const TextureImage* texture_ = nullptr;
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

// The sky behind the 3D pass, drawn where nothing else is: a gradient from
// horizonColor at the horizon to topColor overhead, the sun (sunColor, sunSize
// degrees across, with a halo) where the scene's light comes from, and two
// ranges of hills round the horizon, the far one hazier, hillHeight degrees
// high at most. Just under the horizon it turns to groundColor and stops:
// further down the camera's background shows. The camera's fog colour and
// background best match horizonColor. The first active one in scene order is drawn.
class Sky : public Component {
public:
    Color topColor{0.27f, 0.5f, 0.78f, 1};
    Color horizonColor{0.74f, 0.83f, 0.9f, 1};
    Color groundColor{0.42f, 0.47f, 0.4f, 1};
    Color sunColor{1, 0.95f, 0.82f, 1};
    float sunSize = 4;
    Color hillColor{0.45f, 0.55f, 0.5f, 1};
    float hillHeight = 5;
    static void declare(Fields<Sky>& f);

    // The sky round the origin (radius 1) with the sun towards sunDirection;
    // made again when that or a field changes.
    const MeshData* mesh(Vec3 sunDirection) const;
    // Counts the times the mesh was made.
    uint64_t meshVersion() const { return meshVersion_; }

private:
    mutable MeshData mesh_;
    mutable uint64_t meshVersion_ = 0;
    mutable std::vector<float> builtFor_;  // the sun's direction and every field, as last made
};

// Makes the sky's mesh (see Sky): a dome coloured by elevation with a halo
// round the sun, the sun's disc, and the two ranges of hills in front.
void buildSkyMesh(const Sky& sky, Vec3 sunDirection, MeshData& out);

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
//
// smoothing (world units, 0 for none) rounds the tops of a blocky map where
// raised ground steps to raised ground of another height: each raised sample
// is drawn at the mean of the raised samples within that distance (along x and
// along z), with lines where each slope begins and ends, so a canyon's stair
// steps become even slopes; where raised ground meets the lowest floor the wall stays sharp and
// in its place, and the floor stays flat. Only the drawn mesh changes, never
// the Terrain (nor its collider).
//
// topTexture (faces turned up) and sideTexture (walls and steep slopes), names
// of Resources::texture, are laid on fixed in the world, textureScale world
// units a repeat, times the height colour; none when empty.
class TerrainMeshRenderer : public Component {
public:
    Color lowColor{0.36f, 0.55f, 0.3f, 1};
    Color highColor{0.82f, 0.74f, 0.58f, 1};
    int maxLines = 129;  // vertices along a side at most
    float smoothing = 0;
    std::string topTexture, sideTexture;
    float textureScale = 16;
    static void declare(Fields<TerrainMeshRenderer>& f);

    // The mesh of the terrain as it stands (in the terrain's space: its corner at
    // the origin); null without a Terrain on the object. Made again when stale.
    const MeshData* mesh() const;
    // Counts the times the mesh was made; the renderer uploads it again when this changes.
    uint64_t meshVersion() const { return meshVersion_; }
    // The pictures named by topTexture and sideTexture, null for none.
    const TextureImage* topImage() const;
    const TextureImage* sideImage() const;

private:
    mutable std::string topFor_, sideFor_;
    mutable const TextureImage* top_ = nullptr;
    mutable const TextureImage* side_ = nullptr;
    mutable MeshData mesh_;
    mutable uint64_t builtFor_ = UINT64_MAX;  // the terrain version the mesh shows
    mutable uint64_t meshVersion_ = 0;
    mutable Color builtLow_, builtHigh_;
    mutable int builtLines_ = 0;
    mutable float builtSmoothing_ = 0;
};

// Makes the render mesh of a heightmap of res x res samples (row after row along
// z) spread over size, as TerrainMeshRenderer describes; out keeps its storage.
// smoothing in world units as TerrainMeshRenderer's.
void buildTerrainMesh(const std::vector<float>& samples, int res, Vec3 size, Color low, Color high, int maxLines,
                      MeshData& out, float smoothing = 0);

}  // namespace kb
