// Direct access to the Bullet world behind the engine's 3D physics, for
// benchmarks that compare the engine against driving Bullet by hand.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/physics3d.h"

namespace kb {

// The world every RigidBody3D of this Physics3D lives in (valid while it lives),
// or null when it runs on another backend.
btDiscreteDynamicsWorld* bulletWorld(Physics3D& physics);

// The body built for a RigidBody3D and in the world, or null (before the next
// step or flush, or while its object is hidden).
btRigidBody* bulletBody(Physics3D& physics, const RigidBody3D& body);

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
