// The installed ad network, the local one with its placeholder interstitial,
// and the scripted one tests use.
#include "platform/ads.h"

#include "platform/engine.h"
#include "platform/service_overlay.h"

namespace kb {
namespace {

double g_loadSeconds = 2;
std::unique_ptr<AdNetwork> g_network;

// Loads after a set time of unscaled time and shows a marked placeholder. The
// pending load holds only a weak reference, so an ad dropped while loading is
// simply never marked loaded.
class LocalInterstitial final : public Interstitial {
public:
    explicit LocalInterstitial(std::string unit) : unit_(std::move(unit)) {}

    void load(const AdRequest&) override {
        if (state_->loaded || state_->loading || !Engine::exists()) return;
        state_->loading = true;
        engine().post(
            [weak = std::weak_ptr<State>(state_)] {
                if (auto s = weak.lock()) {
                    s->loading = false;
                    s->loaded = true;
                }
            },
            g_loadSeconds);
    }

    bool loaded() const override { return state_->loaded; }

    // Stays loaded: showing again after the player closes it shows it again.
    void show() override {
        if (!state_->loaded || !Engine::exists()) return;
        OverlayContent c;
        c.title = overlayText(OverlayText::Advertisement);
        c.lines = {overlayText(OverlayText::PlaceholderAd)};
        c.footnote = unit_;
        c.backdrop = {0.04f, 0.04f, 0.06f, 0.96f};
        c.panel = {0.22f, 0.2f, 0.3f, 1};
        c.panelSize = {1180, 640};
        openServiceOverlay("AdOverlay", c);
    }

private:
    struct State {
        bool loading = false;
        bool loaded = false;
    };
    std::string unit_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class LocalAdNetwork final : public AdNetwork {
public:
    std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) override {
        return std::make_unique<LocalInterstitial>(unitId);
    }
    // This build runs on the desktop, where the second network's stand-in works.
    bool secondNetworkSupported() const override { return true; }
    void initializeSecondNetwork(const std::string& gameId, bool testMode) override {
        if (initialized_) return;
        initialized_ = true;
        logInfo(cat("ads: second network ready (game ", gameId, ", test mode ", testMode ? "on" : "off", ")"));
    }

private:
    bool initialized_ = false;
};

// Counts into its network while the network exists.
class ScriptedInterstitial final : public Interstitial {
public:
    ScriptedInterstitial(ScriptedAdNetwork& net, std::weak_ptr<int> alive) : net_(net), alive_(std::move(alive)) {}

    void load(const AdRequest&) override {
        if (alive_.expired()) return;
        ++net_.loads;
        loaded_ = loaded_ || net_.loadsInstantly;
    }
    bool loaded() const override { return loaded_; }
    void show() override {
        if (!alive_.expired()) ++net_.shows;
    }

private:
    ScriptedAdNetwork& net_;
    std::weak_ptr<int> alive_;
    bool loaded_ = false;
};

}  // namespace

AdNetwork& adNetwork() {
    if (!g_network) g_network = std::make_unique<LocalAdNetwork>();
    return *g_network;
}

void setAdNetwork(std::unique_ptr<AdNetwork> network) { g_network = std::move(network); }

void setLocalAdLoadSeconds(double seconds) { g_loadSeconds = seconds < 0 ? 0 : seconds; }

std::unique_ptr<Interstitial> ScriptedAdNetwork::createInterstitial(const std::string& unitId) {
    ++created;
    units.push_back(unitId);
    return std::make_unique<ScriptedInterstitial>(*this, alive_);
}

}  // namespace kb
