/*
 * Adds the nine ad component types to the shared registry, each under a string equal to its class
 * name; the string is separate from the type, so renaming a class alone leaves its registered name
 * unchanged.
 */
#include "ads/register.h"

#include "ads/admanager.h"
#include "ads/admob_banner.h"
#include "ads/admob_reward.h"
#include "ads/vantor_ads.h"
#include "platform/core/fields.h"

namespace ads {

void registerComponents() {
    kb::Registry& r = kb::Registry::get();
    r.add<AdmobBanner>("AdmobBanner");
    r.add<AdmobGoogle>("AdmobGoogle");
    r.add<Admobcontroller>("Admobcontroller");
    r.add<AdmobbannerHide>("AdmobbannerHide");
    r.add<AdmobrewardAd>("AdmobrewardAd");
    r.add<VantorAdsBanner>("VantorAdsBanner");
    r.add<VantorAdsBannerHide>("VantorAdsBannerHide");
    r.add<VantorADSvideo>("VantorADSvideo");
    r.add<Admanager>("Admanager");
}

}  // namespace ads
