// The 3D pass of the frame's draw list: the camera record, the light, the
// meshes (opaque, and see-through ones farthest first), the terrain meshes and the sky.
#include <algorithm>
#include <cmath>

#include "platform/render/draw_build.h"
#include "platform/core/resources.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/render/render3d.h"

namespace kb::draw {

namespace {
// The radius round its origin that holds each built-in mesh (see MeshId).
float meshRadius(MeshId id) {
    switch (id) {
        case MeshId::Cube: return 0.8661f;   // half the diagonal of a unit cube
        case MeshId::Sphere: return 0.5001f;
        case MeshId::Quad: return 0.7072f;
        default: return 1.1181f;  // diameter 1, height 2: sqrt(0.5^2 + 1^2)
    }
}

// The radius round its centre that holds a mesh with this world matrix.
float worldRadius(MeshId id, const Mat4& world) {
    float scale2 = 0;
    for (int col = 0; col < 3; ++col) {
        const float x = world(0, col), y = world(1, col), z = world(2, col);
        scale2 = std::max(scale2, x * x + y * y + z * z);
    }
    return meshRadius(id) * std::sqrt(scale2);
}

// False when a mesh of radius r with this world matrix lies wholly outside the camera's
// view, or wholly past the distance where the fog covers it (it would show only the fog's colour).
bool mayShow(float r, const Mat4& world, const BuildScratch& s, Vec3 eye) {
    const Vec3 centre = world.translationPart();
    for (const auto& p : s.frustum)
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -r) return false;
    if (s.fogHides > 0) {
        const Vec3 d = centre - eye;
        const float far = s.fogHides + r;
        if (dot(d, d) > far * far) return false;
    }
    return true;
}
}  // namespace

void begin3D(const Camera* cam, DrawList& out, BuildScratch& s) {
    out.opaque.clear();
    out.blended.clear();
    out.terrains.clear();
    out.sky = SkyInstance{};
    out.light = DrawLight{};
    s.lightFound = false;
    s.sky = nullptr;
    s.cull3D = false;
    s.fogHides = 0;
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
    c.farClip = cam->farClip;

    // The six planes of what the camera sees, from the rows of projection * view.
    const Mat4 vp = c.projection * c.view;
    for (int i = 0; i < 6; ++i) {
        const int row = i / 2;
        const float sign = (i % 2) ? -1.f : 1.f;
        float p[4];
        for (int k = 0; k < 4; ++k) p[k] = vp(3, k) + sign * vp(row, k);
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 4; ++k) s.frustum[i][k] = len > 0 ? p[k] / len : 0.f;
    }
    s.cull3D = true;
    // Pixels a world unit at distance 1, in a picture 1080 lines high (the most a window shows).
    s.pixelsPerUnitAt1 = c.perspective ? c.projection(1, 1) * 540.f : 0.f;
    s.fogHides = c.fog && c.fogEnd > c.fogStart ? c.fogEnd : 0.f;
}

void collect3D(const Object& o, DrawList& out, BuildScratch& s) {
    for (auto& c : o.components()) {
        if (!c->active()) continue;
        if (auto* mr = dynamic_cast<const MeshRenderer*>(c.get())) {
            MeshId id;
            if (!meshByName(mr->mesh, id) || mr->color.a <= 0) continue;
            const Mat4& world = o.worldMatrix();
            const float r = worldRadius(id, world);
            if (s.cull3D && !mayShow(r, world, s, out.camera.position)) continue;
            float depth = dot(world.translationPart() - out.camera.position, out.camera.forward);
            // Its size on screen picks how finely a round mesh is drawn; an
            // orthographic view, or one it reaches into, draws it finest.
            uint8_t detail = 0;
            if (s.cull3D && out.camera.perspective && depth > r)
                detail = static_cast<uint8_t>(meshDetailFor(r * s.pixelsPerUnitAt1 / (depth - r)));
            (mr->color.a < 1 ? out.blended : out.opaque)
                .push_back({id, mr->color, world, depth, mr->textureImage(), mr->textureScale, mr->shine, mr->glow, detail});
        } else if (auto* tr = dynamic_cast<const TerrainMeshRenderer*>(c.get())) {
            // The terrain ignores its object's turn and scale: its corner sits at the position.
            if (const MeshData* mesh = tr->mesh(); mesh && !mesh->indices.empty())
                out.terrains.push_back({tr->serial(), tr->meshVersion(), mesh, Mat4::translation(o.position()),
                                        tr->topImage(), tr->sideImage(), tr->textureScale});
        } else if (auto* sky = dynamic_cast<const Sky*>(c.get())) {
            if (!s.sky) s.sky = sky;
        } else if (auto* light = dynamic_cast<const DirectionalLight*>(c.get())) {
            // The first light of the walk wins; later ones are not drawn.
            if (s.lightFound) continue;
            s.lightFound = true;
            out.light = {normalize(o.forward()), light->color, light->intensity, light->ambient};
        }
    }
}

void finish3D(DrawList& out, BuildScratch& s) {
    // The sky round the camera, just inside the far plane; its sun where the light comes from.
    if (s.sky && out.camera.perspective) {
        const float r = out.camera.farClip * 0.9f;
        out.sky = {s.sky->serial(), s.sky->meshVersion(), s.sky->mesh(out.light.direction * -1.f),
                   Mat4::trs(out.camera.position, Quat{}, {r, r, r})};
        out.sky.version = s.sky->meshVersion();
    }
    // Farthest first, equal depths in scene order: an insertion sort is stable
    // without the buffer stable_sort would allocate, and there are few of them.
    auto& v = out.blended;
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j > 0 && v[j - 1].depth < v[j].depth; --j) std::swap(v[j - 1], v[j]);
}

}  // namespace kb::draw

namespace kb {

namespace {
// The picture of a name, looked up once per name.
const TextureImage* lookUp(const std::string& name, std::string& cachedFor, const TextureImage*& cached) {
    if (name != cachedFor) {
        cachedFor = name;
        cached = name.empty() ? nullptr : Engine::get().resources().texture(name);
    }
    return cached;
}
}  // namespace

const TextureImage* MeshRenderer::textureImage() const { return lookUp(texture, textureFor_, texture_); }
const TextureImage* TerrainMeshRenderer::topImage() const { return lookUp(topTexture, topFor_, top_); }
const TextureImage* TerrainMeshRenderer::sideImage() const { return lookUp(sideTexture, sideFor_, side_); }

}  // namespace kb
