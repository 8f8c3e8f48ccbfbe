/*
 * Rebuilds the rotation from the starting turn and one running angle, so rounding does not pile up
 * in the quaternion.
 */
#include "gunner/spinning.h"

#include <cmath>

#include "platform/core/fields.h"

namespace gunner {

void Spinning::declare(kb::Fields<Spinning>& f) {
    f.add("axis", &Spinning::axis).add("degreesPerSecond", &Spinning::degreesPerSecond);
}

void Spinning::onStart() {
    start_ = object().localRotation();
    const kb::Vec3 p = object().position();
    // At x 10, z 2 this is 396 mod 360, or 36 degrees.
    angle_ = static_cast<float>(std::fmod(std::fabs(p.x * 37.f + p.z * 13.f), 360.f));
    onUpdate();
}

void Spinning::onUpdate() {
    angle_ = std::fmod(angle_ + degreesPerSecond * kb::gameTime().deltaTime, 360.f);
    // fmod keeps the sign, so a negative speed needs this: -10 becomes 350.
    if (angle_ < 0) angle_ += 360.f;
    const kb::Vec3 a = axis.length() > 1e-6f ? normalize(axis) : kb::Vec3{0, 1, 0};
    object().setLocalRotation(kb::Quat::axisAngle(a, angle_) * start_);
}

}  // namespace gunner
