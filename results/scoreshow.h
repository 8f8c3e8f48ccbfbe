// The result panels: the win panel's run time, best time and leaderboard report
// (Scoreshow), and the loss panel's best time (showscorelosegame).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace results {

// On the win panel's result label; everything happens when the panel is enabled.
class Scoreshow : public kb::Component {
public:
    std::string levelname;
    kb::Ref<kb::TextLabel> topRecord;             // shows the best time
    kb::Ref<kb::TextLabel> topRecordForLoseGame;  // not touched here
    float leveltime = 0;
    int minutes = 0;
    float seconds = 0;
    std::string leaderboard;                      // this level's leaderboard
    int64_t timetoleaderboard = 0;                // the last score sent, in milliseconds
    float timeforLB = 0;
    kb::ObjectRef REPORTSCOREOKTEXT;              // shown when the first result reached the leaderboard
    kb::ObjectRef sendScoreButton;                // not touched here

    static void declare(kb::Fields<Scoreshow>& f);
    void onEnable() override;
    void onStart() override;
    // Bound to the send-score button: reports the current run, best or not,
    // signing in first if needed; shows REPORTSCOREOKTEXT once it is sent.
    void ReportScore();
    // Bound to the leaderboard button.
    void LookAtLeader();

private:
    void send(bool showNotice);
    std::string key;
    // Answers check this before touching a panel that may have gone with its scene.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// On the loss panel: shows the best time, and erases one of 7 seconds or less.
class showscorelosegame : public kb::Component {
public:
    std::string levelname;
    kb::Ref<kb::TextLabel> topRecordForLoseGame;
    float leveltime = 0;
    int minutes = 0;
    float seconds = 0;

    static void declare(kb::Fields<showscorelosegame>& f);
    void onEnable() override;
    void LookAtLeader();

private:
    std::string key;
};

// Opens the leaderboards, signing in first if needed (the provider asks the
// player), or logs why not.
void lookAtLeaderboards();

}  // namespace results
