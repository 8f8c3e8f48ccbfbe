// Advertising: the main ad network (banners, the full-screen ad or
// interstitial, the rewarded video) and the second network (support test,
// set-up, placements, its banner). Unit and game identifiers come from build
// settings, never from game code.
//
// Providers: the local one draws clearly marked placeholders: banners at the
// bottom or in the centre of the screen, an interstitial over the whole screen,
// a video with a countdown; each full-screen one is an overlay that its close
// button or Escape takes down, and the game under it does not wait. Loads take a
// set time (2 s by default). The scripted one is for tests. Every event reaches
// the game on the game thread at a frame boundary, never inside the call.
//
// Sections: requests and sizes; banners; interstitials; the rewarded video;
// the networks; the scripted network.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kb {

// ---- Requests and sizes -------------------------------------------------------------------

// An ad request: with no options, or marked for a test device.
struct AdRequest {
    std::string testDevice;  // the device's identifier; "" for none
};

// Where a banner sits: the bottom centre or the centre of the screen.
enum class AdPosition { Bottom, Center };

// A banner's size in canvas units.
struct AdSize {
    float width = 0, height = 0;
    // The networks' standard banner.
    static constexpr AdSize standard() { return {320, 50}; }
};

// ---- Banners ---------------------------------------------------------------------------------

// A banner view of the main network. It shows from the start, and its ad appears
// once loaded; destroyed (or dropped) it is gone from the screen for good.
class BannerView {
public:
    virtual ~BannerView() = default;
    // Fetches the banner's ad; load failures are not reported.
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Releases the view; nothing else may be called on it afterwards.
    virtual void destroy() = 0;
};

// ---- Interstitials ------------------------------------------------------------------------

class Interstitial {
public:
    virtual ~Interstitial() = default;
    // Starts fetching an ad; nothing is reported back.
    virtual void load(const AdRequest& request) = 0;
    virtual bool loaded() const = 0;
    // Shows the ad over the game and returns at once.
    virtual void show() = 0;
};

// ---- The rewarded video ---------------------------------------------------------------------

// What comes with an event of the video; a failure carries the network's message.
struct AdEventArgs {};
struct AdFailedToLoadEventArgs {
    std::string message;
};

// An event handler stays subscribed while its subscription lives; dropping the
// subscription (with the component that holds it) unsubscribes it.
class AdSubscription {
public:
    AdSubscription() = default;
    explicit AdSubscription(std::shared_ptr<void> token) : token_(std::move(token)) {}
    void reset() { token_.reset(); }

private:
    std::shared_ptr<void> token_;
};

// The network's single rewarded-video object (one per process). A load raises
// the loaded event, or the failed-to-load event with a message; a shown video
// is used up, and the next one needs a load of its own.
class RewardedVideo {
public:
    using LoadedHandler = std::function<void(RewardedVideo& sender, const AdEventArgs& args)>;
    using FailedHandler = std::function<void(RewardedVideo& sender, const AdFailedToLoadEventArgs& args)>;

    virtual ~RewardedVideo() = default;
    // Fetches a video for the unit; its event follows at a frame boundary.
    virtual void load(const AdRequest& request, const std::string& unitId) = 0;
    // True once a video is ready to show.
    virtual bool loaded() const = 0;
    // Plays the loaded video over the game and returns at once.
    virtual void show() = 0;

    // Each handler runs once per event while its subscription lives.
    AdSubscription onLoaded(LoadedHandler handler);
    AdSubscription onFailedToLoad(FailedHandler handler);

protected:
    // For providers: runs the live handlers of the event.
    void raiseLoaded();
    void raiseFailedToLoad(const std::string& message);

private:
    template <class H>
    struct Entry {
        std::weak_ptr<void> alive;
        H handler;
    };
    std::vector<Entry<LoadedHandler>> loaded_;
    std::vector<Entry<FailedHandler>> failed_;
};

