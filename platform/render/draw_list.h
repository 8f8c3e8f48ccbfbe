// One frame's drawing, built from the scene by platform code and handed to a
// render backend. Buffers are reused from frame to frame (no allocation in a
// steady state).
//
// What stands still is handed over by reference, for the backend to keep on
// the GPU: sprite meshes (each uploaded once, drawn at each of its placements)
// and ground and track ribbons (uploaded again only when they are made again,
// drawn by the ranges of segments the camera sees). The interface is made again
// only when what it is made from changes (uiVersion, textVersion), and a
// version number of the whole world layer says when it looks as it did last
// frame (worldVersion). Drawing hidden under an opaque layer that fills the
// canvas is marked so the backend leaves it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "platform/render/render3d.h"

namespace kb {

class Engine;
class TextLabel;

struct DrawText {
    std::string text;     // UTF-8
    Vec2 center;          // canvas units, centre of the label's rect
    Vec2 size;            // the label's rect
    float fontSize = 0;   // canvas units
    Color color;
    int align = 0;        // -1 left, 0 centre, +1 right
    bool shadow = false;
    bool wrap = false;    // lines break to the rect's width
    bool operator==(const DrawText&) const = default;
};

// A run of interface drawing: triangles [first, first+count) of ui, or one text,
// or a Clip: everything after it, up to the next Clip, is cut to clips[first]
// (first -1: not cut at all).
struct UiCommand {
    enum Kind { Triangles, Text, Clip } kind;
    int first;
    int count;
};

// A canvas rectangle interface drawing is cut to (a scroll view's view).
struct UiClip {
    Vec2 min, max;
    bool operator==(const UiClip&) const = default;
};

// What one piece of interface drawing is made from, noted by the walk over the
// scene each frame; the interface's triangles are made again from these only
// when they differ from the last frame's. Fields a kind does not use stay at
// their defaults.
struct UiItem {
    enum Kind : uint8_t { Frame, Image, Slider, Scrollbar, Text, PushClip, PopClip };
    Kind kind = Frame;
    bool dim = false;          // Image, Slider, Scrollbar: a widget that takes no presses fades
    bool flipX = false;        // Image
    bool knob = false;         // Slider: has a handle
    Vec2 center, size;         // the rect as drawn; PushClip: the view's min and max
    float corner = 0;          // Frame, Image
    Color colors[3];           // Image: colour; Slider: back, fill, handle; Scrollbar: back, handle
    Vec2 boxes[4];             // Slider: fill and knob centre and size; Scrollbar: handle's
    const ShapeMesh* sprite = nullptr;  // Image
    int text = -1;             // Text: its index in the list's texts
    bool operator==(const UiItem&) const = default;
};

// ---- The 3D pass ----

// The main camera as the 3D pass sees it.
struct DrawCamera {
    bool perspective = false;
    Mat4 view;        // world to view space
    Mat4 projection;  // view to clip space
    Vec3 position;    // in the world
    Vec3 forward{0, 0, 1};
    bool fog = false;
    Color fogColor;
    float fogStart = 0, fogEnd = 0;  // world units from the camera
    float farClip = 1000;
};

// The light: shines along direction with color times intensity, over ambient.
// Without a light in the scene: intensity 0 and a white ambient (colours as they are).
struct DrawLight {
    Vec3 direction{0, -1, 0};
    Color color{1, 1, 1, 1};
    float intensity = 0;
    Color ambient{1, 1, 1, 1};
};

// One built-in mesh to draw, tinted by color, with its renderer's look
// (MeshRenderer: texture, null for none; textureScale, shine, glow).
struct MeshInstance {
    MeshId mesh;
    Color color;
    Mat4 world;
    float depth;  // distance ahead of the camera, along its forward
    const TextureImage* texture = nullptr;
    float textureScale = 0, shine = 0, glow = 0;
    uint8_t detail = 0;  // the mesh's level of detail (builtinMesh), by its size on screen
};

// A terrain's mesh. handle tells one terrain from another for the life of the
// process; the backend keeps its own copy of the mesh and takes a new one when
// version changes.
struct TerrainInstance {
    uint64_t handle;
    uint64_t version;  // of the mesh: changes each time it is made again
    const MeshData* mesh;
    Mat4 world;
    // TerrainMeshRenderer's textures (null for none) and their repeat in world units.
    const TextureImage* top = nullptr;
    const TextureImage* side = nullptr;
    float textureScale = 16;
};

// The sky: a mesh round the origin, coloured as it is (unlit, unfogged), drawn
// at world behind everything else; handle and version as a terrain's. No mesh: no sky.
struct SkyInstance {
    uint64_t handle = 0;
    uint64_t version = 0;
    const MeshData* mesh = nullptr;
    Mat4 world;
};

// ---- The 2D world ----

// One placement of a sprite mesh: a point of the mesh at local (x, y) is drawn
// at world (x0 + c * x * sx - s * y * sy, y0 + s * x * sx + c * y * sy), the
// sums taken left to right (a renderer that must match the old pictures exactly
// keeps that order). sx carries the mirror of a flipped sprite.
struct WorldInstance {
    float x0, y0;   // the object's position
    float c, s;     // cosine and sine of its turn
    float sx, sy;   // its scale along the chain of parents
    bool operator==(const WorldInstance&) const = default;
};

// A run of world drawing, in drawing order:
//  Sprite: shape (the whole of it, or its indices [indexFirst, indexFirst +
//  indexCount) where indexCount is not 0) at each of instances [first, first + count);
//  Ribbon: quads [first, first + count) of band `band` of ribbon, as they are;
//  Streamed: the vertices [first, first + count) of the list's world (sprites
//  tinted by their renderer's colour, sent as triangles each frame).
struct WorldDraw {
    enum Kind : uint8_t { Sprite, Ribbon, Streamed };
    Kind kind = Sprite;
    uint8_t band = 0;
    int first = 0, count = 0;
    uint32_t indexFirst = 0, indexCount = 0;
    uint64_t handle = 0;   // the backend's key for its copy: the shape's serial, the ribbon's component serial
    uint64_t version = 0;  // of the ribbon's mesh: the backend copies it again when this changes
    const ShapeMesh* shape = nullptr;
    const RibbonMesh* ribbon = nullptr;
    bool operator==(const WorldDraw&) const = default;
};

struct DrawList {
    Color clear{0, 0, 0, 1};
    // World view: orthographic, centred on cameraCenter, cameraHalfHeight world units
    // up and down; the width follows the canvas aspect (16:9).
    Vec2 cameraCenter;
    float cameraHalfHeight = 5;
    std::vector<WorldDraw> worldDraws;      // lowest order first, scene order within an order
    std::vector<WorldInstance> instances;   // named by Sprite draws
    std::vector<Vertex> world;              // Streamed triangles, in world units
    // Changes whenever the 3D pass or the 2D world (camera, clear colour, draws)
    // differs from the last frame's; the same number means the same picture.
    uint64_t worldVersion = 0;

