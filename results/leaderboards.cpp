/*
 * Connects three button components to the games service. A single level's board goes through
 * kb::gamesService() after a sign-in check made here; the full list, the achievements and the
 * level 1 score go through kb::PlayerServices without one.
 */
#include "results/leaderboards.h"

#include "platform/services/games_service.h"
#include "platform/store/store.h"
#include "results/best_time.h"
#include "results/gpgs_ids.h"

namespace results {

void GPSLeaderboard::declare(kb::Fields<GPSLeaderboard>& f) {
    // leaderboardField converts the scene's text as the field is set, so ShowLeaderboards passes
    // on the resolved id, not the constant's name.
    f.add("leaderboard", &GPSLeaderboard::leaderboard, &leaderboardField).add("LookAtLBNoAuth", &GPSLeaderboard::LookAtLBNoAuth);
    f.method("ShowLeaderboards", &GPSLeaderboard::ShowLeaderboards);
}

void GPSLeaderboard::ShowLeaderboards() {
    kb::GamesService& games = kb::gamesService();
    if (games.authenticated()) {
        games.showLeaderboards(leaderboard);
        return;
    }
    if (LookAtLBNoAuth) LookAtLBNoAuth->setShown(true);
    kb::logInfo(leaderboard + "Cannot show leaderboard: not authenticated");
}

void GPGLeader::declare(kb::Fields<GPGLeader>& f) {
    f.method("OpenLeaderBoard", &GPGLeader::OpenLeaderBoard).method("UpdateLeaderBoardScore", &GPGLeader::UpdateLeaderBoardScore);
}

void GPGLeader::OpenLeaderBoard() { kb::PlayerServices::showLeaderboardUI(); }

void GPGLeader::UpdateLeaderBoardScore() {
    // The player's own best of level 1, in milliseconds as the win panel sends it:
    // a made-up time would stand on the board as the player's.
    const float best = kb::engine().store().getFloat(bestTimeKey("level1"));
    // The same one-second floor by which Scoreshow and levelsWon tell a real best time from none;
    // below it nothing is sent.
    if (best < 1.0f) {
        kb::logInfo("UPDATE SCORE FAIL");
        return;
    }
    const float ms = best * 1000.0f;
    // The cast drops any fraction of a millisecond, as Scoreshow::send does: 62.5 s goes out as
    // 62500.
    kb::PlayerServices::reportScore(static_cast<int64_t>(ms), GPGSIds::leaderboard_level_one,
                                    [](bool ok) { kb::logInfo(ok ? "UPDATE SCORE OK" : "UPDATE SCORE FAIL"); });
}

void GPGAchivments::declare(kb::Fields<GPGAchivments>& f) { f.method("OpenAchivPanel", &GPGAchivments::OpenAchivPanel); }

void GPGAchivments::OpenAchivPanel() { kb::PlayerServices::showAchievementsUI(); }

}  // namespace results
