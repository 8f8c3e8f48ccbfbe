// The installed ad network, the local one with its placeholders, and the
// scripted one tests use.
//
// Sections: texts; the placeholders' look; rewarded-video events; local
// banners, interstitial and video; the local network; the scripted network.
#include "platform/services/ads.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/services/service_overlay.h"
#include "platform/core/texts.h"
#include "platform/ui/ui.h"

namespace kb {
namespace {

double g_loadSeconds = 2;
double g_videoSeconds = 15;
std::unique_ptr<AdNetwork> g_network;

// ---- Texts ---------------------------------------------------------------------------------
// The placeholders' own lines come from the game's text tables (platform/core/texts.h):
// banner_line, video_line, video_grants_nothing, video_ends_in, video_ended.

// ---- The placeholders' look ------------------------------------------------------------------

Object* widget(Object* parent, const char* name, Vec2 at, Vec2 size) { return overlayWidget(parent, name, at, size); }

TextLabel* label(Object* o, std::string text, float fontSize, Color color) {
    TextLabel* t = overlayLabel(o, std::move(text), fontSize);
    t->color = color;
    t->shadow = false;
    return t;
}

Vec2 bannerCentre(AdSize size, AdPosition position) {
    return position == AdPosition::Bottom ? Vec2{kCanvasWidth / 2, size.height / 2} : Vec2{kCanvasWidth / 2, kCanvasHeight / 2};
}

// A banner's texts, in the language stored now.
void labelBanner(Object* root) {
    if (Object* t = root->find("Title")) t->get<TextLabel>()->text = overlayText(OverlayText::Advertisement);
    if (Object* l = root->find("Line")) l->get<TextLabel>()->text = text("banner_line");
}

// A banner: a dark frame round a light face that says what it is; hidden until
// its ad has loaded. Floating, so it lies over the scene without keeping the
// pointer from the rest of the screen.
Object* buildBanner(const char* name, AdSize size, AdPosition position, Color face) {
    Object* root = engine().createObject(name);
    root->setFloating(true);
    root->setShown(false);
    const Vec2 c = bannerCentre(size, position);
    root->setLocalPosition({c.x, c.y, 0});
    root->add<UIRect>()->size = {size.width, size.height};
    overlayFill(root, {0.11f, 0.15f, 0.2f, 1}, 8);
    overlayFill(widget(root, "Face", {0, 0}, {size.width - 6, size.height - 6}), face, 6);
    const float w = size.width - 24, h = size.height - 6;
    label(widget(root, "Title", {0, h * 0.2f}, {w, h * 0.5f}), "", h * 0.36f, {0.17f, 0.24f, 0.31f, 1});
    label(widget(root, "Line", {0, -h * 0.23f}, {w, h * 0.4f}), "", h * 0.3f, {0.36f, 0.4f, 0.45f, 1});
    labelBanner(root);
    return root;
}

void placeBanner(Object* root, AdSize size, AdPosition position) {
    const Vec2 c = bannerCentre(size, position);
    root->setLocalPosition({c.x, c.y, 0});
}

// Plays on the placeholder video's screen: counts the seconds down on its label
// (a new text only when the whole second changes) and fills the bar, on
// unscaled time, so a paused game's video plays too.
class PlaceholderVideo : public Component {
public:
    double endsAt = 0, length = 15;
    ObjectRef countdown, bar;
    float barWidth = 0;

