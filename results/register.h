#pragma once

namespace results {

// Registers the result panels', the ads' and the ad manager's component types.
void registerComponents();

}  // namespace results
