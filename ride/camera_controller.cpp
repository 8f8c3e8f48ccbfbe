/*
 * Sets its own object's position outright from the target each physics step; without a target the
 * camera stays put.
 */
#include "ride/camera_controller.h"

#include "ride/buttons.h"

namespace ride {

void CameraController::declare(kb::Fields<CameraController>& f) { f.add("target", &CameraController::target); }

void CameraController::onPhysicsStep() {
    swap = Buttons::swap;
    (void)mmm;
    if (!target) return;
    kb::Vec3 p = target->position();
    object().setPosition({p.x, p.y + 1, -10});
}

}  // namespace ride
