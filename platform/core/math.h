// Small value types shared by every layer: vectors, rotations, colours,
// matrices and rays, and the interpolation and smoothing helpers over them.
//
// Sections: vectors; Quat; Color; Mat4 and Ray; free helpers (dot, cross,
// normalize, lerp, smoothDamp).
#pragma once

#include <algorithm>
#include <cmath>

namespace kb {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    constexpr Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    constexpr Vec3 scaled(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 xy() const { return {x, y}; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // From a towards b by t, with t clamped to [0, 1].
    static constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
};

// Unit quaternion. Euler helpers use degrees and the order Z, then X, then Y
// applied to a vector (the usual game-engine convention), so a pure angle about
// z is exactly the 2D rotation of the Ride.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    static Quat identity() { return {}; }
    static Quat axisAngle(Vec3 axis, float degrees);
    static Quat euler(float xDeg, float yDeg, float zDeg);
    static Quat euler(Vec3 deg) { return euler(deg.x, deg.y, deg.z); }
    // Angles in degrees, each in [0, 360).
    Vec3 eulerAngles() const;
    // The angle about the view axis alone, in degrees, in (-180, 180].
    float zAngle() const { return std::atan2(2.f * (w * z + x * y), 1.f - 2.f * (y * y + z * z)) * kRadToDeg; }

    // Spherical interpolation from a to b the short way round, t clamped to [0, 1].
    static Quat slerp(Quat a, Quat b, float t);
    // The rotation that turns +z onto forward with +y as near up as it can be.
    // A zero forward gives the identity; a forward along up turns the short way
    // from +z onto it.
    static Quat lookRotation(Vec3 forward, Vec3 up = {0, 1, 0});

    Quat operator*(const Quat& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vec3 rotate(Vec3 v) const;
    Quat conjugate() const { return {-x, -y, -z, w}; }
    constexpr bool operator==(const Quat&) const = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
};

// ---- Matrices and rays -------------------------------------------------------------

// A 4x4 matrix stored column by column (m[column * 4 + row]), as GL takes it.
// Points are columns: (a * b) applied to p is a applied to (b applied to p).
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return {}; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    constexpr bool operator==(const Mat4&) const = default;

    static Mat4 translation(Vec3 t);
    // Scale, then rotation, then translation: an object's local-to-parent matrix.
    static Mat4 trs(Vec3 t, Quat r, Vec3 s);
    // World to view space for a camera at position turned by rotation: the view
    // looks down the camera's +z, with its +x to the right and +y up.
    static Mat4 view(Vec3 position, Quat rotation);
    // View to clip space (GL depth -1 to 1) for that view; fovY is the vertical
    // field of view in degrees, aspect the width over the height.
    static Mat4 perspective(float fovYDegrees, float aspect, float nearClip, float farClip);
    static Mat4 orthographic(float halfWidth, float halfHeight, float nearClip, float farClip);

    Mat4 operator*(const Mat4& o) const;
    // The inverse; a matrix that has none gives the identity.
    Mat4 inverse() const;
    Mat4 transposed() const;
    // Applies the matrix to a point (divided by w) or to a direction (no translation).
    Vec3 multiplyPoint(Vec3 p) const;
    Vec3 multiplyVector(Vec3 v) const;
    Vec3 translationPart() const { return {m[12], m[13], m[14]}; }
};

// A half-line: every point origin + direction * d for d >= 0 (direction of length 1).
struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};
    Vec3 at(float distance) const { return origin + direction * distance; }
};

// ---- Helpers -------------------------------------------------------------------------

inline float clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
// From a towards b by t, each channel, with t clamped to [0, 1].
inline Color lerp(Color a, Color b, float t) {
    t = clamp(t, 0.f, 1.f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
// Length 1 in the same direction; a zero (or nearly zero) vector stays zero.
inline Vec3 normalize(Vec3 v) {
    float len = v.length();
    return len > 1e-12f ? v * (1.f / len) : Vec3{};
}
inline Vec2 normalize(Vec2 v) {
    float len = v.length();
    return len > 1e-12f ? v * (1.f / len) : Vec2{};
}

// Critically damped smoothing of current towards target, reaching it in about
// smoothTime seconds without overshooting; velocity is the caller's rate of
// change, carried from call to call. A dt of 0 changes nothing.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt);

}  // namespace kb
