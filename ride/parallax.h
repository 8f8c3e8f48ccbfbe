// The backdrop: layers that follow a share of the camera's horizontal movement.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine.h"

namespace ride {

// On the camera: tells its listeners how far it moved along x since last time.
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

}  // namespace ride
