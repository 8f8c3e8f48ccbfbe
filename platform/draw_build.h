// What the draw-list builders share: render.cpp walks the scene once a frame
// and hands each object to the 2D world (draw_list_2d.cpp), the 3D pass
// (draw_list_3d.cpp) and the interface (ui_draw.cpp). Only those files include this.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw_list.h"

namespace kb {

class Object;
class Component;
class Camera;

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
    std::vector<Vec2> points;
    std::vector<Vec2> miters;
    std::vector<PendingClip> pendingClips;
    int clip = -1;  // the clip in force (an index into the list's clips), -1 for none
    size_t textsUsed = 0;
    bool world = false;
    Vec2 viewMin, viewMax;  // what the camera sees, in world units
    bool lightFound = false;  // the 3D pass has its light
    const Object* selected = nullptr;  // the interface's selection, drawn highlighted
};

// ---- 2D world (draw_list_2d.cpp) ----
// Notes the object's active sprites, ground and track for this frame.
void collectWorld(const Object& o, BuildScratch& s);
// Emits the noted items into out.world, lowest order first, scene order within an order.
void emitWorld(DrawList& out, BuildScratch& s);

// ---- Interface (ui_draw.cpp) ----
// Emits the object's widgets; true when it is a scroll view whose content was
// noted in s.pendingClips (the caller takes it off after the children).
bool emitWidgets(const Object& o, DrawList& out, BuildScratch& s);
// Cuts what follows to rect (within the clip already in force); returns the clip it replaced.
int pushClip(const UiClip& rect, DrawList& out, BuildScratch& s);
void popClip(int outer, DrawList& out, BuildScratch& s);

// ---- 3D pass (draw_list_3d.cpp) ----
// Empties the 3D part of out and writes the camera record (cam may be null).
void begin3D(const Camera* cam, DrawList& out, BuildScratch& s);
// Notes the object's active meshes, terrain mesh and light.
void collect3D(const Object& o, DrawList& out, BuildScratch& s);
// Orders the see-through meshes farthest first.
void finish3D(DrawList& out);

}  // namespace draw
}  // namespace kb
