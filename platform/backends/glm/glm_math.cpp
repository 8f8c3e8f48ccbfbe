// The matrix and quaternion work of platform/core/math.h, done by GLM: the engine
// keeps only the conversions between its own types and GLM's.
//
// The game's 3D space is the desktop engines' one: +x right, +y up, +z forward
// (away from a camera that has no rotation), so every view and projection here
// is GLM's left-handed variant with GL's depth range of -1 to 1.
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cstring>

#include "platform/core/math.h"

namespace kb {

namespace {

glm::mat4 toGlm(const Mat4& a) { return glm::make_mat4(a.m); }

Mat4 fromGlm(const glm::mat4& g) {
    Mat4 r;
    std::memcpy(r.m, glm::value_ptr(g), sizeof r.m);
    return r;
}

glm::vec3 toGlm(Vec3 v) { return {v.x, v.y, v.z}; }
glm::quat toGlm(Quat q) { return glm::quat(q.w, q.x, q.y, q.z); }
Quat fromGlm(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace

Mat4 Mat4::translation(Vec3 t) { return fromGlm(glm::translate(glm::mat4(1.f), toGlm(t))); }

Mat4 Mat4::trs(Vec3 t, Quat r, Vec3 s) {
    glm::mat4 m = glm::mat4_cast(toGlm(r));
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(t.x, t.y, t.z, 1.f);
    return fromGlm(m);
}

Mat4 Mat4::view(Vec3 position, Quat rotation) {
    // The inverse of the camera's pose: undo the move, then the turn.
    glm::mat4 turn = glm::mat4_cast(glm::conjugate(toGlm(rotation)));
    return fromGlm(glm::translate(turn, -toGlm(position)));
}

Mat4 Mat4::perspective(float fovYDegrees, float aspect, float nearClip, float farClip) {
    return fromGlm(glm::perspectiveLH_NO(glm::radians(fovYDegrees), aspect, nearClip, farClip));
}

Mat4 Mat4::orthographic(float halfWidth, float halfHeight, float nearClip, float farClip) {
    return fromGlm(glm::orthoLH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, nearClip, farClip));
}

Mat4 Mat4::operator*(const Mat4& o) const { return fromGlm(toGlm(*this) * toGlm(o)); }

Mat4 Mat4::inverse() const {
    glm::mat4 g = toGlm(*this);
    if (glm::determinant(g) == 0.f) return {};
    return fromGlm(glm::inverse(g));
}

Mat4 Mat4::transposed() const { return fromGlm(glm::transpose(toGlm(*this))); }

Vec3 Mat4::multiplyPoint(Vec3 p) const {
    glm::vec4 r = toGlm(*this) * glm::vec4(p.x, p.y, p.z, 1.f);
    float w = r.w != 0.f ? r.w : 1.f;
    return {r.x / w, r.y / w, r.z / w};
}

Vec3 Mat4::multiplyVector(Vec3 v) const {
    glm::vec4 r = toGlm(*this) * glm::vec4(v.x, v.y, v.z, 0.f);
    return {r.x, r.y, r.z};
}

Quat Quat::slerp(Quat a, Quat b, float t) {
    t = clamp(t, 0.f, 1.f);
    // GLM falls back to a straight blend for nearly equal rotations; keep the length 1.
    return fromGlm(glm::normalize(glm::slerp(toGlm(a), toGlm(b), t)));
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    glm::vec3 f = toGlm(forward);
    if (glm::dot(f, f) < 1e-12f) return {};
    f = glm::normalize(f);
    glm::vec3 u = toGlm(up);
    glm::vec3 side = glm::cross(u, f);
    if (glm::dot(side, side) < 1e-12f * std::max(1.f, glm::dot(u, u))) {
        // No up to keep: the shortest turn from +z onto forward.
        return fromGlm(glm::quat(glm::vec3(0, 0, 1), f));
    }
    return fromGlm(glm::normalize(glm::quatLookAtLH(f, u)));
}

}  // namespace kb