// ---- The networks --------------------------------------------------------------------------

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    // A banner view for a unit at a size and position, shown, its ad not yet loaded.
    virtual std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size, AdPosition position) = 0;
    // A new interstitial for a unit, not yet loaded.
    virtual std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) = 0;
    // The single rewarded-video object; it lives as long as the network.
    virtual RewardedVideo& rewardedVideo() = 0;

    // The second network: whether it runs on this device, and its set-up (a
    // second set-up changes nothing).
    virtual bool secondNetworkSupported() const = 0;
    virtual void initializeSecondNetwork(const std::string& gameId, bool testMode) = 0;
    // True once the placement can be shown (never before the set-up).
    virtual bool secondNetworkPlacementReady(const std::string& placementId) = 0;
    // Where the second network's banner appears from the next show on.
    virtual void setSecondNetworkBannerPosition(AdPosition position) = 0;
    // Shows the banner of a ready placement; a placement not ready shows nothing.
    virtual void showSecondNetworkBanner(const std::string& placementId) = 0;
    // Hides the banner; destroy false keeps it ready to show again.
    virtual void hideSecondNetworkBanner(bool destroy) = 0;
};

AdNetwork& adNetwork();
// Installs a provider; null puts the local one back.
void setAdNetwork(std::unique_ptr<AdNetwork> network);
// How long the local provider takes to load an ad, or to make the second
// network's placements ready after its set-up (unscaled seconds).
void setLocalAdLoadSeconds(double seconds);
// How long the local placeholder video plays (unscaled seconds; 15 by default).
void setLocalVideoSeconds(double seconds);

// ---- The scripted network ---------------------------------------------------------------------

// A provider a test controls. Each kind of request is answered as set: filled,
// declined (no ad to give), failed (an error), or never; after a delay of
// unscaled seconds, or at once (a state within the call, an event at the next
// frame). It draws nothing. Every call is written to calls in order, so a test
// can read what the game asked for.
class ScriptedAdNetwork : public AdNetwork {
public:
    enum class Answer { Fill, Decline, Fail, Never };
    struct Script {
        Answer answer = Answer::Fill;
        double delay = 0;
    };
    Script banners, interstitials, videos;
    std::string declineMessage = "No fill";
    std::string failMessage = "Network error";
    // The second network: supported or not; its placements ready this long after
    // the set-up (Fill), or never (any other answer).
    bool supported = true;
    Script placements;

    // What the game asked for, one line a call, e.g. "banner create UNIT bottom 320x50".
    std::vector<std::string> calls;
    // Interstitials: how many were made, loaded and shown, and for which units.
    int created = 0, loads = 0, shows = 0;
    std::vector<std::string> units;
    std::vector<std::pair<std::string, bool>> initialized;  // (game id, test mode)

    ScriptedAdNetwork();
    ~ScriptedAdNetwork() override;
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size, AdPosition position) override;
    std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) override;
    RewardedVideo& rewardedVideo() override;
    bool secondNetworkSupported() const override;
    void initializeSecondNetwork(const std::string& gameId, bool testMode) override;
    bool secondNetworkPlacementReady(const std::string& placementId) override;
    void setSecondNetworkBannerPosition(AdPosition position) override;
    void showSecondNetworkBanner(const std::string& placementId) override;
    void hideSecondNetworkBanner(bool destroy) override;

    // Banners: how many were made, and how many of them show a loaded ad now.
    int bannersCreated() const { return bannersCreated_; }
    int bannersShowing() const;
    // The second network's banner as the game left it.
    bool secondBannerShown() const { return secondShown_; }

    // Shared with what it hands out, which keep working (and writing here) only
    // while the network exists.
    struct State;

private:
    // The placements' readiness, without writing a call.
    bool placementsReadyNow() const;
    std::shared_ptr<State> state_;
    std::unique_ptr<RewardedVideo> video_;
    int bannersCreated_ = 0;
    bool secondShown_ = false;
    double secondReadyAt_ = -1;  // unscaled time from which placements are ready; -1 never
};

}  // namespace kb
