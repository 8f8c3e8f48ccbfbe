// Direct access to the Box2D world behind the engine's 2D physics, for
// benchmarks that compare the engine against driving Box2D by hand.
#pragma once

#include <box2d/box2d.h>

#include "platform/physics2d.h"

namespace kb {

// The world every RigidBody2D of this Physics2D lives in (valid while it lives),
// or null when it runs on another backend.
b2World* box2dWorld(Physics2D& physics);

// The body built for a RigidBody2D, or null before the next step or flush.
b2Body* box2dBody(Physics2D& physics, const RigidBody2D& body);

}  // namespace kb
