/*
 * Fills the one shared Registry with the engine's component types, tying each class to a text name
 * in a single unconditional pass.
 */
#include "platform/core/components.h"

#include "platform/audio/audio.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render.h"
#include "platform/render/render3d.h"
#include "platform/physics/terrain.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets.h"

namespace kb {

void registerEngineComponents() {
    Registry& r = Registry::get();
    // The template argument picks the class and the string is the name scenes know it by, so
    // renaming a class must leave its string alone or existing scenes stop matching. No guard
    // stops a second pass: repeated calls rely on add() accepting a name it already has.
    r.add<Camera>("Camera");
    r.add<SpriteRenderer>("SpriteRenderer");
    r.add<TerrainRenderer>("TerrainRenderer");
    r.add<TrackRenderer>("TrackRenderer");
    r.add<MeshRenderer>("MeshRenderer");
    r.add<DirectionalLight>("DirectionalLight");
    r.add<Sky>("Sky");
    r.add<TerrainMeshRenderer>("TerrainMeshRenderer");
    r.add<UIRect>("UIRect");
    r.add<TextLabel>("TextLabel");
    r.add<Image>("Image");
    r.add<UIButton>("UIButton");
    r.add<Slider>("Slider");
    r.add<Scrollbar>("Scrollbar");
    r.add<ScrollView>("ScrollView");
    r.add<TextField>("TextField");
    r.add<AudioSource>("AudioSource");
    // The 2D and 3D physics types are separate entries, so the suffix is a needed part of the
    // name.
    r.add<RigidBody2D>("RigidBody2D");
    r.add<BoxCollider2D>("BoxCollider2D");
    r.add<CircleCollider2D>("CircleCollider2D");
    r.add<PolygonCollider2D>("PolygonCollider2D");
    r.add<ChainCollider2D>("ChainCollider2D");
    r.add<WheelJoint2D>("WheelJoint2D");
    r.add<HingeJoint2D>("HingeJoint2D");
    r.add<RigidBody3D>("RigidBody3D");
    r.add<BoxCollider3D>("BoxCollider3D");
    r.add<SphereCollider3D>("SphereCollider3D");
    r.add<CapsuleCollider3D>("CapsuleCollider3D");
    r.add<TerrainCollider>("TerrainCollider");
    r.add<Terrain>("Terrain");
}

}  // namespace kb
