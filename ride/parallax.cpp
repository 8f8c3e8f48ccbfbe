#include "ride/parallax.h"

#include <string>

#include "platform/render/render.h"

namespace ride {

// The camera as drawn, which runs between its physics steps: layers that
// follow the camera keep their place on screen beside it.
void ParallaxCamera::onStart() { oldPosition = object().drawnPosition().x; }

void ParallaxCamera::onUpdate() {
    float x = object().drawnPosition().x;
    if (x == oldPosition) return;
    for (auto& listener : onCameraTranslate) listener(oldPosition - x);
    oldPosition = x;
}

void ParallaxLayer::declare(kb::Fields<ParallaxLayer>& f) { f.add("parallaxFactor", &ParallaxLayer::parallaxFactor); }

void ParallaxLayer::Move(float delta) {
    kb::Vec3 p = object().localPosition();
    p.x -= parallaxFactor * delta;
    object().setLocalPosition(p);
}

void ParallaxBackground::declare(kb::Fields<ParallaxBackground>& f) {
    f.add("parallaxCamera", &ParallaxBackground::parallaxCamera);
}

void ParallaxBackground::onStart() {
    if (!parallaxCamera)
        if (kb::Camera* cam = kb::Camera::main()) parallaxCamera = kb::Ref<ParallaxCamera>(cam->object().get<ParallaxCamera>());
    if (auto* cam = parallaxCamera.get()) {
        // The camera may outlive this backdrop: the listener checks that it is still there.
        kb::Ref<ParallaxBackground> self(this);
        cam->onCameraTranslate.push_back([self](float delta) {
            if (auto* b = self.get()) b->Move(delta);
        });
    }
    SetLayers();
}

void ParallaxBackground::SetLayers() {
    parallaxLayers.clear();
    kb::Object& o = object();
    for (int i = 0; i < o.childCount(); ++i) {
        kb::Object* c = o.child(i);
        if (auto* layer = c->get<ParallaxLayer>()) {
            c->setName("Layer-" + std::to_string(i));
            parallaxLayers.push_back(layer);
        }
    }
}

void BackdropLift::declare(kb::Fields<BackdropLift>& f) { f.add("follow", &BackdropLift::follow); }

void BackdropLift::onStart() {
    baseY = object().position().y;
    if (kb::Camera* cam = kb::Camera::main()) {
        camera = kb::ObjectRef(&cam->object());
        cameraY = camera->drawnPosition().y;
    }
}

void BackdropLift::onLateUpdate() {
    kb::Object* cam = camera.get();
    if (!cam) return;
    kb::Vec3 p = object().position();
    // The camera as drawn, like the layers' drift.
    float y = baseY + (cam->drawnPosition().y - cameraY) * follow;
    if (y != p.y) object().setPosition({p.x, y, p.z});
}

void ParallaxBackground::Move(float delta) {
    for (auto* layer : parallaxLayers) layer->Move(delta);
}

}  // namespace ride
