// The ad networks' identifiers. They are build settings (the "ad networks" block
// of CMakeLists.txt) and are never written into the code: a build without them
// stops here.
#pragma once

#if !defined(KNOBBY_AD_APP_ID) || !defined(KNOBBY_AD_BANNER_UNIT) || !defined(KNOBBY_AD_REWARDED_UNIT) ||       \
    !defined(KNOBBY_AD_INTERSTITIAL_UNIT) || !defined(KNOBBY_AD_TEST_BANNER_UNIT) || !defined(KNOBBY_AD_TEST_DEVICE) || \
    !defined(KNOBBY_AD_GAME_ID)
#error "the ad identifiers are build settings: build with CMake (CMakeLists.txt, block \"ad networks\")"
#endif

namespace ads::adids {

// The ad network's application identifier: "pub-", 16 digits, "~", 10 digits.
inline constexpr const char* appId = KNOBBY_AD_APP_ID;
// Unit identifiers: "pub-", 16 digits, "/", 10 digits.
inline constexpr const char* bannerUnit = KNOBBY_AD_BANNER_UNIT;
inline constexpr const char* rewardedUnit = KNOBBY_AD_REWARDED_UNIT;
inline constexpr const char* interstitialUnit = KNOBBY_AD_INTERSTITIAL_UNIT;
// The network's own published test banner, and the device marked for tests (16 hex digits).
inline constexpr const char* testBannerUnit = KNOBBY_AD_TEST_BANNER_UNIT;
inline constexpr const char* testDevice = KNOBBY_AD_TEST_DEVICE;
// The second network's game identifier: 7 digits.
inline constexpr const char* secondNetworkGameId = KNOBBY_AD_GAME_ID;

}  // namespace ads::adids
