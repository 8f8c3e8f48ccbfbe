#pragma once

namespace ride {

// Registers the Ride's component types under their scene names.
void registerComponents();

}  // namespace ride
