// Direct access to the Box2D world behind the engine's 2D physics, for
// benchmarks that compare the engine against driving Box2D by hand.
#pragma once

#include <box2d/box2d.h>

#include "platform/physics/physics_world.h"

namespace kb {

// The Box2D world behind a world backend (Physics2D::backend()), valid while it
// lives; null for another backend.
b2World* box2dWorld(World2D& world);

// The body a handle names (RigidBody2D::handle()), or null.
b2Body* box2dBody(World2D& world, BodyId body);

}  // namespace kb
