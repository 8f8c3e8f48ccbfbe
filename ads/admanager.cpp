/*
 * Loads one interstitial when the manager first runs and shows it on demand; each request replaces
 * the ad object held before, so a show right after a new request logs a line unless that new ad
 * has already loaded.
 */
#include "ads/admanager.h"

#include "ads/ad_ids.h"

namespace ads {

kb::Ref<Admanager> Admanager::instance;

Admanager::Admanager() : appID(adids::appId), fullScreenAdID(adids::interstitialUnit) {}

void Admanager::onCreate() {
    if (instance && instance.get() != this) {
        kb::engine().destroyComponent(*this);
        return;
    }
    instance = kb::Ref<Admanager>(this);
}

void Admanager::onStart() { RequestFullScreenAd(); }

void Admanager::RequestFullScreenAd() {
    fullScreenAd = kb::adNetwork().createInterstitial(fullScreenAdID);
    kb::AdRequest request;
    fullScreenAd->load(request);
}

void Admanager::ShowFullScreenAd() {
    if (fullScreenAd && fullScreenAd->loaded()) fullScreenAd->show();
    else kb::logInfo("Full screen not loaded");
}

}  // namespace ads
