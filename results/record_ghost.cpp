/*
 * Ties leaderboards to levels by position and checks a downloaded run before it becomes a level's
 * rival replay. At level start RecordGhost asks for the board's top run, keepRivalRun decodes and
 * saves it, and the answer's callback loads the saved file for the ghost to ride. A picked run
 * leaves "chosen" in the store, which stops later starts from asking.
 */
#include "results/record_ghost.h"

#include <cstdio>
#include <filesystem>

#include "platform/core/app.h"
#include "platform/play/replay_file.h"
#include "platform/store/store.h"
#include "results/gpgs_ids.h"

namespace results {

std::string boardOfLevel(const std::string& level) {
    const auto boards = GPGSIds::all();
    // Index 0 is level1, so "level3" gives boards[2]; levelOfBoard is the same walk in reverse.
    for (size_t i = 0; i < boards.size(); ++i)
        if (level == "level" + std::to_string(i + 1)) return boards[i];
    return "";
}

std::string levelOfBoard(const std::string& board) {
    const auto boards = GPGSIds::all();
    for (size_t i = 0; i < boards.size(); ++i)
        if (boards[i] == board) return "level" + std::to_string(i + 1);
    return "";
}

bool keepRivalRun(const std::string& board, const kb::LeaderboardRun& run, bool picked) {
    const std::string level = levelOfBoard(board);
    kb::ReplayData data;
    std::string why;
    // The first failed check fills why, and a filled why skips the save below. Decoding comes
    // before the scene and outcome test because that test reads what decoding put in data.
    if (level.empty()) why = "not a board of the game's levels";
    else if (!kb::decodeReplay(run.replay, data, why)) why = "its replay is " + why;
    else if (data.scene != level || data.outcome != kb::ReplayData::Won) why = "its replay is not a won run of " + level;
    const std::string path = ride::rivalReplayPath(level);
    if (why.empty() && !path.empty()) {
        std::error_code ec;
        // With ec a folder that cannot be made does not throw; whether the run was kept is judged
        // by saveReplay alone.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (!kb::saveReplay(path, data, why)) why = "it cannot be kept: " + why;
    }
    if (!why.empty()) {
        kb::logInfo(kb::cat("ghost of ", run.score.player, " not kept: ", why));
        return false;
    }
    // Stored only after the checks and the save, so a rejected pick does not stop the world record
    // from being asked for.
    if (picked && kb::Engine::exists()) kb::engine().store().setString(ride::rivalChoiceKey(level), "chosen");
    kb::logInfo(kb::cat("ghost of ", run.score.player, " (", run.score.formatted, ", rank ", run.score.rank, ") rides ", level,
                        picked ? " from now on" : " as the world record"));
    return true;
}

void RecordGhost::declare(kb::Fields<RecordGhost>& f) { f.add("ghost", &RecordGhost::ghost); }

void RecordGhost::onStart() {
    if (ride::ReplayWatch::watching()) return;
    const std::string level = kb::engine().activeSceneName();
    const std::string board = boardOfLevel(level);
    if (board.empty() || kb::engine().store().getString(ride::rivalChoiceKey(level)) == "chosen") return;
    // The answer may come after this component is gone. alive_ dies with it, so expired() has to
    // be tested before ghost is touched.
    kb::gamesService().loadTopRuns(board, 1, [this, alive = std::weak_ptr<int>(alive_), board, level](
                                                 const std::vector<kb::LeaderboardRun>& runs) {
        if (alive.expired() || runs.empty() || runs[0].replay.empty()) return;
        // The rival file is removed as well, or an earlier holder's run would stay behind as this
        // level's rival.
        if (runs[0].score.own) {
            // The player holds it: their own best's ghost rides it already.
            std::remove(ride::rivalReplayPath(level).c_str());
            return;
        }
        // keepRivalRun stands first in the test so that the run is saved even when no ghost is
        // set.
        if (!keepRivalRun(board, runs[0], false) || !ghost) return;
        kb::ReplayData data;
        std::string why;
        if (kb::loadReplay(ride::rivalReplayPath(level), data, why)) ghost->rideRun(data);
    });
}

}  // namespace results
