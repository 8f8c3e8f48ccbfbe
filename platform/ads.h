// Advertising: the full-screen ad (interstitial) of the main ad network, and the
// second network's support test and set-up. Unit and game identifiers come from
// build settings, never from game code.
//
// Providers: the local one loads an interstitial in a set time (2 s by default)
// and shows a clearly marked placeholder over the whole screen that the player
// closes with its close button or Escape; the game under it does not wait. The
// scripted one is for tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kb {

// An ad request; the game builds it with no options.
struct AdRequest {};

class Interstitial {
public:
    virtual ~Interstitial() = default;
    // Starts fetching an ad; nothing is reported back.
    virtual void load(const AdRequest& request) = 0;
    virtual bool loaded() const = 0;
    // Shows the ad over the game and returns at once.
    virtual void show() = 0;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    // A new interstitial for a unit, not yet loaded.
    virtual std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) = 0;
    // The second network: whether it runs on this device, and its set-up.
    virtual bool secondNetworkSupported() const = 0;
    virtual void initializeSecondNetwork(const std::string& gameId, bool testMode) = 0;
};

AdNetwork& adNetwork();
// Installs a provider; null puts the local one back.
void setAdNetwork(std::unique_ptr<AdNetwork> network);
// How long the local provider takes to load an interstitial (unscaled seconds).
void setLocalAdLoadSeconds(double seconds);

// A provider a test controls: interstitials load at once or never, and every
// creation, load and show is counted.
class ScriptedAdNetwork : public AdNetwork {
public:
    bool loadsInstantly = true;
    bool supported = true;
    int created = 0, loads = 0, shows = 0;
    std::vector<std::string> units;
    std::vector<std::pair<std::string, bool>> initialized;  // (game id, test mode)

    std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) override;
    bool secondNetworkSupported() const override { return supported; }
    void initializeSecondNetwork(const std::string& gameId, bool testMode) override {
        initialized.emplace_back(gameId, testMode);
    }

private:
    // Its interstitials count into the network only while it exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kb
