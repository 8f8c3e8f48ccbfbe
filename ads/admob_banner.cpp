/*
 * Puts the network's banners on screen and takes the bottom one down. AdmobBanner registers one
 * instance, and both its first run and the bound RequestBanner method create, load and show a view
 * through the same code. AdmobGoogle loads its centred banner without a show call, and
 * Admobcontroller only logs.
 */
#include "ads/admob_banner.h"

#include "ads/ad_ids.h"

namespace ads {

// ---- AdmobBanner ----

kb::Ref<AdmobBanner> AdmobBanner::instance;

AdmobBanner::AdmobBanner() : appID(adids::appId), bannerID(adids::bannerUnit) {}

void AdmobBanner::declare(kb::Fields<AdmobBanner>& f) {
    f.method("RequestBanner", &AdmobBanner::RequestBanner).method("HideBanner", &AdmobBanner::HideBanner);
}

void AdmobBanner::onCreate() {
    if (instance && instance.get() != this) {
        kb::engine().destroyComponent(*this);
        return;
    }
    instance = kb::Ref<AdmobBanner>(this);
}

void AdmobBanner::onStart() { RequestBanner(); }

void AdmobBanner::RequestBanner() {
    // A second request replaces the first banner rather than stacking another on it.
    bannerView = kb::adNetwork().createBanner(bannerID, kb::AdSize::standard(), kb::AdPosition::Bottom);
    kb::AdRequest request;
    bannerView->load(request);
    bannerView->show();
    kb::logInfo("Banner Showwwwww");
}

void AdmobBanner::HideBanner() {
    // The view is released by destroy and never used again.
    if (!bannerView) return;
    kb::logInfo("Banner Destroy");
    bannerView->hide();
    // destroy acts on the view, so it has to come before reset drops the pointer. The null pointer
    // left behind is what makes a second call return early.
    bannerView->destroy();
    bannerView.reset();
}

// ---- AdmobGoogle ----

void AdmobGoogle::onStart() {
    kb::AdRequest request;
    request.testDevice = adids::testDevice;
    bannerView = kb::adNetwork().createBanner(adids::testBannerUnit, kb::AdSize::standard(), kb::AdPosition::Center);
    bannerView->load(request);
}

// ---- Admobcontroller ----

void Admobcontroller::declare(kb::Fields<Admobcontroller>& f) { f.add("sceneIndex", &Admobcontroller::sceneIndex); }

void Admobcontroller::onStart() {
    sceneIndex = kb::engine().activeSceneIndex();
    // Scene index 0 picks the first message and every other index the second.
    kb::logInfo(sceneIndex == 0 ? "Banner Showwwwww CONTROLLER" : "Banner Destroy CONTOLLER");
}

}  // namespace ads
