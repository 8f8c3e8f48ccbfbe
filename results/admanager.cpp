/*
 * Holds one shared interstitial ad. The first component created becomes instance, onStart requests
 * the ad, and ShowFullScreenAd shows it only if loading has finished by then, otherwise it just
 * logs.
 */
#include "results/admanager.h"

#ifndef KNOBBY_AD_APP_ID
#define KNOBBY_AD_APP_ID "pub-0000000000000000~0000000000"
#endif
#ifndef KNOBBY_AD_INTERSTITIAL_UNIT
#define KNOBBY_AD_INTERSTITIAL_UNIT "pub-0000000000000000/0000000000"
#endif

namespace results {

kb::Ref<Admanager> Admanager::instance;

Admanager::Admanager() : appID(KNOBBY_AD_APP_ID), fullScreenAdID(KNOBBY_AD_INTERSTITIAL_UNIT) {}

void Admanager::onCreate() {
    // A later component removes itself and returns before the assignment below, so instance keeps
    // pointing at the first.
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

}  // namespace results
