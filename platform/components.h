// Registers the engine's own component types (camera, renderers, widgets,
// audio source, 2D and 3D bodies, colliders, joints, terrain) under their scene names.
#pragma once

namespace kb {

// Safe to call more than once.
void registerEngineComponents();

}  // namespace kb
