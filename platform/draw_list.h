// One frame's drawing, built from the scene by platform code and handed to a
// render backend. Buffers are reused from frame to frame (no allocation in a
// steady state).
#pragma once

#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/render3d.h"

namespace kb {

class Engine;
class TextLabel;

struct DrawText {
    std::string text;     // UTF-8
    Vec2 center;          // canvas units, centre of the label's rect
    Vec2 size;            // the label's rect
    float fontSize;       // canvas units
    Color color;
    int align;            // -1 left, 0 centre, +1 right
    bool shadow;
    bool wrap = false;    // lines break to the rect's width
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
};

// The light: shines along direction with color times intensity, over ambient.
// Without a light in the scene: intensity 0 and a white ambient (colours as they are).
struct DrawLight {
    Vec3 direction{0, -1, 0};
    Color color{1, 1, 1, 1};
    float intensity = 0;
    Color ambient{1, 1, 1, 1};
};

// One built-in mesh to draw, tinted by color.
struct MeshInstance {
    MeshId mesh;
    Color color;
    Mat4 world;
    float depth;  // distance ahead of the camera, along its forward
};

// A terrain's mesh. handle tells one terrain from another for the life of the
// process; the backend keeps its own copy of the mesh and takes a new one when
// version changes.
struct TerrainInstance {
    uint64_t handle;
    uint64_t version;  // of the mesh: changes each time it is made again
    const MeshData* mesh;
    Mat4 world;
};

struct DrawList {
    Color clear{0, 0, 0, 1};
    // World view: orthographic, centred on cameraCenter, cameraHalfHeight world units
    // up and down; the width follows the canvas aspect (16:9).
    Vec2 cameraCenter;
    float cameraHalfHeight = 5;
    std::vector<Vertex> world;     // world-space triangles, already sorted
    std::vector<Vertex> ui;        // canvas-space triangles
    std::vector<DrawText> texts;
    std::vector<UiCommand> uiCommands;  // in drawing order
    std::vector<UiClip> clips;          // named by Clip commands
    std::vector<OverlayQuad> overlay;   // full-screen quads, drawn last (lowest depth on top)

    // The 3D pass, drawn first, with a depth buffer: opaque meshes and terrains,
    // then the see-through meshes in their order (farthest first).
    DrawCamera camera;
    DrawLight light;
    std::vector<MeshInstance> opaque;
    std::vector<MeshInstance> blended;
    std::vector<TerrainInstance> terrains;
    bool has3D() const { return !opaque.empty() || !blended.empty() || !terrains.empty(); }

    void clearAll() {
        world.clear(); ui.clear(); texts.clear(); uiCommands.clear(); clips.clear(); overlay.clear();
        opaque.clear(); blended.clear(); terrains.clear();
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

}  // namespace kb
