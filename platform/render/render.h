// What the game draws and how a frame reaches the screen.
//
// World: a Camera (orthographic or perspective), SpriteRenderer (vector sprites
// from assets/sprites/NAME.shape), TerrainRenderer (ground below a surface line);
// lit meshes and the 3D terrain: see render3d.h. Interface: see ui.h. A
// RenderBackend turns the scene into pixels; the headless backend draws nothing.
//
// A frame is drawn in this order: the 3D pass (opaque, then see-through back to
// front) with a depth buffer, then the 2D world, the interface and the overlay
// on top of it.
//
// Sprite file format (assets/sprites/NAME.shape), one primitive per line, in the
// sprite's local units (world units at scale 1), drawn in file order:
//   poly  COLOR x,y x,y x,y ...        filled simple polygon (any winding)
//   circle COLOR cx,cy r               filled disc
//   ring  COLOR cx,cy r width          circle outline
//   rect  COLOR x0,y0 x1,y1            filled axis-aligned box
//   line  COLOR x0,y0 x1,y1 width      thick segment
// COLOR is #rrggbb or #rrggbbaa. '#' at line start is a comment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/fields.h"

namespace kb {

class Engine;

// Logical canvas: every interface position is in these units, and the whole
// view is scaled to the window with letterboxing.
constexpr float kCanvasWidth = 1280.f;
constexpr float kCanvasHeight = 720.f;

struct Vertex {
    float x, y;
    uint32_t rgba;  // 0xRRGGBBAA
    bool operator==(const Vertex&) const = default;
};

uint32_t packColor(Color c);

// A sprite as triangles in local units, loaded once per name.
struct ShapeMesh {
    std::string name;
    std::vector<Vertex> triangles;  // 3 per triangle
    Vec2 min, max;                  // bounds
    // The same triangles in the same order, each corner given once and named by
    // index: the form a renderer keeps on the GPU and draws by reference.
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    // Runs of consecutive triangles and their bounds, so that the parts of a
    // sprite the camera does not see (most of a backdrop tile) need not be drawn.
    struct Chunk {
        uint32_t first, count;  // indices
        Vec2 min, max;
    };
    std::vector<Chunk> chunks;
    // Tells this mesh from every other one made in the process (a renderer's key for its copy).
    uint64_t serial = 0;

    // The sprite as it looks drawn at pixelsPerUnit canvas pixels per local
    // unit: its discs and rings with as few sides as keep each within a tenth of
    // a pixel of round (never more than this mesh has). A mesh of the same
    // name, made once per scale step (a quarter of a doubling) and kept; this
    // mesh itself when it has no round parts or none that would lose a side.
    const ShapeMesh& atScale(float pixelsPerUnit) const;
    // Discs and rings' sides are chosen for this many canvas pixels per local
    // unit (0: for any size, as the file is read).
    float madeFor = 0;

private:
    friend ShapeMesh parseShape(const std::string&, const std::string&, float);
    std::string source_, file_;  // kept while the mesh has round parts, to make its coarser looks
    mutable std::vector<std::pair<int, std::shared_ptr<const ShapeMesh>>> scaled_;  // null: this mesh
};

// The engine's sprite NAME (assets/sprites/NAME.shape, see Resources::sprite).
// Throws FieldError on a missing or bad file.
const ShapeMesh& loadShape(const std::string& name);
// Parses sprite text (file names the source for errors). With pixelsPerUnit,
// discs and rings take only the sides they need drawn at that scale (see atScale).
ShapeMesh parseShape(const std::string& text, const std::string& file, float pixelsPerUnit = 0);

// The view onto the world, filling the 16:9 canvas. Orthographic (the Ride's):
// the 2D world is seen with the object's position at the view centre and size
// world units up and down. Perspective: seen from the object's position down its
// +z (forward()), +x to the right, fieldOfView degrees from the bottom of the
// view to the top. 3D drawing goes through either, between nearClip and farClip
// in front of the camera; with fog on it fades into fogColor from fogStart to
// fogEnd world units away from the camera.
class Camera : public Component {
public:
    float size = 5.f;                    // half the view height in world units (orthographic)
    Color background{0.55f, 0.78f, 0.95f, 1};
    std::string projection = "orthographic";  // or "perspective"
    float fieldOfView = 60;               // vertical, in degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    bool fog = false;
    Color fogColor{0.75f, 0.8f, 0.85f, 1};
    float fogStart = 0;
    float fogEnd = 300;
    static void declare(Fields<Camera>& f);
    // The main camera: the first active camera tagged "MainCamera", else the first active one.
    static Camera* main();

