// Labels that load leaderboard scores and show them: a level map's world record
// (WorldRecord) and the score list of level 2's map (WorldRecordVantor). Both
// load once, at first run, and only while the player is signed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace results {

class WorldRecord : public kb::Component {
public:
    kb::Ref<kb::TextLabel> WorldRecordText;  // shows the world record
    std::string LeaderboardID;               // the board whose top score it is
    kb::ObjectRef LookAtLBNoAuth;            // not touched here
    static void declare(kb::Fields<WorldRecord>& f);
    // Loads the board's top score (one row, public, all time) when signed in.
    void onStart() override;

private:
    void show(int64_t score);
    int64_t topScore = 0;
    std::string aftersec, min, str;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The world-record text of a score in milliseconds: minutes, ":", seconds
// without a leading zero, ",", the milliseconds: 83456 is "1:23,456". Nothing
// for a score under 1000 (fewer than four digits).
std::optional<std::string> worldRecordText(int64_t ms);

class WorldRecordVantor : public kb::Component {
public:
    kb::Ref<kb::TextLabel> BestScore;  // the list
    static void declare(kb::Fields<WorldRecordVantor>& f);
    // Loads level 2's scores through the player-services interface when signed in.
    void onStart() override;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace results
