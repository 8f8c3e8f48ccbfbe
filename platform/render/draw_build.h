// What the draw-list builders share: render.cpp walks the scene once a frame
// and hands each object to the 2D world (draw_list_2d.cpp), the 3D pass
// (draw_list_3d.cpp) and the interface (ui_draw.cpp). Only those files include this.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/draw_list.h"

namespace kb {

class Object;
class Component;
class Camera;
class Sky;

namespace draw {

// Multiplies a packed colour by a tint, channel by channel.
uint32_t tint(uint32_t rgba, Color c);
bool isWhite(Color c);
// Two triangles a-b-c and a-c-d.
void addQuad(std::vector<Vertex>& out, Vec2 a, Vec2 b, Vec2 c, Vec2 d, uint32_t rgba);

struct WorldItem {
    enum Kind { Sprite, Terrain, Track };
    int order;
    int sequence;
    const Component* component;
    Kind kind;
};

// A scroll view's content, cut to the view when the walk reaches it.
struct PendingClip {
    const Object* content;
    UiClip view;
};

// Working buffers kept between frames so a steady scene allocates nothing.
struct BuildScratch {
    std::vector<WorldItem> items;
    std::vector<PendingClip> pendingClips;
    int clipDepth = 0;  // scroll views cutting what is noted now
    size_t textsUsed = 0;
    bool textsChanged = false;  // a label's text or look differs from last frame's
    DrawText text;              // a label being described
    bool world = false;
    Vec2 viewMin, viewMax;  // what the camera sees, in world units
    bool lightFound = false;  // the 3D pass has its light
    const Sky* sky = nullptr;  // the 3D pass's sky, the first one found
    // The 3D camera's view as planes (a, b, c, d: inside where a*x + b*y + c*z + d >= 0,
    // (a, b, c) of length 1), and the distance past which fog hides everything.
    float frustum[6][4] = {};
    bool cull3D = false;
    float fogHides = 0;  // 0: no fog
    float pixelsPerUnitAt1 = 0;  // on screen, for a thing at distance 1
    const Object* selected = nullptr;  // the interface's selection, drawn highlighted
};

// ---- 2D world (draw_list_2d.cpp) ----
// Notes the object's active sprites, ground and track for this frame.
void collectWorld(const Object& o, BuildScratch& s);
// Turns the noted items into out's world draws, lowest order first, scene order
// within an order, leaving out what the camera does not see.
void emitWorld(DrawList& out, BuildScratch& s);
// Makes a ground's or a track's ribbon mesh in world units (see RibbonMesh).
void makeTerrainRibbon(const TerrainRenderer& t, RibbonMesh& out);
void makeTrackRibbon(const TrackRenderer& t, RibbonMesh& out);

// ---- Interface (ui_draw.cpp) ----
// Notes the object's widgets in out.uiItems (a label's text in out.texts); true
// when it is a scroll view whose content was noted in s.pendingClips (the caller
// takes it off after the children).
bool noteWidgets(const Object& o, DrawList& out, BuildScratch& s);
// Notes that what follows is cut to rect (within any cut already in force), and the end of it.
void noteClip(const UiClip& rect, DrawList& out, BuildScratch& s);
void noteClipEnd(DrawList& out, BuildScratch& s);
// Makes the interface's triangles, commands and clips from out.uiItems, and
// marks what a full-canvas opaque image hides.
void makeInterface(DrawList& out);

// ---- 3D pass (draw_list_3d.cpp) ----
// Empties the 3D part of out and writes the camera record (cam may be null).
void begin3D(const Camera* cam, DrawList& out, BuildScratch& s);
// Notes the object's active meshes, terrain mesh and light.
void collect3D(const Object& o, DrawList& out, BuildScratch& s);
// Orders the see-through meshes farthest first
// and makes the sky's record.
void finish3D(DrawList& out, BuildScratch& s);

}  // namespace draw
}  // namespace kb
