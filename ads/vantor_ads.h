// The second ad network's banner: shown at the bottom centre once its placement
// is ready, and hidden again (not destroyed) where a scene carries the hide.
#pragma once

#include <string>

#include "platform/core/engine.h"

namespace ads {

// Sets the second network up when it first runs, then tests the placement every
// half second until it is ready and shows its banner. The tests stop with the
// banner shown or when the scene object goes.
class VantorAdsBanner : public kb::Component {
public:
    std::string placementId = "Banner";

    static void declare(kb::Fields<VantorAdsBanner>& f);
    void onStart() override;

private:
    kb::Routine ShowWhenReady();
};

// Hides the second network's banner, keeping it for later, when it first runs.
class VantorAdsBannerHide : public kb::Component {
public:
    void onStart() override;
};

// A marker for the second network's video; it does nothing.
class VantorADSvideo : public kb::Component {};

}  // namespace ads
