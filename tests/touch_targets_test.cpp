// Every button is big enough for a finger: at least 9 mm on a 6-inch phone.
// The game's 1280 x 720 canvas shown on such a phone's usual 2400 x 1080
// screen, in landscape, letterboxed to 1620 x 1080 (1.5 pixels a unit): the
// screen's 2632-pixel diagonal over 6 inches is 439 pixels an inch, so 9 mm
// is 155 pixels, 104 canvas units. Every button of every scene and prefab,
// and of the platform's own screens, takes presses over at least that much
// each way (its touch target, which may reach past what is drawn), and no
// target takes a press that lands on another button drawn beside it.
// In a browser the same holds in landscape (a 844 x 390 CSS-pixel viewport
// draws the canvas 0.54 CSS pixels a unit: 104 units are 56 CSS pixels, 9 mm
// at the 155 CSS pixels an inch of a 6-inch phone with that viewport). Upright,
// in 390 x 844, the game is letterboxed to 390 x 219: 0.30 CSS pixels a unit,
// so 104 units are 32 CSS pixels, 5 mm; 9 mm would take 180 units, which no
// layout of the game's screens has room for: played upright, the buttons are
// smaller than a finger, and the game is meant to be turned sideways.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "menus/level_menu.h"
#include "platform/core/app.h"
#include "platform/services/ads.h"
#include "platform/services/games_screens.h"
#include "platform/services/games_service.h"
#include "platform/services/service_overlay.h"
#include "platform/ui/ui.h"
#include "platform/render/render.h"
#include "platform/ui/widgets.h"
#include "results/gpgs_ids.h"
#include "tests/harness.h"

namespace fs = std::filesystem;

