// Labels fit where they are drawn, in all nine languages. The rule the text
// backend draws by (a label shrinks until it fits its box, down to a floor),
// measured with the real fonts; then every label of every scene and prefab, and
// of the platform's own screens, with the texts the game gives it (its nine
// localized texts, and the longest realistic texts of labels the game sets while
// it runs): each must fit its box at no less than the floor, and keep clear of
// the edge of the shape it is drawn on, or of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "gunner/hud.h"
#include "gunner/score.h"
#include "menus/controls_panel.h"
#include "menus/language.h"
#include "menus/level_menu.h"
#include "menus/loading.h"
#include "menus/sounds.h"
#include "platform/services/ads.h"
#include "platform/backends/text/text.h"
#include "platform/render/draw_list.h"
#include "platform/core/app.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/services/games_screens.h"
#include "platform/services/games_service.h"
#include "platform/services/service_overlay.h"
#include "platform/core/texts.h"
#include "platform/ui/ui.h"
#include "platform/services/games_data.h"
#include "results/achievement_notice.h"
#include "results/gpgs_ids.h"
#include "results/main_result.h"
#include "results/scoreshow.h"
#include "results/world_record.h"
#include "ride/replays.h"
#include "ride/run_time.h"
#include "ride/score.h"
#include "ride/start_timer.h"
#include "ride/timer.h"
#include "tests/harness.h"

namespace fs = std::filesystem;

namespace {

const char* const kLanguages[] = {"Rus", "Eng", "Jap", "Chi", "Kor", "Ger", "Ita", "Spa", "Fra"};

// 1280 x 720 and 1920 x 1080 windows: glyphs are hinted to whole pixels, so widths
// do not scale exactly.
const float kPixelScales[] = {1.f, 1.5f};

// The game's fonts, opened once; fontError says why there are none.
std::string fontError;
kb::TextRenderer& fonts() {
    static kb::TextRenderer renderer;
    static bool opened = renderer.init(fontError);
    (void)opened;
    return renderer;
}
#define ASSERT_FONTS() ASSERT_TRUE(fonts().ready()) << fontError

kb::DrawText box(const std::string& text, float fontSize, kb::Vec2 size, bool wrap = false) {
    kb::DrawText t;
    t.text = text;
    t.center = {640, 360};
    t.size = size;
    t.fontSize = fontSize;
    t.color = {1, 1, 1, 1};
    t.align = 0;
    t.shadow = false;
    t.wrap = wrap;
    return t;
}

// ---- The rule ----

TEST(TextFit, FloorIsSixtyPercentButNotUnderFourteenUnlessSetSmaller) {
    EXPECT_FLOAT_EQ(kb::smallestFontSize(60), 36);
    EXPECT_FLOAT_EQ(kb::smallestFontSize(20), 14);
    EXPECT_FLOAT_EQ(kb::smallestFontSize(10), 10);
}

TEST(TextFit, LabelsShrinkToTheLargestSizeThatFitsTheirBox) {
    ASSERT_FONTS();
    const std::string tip = "Hold the green button to ride. The bike waits for GO.";
    const std::string tipJa = "緑のボタンを押し続けると走ります。GOまではバイクは動きません。";
    struct Case {
        const char* what;
        kb::DrawText text;
        bool shrinks;
        int lines;  // 0: any number above one
    } cases[] = {
        {"fits as set", box("Play", 40, {300, 60}), false, 1},
        {"one long word", box("Конфиденциальность", 24, {186, 46}), true, 1},
        {"CJK on one line", box("スタート！", 44, {182, 86}), true, 1},
        {"never wrapped unless asked", box("Level complete!", 44, {200, 70}), true, 1},
        {"two hard lines", box("Best time\n99:59.99", 40, {400, 70}), true, 2},
        {"wrapped to its height", box(tip, 36, {300, 100}, true), true, 0},
        {"wrapped between CJK characters", box(tipJa, 36, {400, 100}, true), true, 0},
        {"wrapped and fitting as set", box(tip, 30, {640, 300}, true), false, 0},
        {"a Korean word is not broken", box("반대로달립니다반대로", 36, {300, 100}, true), true, 1},
    };
    for (const Case& c : cases) {
        for (float scale : kPixelScales) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << scale);
            kb::TextFit f = fonts().fit(c.text, scale);
            EXPECT_TRUE(f.fits);
            EXPECT_LE(f.width, c.text.size.x + 0.5f / scale);
            EXPECT_LE(f.height, c.text.size.y + 0.5f / scale);
            if (c.lines) EXPECT_EQ(f.lines, c.lines);
            else EXPECT_GT(f.lines, 1);
            if (!c.shrinks) {
                EXPECT_EQ(f.fontSize, c.text.fontSize);
                continue;
            }
            EXPECT_LT(f.fontSize, c.text.fontSize);
            EXPECT_GE(f.fontSize, kb::smallestFontSize(c.text.fontSize));
            // The largest size: a size 1% larger would not fit.
            kb::DrawText larger = c.text;
            larger.fontSize = f.fontSize * 1.01f;
            EXPECT_LT(fonts().fit(larger, scale).fontSize, larger.fontSize) << "fits at " << larger.fontSize;
        }
    }
}

