// The rewarded video: loaded when the registered component first runs, shown
// from a button. Watching it grants nothing and changes no stored value.
#pragma once

#include <string>

#include "platform/services/ads.h"
#include "platform/core/engine.h"

namespace ads {

class AdmobrewardAd : public kb::Component {
public:
    // The registered component; a later copy removes itself while this one lives.
    static kb::Ref<AdmobrewardAd> instance;
    int levelComplete = 0;  // the stored progress as read at first run
    int newSceneIndex = 0;  // levelComplete + 1

    AdmobrewardAd();
    static void declare(kb::Fields<AdmobrewardAd>& f);
    void onCreate() override;
    void onStart() override;
    // Asks the network's single video object for a video of this game's unit.
    void RequestRewardedAd();
    // Bound to a button: plays the video when one has loaded; otherwise says so in the log.
    void ShowRewardedAd();
    // The video's events; each only writes the log, and neither asks again.
    void HandleRewardBasedVideoLoaded(kb::RewardedVideo& sender, const kb::AdEventArgs& args);
    void HandleRewardBasedVideoFailedToLoad(kb::RewardedVideo& sender, const kb::AdFailedToLoadEventArgs& args);

private:
    kb::RewardedVideo* rewardedAd = nullptr;  // the network's, shared by the whole process
    std::string rewardedAdID;
    // The handlers stay on the shared video only as long as this component lives.
    kb::AdSubscription loadedSubscription, failedSubscription;
};

}  // namespace ads
