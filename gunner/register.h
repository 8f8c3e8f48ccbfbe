#pragma once

namespace gunner {

// Registers the Gunner mode's component types under their scene names.
void registerComponents();

}  // namespace gunner
