// Registers the engine's own component types (camera, renderers, widgets,
// meshes, light, terrain, audio source, 2D and 3D bodies, colliders, joints)
// under their scene names.
#pragma once

namespace kb {

// Safe to call more than once.
void registerEngineComponents();

}  // namespace kb
