#include "results/register.h"

#include "platform/fields.h"
#include "results/achievement_notice.h"
#include "results/admanager.h"
#include "results/admob_banner.h"
#include "results/admob_reward.h"
#include "results/leaderboards.h"
#include "results/main_result.h"
#include "results/screen_texts.h"
#include "results/scoreshow.h"
#include "results/sign_in.h"
#include "results/vantor_ads.h"
#include "results/world_record.h"

namespace results {

namespace {

// The banners, the rewarded video and the second network.
void registerAds(kb::Registry& r) {
    r.add<AdmobBanner>("AdmobBanner");
    r.add<AdmobGoogle>("AdmobGoogle");
    r.add<Admobcontroller>("Admobcontroller");
    r.add<AdmobbannerHide>("AdmobbannerHide");
    r.add<AdmobrewardAd>("AdmobrewardAd");
    r.add<VantorAdsBanner>("VantorAdsBanner");
    r.add<VantorAdsBannerHide>("VantorAdsBannerHide");
    r.add<VantorADSvideo>("VantorADSvideo");
}

}  // namespace

void registerComponents() {
    registerScreenTexts();
    kb::Registry& r = kb::Registry::get();
    registerAds(r);
    r.add<Scoreshow>("Scoreshow");
    r.add<showscorelosegame>("showscorelosegame");
    r.add<MainResult>("MainResult");
    r.add<Admanager>("Admanager");
    // The games service: sign-in, leaderboards, achievements, world records.
    r.add<GooglePlayServices>("GooglePlayServices");
    r.add<GPGAutenfication>("GPGAutenfication");
    r.add<HideAfter>("HideAfter");
    r.add<GPSLeaderboard>("GPSLeaderboard");
    r.add<GPGLeader>("GPGLeader");
    r.add<GPGAchivments>("GPGAchivments");
    r.add<AchievementNotice>("AchievementNotice");
    r.add<WorldRecord>("WorldRecord");
    r.add<WorldRecordVantor>("WorldRecordVantor");
}

}  // namespace results
