#pragma once

namespace results {

// Registers the result panels' and the games service's component types.
void registerComponents();

}  // namespace results