    bool perspective() const { return projection == "perspective"; }
    // World to view space (the camera's +z ahead), from the object's world pose.
    Mat4 viewMatrix() const;
    // View to GL clip space for the canvas.
    Mat4 projectionMatrix() const;
    // The ray from the camera through a point of the canvas (canvas units, from
    // its bottom-left corner), starting on the near plane; one of length 1.
    Ray screenPointToRay(Vec2 canvasPoint) const;
};

class SpriteRenderer : public Component {
public:
    std::string sprite;   // shape name
    Color color{1, 1, 1, 1};  // multiplied with the shape's colours
    bool flipX = false;   // mirrored about the object's local y axis
    int order = 0;        // higher draws later (on top)
    static void declare(Fields<SpriteRenderer>& f);
    // The colour's alpha.
    std::optional<float> opacity() const override { return color.a; }
    // Reads the sprite file now, so a bad one stops the load, window or not.
    void onCreate() override;
};

// The still mesh of a ground or a track: two bands of quads, one per segment of
// its path, or per run of segments in a straight line (the ground's body and
// surface band, or the track's body and surface), in world units, kept until
// what it is made from changes. Quad i of a band is indices [6 * i, 6 * i + 6)
// of that band (two triangles, a-b-c and a-c-d) and covers the path from point
// spans[band][i] to point spans[band][i + 1]; band 0 is drawn before band 1.
// points are the path in world units, for finding which quads the camera sees.
struct RibbonMesh {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    uint32_t bandStart[2] = {0, 0};  // first index of each band
    uint32_t quads[2] = {0, 0};      // quads in each band (0: none drawn)
    std::vector<uint32_t> spans[2];  // quads + 1 point indices per band
    std::vector<Vec2> points;
    uint64_t version = 0;            // counts the times the mesh was made
};

// What a ribbon was last made from, and the mesh itself (TerrainRenderer, TrackRenderer).
struct RibbonCache {
    RibbonMesh mesh;
    std::vector<Vec2> points;
    Color fill, surface;
    float surfaceWidth = -1, depth = -1;
    Vec2 origin;
    float angle = 0;
    Vec2 scale;
    bool made = false;
};

// Ground: filled from a surface polyline (world x increasing) down to below its
// lowest point, with a surface band of its own colour along the top.
class TerrainRenderer : public Component {
public:
    std::vector<Vec2> points;     // surface, in the object's local space
    Color fill{0.45f, 0.32f, 0.2f, 1};
    Color surface{0.35f, 0.7f, 0.25f, 1};
    float surfaceWidth = 0.25f;
    float depth = 8.f;            // how far below the lowest point the fill reaches
    int order = 0;
    static void declare(Fields<TerrainRenderer>& f);

    // The ribbon as drawn, in world units (ribbonMesh below); made again only
    // when the points, colours, widths or the object's pose have changed.
    const RibbonMesh& mesh() const;

private:
    mutable RibbonCache cache_;
};

// A ribbon of track along a path that may curl back over itself (a loop): a
// body band of `depth` on the outer side of the path, the surface band on it.
// Paths run with the riding side on their left (as chain colliders do).
class TrackRenderer : public Component {
public:
    std::vector<Vec2> points;
    Color fill{0.45f, 0.32f, 0.2f, 1};
    Color surface{0.35f, 0.7f, 0.25f, 1};
    float surfaceWidth = 0.25f;
    float depth = 0.7f;
    int order = 0;
    static void declare(Fields<TrackRenderer>& f);

    // The ribbon as drawn, in world units (ribbonMesh below); made again only
    // when something it is made from has changed.
    const RibbonMesh& mesh() const;

private:
    mutable RibbonCache cache_;
};

// Immediate-mode overlay: quads over the whole screen, drawn above everything,
// lower depth on top. Valid only during onGui.
struct OverlayQuad {
    Color color;
    int depth;
};
void drawOverlay(Color color, int depth);

// Turns the scene into pixels once per frame.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void render(Engine& engine) = 0;
    // Whether frames reach a screen; for one that does the engine draws what
    // physics moves between its steps (Engine's drawn poses), for one that
    // draws nothing it keeps nothing of that.
    virtual bool draws() const { return true; }
    // Overlay quads queued in this frame's onGui phase (cleared by the engine).
    std::vector<OverlayQuad> overlay;
};

}  // namespace kb