    void onUpdate() override {
        const double left = std::max(0.0, endsAt - gameTime().unscaledTime);
        const int seconds = static_cast<int>(std::ceil(left - 1e-9));
        if (seconds != shown_)
            if (Object* o = countdown.get()) {
                o->get<TextLabel>()->text = seconds > 0 ? text("video_ends_in", std::to_string(seconds))
                                                        : text("video_ended");
                shown_ = seconds;
            }
        if (Object* b = bar.get()) {
            const float w = length > 0 ? barWidth * static_cast<float>(1 - left / length) : barWidth;
            b->get<UIRect>()->size.x = w;
            b->setLocalPosition({(w - barWidth) / 2, b->localPosition().y, 0});
        }
    }

private:
    int shown_ = -1;
};


// The placeholder video: the platform's overlay (its Close button, and Escape,
// take it down at any time) with a screen, a bar and a countdown.
void openVideoOverlay(const std::string& unit) {
    Registry::get().ensure<PlaceholderVideo>("PlaceholderVideo");
    OverlayContent c;
    c.title = overlayText(OverlayText::Advertisement);
    c.footnote = unit;
    c.backdrop = {0.02f, 0.02f, 0.03f, 0.97f};
    c.panel = {0.16f, 0.17f, 0.22f, 1};
    c.panelSize = {1000, 620};
    Object* root = openServiceOverlay("VideoOverlay", c);
    Object* panel = root->find("Panel");
    Object* screen = widget(panel, "Screen", {0, 50}, {720, 300});
    overlayFill(screen, {0.05f, 0.06f, 0.08f, 1}, 10);
    widget(screen, "Play", {0, 40}, {110, 110})->add<Image>()->sprite = "icon_play";
    label(widget(screen, "Line", {0, -60}, {660, 40}), text("video_line"), 26, {0.85f, 0.86f, 0.9f, 1});
    label(widget(screen, "Note", {0, -108}, {660, 32}), text("video_grants_nothing"), 20, {0.6f, 0.62f, 0.68f, 1});
    const float barWidth = 720;
    Object* track = widget(panel, "Track", {0, -122}, {barWidth, 12});
    overlayFill(track, {1, 1, 1, 0.15f}, 6);
    Object* bar = widget(track, "Bar", {-barWidth / 2, 0}, {0, 12});
    overlayFill(bar, {0.95f, 0.77f, 0.06f, 1}, 6);
    Object* countdown = widget(panel, "Countdown", {0, -165}, {700, 40});
    label(countdown, "", 26, {1, 1, 1, 1});
    auto* video = root->add<PlaceholderVideo>();
    video->length = g_videoSeconds;
    video->endsAt = gameTime().unscaledTime + g_videoSeconds;
    video->countdown = ObjectRef(countdown);
    video->bar = ObjectRef(bar);
    video->barWidth = barWidth;
    video->onUpdate();
}

// ---- Local banners -----------------------------------------------------------------------------

// The ad appears once loaded, while the view is shown. The pending load holds
// only a weak reference, so a view dropped while loading is simply never filled.
class LocalBanner final : public BannerView {
public:
    LocalBanner(AdSize size, AdPosition position) {
        if (Engine::exists()) state_->object = ObjectRef(buildBanner("AdBanner", size, position, {0.96f, 0.95f, 0.91f, 1}));
    }
    ~LocalBanner() override { destroy(); }

