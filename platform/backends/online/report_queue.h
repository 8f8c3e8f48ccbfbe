// The score reports waiting for the games server, kept in a file of the data
// directory (DATA/online_queue.json) so that none is lost when the server is
// down or the game stops: a report is written there before it is sent, and
// leaves only once the server has answered it. Each carries an id of its own,
// sent with it, so that a report sent again after a crash between the send and
// the answer is one report to the server, never two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb {

// A score (board and ms), or an achievement's unlock or steps made while the
// server did not answer (achievement, and steps: 0 for an unlock).
struct QueuedReport {
    std::string id;      // 32 hex digits, random
    std::string board;   // the leaderboard id
    int64_t ms = 0;      // the time reported
    std::string player;  // the account it was reported under (its name)
    std::string achievement;
    int steps = 0;
};

class ReportQueue {
public:
    // Reads the file at path (none: empty). A damaged file is kept aside as
    // PATH.corrupt-STAMP with one log line, and the queue starts empty.
    explicit ReportQueue(std::string path);

    const std::vector<QueuedReport>& items() const { return items_; }
    // Adds a report and writes the file; returns its id.
    std::string add(const std::string& board, int64_t ms, const std::string& player);
    // Adds an achievement's unlock (steps 0) or steps and writes the file; returns its id.
    std::string addAchievement(const std::string& achievement, int steps, const std::string& player);
    // Takes a report out (answered) and writes the file.
    void remove(const std::string& id);
    const std::string& path() const { return path_; }

private:
    bool save();
    std::string path_;
    std::vector<QueuedReport> items_;
};

// 32 random hex digits from the system's random source.
std::string randomHexId();
// Writes text to path whole or not at all (a new file synced and renamed over
// the old), with the given mode; false with why.
bool writeFileAtomically(const std::string& path, const std::string& text, unsigned mode, std::string& why);

}  // namespace kb