    std::vector<Vertex> ui;        // canvas-space triangles
    std::vector<DrawText> texts;
    std::vector<UiCommand> uiCommands;  // in drawing order
    std::vector<UiClip> clips;          // named by Clip commands
    // Change when ui, uiCommands and clips were made again, and when texts changed.
    uint64_t uiVersion = 0, textVersion = 0;
    std::vector<OverlayQuad> overlay;   // full-screen quads, drawn last (lowest depth on top)
    // The overlay quads to draw, as indices into overlay, in drawing order: the
    // deepest first, equal depths in the order queued; none that is fully clear,
    // nor any under an opaque one.
    std::vector<int> overlayOrder;

    // An opaque layer that fills the canvas hides what was drawn before it: then
    // sceneCovered says the 3D pass and the world are hidden, and uiFrom is the
    // first interface command not hidden (uiCommands.size() when an opaque
    // overlay quad hides the whole interface too).
    bool sceneCovered = false;
    int uiFrom = 0;
    // The interface command of the last opaque image that fills the canvas, -1 for none.
    int uiCover = -1;

    // What the interface and the world were made from last frame (for the builder).
    std::vector<UiItem> uiItems, lastUiItems;
    std::vector<WorldDraw> lastWorldDraws;
    std::vector<WorldInstance> lastInstances;
    std::vector<Vertex> lastWorld;

    // The 3D pass, drawn first, with a depth buffer: opaque meshes and terrains,
    // then the see-through meshes in their order (farthest first).
    DrawCamera camera;
    DrawLight light;
    std::vector<MeshInstance> opaque;
    std::vector<MeshInstance> blended;
    std::vector<TerrainInstance> terrains;
    SkyInstance sky;
    bool has3D() const { return !opaque.empty() || !blended.empty() || !terrains.empty() || sky.mesh; }

    void clearAll() {
        worldDraws.clear(); instances.clear(); world.clear(); ui.clear(); texts.clear(); uiCommands.clear();
        clips.clear(); overlay.clear(); overlayOrder.clear(); opaque.clear(); blended.clear(); terrains.clear();
        sky = SkyInstance{};
        uiItems.clear(); lastUiItems.clear(); lastWorldDraws.clear(); lastInstances.clear(); lastWorld.clear();
        ++worldVersion;
        ++uiVersion;
        ++textVersion;
    }
};

// Fills the list from the engine's current scene (camera, meshes, light and
// terrain meshes of the 3D pass, sprites, ground, interface widgets, overlay
// quads queued in onGui), what physics moved put between its last two steps
// (Engine's drawn poses). A sprite file that is missing or bad throws
// AssetError ("FILE:LINE: message").
void buildDrawList(Engine& engine, DrawList& out);

// A label as buildDrawList hands it to the backend: its text in its object's
// UIRect as drawn (scale included), whether shown now or not. False when the
// object has no UIRect or its UIRect is switched off.
bool describeLabel(const TextLabel& label, DrawText& out);

// Triangulates a simple polygon (either winding) into out as triangles.
void triangulate(const std::vector<Vec2>& polygon, uint32_t rgba, std::vector<Vertex>& out);

// The world's triangles as the draws say to draw them, in drawing order, with
// each placement worked out on the CPU the way a renderer's vertex shader does
// it: what the GPU is asked to draw, for checking. Appends to out.
void worldTriangles(const DrawList& list, std::vector<Vertex>& out);

// The triangles of a ribbon's band, quads [first, first + count), as drawn. Appends to out.
void ribbonTriangles(const RibbonMesh& mesh, int band, int first, int count, std::vector<Vertex>& out);

// Turns a triangle list (three vertices per triangle) into vertices each given
// once and the indices that name them, keeping every triangle and its order and
// the order of its corners.
void indexTriangles(const std::vector<Vertex>& triangles, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices);

}  // namespace kb
