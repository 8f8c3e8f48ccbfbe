// A physics world as the engine sees it: built on demand, stepped in the fixed
// loop, its contacts handed to the scene after the step, asked what a ray meets.
//
// The engine keeps a list of worlds (the 2D one over Box2D, the 3D one over
// Bullet), made the first time a scene object needs one and dropped on a scene
// load once no object uses it. Per fixed step it runs the physics-step
// callbacks, then step() of every world, then deliverEvents() of every world.
#pragma once

#include "platform/math.h"

namespace kb {

class Object;

class PhysicsWorld {
public:
    virtual ~PhysicsWorld() = default;

    // Builds whatever scene objects added or changed since the last step or query.
    virtual void flush() = 0;
    // One fixed step of dt seconds; the events it finds wait for deliverEvents().
    virtual void step(float dt) = 0;
    // Calls the trigger and collision callbacks of the step just taken, outside
    // the step, so they may change the world.
    virtual void deliverEvents() = 0;
    // The object of the first collider the ray from origin along dir meets within
    // maxDistance, or null. A 2D world answers for the point where the ray meets z = 0.
    virtual Object* pick(Vec3 origin, Vec3 dir, float maxDistance) = 0;
    // Whether any scene object still has a body, collider or joint in this world.
    virtual bool inUse() const = 0;
};

}  // namespace kb
