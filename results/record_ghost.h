// The second ghost of a Ride level: the run of another player's, from the
// games service's board of the level. By default the world record's (asked
// for as the level starts, kept in DATA/replays/LEVEL.rival.replay so it also
// rides while the service cannot be reached); a run the player picked on the
// board's screen rides instead once picked. The player's own best keeps its
// own ghost beside it; a world record that is the player's own is not ridden twice.
#pragma once

#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/services/games_service.h"
#include "ride/replays.h"

namespace results {

class RecordGhost : public kb::Component {
public:
    kb::Ref<ride::Ghost> ghost;  // the ghost that rides the other player's run (source "rival")
    static void declare(kb::Fields<RecordGhost>& f);
    // Asks the level's board for its world record, unless the player picked a run.
    void onStart() override;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The board of a Ride level ("level3": the third of GPGSIds::all()), "" for any other scene.
std::string boardOfLevel(const std::string& level);
// The level of a board ("" for none of the game's).
std::string levelOfBoard(const std::string& board);

// Keeps run as the one the second ghost of its board's level rides (written
// to the level's rival replay; picked is stored, so the world record no
// longer takes its place). False, with a log line, for a run that is not a
// won run of that level.
bool keepRivalRun(const std::string& board, const kb::LeaderboardRun& run, bool picked);

}  // namespace results
