// The sky's mesh: a dome, the sun and two ranges of hills, all coloured by
// vertex, seen from inside at the origin.
#include <algorithm>
#include <cmath>

#include "platform/render/render.h"
#include "platform/render/render3d.h"

namespace kb {

namespace {

constexpr float kDeg = kPi / 180.f;

Vec3 direction(float azimuth, float elevation) {
    return {std::cos(elevation) * std::cos(azimuth), std::sin(elevation), std::cos(elevation) * std::sin(azimuth)};
}

// The dome's colour in a direction: ground below, the gradient above, the sun's halo.
Color skyColor(const Sky& sky, Vec3 d, Vec3 sun) {
    const float e = std::asin(std::clamp(d.y, -1.f, 1.f));
    Color c = e < 0 ? lerp(sky.horizonColor, sky.groundColor, std::min(1.f, -e / (12 * kDeg)))
                    : lerp(sky.horizonColor, sky.topColor, std::sqrt(std::min(1.f, e / (kPi / 2))));
    const float angle = std::acos(std::clamp(dot(d, sun), -1.f, 1.f));
    const float halo = 0.45f * std::exp(-angle / (14 * kDeg));
    c.r = std::min(1.f, c.r + sky.sunColor.r * halo);
    c.g = std::min(1.f, c.g + sky.sunColor.g * halo);
    c.b = std::min(1.f, c.b + sky.sunColor.b * halo);
    c.a = 1;
    return c;
}

void tri(MeshData& m, uint32_t a, uint32_t b, uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }

uint32_t vertex(MeshData& m, Vec3 p, Color c) {
    m.vertices.push_back({p, normalize(p) * -1.f, packColor(c), 0, 0});
    return static_cast<uint32_t>(m.vertices.size() - 1);
}

// A range's height (0 to 1) round the horizon: a few waves that close up on themselves.
float range(float az, int far) {
    if (far)
        return 0.5f + 0.22f * std::sin(2 * az + 0.7f) + 0.16f * std::sin(5 * az + 2.1f) + 0.09f * std::sin(11 * az + 4.f);
    return 0.42f + 0.26f * std::sin(3 * az + 1.3f) + 0.17f * std::sin(7 * az + 0.2f) + 0.1f * std::sin(17 * az + 3.3f);
}

}  // namespace

void buildSkyMesh(const Sky& sky, Vec3 sunDirection, MeshData& m) {
    m.vertices.clear();
    m.indices.clear();
    Vec3 sun = sunDirection.length() > 1e-6f ? normalize(sunDirection) : Vec3{0, 1, 0};

    // The dome: rings closest together at the horizon, where the colours change
    // most. It stops just under the horizon: below, the ground hides it, and
    // where it does not the camera's background shows (best the horizon's
    // colour); a dome that went round underneath would cost a software
    // rasterizer a depth test at every pixel the ground covers.
    static constexpr float kRings[] = {-4, -1, 0, 2, 5, 9, 15, 24, 36, 52, 70, 90};
    constexpr int kAround = 48;
    const int rings = static_cast<int>(std::size(kRings));
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j <= kAround; ++j) {
            Vec3 d = direction(2 * kPi * static_cast<float>(j) / kAround, kRings[i] * kDeg);
            vertex(m, d, skyColor(sky, d, sun));
        }
    auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (kAround + 1) + j); };
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < kAround; ++j) {
            tri(m, at(i, j), at(i + 1, j), at(i + 1, j + 1));
            tri(m, at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }

    // The sun's disc, a little in front of the dome, its rim fading into the halo.
    if (sky.sunSize > 0) {
        Vec3 side = std::fabs(sun.y) < 0.99f ? normalize(cross(sun, Vec3{0, 1, 0})) : Vec3{1, 0, 0};
        Vec3 up = cross(side, sun);
        const float r = std::tan(sky.sunSize * 0.5f * kDeg), halo = r * 2.2f;
        Color core = lerp(sky.sunColor, Color{1, 1, 1, 1}, 0.6f);
        const uint32_t centre = vertex(m, sun * 0.99f, core);
        constexpr int kRim = 24;
        const uint32_t first = static_cast<uint32_t>(m.vertices.size());
        for (int k = 0; k < kRim; ++k) {
            float a = 2 * kPi * static_cast<float>(k) / kRim;
            Vec3 offset = side * std::cos(a) + up * std::sin(a);
            vertex(m, normalize(sun + offset * r) * 0.99f, sky.sunColor);
            Vec3 outer = normalize(sun + offset * halo);
            vertex(m, outer * 0.99f, skyColor(sky, outer, sun));
        }
        for (int k = 0; k < kRim; ++k) {
            uint32_t rim = first + static_cast<uint32_t>(2 * k), next = first + static_cast<uint32_t>(2 * ((k + 1) % kRim));
            tri(m, centre, rim, next);
            tri(m, rim, rim + 1, next + 1);
            tri(m, rim, next + 1, next);
        }
    }

    // The hills: the far range taller and hazier, the near one in front of it.
    if (sky.hillHeight > 0) {
        constexpr int kSteps = 144;
        for (int far = 1; far >= 0; --far) {
            const float radius = far ? 0.97f : 0.96f;
            const float height = sky.hillHeight * (far ? 1.f : 0.62f) * kDeg;
            Color top = far ? lerp(sky.hillColor, sky.horizonColor, 0.5f) : sky.hillColor;
            Color foot = lerp(top, sky.horizonColor, far ? 0.6f : 0.45f);
            const uint32_t first = static_cast<uint32_t>(m.vertices.size());
            for (int k = 0; k <= kSteps; ++k) {
                float az = 2 * kPi * static_cast<float>(k) / kSteps;
                vertex(m, direction(az, -2 * kDeg) * radius, foot);
                vertex(m, direction(az, height * range(az, far)) * radius, top);
            }
            for (int k = 0; k < kSteps; ++k) {
                uint32_t a = first + static_cast<uint32_t>(2 * k);
                tri(m, a, a + 1, a + 3);
                tri(m, a, a + 3, a + 2);
            }
        }
    }
}

const MeshData* Sky::mesh(Vec3 sun) const {
    const float now[] = {sun.x,        sun.y,        sun.z,        topColor.r,     topColor.g,     topColor.b,
                         horizonColor.r, horizonColor.g, horizonColor.b, groundColor.r, groundColor.g, groundColor.b,
                         sunColor.r,   sunColor.g,   sunColor.b,   sunSize,        hillColor.r,    hillColor.g,
                         hillColor.b,  hillHeight};
    if (builtFor_.size() != std::size(now) || !std::equal(builtFor_.begin(), builtFor_.end(), now)) {
        builtFor_.assign(std::begin(now), std::end(now));
        buildSkyMesh(*this, sun, mesh_);
        ++meshVersion_;
    }
    return &mesh_;
}

}  // namespace kb
