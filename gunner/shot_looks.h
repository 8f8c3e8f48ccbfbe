// What a shot looks like: a short flash at the muzzle, and the bullet drawn
// only once it is well ahead of the camera (it is launched from just in front
// of the near plane, where a bullet would fill the lower screen).
#pragma once

#include "platform/core/engine.h"

namespace gunner {

// On the muzzle (the object bullets appear at): Flash shows the flash object,
// a small bright thing hidden the rest of the time, for duration seconds.
class MuzzleFlash : public kb::Component {
public:
    kb::ObjectRef flash;    // hidden until a shot
    float duration = 0.05f; // seconds of game time it shows for
    static void declare(kb::Fields<MuzzleFlash>& f);

    // A shot left the muzzle (Shooting's fire step).
    void Flash();
    // Hides the flash once its time is up.
    void onUpdate() override;

private:
    double hideAt_ = 0;
};

// On the bullet template, so on every bullet: the mesh on its object is drawn
// only while the bullet is at least minDepth ahead of the camera, measured
// along the camera's view where both are drawn in this frame. A new copy is
// not drawn until then.
class ShownAhead : public kb::Component {
public:
    kb::ObjectRef cameraObject;  // the view it is measured along; the main camera when unset
    float minDepth = 10;         // world units ahead of the camera
    static void declare(kb::Fields<ShownAhead>& f);

    void onCreate() override;
    // After the frame's physics steps and updates, where the drawing puts it.
    void onLateUpdate() override;
};

}  // namespace gunner
