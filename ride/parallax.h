// The backdrop: layers that follow a share of the camera's horizontal movement.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/engine.h"

namespace ride {

// On the camera: tells its listeners how far it moved along x since last time,
// as it is drawn (between physics steps), so the layers move with the picture.
class ParallaxCamera : public kb::Component {
public:
    // Listeners, called in the order they subscribed, with oldPosition minus the new x.
    std::vector<std::function<void(float deltaMovement)>> onCameraTranslate;

    void onStart() override;
    void onUpdate() override;

private:
    float oldPosition = 0;
};

// One layer of the backdrop.
class ParallaxLayer : public kb::Component {
public:
    float parallaxFactor = 0;  // the share of the camera's movement the layer follows
    static void declare(kb::Fields<ParallaxLayer>& f);
    // Shifts the layer: local x minus parallaxFactor times delta.
    void Move(float delta);
};

// The backdrop: passes the camera's movement on to every layer among its children.
class ParallaxBackground : public kb::Component {
public:
    kb::Ref<ParallaxCamera> parallaxCamera;  // found on the main camera when left empty
    static void declare(kb::Fields<ParallaxBackground>& f);
    void onStart() override;

    const std::vector<ParallaxLayer*>& layers() const { return parallaxLayers; }

private:
    void SetLayers();
    void Move(float delta);
    std::vector<ParallaxLayer*> parallaxLayers;
};

// Lifts the backdrop with the camera when the ground climbs, so hills drawn
// near the horizon stay above it: the backdrop follows a share of the camera's
// vertical movement as drawn (the layers still drift horizontally on their own).
class BackdropLift : public kb::Component {
public:
    float follow = 0.85f;  // 1 keeps the backdrop at a fixed height on screen
    static void declare(kb::Fields<BackdropLift>& f);
    void onStart() override;
    void onLateUpdate() override;

private:
    float baseY = 0, cameraY = 0;
    kb::ObjectRef camera;  // the main camera, found once
};

}  // namespace ride
