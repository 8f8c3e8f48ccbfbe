// Direct access to the Bullet world behind the engine's 3D physics, for
// benchmarks that compare the engine against driving Bullet by hand.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics_world.h"

namespace kb {

// The Bullet world behind a world backend (Physics3D::backend()), valid while
// it lives; null for another backend.
btDiscreteDynamicsWorld* bulletWorld(World3D& world);

// The rigid body a handle names (RigidBody3D::handle()) while it is built and
// in the world, or null (before the next step or flush, or while its object is hidden).
btRigidBody* bulletBody(World3D& world, BodyId body);

// How the engine sorts collision objects into filter groups: fast (continuous)
// bodies leave the terrain to a ray sweep of their own.
namespace bullet_groups {
constexpr int kDynamic = 1;
constexpr int kFixed = 2;
constexpr int kKinematic = 4;
constexpr int kTerrain = 64;
constexpr int kFast = 128;
constexpr int kAll = -1;
constexpr int kDynamicMask = kAll;
constexpr int kFastMask = kAll ^ kTerrain;
constexpr int kFixedMask = kAll ^ (kFixed | kKinematic | kTerrain);
constexpr int kTerrainMask = kAll ^ (kFixed | kKinematic | kTerrain | kFast);
}  // namespace bullet_groups

}  // namespace kb
