#pragma once

namespace ride {

// Registers the Ride's component types under their scene names, and declares its controls.
void registerComponents();

}  // namespace ride
