#include "results/scoreshow.h"

#include "platform/services/games_service.h"
#include "platform/store/store.h"
#include "results/achievements.h"
#include "results/best_time.h"
#include "results/gpgs_ids.h"
#include "ride/lvlname.h"
#include "ride/replays.h"
#include "ride/run_time.h"
#include "ride/timer.h"

namespace results {

namespace {

kb::DoneCallback reportLogger(kb::ObjectRef notice) {
    return [notice](bool ok) {
        if (ok) {
            if (notice) notice->setShown(true);
            kb::logInfo("log to leaderboard succeeded");
        } else {
            kb::logInfo("log to leaderboard failed");
        }
    };
}

}  // namespace

void lookAtLeaderboards() {
    // A signed-out player is asked to sign in first; the boards open once they have.
    kb::PlayerServices::authenticate([](bool ok) {
        if (ok) kb::PlayerServices::showLeaderboardUI();
        else kb::logInfo("(NOOOO !!! authenticated!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    });
}

// ---- Scoreshow ----

void Scoreshow::declare(kb::Fields<Scoreshow>& f) {
    f.add("levelname", &Scoreshow::levelname).add("topRecord", &Scoreshow::topRecord);
    f.add("topRecordForLoseGame", &Scoreshow::topRecordForLoseGame).add("leveltime", &Scoreshow::leveltime);
    f.add("minutes", &Scoreshow::minutes).add("seconds", &Scoreshow::seconds);
    f.add("leaderboard", &Scoreshow::leaderboard, &leaderboardField);
    f.add("timeforLB", &Scoreshow::timeforLB).add("REPORTSCOREOKTEXT", &Scoreshow::REPORTSCOREOKTEXT);
    f.add("sendScoreButton", &Scoreshow::sendScoreButton);
    f.method("ReportScore", &Scoreshow::ReportScore).method("LookAtLeader", &Scoreshow::LookAtLeader);
}

void Scoreshow::onStart() { kb::gamesService().activate(); }

void Scoreshow::onEnable() {
    kb::Store& store = kb::engine().store();
    levelname = ride::Lvlname::levelname;
    key = bestTimeKey(levelname);
    float total = ride::timer::totaltime;
    // The run is shown as the time that is stored and sent, so one run reads as
    // one time on every screen (the clock's own split lags it by a frame).
    int runMinutes;
    float runSeconds;
    std::string runText = timeText(total, runMinutes, runSeconds);
    if (auto* label = object().get<kb::TextLabel>()) label->text = runText;
    float best = store.getFloat(key);
    if (!ride::timer::timedToTheEnd()) {
        // A run whose clock never started has no time: it must not become a best time.
        kb::logInfo("run was not timed: best time left as it was");
        if (topRecord) topRecord->text = best >= 1.0f ? timeText(best, minutes, seconds) : "--:--";
        return;
    }
    if (best < 1.0f) {
        // The first result: stored and, when signed in, sent with a notice on success.
        // Stored with the run's replay (see RunReplays), the two as one record.
        ride::RunReplays::keepBestTime(levelname, total);
        if (topRecord) topRecord->text = runText;
        if (kb::gamesService().authenticated()) send(true);
    } else if (best < total) {
        leveltime = best;
        if (topRecord) topRecord->text = timeText(best, minutes, seconds);
    } else {
        // As fast as the best or faster: a new best time.
        if (topRecord) topRecord->text = runText;
        ride::RunReplays::keepBestTime(levelname, total);
        if (kb::gamesService().authenticated()) send(false);
    }
    // Every timed win may earn an achievement, a new best or not.
    achievements::levelWon(levelname, total);
}

// The run in milliseconds, truncated (3.0009 s is 3000), with the notice shown on success or not.
void Scoreshow::send(bool showNotice) {
    timeforLB = ride::timer::totaltime * 1000.0f;
    timetoleaderboard = static_cast<int64_t>(timeforLB);
    kb::gamesService().reportScore(timetoleaderboard, leaderboard, reportLogger(showNotice ? REPORTSCOREOKTEXT : kb::ObjectRef()));
}

void Scoreshow::ReportScore() {
    // Only a finished, timed run has a score; the clock stands still once the run is over.
    if (!ride::timer::timedToTheEnd()) {
        kb::logInfo("no timed run to report");
        return;
    }
    // A signed-out player is asked to sign in first, and a sent score shows the
    // notice: the button always answers. The panel may be gone by the answer.
    kb::PlayerServices::authenticate([this, alive = std::weak_ptr<int>(alive_)](bool ok) {
        if (alive.expired()) return;
        if (ok) send(true);
        else kb::logInfo("log to leaderboard failed");
    });
}

void Scoreshow::LookAtLeader() { lookAtLeaderboards(); }

// ---- showscorelosegame ----

void showscorelosegame::declare(kb::Fields<showscorelosegame>& f) {
    f.add("levelname", &showscorelosegame::levelname).add("topRecordForLoseGame", &showscorelosegame::topRecordForLoseGame);
    f.add("leveltime", &showscorelosegame::leveltime).add("minutes", &showscorelosegame::minutes);
    f.add("seconds", &showscorelosegame::seconds);
    f.method("LookAtLeader", &showscorelosegame::LookAtLeader);
}

void showscorelosegame::onEnable() {
    kb::Store& store = kb::engine().store();
    levelname = ride::Lvlname::levelname;
    key = bestTimeKey(levelname);
    float best = store.getFloat(key);
    if (best <= 7.0f) {
        store.remove(key);
        if (topRecordForLoseGame) topRecordForLoseGame->text = "--:--";
    } else if (topRecordForLoseGame) {
        topRecordForLoseGame->text = timeText(best, minutes, seconds);
    }
}

void showscorelosegame::LookAtLeader() { lookAtLeaderboards(); }

}  // namespace results