    void load(const AdRequest&) override {
        if (state_->gone || state_->loaded || state_->loading || !Engine::exists()) return;
        state_->loading = true;
        engine().post(
            [weak = std::weak_ptr<State>(state_)] {
                if (auto s = weak.lock()) {
                    s->loading = false;
                    s->loaded = true;
                    s->refresh();
                }
            },
            g_loadSeconds);
    }
    void show() override {
        state_->wanted = true;
        state_->refresh();
    }
    void hide() override {
        state_->wanted = false;
        state_->refresh();
    }
    void destroy() override {
        if (state_->gone) return;
        state_->gone = true;
        if (Object* o = state_->object.get()) {
            o->setShown(false);
            engine().destroy(o);
        }
    }

private:
    struct State {
        ObjectRef object;
        bool loading = false, loaded = false, wanted = true, gone = false;
        void refresh() {
            if (Object* o = object.get()) o->setShown(loaded && wanted && !gone);
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// ---- Local interstitial --------------------------------------------------------------------------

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

// ---- Local video -----------------------------------------------------------------------------------

// One video for the process. A load already answered is answered again (the
// video is still there); a load on the way answers every subscriber once. An
// answer lost with its engine (a new game, a test's next engine) lets the next
// load start afresh.
class LocalVideo final : public RewardedVideo {
public:
    void load(const AdRequest&, const std::string& unitId) override {
        if (!Engine::exists()) return;
        unit_ = unitId;
        if (loaded_) {
            engine().post(answer(), 0);
            return;
        }
        if (loading_) return;
        loading_ = true;
        engine().post(answer(), g_loadSeconds);
    }
    bool loaded() const override { return loaded_; }
    void show() override {
        if (!loaded_ || !Engine::exists()) return;
        loaded_ = false;
        openVideoOverlay(unit_);
    }

private:
    // Clears the load on the way if its answer is dropped without running.
    struct Pending {
        std::weak_ptr<int> alive;
        LocalVideo* video;
        bool delivered = false;
        Pending(std::weak_ptr<int> a, LocalVideo* v) : alive(std::move(a)), video(v) {}
        Pending(const Pending&) = delete;
        ~Pending() {
            if (!delivered && !alive.expired()) video->loading_ = false;
        }
    };
    std::function<void()> answer() {
        auto p = std::make_shared<Pending>(alive_, this);
        return [p] {
            p->delivered = true;
            if (p->alive.expired()) return;
            p->video->loading_ = false;
            p->video->loaded_ = true;
            p->video->raiseLoaded();
        };
    }
    bool loading_ = false, loaded_ = false;
    std::string unit_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// ---- The local network -----------------------------------------------------------------------------

class LocalAdNetwork final : public AdNetwork {
public:
    // The placeholder says nothing of its unit: a banner has no room for it.
    std::unique_ptr<BannerView> createBanner(const std::string&, AdSize size, AdPosition position) override {
        return std::make_unique<LocalBanner>(size, position);
    }
    std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) override {
        return std::make_unique<LocalInterstitial>(unitId);
    }
    RewardedVideo& rewardedVideo() override { return video_; }

    // This build runs on the desktop, where the second network's stand-in works.
    bool secondNetworkSupported() const override { return true; }
    void initializeSecondNetwork(const std::string& gameId, bool testMode) override {
        if (initialized_) return;
        initialized_ = true;
        logInfo(cat("ads: second network ready (game ", gameId, ", test mode ", testMode ? "on" : "off", ")"));
        prepare();
    }
    bool secondNetworkPlacementReady(const std::string&) override {
        // Placements made ready under an earlier engine are still ready; one
        // whose preparation went with its engine starts over.
        if (initialized_ && !ready_->value && !preparing_->value) prepare();
        return ready_->value;
    }
    void setSecondNetworkBannerPosition(AdPosition position) override {
        position_ = position;
        if (Object* o = banner_.get()) placeBanner(o, AdSize::standard(), position_);
    }
    void showSecondNetworkBanner(const std::string& placementId) override {
        if (!secondNetworkPlacementReady(placementId) || !Engine::exists()) return;
        Object* o = banner_.get();
        if (!o) {
            o = buildBanner("SecondAdBanner", AdSize::standard(), position_, {0.9f, 0.95f, 0.97f, 1});
            banner_ = ObjectRef(o);
        }
        // The banner lasts from scene to scene; it speaks the language of the moment it shows.
        labelBanner(o);
        o->setShown(true);
    }
    void hideSecondNetworkBanner(bool destroy) override {
        Object* o = banner_.get();
        if (!o) return;
        o->setShown(false);
        if (destroy) {
            engine().destroy(o);
            banner_ = ObjectRef();
        }
    }

private:
    struct Flag {
        bool value = false;
    };
    // Readiness after a set time; the flags are shared with the pending answer,
    // whose loss (its engine gone first) clears preparing.
    void prepare() {
        if (!Engine::exists()) return;
        preparing_->value = true;
        struct Pending {
            std::weak_ptr<Flag> preparing, ready;
            bool delivered = false;
            Pending(std::weak_ptr<Flag> p, std::weak_ptr<Flag> r) : preparing(std::move(p)), ready(std::move(r)) {}
            Pending(const Pending&) = delete;
            ~Pending() {
                if (auto p = preparing.lock(); p && !delivered) p->value = false;
            }
        };
        auto p = std::make_shared<Pending>(preparing_, ready_);
        engine().post(
            [p] {
                p->delivered = true;
                if (auto f = p->preparing.lock()) f->value = false;
                if (auto r = p->ready.lock()) r->value = true;
            },
            g_loadSeconds);
    }

    LocalVideo video_;
    bool initialized_ = false;
    std::shared_ptr<Flag> preparing_ = std::make_shared<Flag>(), ready_ = std::make_shared<Flag>();
    AdPosition position_ = AdPosition::Bottom;
    ObjectRef banner_;
};

const char* positionName(AdPosition p) { return p == AdPosition::Bottom ? "bottom" : "center"; }

}  // namespace

// ---- Rewarded-video events ------------------------------------------------------------------

// A subscription made per scene load would pile up between two events, so the
// handlers whose subscription has gone are dropped on subscribing too.
AdSubscription RewardedVideo::onLoaded(LoadedHandler handler) {
    std::erase_if(loaded_, [](auto& e) { return e.alive.expired(); });
    auto token = std::make_shared<int>(0);
    loaded_.push_back({token, std::move(handler)});
    return AdSubscription(token);
}

AdSubscription RewardedVideo::onFailedToLoad(FailedHandler handler) {
    std::erase_if(failed_, [](auto& e) { return e.alive.expired(); });
    auto token = std::make_shared<int>(0);
    failed_.push_back({token, std::move(handler)});
    return AdSubscription(token);
}

// Handlers whose subscription has gone are dropped first; the rest run from a
// copy, so a handler may subscribe or unsubscribe.
void RewardedVideo::raiseLoaded() {
    std::erase_if(loaded_, [](auto& e) { return e.alive.expired(); });
    auto now = loaded_;
    AdEventArgs args;
    for (auto& e : now)
        if (!e.alive.expired()) e.handler(*this, args);
}

void RewardedVideo::raiseFailedToLoad(const std::string& message) {
    std::erase_if(failed_, [](auto& e) { return e.alive.expired(); });
    auto now = failed_;
    AdFailedToLoadEventArgs args{message};
    for (auto& e : now)
        if (!e.alive.expired()) e.handler(*this, args);
}

AdNetwork& adNetwork() {
    if (!g_network) g_network = std::make_unique<LocalAdNetwork>();
    return *g_network;
}

void setAdNetwork(std::unique_ptr<AdNetwork> network) { g_network = std::move(network); }

void setLocalAdLoadSeconds(double seconds) { g_loadSeconds = seconds < 0 ? 0 : seconds; }

void setLocalVideoSeconds(double seconds) { g_videoSeconds = seconds < 0 ? 0 : seconds; }

// ---- The scripted network ------------------------------------------------------------------------

struct ScriptedAdNetwork::State {
    ScriptedAdNetwork* net = nullptr;  // null once the network is gone
    struct Banner {
        bool loaded = false, shown = true, gone = false;
    };
    std::vector<std::weak_ptr<Banner>> banners;