TEST(TextFit, TextTooLongEvenAtTheFloorStaysThereAndSaysSo) {
    ASSERT_FONTS();
    kb::TextFit f = fonts().fit(box("Конфиденциальность", 24, {60, 46}), 1);
    EXPECT_FALSE(f.fits);
    EXPECT_FLOAT_EQ(f.fontSize, kb::smallestFontSize(24));
    EXPECT_GT(f.width, 60);
    // Too many lines for the height: the floor again.
    f = fonts().fit(box("one two three four five six seven eight nine ten", 30, {120, 60}, true), 1);
    EXPECT_FALSE(f.fits);
    EXPECT_FLOAT_EQ(f.fontSize, kb::smallestFontSize(30));
}

// ---- Every label of the game ----

std::string pathOf(const kb::Object& o) {
    std::string path = o.name();
    for (const kb::Object* p = o.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

// Objects in the order the interface draws them: the scene, the banners, then the on-top screens.
void drawOrder(const kb::Object& o, std::vector<const kb::Object*>& out) {
    out.push_back(&o);
    for (int i = 0; i < o.childCount(); ++i) drawOrder(*o.child(i), out);
}
std::vector<const kb::Object*> drawOrder(kb::Engine& e) {
    std::vector<const kb::Object*> out;
    for (int layer : {0, 1, 2})
        for (kb::Object* r : e.roots())
            if ((r->onTop() ? 2 : r->floating() ? 1 : 0) == layer) drawOrder(*r, out);
    return out;
}

// Whether a shows whenever b does: every object between a and the ancestor they
// share is shown by its own flag.
bool shownWith(const kb::Object& a, const kb::Object& b) {
    std::set<const kb::Object*> chain;
    for (const kb::Object* p = &b; p; p = p->parent()) chain.insert(p);
    for (const kb::Object* p = &a; p && !chain.count(p); p = p->parent())
        if (!p->shownSelf()) return false;
    return true;
}

// What of an Image a point lies on, as the interface draws it: 0 for its fill;
// for a sprite, where the topmost piece there (a run of triangles of one colour)
// begins in drawing order; nothing off the image.
std::optional<size_t> surfaceAt(const kb::Object& o, kb::Vec2 p) {
    const kb::Image* img = o.get<kb::Image>();
    const kb::UIRect* rect = o.get<kb::UIRect>();
    kb::Vec2 c = rect->center(), size = rect->worldSize();
    float hx = std::fabs(size.x) / 2, hy = std::fabs(size.y) / 2;
    if (img->sprite.empty()) {
        float r = std::min({img->drawnCorner(), hx, hy});
        float dx = std::max(0.f, std::fabs(p.x - c.x) - (hx - r)), dy = std::max(0.f, std::fabs(p.y - c.y) - (hy - r));
        if (std::fabs(p.x - c.x) <= hx && std::fabs(p.y - c.y) <= hy && dx * dx + dy * dy <= r * r) return 0;
        return std::nullopt;
    }
    const kb::ShapeMesh& mesh = kb::loadShape(img->sprite);
    float bw = mesh.max.x - mesh.min.x, bh = mesh.max.y - mesh.min.y;
    if (bw <= 0 || bh <= 0) return std::nullopt;
    float k = std::min(2 * hx / bw, 2 * hy / bh);
    kb::Vec2 q{(p.x - c.x) / k + (mesh.min.x + mesh.max.x) / 2, (p.y - c.y) / k + (mesh.min.y + mesh.max.y) / 2};
    auto side = [](kb::Vec2 a, kb::Vec2 b, kb::Vec2 x) { return (b.x - a.x) * (x.y - a.y) - (b.y - a.y) * (x.x - a.x); };
    std::optional<size_t> top;
    for (size_t i = 0, piece = 0; i + 2 < mesh.triangles.size(); i += 3) {
        const kb::Vertex* v = &mesh.triangles[i];
        if (i > 0 && v[0].rgba != mesh.triangles[i - 3].rgba) piece = i;
        kb::Vec2 a{v[0].x, v[0].y}, b{v[1].x, v[1].y}, d{v[2].x, v[2].y};
        float s1 = side(a, b, q), s2 = side(b, d, q), s3 = side(d, a, q);
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) top = piece;
    }
    return top;
}

// Walks labels and collects the ones that do not fit, one line per label and text.
struct LabelCheck {
    std::vector<std::string> tooBig;    // do not fit their box even at the floor size
    std::vector<std::string> tooClose;  // come closer to an edge than a third of their size
    std::set<std::string> seen;
    int checked = 0;
    std::set<std::string> checkedPaths;  // where + path of every label checked, in any language

    // Texts the game puts on labels while it runs, longest realistic first.
    std::map<const kb::TextLabel*, std::vector<std::string>> runTexts;

    void findRunTexts(const std::vector<const kb::Object*>& objects, const std::string& language) {
        runTexts.clear();
        const std::string longRun = ride::runTimeText(99, 59.99f);
        for (const kb::Object* o : objects) {
            auto* label = o->get<kb::TextLabel>();
            if (o->get<ride::timer>() || o->get<results::Scoreshow>()) runTexts[label].push_back(longRun);
            if (o->get<ride::Score>()) runTexts[label].push_back("3 / 3");
            if (o->get<menus::FPSMonitor>()) runTexts[label].push_back("999.99 FPS");
            if (o->get<results::MainResult>()) {
                runTexts[label].push_back(longRun);
                if (const char* t = results::notPassedText(language)) runTexts[label].push_back(t);
            }
            if (auto* c = o->get<menus::LevelCard>(); c && c->time)
                for (const char* t : {"--:--", longRun.c_str()}) runTexts[c->time.get()].push_back(t);
            if (auto* s = o->get<results::Scoreshow>(); s && s->topRecord) runTexts[s->topRecord.get()].push_back(longRun);
            if (auto* s = o->get<results::showscorelosegame>(); s && s->topRecordForLoseGame)
                for (const char* t : {"--:--", longRun.c_str()}) runTexts[s->topRecordForLoseGame.get()].push_back(t);
            // The longest world record a board could hold in minutes and seconds, and a full list of top times.
            if (auto* w = o->get<results::WorldRecord>(); w && w->WorldRecordText)
                runTexts[w->WorldRecordText.get()].push_back(*results::worldRecordText(5999999));
            if (auto* w = o->get<results::WorldRecordVantor>(); w && w->BestScore) {
                std::string list = "Leaderboard:\n";
                for (int i = 0; i < 6; ++i) list += "\t" + ride::runTimeText(9, 59.99f) + "\n";
                runTexts[w->BestScore.get()].push_back(list);
            }
            // The controls panel's rows: the widest pair of keys and of pad buttons an action can hold.
            if (auto* p = o->get<menus::ControlsPanel>())
                for (const menus::ControlsPanel::Row& r : p->rows())
                    for (int i = 0; r.object && i < r.object->childCount(); ++i) {
                        kb::Object* row = r.object.get();
                        kb::Object* c = row->child(i);
                        if (c->name() == "Keys")
                            runTexts[c->get<kb::TextLabel>()].push_back(menus::keysLabel({kb::Key::Backspace, kb::Key::RightShift}));
                        if (c->name() == "Pad")
                            runTexts[c->get<kb::TextLabel>()].push_back(
                                menus::padsLabel({kb::PadButton::DpadLeft, kb::PadButton::StickRight}));
                    }
            // The achievement notice: the name of every achievement the game defines.
            if (auto* n = o->get<results::AchievementNotice>(); n && n->title)
                for (const kb::AchievementDef& a : kb::gamesAchievements())
                    runTexts[n->title.get()].push_back(a.title[static_cast<size_t>(kb::languageColumn(language))]);
            // A keyboard or pad loading tip, with the widest key or pad button its action can have.
            if (auto* t = o->get<menus::InputTip>(); t && t->device == "buttons")
                if (auto* m = o->get<menus::MultylangChoose>())
                    for (const std::string& input : {menus::keyLabel(kb::Key::Backspace), menus::padLabel(kb::PadButton::DpadDown)})
                        runTexts[label].push_back(menus::InputTip::filled(m->pick(language), input));
            // Its aim sensitivity, each value the panel steps through.
            if (auto* p = o->get<menus::ControlsPanel>(); p && p->aimsensitivity)
                for (int i = 0; i < p->aimsensitivity->childCount(); ++i)
                    if (kb::Object* c = p->aimsensitivity->child(i); c->name() == "Value")
                        for (float s : kb::kAimSensitivities) runTexts[c->get<kb::TextLabel>()].push_back(menus::aimSensitivityText(s));
            // The Gunner mode's HUD and end menu score, filled with their widest numbers.
            if (auto* m = o->get<menus::MultylangChoose>()) {
                if (o->get<gunner::GunnerHudInfo>())
                    runTexts[label].push_back(gunner::fillPattern(m->pick(language), {"99", "99", "999", "100"}));
                if (o->get<gunner::EndMenuScore>())
                    runTexts[label].push_back(gunner::fillPattern(m->pick(language), {"99999", gunner::starsText(3), "99999"}));
            }
            if (auto* g = o->get<ride::Ghost>(); g && g->split) runTexts[g->split.get()].push_back("-99.99");
            if (auto* g = o->get<ride::Ghost>(); g && g->goalSplit) runTexts[g->goalSplit.get()].push_back("-99.99");
            if (auto* s = o->get<ride::StartTimer>(); s && s->countdowns)
                for (const char* t : {"3", "2", "1", "GO"}) runTexts[s->countdowns.get()].push_back(t);
        }
    }

    // Every label under the roots that pass the filter (all of them by default).
    void walk(kb::Engine& e, const std::string& where, const std::string& language,
              const std::function<bool(const kb::Object& root)>& filter = nullptr) {
        const auto objects = drawOrder(e);
        findRunTexts(objects, language);
        for (size_t i = 0; i < objects.size(); ++i) {
            const kb::Object& o = *objects[i];
            const kb::Object* root = &o;
            while (root->parent()) root = root->parent();
            if (filter && !filter(*root)) continue;
            auto* label = o.get<kb::TextLabel>();
            if (!label || !label->enabled()) continue;
            std::vector<std::string> texts;
            if (auto* m = o.get<menus::MultylangChoose>()) texts.push_back(m->pick(language));
            else texts.push_back(label->text);
            if (auto it = runTexts.find(label); it != runTexts.end())
                texts.insert(texts.end(), it->second.begin(), it->second.end());
            for (const std::string& text : texts) {
                if (text.empty()) continue;
                checkedPaths.insert(where + pathOf(o));
                check(objects, i, *label, text, where + pathOf(o) + " [" + language + "]: " + text);
            }
        }
    }

    void check(const std::vector<const kb::Object*>& objects, size_t at, const kb::TextLabel& label,
               const std::string& text, const std::string& line) {
        kb::DrawText t;
        if (!kb::describeLabel(label, t)) return;
        t.text = text;
        ++checked;
        // Reported once per label and text, in the first language that shows it.
        const std::string key = line.substr(0, line.find(" [")) + line.substr(line.find("]: "));
        for (float scale : kPixelScales) {
            if (!fonts().fit(t, scale).fits && seen.insert("fit " + key).second) tooBig.push_back(line);
        }
        const kb::TextFit f = fonts().fit(t, 1);
        // The em boxes of its lines (line spacing aside), with clear space of a
        // third of its size at both ends.
        float x0 = t.align < 0 ? t.center.x - t.size.x / 2 : t.align > 0 ? t.center.x + t.size.x / 2 - f.width
                                                                         : t.center.x - f.width / 2;
        float x1 = x0 + f.width;
        float h = std::max(f.fontSize, f.height - (f.height / static_cast<float>(f.lines) - f.fontSize));
        float y0 = t.center.y - h / 2, y1 = t.center.y + h / 2;
        const float clear = f.fontSize / 3;
        const kb::Vec2 points[] = {{x0 - clear, y0}, {x0 - clear, y1}, {x1 + clear, y0}, {x1 + clear, y1},
                                   {t.center.x, y0}, {t.center.x, y1}};
        // What it sits on: the last Image drawn before it under its centre that
        // shows whenever it does (else the screen); all of it on the piece of that
        // image under its centre, or on what is drawn over that piece.
        const kb::Object* under = nullptr;
        std::optional<size_t> piece;
        for (size_t i = 0; i <= at; ++i) {
            const kb::Object& o = *objects[i];
            auto* img = o.get<kb::Image>();
            auto* rect = o.get<kb::UIRect>();
            if (!img || !img->enabled() || !rect || !rect->enabled() || !shownWith(o, label.object())) continue;
            if (auto c = surfaceAt(o, t.center)) {
                under = &o;
                piece = c;
            }
        }
        bool clearOfEdges = true;
        for (kb::Vec2 p : points)
            clearOfEdges = clearOfEdges && (under ? surfaceAt(*under, p) >= piece
                                                  : p.x >= 0 && p.x <= kb::kCanvasWidth && p.y >= 0 && p.y <= kb::kCanvasHeight);
        if (!clearOfEdges && seen.insert("edge " + key).second)
            tooClose.push_back(line + (under ? "  (on " + pathOf(*under) + ")" : "  (on the screen)"));
    }

    static std::string list(const std::vector<std::string>& lines) {
        std::string s;
        for (auto& l : lines) s += "\n  " + l;
        return s;
    }
};

class LabelsFit : public test::GameTest {};

TEST_F(LabelsFit, EveryLabelOfEverySceneAndPrefabInEveryLanguage) {
    ASSERT_FONTS();
    LabelCheck check;
    std::vector<std::string> scenes, prefabs;
    const std::string assets = KNOBBY_ASSETS;
    for (auto& f : fs::directory_iterator(assets + "/scenes"))
        if (f.path().extension() == ".scene") scenes.push_back(f.path().stem().string());
    // Prefabs with labels; the others need not stand on their own.
    for (auto& f : fs::directory_iterator(assets + "/prefabs")) {
        std::ifstream in(f.path());
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (f.path().extension() == ".prefab" && text.find("TextLabel") != std::string::npos)
            prefabs.push_back(f.path().stem().string());
    }
    std::sort(scenes.begin(), scenes.end());
    std::sort(prefabs.begin(), prefabs.end());
    ASSERT_FALSE(scenes.empty());

    // The loading screen stays only once a level has been chosen.
    const std::string chosen = menus::LevelOpenMap::level;
    menus::LevelOpenMap::level = "level1";
    start("home");
    for (const std::string& scene : scenes) {
        for (const char* language : kLanguages) {
            store().setString("Language", language);
            engine().loadSceneNow(scene);
            runFor(1.0 / 60);  // labels that are shown pick their language; pages are built
            check.walk(engine(), scene + "/", language);
        }
    }
    // Each prefab on its own too, for those the game copies in only while it runs
    // (into a Ride level, where they find what they refer to).
    for (const char* language : kLanguages) {
        engine().loadSceneNow("level1");
        std::set<const kb::Object*> copies;
        for (const std::string& prefab : prefabs) copies.insert(engine().instantiatePrefab(prefab));
        check.walk(engine(), "prefabs/", language, [&](const kb::Object& root) { return copies.count(&root) > 0; });
    }
    menus::LevelOpenMap::level = chosen;
    EXPECT_GT(check.checked, 1000);
    // Labels that are easy to miss: on hidden panels, or filled in only as the game runs.
    ASSERT_FALSE(kb::gamesAchievements().empty()) << "the game's achievements are read at start";
    for (const char* path : {"level1/Panels/WinPanel/WatchReplay/Label", "level1/Panels/LosePanel/WatchReplay/Label",
                             "level1/Panels/LosePanel/WatchVideo/Label",
                             "level1/Panels/AchievementNotice/Notice/Heading", "level1/Panels/AchievementNotice/Notice/Name",
                             "GameScene/AchievementNotice/Notice/Heading", "GameScene/AchievementNotice/Notice/Name",
                             // the Gunner mode's counts, score and the title of a run without a hit
                             "GameScene/GunnerHud/Counts", "GameScene/GameManager/EndMenu/Score",
                             "GameScene/GameManager/EndMenu/NoHitTitle",
                             // the controls panel's rows, made as the home screen loads
                             "home/ControlsPanel/Card/gas/Name", "home/ControlsPanel/Card/back/Name",
                             "home/ControlsPanel/Card/leanright/Keys"})
        EXPECT_TRUE(check.checkedPaths.count(path)) << path << " was not checked";
    EXPECT_TRUE(check.tooBig.empty()) << check.tooBig.size() << " labels do not fit their box even at the floor size:"
                                      << LabelCheck::list(check.tooBig);
    EXPECT_TRUE(check.tooClose.empty()) << check.tooClose.size()
                                        << " labels come closer than a third of their size to the edge of what they are drawn on:"
                                        << LabelCheck::list(check.tooClose);
}

TEST_F(LabelsFit, ThePlatformsOwnScreensInEveryLanguage) {
    ASSERT_FONTS();
    LabelCheck check;
    auto onTop = [](const kb::Object& root) { return root.onTop(); };
    start("home");
    kb::setLocalAdLoadSeconds(0);
    kb::GamesService& games = kb::gamesService();
    for (const char* language : kLanguages) {
        store().setString("Language", language);
        auto ad = kb::adNetwork().createInterstitial("ca-app-pub-0000000000000000/0000000000");
        ad->load({});
        runFor(2.0 / 60);
        ad->show();
        check.walk(engine(), "", language, onTop);
        std::vector<std::function<void()>> screens = {
            [&] { games.showLeaderboards(); },
            [&] { games.showAchievements(); },
            [&] {
                dynamic_cast<kb::LocalGamesService&>(games).signIn("Tester");
                games.showLeaderboards();
            },
            [&] {
                kb::setGamesLeaderboards({});
                games.showLeaderboards();
            },
            // The sign-in dialog with the longest name a profile may have, and empty (its placeholder).
            [&] { kb::askForSignIn(std::string(kb::kProfileNameLength, 'W'), nullptr); },
            [&] { kb::askForSignIn("", nullptr); },
            // The online sign-in dialog: empty, and with the longest name and each reason for asking again.
            [&] { kb::askForAccount("", "http://127.0.0.1:8787", "", nullptr); },
            [&] { kb::askForAccount(std::string(kb::kProfileNameLength, 'W'), "https://games.knobby.example.org", "", nullptr); },
            [&] { kb::askForAccount("Ann", "", kb::gamesText(kb::GamesText::BadLogin), nullptr); },
            [&] { kb::askForAccount("Ann", "", kb::gamesText(kb::GamesText::NameTaken), nullptr); },
            [&] { kb::askForAccount("Ann", "", kb::gamesText(kb::GamesText::BadName), nullptr); },
            [&] { kb::askForAccount("Ann", "", kb::gamesText(kb::GamesText::BadPassword), nullptr); },
            [&] { kb::askForAccount("Ann", "", kb::gamesText(kb::GamesText::ServerDown), nullptr); },
            // One board's ranking and the achievements, signed in; both out of reach.
            [&] {
                dynamic_cast<kb::LocalGamesService&>(games).signIn(std::string(kb::kProfileNameLength, 'W'));
                kb::setGamesLeaderboards(results::GPGSIds::all(), results::GPGSIds::titles(language));
                games.reportScore(5999990, results::GPGSIds::leaderboard_level_12, nullptr);
                games.showLeaderboards(results::GPGSIds::leaderboard_level_12);
            },
            [&] { games.showAchievements(); },
            [&] {
                kb::setInternetReachable(false);
                games.showAchievements();
            },
        };
        for (auto& open : screens) {
            open();
            check.walk(engine(), "", language, onTop);
            if (kb::Object* dialog = kb::findSignInDialog()) dialog->get<kb::SignInDialog>()->Cancel();
            if (kb::Object* dialog = kb::findAccountDialog()) dialog->get<kb::AccountDialog>()->Cancel();
        }
        kb::setInternetReachable(true);
        games.signOut();
        kb::setGamesLeaderboards(results::GPGSIds::all(), results::GPGSIds::titles());
        runFor(2.0 / 60);
    }
    kb::setLocalAdLoadSeconds(2);
    kb::setGamesService(nullptr);
    kb::setGamesLeaderboards({});
    EXPECT_TRUE(check.tooBig.empty()) << check.tooBig.size() << " labels do not fit their box even at the floor size:"
                                      << LabelCheck::list(check.tooBig);
    EXPECT_TRUE(check.tooClose.empty()) << check.tooClose.size()
                                        << " labels come closer than a third of their size to the edge of what they are drawn on:"
                                        << LabelCheck::list(check.tooClose);
}

// The ad networks' placeholders: both networks' banners, and the video as it
// starts (the longest countdown) and once it has ended.
TEST_F(LabelsFit, TheAdNetworksOwnScreensInEveryLanguage) {
    ASSERT_FONTS();
    LabelCheck check;
    auto adScreen = [](const kb::Object& root) { return root.onTop() || root.floating(); };
    start("home");
    kb::setAdNetwork(nullptr);
    kb::setLocalAdLoadSeconds(0);
    kb::AdNetwork& ads = kb::adNetwork();
    ads.initializeSecondNetwork("1234567", false);
    for (const char* language : kLanguages) {
        store().setString("Language", language);
        engine().loadSceneNow("loading");  // a scene without a banner of its own
        auto bottom = ads.createBanner("ca-app-pub-0000000000000000/0000000000", kb::AdSize::standard(), kb::AdPosition::Bottom);
        auto centre = ads.createBanner("ca-app-pub-0000000000000000/0000000000", kb::AdSize::standard(), kb::AdPosition::Center);
        bottom->load({});
        centre->load({});
        ads.rewardedVideo().load({}, "ca-app-pub-0000000000000000/0000000000");
        runFor(2.0 / 60);
        ads.showSecondNetworkBanner("Banner");
        ads.rewardedVideo().show();
        runFor(1.0 / 60);
        check.walk(engine(), "", language, adScreen);
        runFor(16);
        check.walk(engine(), "", language, adScreen);
        ads.hideSecondNetworkBanner(false);
        if (kb::Object* v = kb::findServiceOverlay("VideoOverlay")) v->get<kb::ServiceOverlay>()->Close();
    }
    kb::setLocalAdLoadSeconds(2);
    kb::setAdNetwork(nullptr);
    EXPECT_GE(check.checked, 9 * 2 * 12) << "three banners and the video's six labels, twice";
    EXPECT_TRUE(check.tooBig.empty()) << check.tooBig.size() << " labels do not fit their box even at the floor size:"
                                      << LabelCheck::list(check.tooBig);
    EXPECT_TRUE(check.tooClose.empty()) << check.tooClose.size()
                                        << " labels come closer than a third of their size to the edge of what they are drawn on:"
                                        << LabelCheck::list(check.tooClose);
}

}  // namespace
