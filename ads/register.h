#pragma once

namespace ads {

// Registers the banners', the rewarded video's, the second network's and the
// full-screen ad manager's component types.
void registerComponents();

}  // namespace ads
