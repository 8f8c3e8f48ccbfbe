// The platform's own screens (the local games service's lists, the placeholder
// ad) speak the language stored under "Language", read each time one opens.
#include <gtest/gtest.h>

#include "platform/services/ads.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/services/games_service.h"
#include "platform/services/service_overlay.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "results/gpgs_ids.h"
#include "tests/harness.h"

namespace {

// A null screen, a missing object and an object without a label all give a text naming the path,
// so a failed comparison says which part was absent instead of crashing.
std::string textOf(kb::Object* screen, const char* path) {
    kb::Object* o = screen ? screen->find(path) : nullptr;
    auto* label = o ? o->get<kb::TextLabel>() : nullptr;
    return label ? label->text : "(no label at " + std::string(path) + ")";
}

class OverlayLanguage : public test::SceneTest {
protected:
    std::string dir;
    void SetUp() override {
        SceneTest::SetUp();
        dir = test::freshDir("games");
        kb::setGamesDataDir(dir);
        kb::setGamesLeaderboards({});  // the game's boards would hide the empty list's notice
        // With no load time the ad is ready after a single frame, which the one assertion on
        // loaded() in the first test counts on.
        kb::setLocalAdLoadSeconds(0);
    }
    void TearDown() override {
        // The service goes before its directory does, so games.sqlite is no longer in use when the
        // files are removed.
        kb::setGamesService(nullptr);
        kb::setGamesDataDir("");
        kb::setGamesLeaderboards({});
        // Two seconds is the load time the interstitial test in services_test.cpp measures
        // against, so the zero set above must not outlive this test.
        kb::setLocalAdLoadSeconds(2);
        std::filesystem::remove_all(dir);
        SceneTest::TearDown();
    }
};

TEST_F(OverlayLanguage, ScreensFollowTheStoredLanguage) {
    struct Case {
        const char* code;
        const char* close;
        const char* leaderboards;
        const char* noLeaderboards;
        const char* notSignedIn;
        // Must contain "{}", because the player's name is put there; without it find() gives npos
        // and replace() throws.
        const char* bestTimesOf;
        const char* achievements;
        const char* noAchievements;
        const char* ad;
        const char* placeholder;
    } cases[] = {
        {"", "Close", "Leaderboards", "No leaderboards yet", "Not signed in", "Best times of {}", "Achievements",
         "No achievements yet", "Advertisement", "placeholder ad — nothing is being sold"},
        {"Rus", "Закрыть", "Таблицы рекордов", "Таблиц рекордов пока нет", "Вход не выполнен", "Рекорды игрока {}",
         "Достижения", "Достижений пока нет", "Реклама", "рекламная заглушка — здесь ничего не продают"},
        {"Jap", "閉じる", "ランキング", "ランキングはまだありません", "サインインしていません", "{} のベストタイム", "実績",
         "実績はまだありません", "広告", "仮の広告 — 何も販売していません"},
        {"Ger", "Schließen", "Bestenlisten", "Noch keine Bestenlisten", "Nicht angemeldet", "Bestzeiten von {}",
         "Erfolge", "Noch keine Erfolge", "Werbung", "Platzhalter-Werbung — hier wird nichts verkauft"},
        {"Fra", "Fermer", "Classements", "Pas encore de classement", "Non connecté", "Meilleurs temps de {}", "Succès",
         "Pas encore de succès", "Publicité", "publicité factice — rien n’est à vendre ici"},
        // Codes are compared exactly: anything else is English.
        {"rus", "Close", "Leaderboards", "No leaderboards yet", "Not signed in", "Best times of {}", "Achievements",
         "No achievements yet", "Advertisement", "placeholder ad — nothing is being sold"},
    };
    // One games service and one ad for every case: the language is read when a screen opens.
    kb::GamesService& games = kb::gamesService();
    // The ad is created and loaded before any language is stored, then shown once per case, so a
    // text fixed at creation or load time would fail from the second case on.
    auto ad = kb::adNetwork().createInterstitial("unit-1");
    ad->load({});
    frames(1);
    ASSERT_TRUE(ad->loaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Language \"") + c.code + "\"");
        // Stored before the first screen of the case opens; a screen already open is not expected
        // to change.
        store->setString("Language", c.code);

        games.showLeaderboards();
        // Looked up again after each show, since a new screen takes the place of the one before
        // and an older pointer may no longer be good.
        kb::Object* screen = kb::findServiceOverlay("GamesOverlay");
        EXPECT_EQ(textOf(screen, "Panel/Title"), c.leaderboards);
        EXPECT_EQ(textOf(screen, "Panel/Line"), c.noLeaderboards);
        EXPECT_EQ(textOf(screen, "Panel/Footnote"), c.notSignedIn);
        EXPECT_EQ(textOf(screen, "Panel/Close"), c.close);

        // Signing in by name belongs to the local provider and skips the dialog; the reference
        // cast throws if another provider is in place.
        dynamic_cast<kb::LocalGamesService&>(games).signIn("Tester");
        games.showLeaderboards();
        std::string best = c.bestTimesOf;
        // With "Fra" the pattern "Meilleurs temps de {}" becomes "Meilleurs temps de Tester"; the
        // 2 is the length of "{}".
        best.replace(best.find("{}"), 2, games.userName());
        EXPECT_EQ(textOf(kb::findServiceOverlay("GamesOverlay"), "Panel/Footnote"), best);
        // The service is shared by all cases, so the player must be signed out again or the next
        // case would not find its "not signed in" footnote.
        games.signOut();

        games.showAchievements();
        screen = kb::findServiceOverlay("GamesOverlay");
        EXPECT_EQ(textOf(screen, "Panel/Title"), c.achievements);
        EXPECT_EQ(textOf(screen, "Panel/Line"), c.noAchievements);
        EXPECT_EQ(textOf(screen, "Panel/Close"), c.close);

        ad->show();
        screen = kb::findServiceOverlay("AdOverlay");
        EXPECT_EQ(textOf(screen, "Panel/Title"), c.ad);
        EXPECT_EQ(textOf(screen, "Panel/Line"), c.placeholder);
        // The ad's footnote is its unit id, which stays the same in every language.
        EXPECT_EQ(textOf(screen, "Panel/Footnote"), "unit-1");
        EXPECT_EQ(textOf(screen, "Panel/Close"), c.close);
        frames(1);
    }
}

TEST_F(OverlayLanguage, LeaderboardTitlesFollowTheStoredLanguage) {
    // Replaces the empty list from SetUp. The second argument is a function from language code to
    // titles, not a finished list, so the titles can follow a language stored after this call.
    kb::setGamesLeaderboards(results::GPGSIds::all(), [](const std::string& code) { return results::GPGSIds::titles(code); });
    struct Case {
        const char* code;
        const char* first;
    } cases[] = {{"", "Level 1"}, {"Rus", "Уровень 1"}, {"Chi", "第1关"}, {"Kor", "레벨 1"}, {"Fra", "Niveau 1"}};
    for (const Case& c : cases) {
        store->setString("Language", c.code);
        kb::gamesService().showLeaderboards();
        // Rows share the name "Row", and the path is expected to reach the first one: "Chi" must
        // give "第1关" there. Nobody is signed in, so the titles do not depend on a profile.
        EXPECT_EQ(textOf(kb::findServiceOverlay("GamesOverlay"), "Panel/Row/Label"), c.first) << c.code;
        frames(1);
    }
}

}  // namespace