namespace {

// The arithmetic above, as the test's own figure.
TEST(TouchTargets, NineMillimetresOnASixInchPhoneAre104CanvasUnits) {
    const double diagonalPixels = std::hypot(2400.0, 1080.0);
    const double pixelsPerInch = diagonalPixels / 6;
    const double pixelsPerUnit = std::min(2400.0 / kb::kCanvasWidth, 1080.0 / kb::kCanvasHeight);
    const double units = 9 / 25.4 * pixelsPerInch / pixelsPerUnit;
    EXPECT_NEAR(units, 103.6, 0.1);
    EXPECT_GE(kb::kMinTouchTarget, units);
}

std::string pathOf(const kb::Object& o) {
    std::string path = o.name();
    for (const kb::Object* p = o.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

// The buttons a finger could reach now: shown, switched on, in a shown tree.
void shownButtons(const kb::Object& o, std::vector<const kb::UIButton*>& out) {
    if (!o.shown()) return;
    if (auto* b = o.get<kb::UIButton>(); b && b->active() && o.get<kb::UIRect>()) out.push_back(b);
    for (int i = 0; i < o.childCount(); ++i) shownButtons(*o.child(i), out);
}
// Every button, shown or not (panels that open later, pages off screen).
void allButtons(const kb::Object& o, std::vector<const kb::UIButton*>& out) {
    if (auto* b = o.get<kb::UIButton>(); b && o.get<kb::UIRect>()) out.push_back(b);
    for (int i = 0; i < o.childCount(); ++i) allButtons(*o.child(i), out);
}

struct TargetCheck {
    std::vector<std::string> small, overlapping, unreachable;
    std::set<std::string> seen;
    int checked = 0;

    void walk(kb::Engine& e, const std::string& where, const std::function<bool(const kb::Object&)>& filter = nullptr,
              const kb::Object* within = nullptr) {
        std::vector<const kb::UIButton*> every, shown;
        if (within) {
            allButtons(*within, every);
            shownButtons(*within, shown);
        }
        for (const kb::Object* r : e.roots()) {
            if (within || (filter && !filter(*r))) continue;
            allButtons(*r, every);
            shownButtons(*r, shown);
        }
        for (const kb::UIButton* b : every) {
            const kb::Vec2 size = b->touchTarget().size;
            ++checked;
            const std::string line = where + pathOf(b->object());
            if ((size.x < kb::kMinTouchTarget - 0.01f || size.y < kb::kMinTouchTarget - 0.01f) && seen.insert("small " + line).second)
                small.push_back(line + ": " + std::to_string(static_cast<int>(size.x)) + " x " + std::to_string(static_cast<int>(size.y)));
        }
        // A finger reaches a button on screen over all of its target: at its
        // middle and near each corner (on the screen), nothing else takes the press.
        for (const kb::UIButton* b : shown) {
            if (!b->interactable) continue;
            const kb::UIButton::Target t = b->touchTarget();
            const kb::Vec2 h{t.size.x / 2 - 1, t.size.y / 2 - 1};
            for (kb::Vec2 d : {kb::Vec2{0, 0}, kb::Vec2{-h.x, -h.y}, kb::Vec2{h.x, -h.y}, kb::Vec2{-h.x, h.y}, kb::Vec2{h.x, h.y}}) {
                const kb::Vec2 p = t.center + d;
                if (p.x < 0 || p.y < 0 || p.x > kb::kCanvasWidth || p.y > kb::kCanvasHeight) continue;
                const kb::Object* got = e.pointerTarget(p);
                const std::string line = where + pathOf(b->object());
                if (got != &b->object() && seen.insert("reach " + line).second)
                    unreachable.push_back(line + " at " + std::to_string(static_cast<int>(p.x)) + "," +
                                          std::to_string(static_cast<int>(p.y)) + " goes to " + (got ? pathOf(*got) : "nothing"));
            }
        }
        // Among the buttons on screen together, a target reaches no other button's drawn rect.
        for (const kb::UIButton* a : shown)
            for (const kb::UIButton* b : shown) {
                if (a == b || isAncestor(a->object(), b->object()) || isAncestor(b->object(), a->object())) continue;
                const kb::UIButton::Target t = a->touchTarget();
                const kb::UIRect& r = *b->object().get<kb::UIRect>();
                const kb::Vec2 c = r.center(), s = r.worldSize();
                const bool meets = std::fabs(t.center.x - c.x) * 2 < t.size.x + std::fabs(s.x) - 0.5f &&
                                   std::fabs(t.center.y - c.y) * 2 < t.size.y + std::fabs(s.y) - 0.5f;
                // Only where the target reaches past a's own rect: buttons drawn overlapping are the scene's choice.
                const kb::UIRect& ar = *a->object().get<kb::UIRect>();
                const kb::Vec2 ac = ar.center(), as = ar.worldSize();
                const bool drawnMeet = std::fabs(ac.x - c.x) * 2 < std::fabs(as.x) + std::fabs(s.x) &&
                                       std::fabs(ac.y - c.y) * 2 < std::fabs(as.y) + std::fabs(s.y);
                const std::string line = where + pathOf(a->object()) + " reaches " + pathOf(b->object());
                if (meets && !drawnMeet && seen.insert(line).second) overlapping.push_back(line);
            }
    }
    static bool isAncestor(const kb::Object& a, const kb::Object& b) {
        for (const kb::Object* p = b.parent(); p; p = p->parent())
            if (p == &a) return true;
        return false;
    }
    static std::string list(const std::vector<std::string>& lines) {
        std::string s;
        for (auto& l : lines) s += "\n  " + l;
        return s;
    }
};

class TouchTargetsOfTheGame : public test::GameTest {};

TEST_F(TouchTargetsOfTheGame, EveryButtonOfEverySceneAndPrefabAndThePlatformsScreens) {
    TargetCheck check;
    std::vector<std::string> scenes, prefabs;
    const std::string assets = KNOBBY_ASSETS;
    for (auto& f : fs::directory_iterator(assets + "/scenes"))
        if (f.path().extension() == ".scene") scenes.push_back(f.path().stem().string());
    // Prefabs with buttons that the game copies in while it runs (the Ride's HUD and panels are in every level).
    for (auto& f : fs::directory_iterator(assets + "/prefabs")) {
        std::ifstream in(f.path());
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (f.path().extension() == ".prefab" && text.find("UIButton") != std::string::npos &&
            f.path().stem() != "ride_hud" && f.path().stem() != "ride_panels")
            prefabs.push_back(f.path().stem().string());
    }
    std::sort(scenes.begin(), scenes.end());
    std::sort(prefabs.begin(), prefabs.end());
    const std::string chosen = menus::LevelOpenMap::level;
    menus::LevelOpenMap::level = "level1";
    start("home");
    for (const std::string& scene : scenes) {
        engine().loadSceneNow(scene);
        runFor(1.0 / 60);
        check.walk(engine(), scene + "/");
        // Each panel the scene hides until it opens (pause, results, maps,
        // the language and controls panels, the Gunner mode's end menu),
        // opened on its own: its buttons among themselves.
        std::vector<kb::Object*> panels, stack;
        for (kb::Object* r : engine().roots()) stack.push_back(r);
        while (!stack.empty()) {
            kb::Object* o = stack.back();
            stack.pop_back();
            std::vector<const kb::UIButton*> under;
            allButtons(*o, under);
            if (under.empty()) continue;
            // A panel opens over a scene that is shown; a template inside one (a
            // list's row) stays hidden; the Gunner mode's manager, kept across
            // loads, shows its end menu only in its own scene.
            if (o->name() == "GameManager" && scene != "GameScene") continue;
            if (!o->shownSelf() && o->parent() && o->parent()->shown()) panels.push_back(o);
            for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
        }
        for (kb::Object* panel : panels) {
            std::vector<kb::Object*> opened;
            for (kb::Object* p = panel; p; p = p->parent())
                if (!p->shownSelf()) {
                    p->setShown(true);
                    opened.push_back(p);
                }
            check.walk(engine(), scene + "/", nullptr, panel);
            for (kb::Object* p : opened) p->setShown(false);
        }
    }
    engine().loadSceneNow("level1");
    std::set<const kb::Object*> copies;
    for (const std::string& prefab : prefabs) copies.insert(engine().instantiatePrefab(prefab));
    check.walk(engine(), "prefabs/", [&](const kb::Object& root) { return copies.count(&root) > 0; });
    menus::LevelOpenMap::level = chosen;

    // The platform's screens: the sign-in dialog, the leaderboards and achievements, an ad.
    engine().loadSceneNow("home");
    runFor(1.0 / 60);
    auto onTop = [](const kb::Object& root) { return root.onTop() || root.floating(); };
    kb::setLocalAdLoadSeconds(0);
    kb::GamesService& games = kb::gamesService();
    kb::setGamesLeaderboards(results::GPGSIds::all(), results::GPGSIds::titles());
    std::vector<std::function<void()>> screens = {
        [&] { games.showLeaderboards(); },
        [&] { games.showAchievements(); },
        [&] { kb::askForSignIn("", nullptr); },
        [&] {
            auto ad = kb::adNetwork().createInterstitial("ca-app-pub-0000000000000000/0000000000");
            ad->load({});
            runFor(2.0 / 60);
            ad->show();
        },
        [&] {
            kb::adNetwork().rewardedVideo().load({}, "ca-app-pub-0000000000000000/0000000000");
            runFor(2.0 / 60);
            kb::adNetwork().rewardedVideo().show();
            runFor(16);
        },
    };
    for (auto& open : screens) {
        open();
        runFor(1.0 / 60);
        check.walk(engine(), "screens/", onTop);
        if (kb::Object* dialog = kb::findSignInDialog()) dialog->get<kb::SignInDialog>()->Cancel();
        // One screen at a time.
        for (kb::Object* r : std::vector<kb::Object*>(engine().roots()))
            if (auto* o = r->get<kb::ServiceOverlay>(); o && r->shown()) o->Close();
        engine().loadSceneNow("home");
        runFor(1.0 / 60);
    }
    kb::setLocalAdLoadSeconds(2);
    kb::setGamesService(nullptr);
    kb::setAdNetwork(nullptr);
    kb::setGamesLeaderboards({});

    EXPECT_GT(check.checked, 100);
    EXPECT_TRUE(check.small.empty()) << check.small.size() << " buttons are smaller than a finger (" << kb::kMinTouchTarget
                                     << " canvas units):" << TargetCheck::list(check.small);
    EXPECT_TRUE(check.unreachable.empty()) << check.unreachable.size() << " buttons on screen are out of a finger's reach somewhere in their target:"
                                           << TargetCheck::list(check.unreachable);
    EXPECT_TRUE(check.overlapping.empty()) << check.overlapping.size()
                                           << " touch targets reach another button:" << TargetCheck::list(check.overlapping);
}

}  // namespace
