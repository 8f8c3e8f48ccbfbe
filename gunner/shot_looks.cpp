/*
 * Times the muzzle flash and decides when a bullet's mesh is drawn. Flash only sets a deadline and
 * shows the object, and the update hides it later; the bullet's depth test starts afresh each late
 * update.
 */
#include "gunner/shot_looks.h"

#include "platform/render/render.h"
#include "platform/render/render3d.h"

namespace gunner {

void MuzzleFlash::declare(kb::Fields<MuzzleFlash>& f) {
    f.add("flash", &MuzzleFlash::flash).add("duration", &MuzzleFlash::duration);
    f.method("Flash", &MuzzleFlash::Flash);
}

void MuzzleFlash::Flash() {
    kb::Object* o = flash.get();
    if (!o) return;
    hideAt_ = kb::engine().time().time + static_cast<double>(duration);
    o->setShown(true);
}

void MuzzleFlash::onUpdate() {
    kb::Object* o = flash.get();
    // The tiny margin lets a frame that meets the deadline but for rounding hide the flash.
    if (o && o->shownSelf() && kb::engine().time().time + 1e-9 >= hideAt_) o->setShown(false);
}

void ShownAhead::declare(kb::Fields<ShownAhead>& f) {
    f.add("cameraObject", &ShownAhead::cameraObject).add("minDepth", &ShownAhead::minDepth);
}

void ShownAhead::onCreate() {
    if (auto* look = object().get<kb::MeshRenderer>()) look->setEnabled(false);
}

void ShownAhead::onLateUpdate() {
    auto* look = object().get<kb::MeshRenderer>();
    if (!look) return;
    const kb::Object* cam = cameraObject.get();
    if (!cam)
        if (const kb::Camera* main = kb::Camera::main()) cam = &main->object();
    if (!cam) return;
    kb::Engine& e = kb::engine();
    // Depth along the view, not distance: 12 ahead and 5 aside counts as 12, and behind the camera
    // it is negative.
    const float depth = kb::dot(e.drawnPosition(object()) - e.drawnPosition(*cam), cam->forward());
    const bool ahead = depth >= minDepth;
    if (look->enabled() != ahead) look->setEnabled(ahead);
}

}  // namespace gunner
