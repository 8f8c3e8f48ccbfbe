// Buttons that open the games service's lists: one level's leaderboard
// (GPSLeaderboard, on each level map), every leaderboard (GPGLeader) and the
// achievements (GPGAchivments), both on the home screen.
#pragma once

#include <string>

#include "platform/core/engine.h"

namespace results {

class GPSLeaderboard : public kb::Component {
public:
    std::string leaderboard;     // this level's leaderboard (a GPGSIds constant in the scene)
    kb::ObjectRef LookAtLBNoAuth;  // the not-signed-in notice
    static void declare(kb::Fields<GPSLeaderboard>& f);
    // Opens this level's leaderboard when signed in; otherwise shows the notice.
    void ShowLeaderboards();
};

class GPGLeader : public kb::Component {
public:
    static void declare(kb::Fields<GPGLeader>& f);
    // Every leaderboard, through the player-services interface.
    void OpenLeaderBoard();
    // Sends the best time of level 1 kept on this device to its leaderboard again.
    void UpdateLeaderBoardScore();
};

class GPGAchivments : public kb::Component {
public:
    static void declare(kb::Fields<GPGAchivments>& f);
    // The achievements list, through the player-services interface.
    void OpenAchivPanel();
};

}  // namespace results
