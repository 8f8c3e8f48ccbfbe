/*
 * Loads the network's shared rewarded video and offers it to a button. The first run reads the
 * stored progress, takes the address of the shared video object, asks it for a load and then
 * subscribes two handlers that write to the log. ShowRewardedAd depends on that run: until onStart
 * has set the pointer, it only logs.
 */
#include "ads/admob_reward.h"

#include "platform/store/store.h"
#include "ads/ad_ids.h"

namespace ads {

kb::Ref<AdmobrewardAd> AdmobrewardAd::instance;

AdmobrewardAd::AdmobrewardAd() : rewardedAdID(adids::rewardedUnit) {}

void AdmobrewardAd::declare(kb::Fields<AdmobrewardAd>& f) {
    f.add("levelComplete", &AdmobrewardAd::levelComplete).add("newSceneIndex", &AdmobrewardAd::newSceneIndex);
    f.method("ShowRewardedAd", &AdmobrewardAd::ShowRewardedAd);
}

void AdmobrewardAd::onCreate() {
    if (instance && instance.get() != this) {
        kb::engine().destroyComponent(*this);
        return;
    }
    instance = kb::Ref<AdmobrewardAd>(this);
}

void AdmobrewardAd::onStart() {
    levelComplete = kb::engine().store().getInt("LevelComplete");
    // A stored LevelComplete of 4 gives a newSceneIndex of 5. Both are set once here and do not
    // follow later changes to the store.
    newSceneIndex = levelComplete + 1;
    rewardedAd = &kb::adNetwork().rewardedVideo();
    RequestRewardedAd();
    // The video's events come at a frame boundary, never inside the load, so
    // subscribing after it misses nothing.
    loadedSubscription = rewardedAd->onLoaded(
        [this](kb::RewardedVideo& sender, const kb::AdEventArgs& args) { HandleRewardBasedVideoLoaded(sender, args); });
    failedSubscription = rewardedAd->onFailedToLoad([this](kb::RewardedVideo& sender, const kb::AdFailedToLoadEventArgs& args) {
        HandleRewardBasedVideoFailedToLoad(sender, args);
    });
}

void AdmobrewardAd::RequestRewardedAd() {
    // The pointer is null until onStart has run, so an earlier request does nothing.
    if (!rewardedAd) return;
    kb::AdRequest request;
    rewardedAd->load(request, rewardedAdID);
}

void AdmobrewardAd::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->loaded()) rewardedAd->show();
    else kb::logInfo("Rewarded ad not loaded");
}

void AdmobrewardAd::HandleRewardBasedVideoLoaded(kb::RewardedVideo&, const kb::AdEventArgs&) {
    kb::logInfo("Rewarded Video ad loaded successfully");
}

void AdmobrewardAd::HandleRewardBasedVideoFailedToLoad(kb::RewardedVideo&, const kb::AdFailedToLoadEventArgs& args) {
    kb::logInfo("Failed to load rewarded video ad : " + args.message);
}

}  // namespace ads
