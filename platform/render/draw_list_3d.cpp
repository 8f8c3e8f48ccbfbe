// The 3D pass of the frame's draw list: the camera record, the light, the
// meshes (opaque, and see-through ones farthest first) and the terrain meshes.
#include <algorithm>

#include "platform/render/draw_build.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/render/render3d.h"

namespace kb::draw {

void begin3D(const Camera* cam, DrawList& out, BuildScratch& s) {
    out.opaque.clear();
    out.blended.clear();
    out.terrains.clear();
    out.light = DrawLight{};
    s.lightFound = false;
    DrawCamera& c = out.camera;
    if (!cam) {
        c = DrawCamera{};
        return;
    }
    c.perspective = cam->perspective();
    c.view = cam->viewMatrix();
    c.projection = cam->projectionMatrix();
    c.position = cam->object().position();
    c.forward = cam->object().forward();
    c.fog = cam->fog;
    c.fogColor = cam->fogColor;
    c.fogStart = cam->fogStart;
    c.fogEnd = cam->fogEnd;
}

void collect3D(const Object& o, DrawList& out, BuildScratch& s) {
    for (auto& c : o.components()) {
        if (!c->active()) continue;
        if (auto* mr = dynamic_cast<const MeshRenderer*>(c.get())) {
            MeshId id;
            if (!meshByName(mr->mesh, id) || mr->color.a <= 0) continue;
            const Mat4& world = o.worldMatrix();
            float depth = dot(world.translationPart() - out.camera.position, out.camera.forward);
            (mr->color.a < 1 ? out.blended : out.opaque).push_back({id, mr->color, world, depth});
        } else if (auto* tr = dynamic_cast<const TerrainMeshRenderer*>(c.get())) {
            // The terrain ignores its object's turn and scale: its corner sits at the position.
            if (const MeshData* mesh = tr->mesh(); mesh && !mesh->indices.empty())
                out.terrains.push_back({tr->serial(), tr->meshVersion(), mesh, Mat4::translation(o.position())});
        } else if (auto* light = dynamic_cast<const DirectionalLight*>(c.get())) {
            // The first light of the walk wins; later ones are not drawn.
            if (s.lightFound) continue;
            s.lightFound = true;
            out.light = {normalize(o.forward()), light->color, light->intensity, light->ambient};
        }
    }
}

void finish3D(DrawList& out) {
    // Farthest first, equal depths in scene order: an insertion sort is stable
    // without the buffer stable_sort would allocate, and there are few of them.
    auto& v = out.blended;
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j > 0 && v[j - 1].depth < v[j].depth; --j) std::swap(v[j - 1], v[j]);
}

}  // namespace kb::draw
