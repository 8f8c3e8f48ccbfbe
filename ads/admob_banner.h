// The ad network's banners: the bottom banner with its removal, the centred
// test banner, the controller's log line, and the hide marker that does nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/services/ads.h"
#include "platform/core/engine.h"

namespace ads {

// The bottom banner, requested and shown when it first runs. The banner view is
// this component's own: it goes when the component goes (with its scene), so a
// scene's banner never outlives it.
class AdmobBanner : public kb::Component {
public:
    // The registered banner; a later copy removes itself while this one lives.
    static kb::Ref<AdmobBanner> instance;

    AdmobBanner();
    static void declare(kb::Fields<AdmobBanner>& f);
    void onCreate() override;
    void onStart() override;
    // Creates the bottom banner at the standard size, loads it and shows it.
    void RequestBanner();
    // Bound to a button: hides the banner and destroys it for good (once; later calls do nothing).
    void HideBanner();

    // The live banner view, or null before the first run and after HideBanner.
    kb::BannerView* banner() const { return bannerView.get(); }

private:
    std::string appID;
    std::unique_ptr<kb::BannerView> bannerView;
    std::string bannerID;
};

// The network's published test banner in the centre of the screen, loaded with
// a request marked for the test device when it first runs.
class AdmobGoogle : public kb::Component {
public:
    void onStart() override;
    kb::BannerView* banner() const { return bannerView.get(); }

private:
    std::unique_ptr<kb::BannerView> bannerView;
};

// Says in the log, when it first runs, whether its scene is the home scene (the
// one that shows the banner). Makes no ad call.
class Admobcontroller : public kb::Component {
public:
    int sceneIndex = 0;  // the active scene's build index, written at first run

    static void declare(kb::Fields<Admobcontroller>& f);
    void onStart() override;
};

// A marker a scene may carry where the banner is not wanted; it does nothing.
class AdmobbannerHide : public kb::Component {};

}  // namespace ads
