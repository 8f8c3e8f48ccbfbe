// The online games service: the player's account, the boards, world records
// and achievements on a games server (server/API.md), over HTTP on a worker
// thread so that no frame waits on the network; answers reach the game at a
// frame boundary. A best time goes with the replay of its run, which the
// server rides again to prove it.
//
// Files in the data directory: online_session.json (the session's token, mode
// 0600, never written to the log) and online_queue.json (the reports not yet
// answered, each with an id of its own so that one sent twice counts once).
//
// While the server does not answer: one log line, the local provider's
// answers for boards and achievements (it keeps a profile of the same name as
// the account), reports kept in the queue and sent, in order, once the server
// answers again (asked every few seconds while reports wait).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/online/http_worker.h"
#include "platform/backends/online/report_queue.h"
#include "platform/services/games_service.h"

namespace kb {

class OnlineGamesService final : public GamesService {
public:
    // server: "http://host:port"; dataDir: where its files go ("" for none:
    // nothing kept); local: the provider whose answers stand while the server does not answer.
    OnlineGamesService(std::string server, std::string dataDir, std::unique_ptr<GamesService> local);
    ~OnlineGamesService() override;

    bool authenticated() const override { return session_.has_value(); }
    // Silent: the kept session, checked with the server (kept while the
    // server does not answer). Interactive: the account dialog, asked again
    // with the reason until it signs in or the player cancels.
    void authenticateWithStatus(SignInStatusCallback done, bool silent) override;
    void signOut() override;
    std::string userName() const override { return session_ ? session_->name : ""; }
    // Queued (kept in the data directory) and sent with the replay of the
    // board's best run; done answers with the server's verdict, or the local
    // provider's answer while the server does not answer.
    void reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) override;
    using GamesService::loadScores;
    void loadScores(const std::string& leaderboard, LeaderboardStart start, int rows, LeaderboardCollection collection,
                    LeaderboardTimeSpan span, ScoreDataCallback done) override;
    void loadTopRuns(const std::string& leaderboard, int rows, RunsCallback done) override;
    void showLeaderboards(const std::string& leaderboard = "") override;
    void showAchievements() override;
    void unlockAchievement(const std::string& id, AchievementCallback done) override;
    void incrementAchievement(const std::string& id, int steps, AchievementCallback done) override;
    void setDebugLog(bool on) override { debug_ = on; }
    void setBoards(std::vector<std::string> boards, LeaderboardTitles titles = {}) override;
    void setDefinitions(std::vector<AchievementDef> achievements, std::vector<RivalTime> rivals) override;
    // Sends what the queue holds from an earlier run.
    void resume() override;

    const std::string& server() const { return server_; }
    const ReportQueue* queue() const { return queue_.get(); }
    // False from a call the server did not answer until one it answers.
    bool reachable() const { return !down_; }
    GamesService& local() { return *local_; }

private:
    struct Session {
        std::string token, name, id;
        long long expires = 0;
    };
    using Answer = std::function<void(const HttpAnswer&)>;
    void call(const std::string& method, const std::string& path, std::string body, bool auth, Answer done);
    void pump();
    void later(std::function<void()> fn, double seconds = 0);
    void markDown(const std::string& why);
    void markUp();
    void askAccount(const std::string& problem, SignInStatusCallback done);
    void keepSession(const std::string& body);
    void dropSession(const char* why);
    void loadSession();
    void flush();
    void sendAchievement(const QueuedReport& q);
    void probe();
    void settle(const std::string& id, bool ok);
    bool localTakesReports() const;
    void mirrorSignIn();
    void debug(const std::string& line) const;
    std::string problemText(const HttpAnswer& a) const;
    std::string boardTitle(const std::string& id) const;

    std::string server_, dataDir_;
    std::unique_ptr<GamesService> local_;
    std::unique_ptr<HttpWorker> worker_;
    std::unique_ptr<ReportQueue> queue_;
    std::optional<Session> session_;
    bool verified_ = false;    // the server confirmed the kept session in this run
    bool down_ = false;
    bool pumping_ = false, probing_ = false;
    std::string sending_;      // the id of the report on its way
    int proofWaits_ = 0;       // how often the report at the queue's head waited for its replay
    bool proofRetry_ = false;
    std::map<std::string, DoneCallback> waiters_;  // report id -> the game's callback
    std::map<std::string, bool> unlocked_;         // the server's achievement states as last seen
    bool debug_ = false;
    std::string lastName_;
    std::vector<std::string> boards_;
    LeaderboardTitles titles_;
    std::vector<AchievementDef> achievements_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kb
