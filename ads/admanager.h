// The full-screen ad: requested when the manager first runs, shown on request.
#pragma once

#include <memory>
#include <string>

#include "platform/services/ads.h"
#include "platform/core/engine.h"

namespace ads {

class Admanager : public kb::Component {
public:
    // The registered manager; a later copy removes itself while this one lives.
    static kb::Ref<Admanager> instance;

    Admanager();
    void onCreate() override;
    void onStart() override;
    // Creates and loads the interstitial of this manager.
    void RequestFullScreenAd();
    // Shows the interstitial when it has loaded; otherwise says so in the log.
    void ShowFullScreenAd();

    kb::Interstitial* interstitial() const { return fullScreenAd.get(); }

private:
    std::string appID;
    std::unique_ptr<kb::Interstitial> fullScreenAd;
    std::string fullScreenAdID;
};

}  // namespace ads