    void note(std::string line) {
        if (net) net->calls.push_back(std::move(line));
    }
};

namespace {

using Answer = ScriptedAdNetwork::Answer;
using State = ScriptedAdNetwork::State;

// Runs fn after the script's delay: within the call when there is none and
// later is false, else at a frame boundary; never once the network has gone.
void answerAfter(const ScriptedAdNetwork::Script& s, bool later, const std::shared_ptr<State>& state,
                 std::function<void()> fn) {
    if (s.delay <= 0 && !later) return fn();
    if (!Engine::exists()) return;
    engine().post(
        [weak = std::weak_ptr<State>(state), fn = std::move(fn)] {
            if (auto st = weak.lock(); st && st->net) fn();
        },
        std::max(0.0, s.delay));
}

class ScriptedBanner final : public BannerView {
public:
    explicit ScriptedBanner(std::shared_ptr<State> s) : state_(std::move(s)) { state_->banners.push_back(me_); }
    ~ScriptedBanner() override { destroy(); }
    void load(const AdRequest& r) override {
        state_->note(r.testDevice.empty() ? "banner load" : "banner load test device " + r.testDevice);
        if (!state_->net || me_->gone || state_->net->banners.answer != Answer::Fill) return;
        answerAfter(state_->net->banners, false, state_, [weak = std::weak_ptr<State::Banner>(me_)] {
            if (auto b = weak.lock()) b->loaded = true;
        });
    }
    void show() override {
        state_->note("banner show");
        me_->shown = true;
    }
    void hide() override {
        state_->note("banner hide");
        me_->shown = false;
    }
    void destroy() override {
        if (me_->gone) return;
        me_->gone = true;
        state_->note("banner destroy");
    }

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<State::Banner> me_ = std::make_shared<State::Banner>();
};

class ScriptedInterstitial final : public Interstitial {
public:
    explicit ScriptedInterstitial(std::shared_ptr<State> s) : state_(std::move(s)) {}
    void load(const AdRequest&) override {
        if (!state_->net) return;
        ++state_->net->loads;
        state_->note("interstitial load");
        if (state_->net->interstitials.answer != Answer::Fill) return;
        answerAfter(state_->net->interstitials, false, state_, [weak = std::weak_ptr<bool>(loaded_)] {
            if (auto l = weak.lock()) *l = true;
        });
    }
    bool loaded() const override { return *loaded_; }
    void show() override {
        if (!state_->net) return;
        ++state_->net->shows;
        state_->note("interstitial show");
    }

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<bool> loaded_ = std::make_shared<bool>(false);
};

// Lives in its network: an answer that runs finds both, or is dropped.
class ScriptedVideo final : public RewardedVideo {
public:
    explicit ScriptedVideo(std::shared_ptr<State> s) : state_(std::move(s)) {}
    void load(const AdRequest& r, const std::string& unitId) override {
        state_->note("video load " + unitId + (r.testDevice.empty() ? "" : " test device " + r.testDevice));
        if (!state_->net) return;
        const ScriptedAdNetwork::Script script = state_->net->videos;
        if (script.answer == Answer::Fill) {
            answerAfter(script, true, state_, [this] {
                loaded_ = true;
                raiseLoaded();
            });
        } else if (script.answer != Answer::Never) {
            std::string message = script.answer == Answer::Decline ? state_->net->declineMessage : state_->net->failMessage;
            answerAfter(script, true, state_, [this, message] { raiseFailedToLoad(message); });
        }
    }
    bool loaded() const override { return loaded_; }
    void show() override {
        state_->note("video show");
        loaded_ = false;
    }

private:
    std::shared_ptr<State> state_;
    bool loaded_ = false;
};

}  // namespace

ScriptedAdNetwork::ScriptedAdNetwork() : state_(std::make_shared<State>()) {
    state_->net = this;
    video_ = std::make_unique<ScriptedVideo>(state_);
}

ScriptedAdNetwork::~ScriptedAdNetwork() { state_->net = nullptr; }

std::unique_ptr<BannerView> ScriptedAdNetwork::createBanner(const std::string& unitId, AdSize size, AdPosition position) {
    ++bannersCreated_;
    calls.push_back(cat("banner create ", unitId, " ", positionName(position), " ", size.width, "x", size.height));
    return std::make_unique<ScriptedBanner>(state_);
}

int ScriptedAdNetwork::bannersShowing() const {
    int n = 0;
    for (auto& w : state_->banners)
        if (auto b = w.lock()) n += b->loaded && b->shown && !b->gone;
    return n;
}

std::unique_ptr<Interstitial> ScriptedAdNetwork::createInterstitial(const std::string& unitId) {
    ++created;
    units.push_back(unitId);
    calls.push_back("interstitial create " + unitId);
    return std::make_unique<ScriptedInterstitial>(state_);
}

RewardedVideo& ScriptedAdNetwork::rewardedVideo() { return *video_; }

bool ScriptedAdNetwork::secondNetworkSupported() const { return supported; }

void ScriptedAdNetwork::initializeSecondNetwork(const std::string& gameId, bool testMode) {
    initialized.emplace_back(gameId, testMode);
    calls.push_back(cat("second initialize ", gameId, " test mode ", testMode ? "on" : "off"));
    if (secondReadyAt_ >= 0 || placements.answer != Answer::Fill) return;
    secondReadyAt_ = (Engine::exists() ? engine().time().unscaledTime : 0) + std::max(0.0, placements.delay);
}

bool ScriptedAdNetwork::secondNetworkPlacementReady(const std::string& placementId) {
    calls.push_back("second ready? " + placementId);
    return placementsReadyNow();
}

void ScriptedAdNetwork::setSecondNetworkBannerPosition(AdPosition position) {
    calls.push_back(cat("second banner position ", positionName(position)));
}

void ScriptedAdNetwork::showSecondNetworkBanner(const std::string& placementId) {
    calls.push_back("second banner show " + placementId);
    if (placementsReadyNow()) secondShown_ = true;
}

void ScriptedAdNetwork::hideSecondNetworkBanner(bool destroy) {
    calls.push_back(cat("second banner hide destroy=", destroy ? "true" : "false"));
    secondShown_ = false;
}

bool ScriptedAdNetwork::placementsReadyNow() const {
    return secondReadyAt_ >= 0 && Engine::exists() && engine().time().unscaledTime + 1e-9 >= secondReadyAt_;
}

}  // namespace kb
