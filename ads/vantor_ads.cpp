/*
 * Brings up the second network's banner in a fixed order: onStart initializes the network, a
 * routine tests the placement before each half-second wait, and the position is set before the
 * banner is shown. The hide component calls the network directly and needs no VantorAdsBanner
 * object.
 */
#include "ads/vantor_ads.h"

#include "platform/services/ads.h"
#include "ads/ad_ids.h"

namespace ads {

void VantorAdsBanner::declare(kb::Fields<VantorAdsBanner>& f) { f.add("placementId", &VantorAdsBanner::placementId); }

void VantorAdsBanner::onStart() {
    kb::AdNetwork& ads = kb::adNetwork();
    // Where the network cannot serve, there is no placement to wait for.
    if (!ads.secondNetworkSupported()) return;
    ads.initializeSecondNetwork(adids::secondNetworkGameId, false);
    startRoutine(ShowWhenReady());
}

kb::Routine VantorAdsBanner::ShowWhenReady() {
    kb::AdNetwork& ads = kb::adNetwork();
    while (!ads.secondNetworkPlacementReady(placementId)) co_await kb::wait(0.5);
    ads.setSecondNetworkBannerPosition(kb::AdPosition::Bottom);
    ads.showSecondNetworkBanner(placementId);
}

void VantorAdsBannerHide::onStart() { kb::adNetwork().hideSecondNetworkBanner(false); }

}  // namespace ads
