// Sections: plumbing (calls, the pump, up and down) · session · sign-in ·
// reports and the queue · boards · screens · achievements.
#include "platform/backends/online/online_games.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/backends/sqlite/local_games.h"
#include "platform/core/app.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/texts.h"
#include "platform/play/replay_file.h"
#include "platform/services/games_screens.h"
#include "platform/services/service_overlay.h"

namespace kb {

namespace {

using nlohmann::json;

// How often answers are looked for while calls are on their way (unscaled seconds).
constexpr double kPumpEvery = 1.0 / 60;
// How often a server that did not answer is asked again while reports wait.
constexpr double kProbeEvery = 5;
// How long a report waits for its run's replay to be written (it is written at
// the end of the frame the run ends in), in tries a tenth of a second apart.
constexpr int kProofTries = 20;
// Marks the signed-in player's own row on a leaderboard screen.
constexpr Color kOwn{1.0f, 0.84f, 0.35f, 1};
// Marks an achievement that is not unlocked yet on the achievements screen.
constexpr Color kLockedColor{0.62f, 0.64f, 0.70f, 1};

// Turns malformed text into an empty optional instead of an exception, so callers test the result.
// Valid JSON of the wrong shape still gets through: callers check is_object() first, or rely on a
// catch around them when a field has the wrong type.
std::optional<json> parse(const std::string& body) {
    try {
        return json::parse(body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Percent-encodes an id for use as one path segment. Letters, digits and - _ . ~ pass through and
// every other byte becomes % and two hex digits, so "a b" gives "a%20b", and a slash gives "%2F"
// and cannot split the path.
std::string encodePath(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: std::isalnum is undefined for negative values other than EOF, and
    // a negative c >> 4 would index outside kHex. Byte 0xC3 gives 12 and 3, so "%C3".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Reads in binary mode so that replay bytes arrive unchanged. A file that cannot be opened and an
// empty file both give "", and callers treat the two alike.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The score a replay's run is reported as: as the win panel makes it.
int64_t replayScore(const ReplayData& r) {
    // The cast cuts the fraction off, so 12.5 s gives 12500 ms. Rounding differently from the
    // reported score would matter: flush() accepts a replay only if this value is not above the
    // report's, and one millisecond too many would turn the run's own replay away.
    const float ms = r.runTime * 1000.0f;
    return static_cast<int64_t>(ms);
}

}  // namespace

// Sets up the server name, the worker and the queue before the session is loaded. loadSession()
// compares the file with the trimmed server_ and signs the local provider in through local_, so it
// has to come after them.
OnlineGamesService::OnlineGamesService(std::string server, std::string dataDir, std::unique_ptr<GamesService> local)
    : server_(std::move(server)), dataDir_(std::move(dataDir)), local_(std::move(local)) {
    while (!server_.empty() && server_.back() == '/') server_.pop_back();
    // server_ has lost its trailing slashes by now, because every request path starts with one. It
    // also means that a session file matches whether or not the server was configured with a slash
    // at the end.
    worker_ = std::make_unique<HttpWorker>(server_);
    // Without a data directory the queue gets an empty path, and the session functions below touch
    // no file.
    queue_ = std::make_unique<ReportQueue>(dataDir_.empty() ? std::string() : dataDir_ + "/online_queue.json");
    loadSession();
    logInfo(cat("games: online at ", server_, session_ ? " as " + session_->name : std::string(", signed out"),
                queue_->items().empty() ? std::string() : cat("; ", queue_->items().size(), " reports wait to be sent")));
}

// The worker goes first, while the other members its callbacks use still exist.
OnlineGamesService::~OnlineGamesService() { worker_.reset(); }

// ---- Plumbing ----

void OnlineGamesService::debug(const std::string& line) const {
    if (debug_) logInfo("games: " + line);
}

// Runs fn from the engine's schedule, after the given delay. The weak pointer to alive_ lets a
// posted call outlive this object: once alive_ is gone, fn is skipped and its captured this is not
// touched. Without an engine fn is dropped, so a callback passed this way is not called at all.
void OnlineGamesService::later(std::function<void()> fn, double seconds) {
    if (!Engine::exists()) return;
    engine().post([alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
        if (!alive.expired()) fn();
    }, seconds);
}

// Sends one request and hands the answer to done, which may be null. Each answer first updates the
// up or down state and then reaches done, so done already sees the new down_. The token is copied
// into the request here, so a session dropped right afterwards does not affect it.
void OnlineGamesService::call(const std::string& method, const std::string& path, std::string body, bool auth, Answer done) {
    if (!internetReachable()) {
        // No network at all: answered as a server that is silent, at the next frame.
        return later([this, done] {
            HttpAnswer a;
            a.error = "no internet connection";
            markDown(a.error);
            if (done) done(a);
        });
    }
    // Asking for auth while signed out is allowed: the request then goes out with an empty token,
    // which is how boards are read without an account.
    HttpRequest r{method, path, std::move(body), auth && session_ ? session_->token : std::string()};
    worker_->submit(std::move(r), [this, alive = std::weak_ptr<int>(alive_), path, done = std::move(done)](const HttpAnswer& a) {
        // Has to come before any use of a member, since the answer may arrive after this object is
        // gone.
        if (alive.expired()) return;
        if (a.answered()) markUp();
        else markDown(a.error);
        try {
            if (done) done(a);
        } catch (const nlohmann::json::exception& e) {
            // A server that answers in a shape it should not: said, never a crash.
            logError(cat("games: the server's answer to ", path.substr(0, path.find('?')), " cannot be read (", e.what(), ")"));
        }
    });
    // Submitting does not bring the answer back by itself; the poll has to be running to collect
    // it.
    pump();
}

// Polls the worker for finished calls and arms itself again while drain() returns a positive
// count, so nothing runs when there are no calls. pumping_ keeps it to one pending poll however
// many calls are made.
void OnlineGamesService::pump() {
    if (pumping_ || !Engine::exists()) return;
    pumping_ = true;
    later([this] {
        // Cleared before drain(), so that a call made from an answer's callback can arm the next
        // poll. The pump() that follows then finds it armed and does nothing.
        pumping_ = false;
        if (worker_->drain() > 0) pump();
    }, kPumpEvery);
}

// Enters the silent state, or stays in it. probe() runs even when down_ was already set: a health
// check that fails comes back through here, and this is what schedules the next one.
void OnlineGamesService::markDown(const std::string& why) {
    if (!down_) {
        // One notice for the whole time it stays silent.
        logInfo(cat("games: the server ", server_, " does not answer (", why,
                    "); this computer's boards stand in and reports wait until it answers"));
    }
    down_ = true;
    probe();
}

void OnlineGamesService::markUp() {
    if (!down_) return;
    down_ = false;
    logInfo("games: the server " + server_ + " answers again");
    // Flushing is put off until the answer that brought the news has been handled. That answer may
    // belong to the report being sent, and until its callback clears sending_, flush() would
    // return without sending anything.
    later([this] { flush(); });
}

// Schedules one health check after kProbeEvery seconds; probing_ stops several from piling up. If
// the check is not answered, call() goes through markDown(), which probes again. If it is
// answered, markUp() ends the silence.
void OnlineGamesService::probe() {
    if (probing_ || !Engine::exists()) return;
    probing_ = true;
    later([this] {
        probing_ = false;
        // Another call may have been answered during the delay, and then there is nothing left to
        // ask.
        if (!down_) return;
        call("GET", "/health", "", false, [this](const HttpAnswer& a) {
            if (!a.answered() || a.status != 200) {
                if (a.answered()) probe();  // up, but not ready yet
            }
        });
    }, kProbeEvery);
}

// Picks the text the player sees for a failed call: silence first, then the codes that have a
// translated text, then the server's own error string, and last the bare status, such as "HTTP
// 503" for a body that is not JSON.
std::string OnlineGamesService::problemText(const HttpAnswer& a) const {
    if (!a.answered()) return gamesText(GamesText::ServerDown);
    auto j = parse(a.body);
    const std::string code = j && j->is_object() ? j->value("code", "") : "";
    if (code == "bad_login") return gamesText(GamesText::BadLogin);
    if (code == "name_taken") return gamesText(GamesText::NameTaken);
    if (code == "bad_name") return gamesText(GamesText::BadName);
    if (code == "bad_password") return gamesText(GamesText::BadPassword);
    if (j && j->is_object() && j->contains("error") && (*j)["error"].is_string()) return (*j)["error"].get<std::string>();
    return cat("HTTP ", a.status);
}

// ---- Session ----

void OnlineGamesService::loadSession() {
    if (dataDir_.empty()) return;
    const std::string path = dataDir_ + "/online_session.json";
    const std::string text = readWhole(path);
    if (text.empty()) return;
    auto j = parse(text);
    try {
        if (!j || j->value("server", "") != server_) return;  // a session of another server
        Session s{j->at("token").get<std::string>(), j->at("name").get<std::string>(), j->value("id", ""),
                  j->value("expires", 0LL)};
        // Kept before the token is checked, so the sign-in form can still offer the name when the
        // token turns out to be damaged.
        lastName_ = s.name;
        // Thrown to reach the handler below, which treats a token of the wrong length like any
        // other damage.
        if (s.token.size() != 64) throw std::runtime_error("not a token");
        session_ = std::move(s);
        mirrorSignIn();
    } catch (const std::exception&) {
        logError(path + ":1: damaged session file; sign in again");
    }
}

// Takes the answer of a sign-up or sign-in and makes it the current session, in memory first and
// then on disk. On an answer without a token or player it returns with session_ unchanged, so
// callers look at session_ afterwards to learn the outcome.
void OnlineGamesService::keepSession(const std::string& body) {
    auto j = parse(body);
    if (!j || !j->is_object() || !j->contains("token") || !j->contains("player")) {
        logError("games: the server's sign-in answer has no session in it");
        return;
    }
    Session s;
    s.token = (*j)["token"].get<std::string>();
    s.expires = j->value("expires", 0LL);
    const json& p = (*j)["player"];
    s.name = p.value("name", "");
    // The id may come as a string or a number; 42 and "42" both become "42". readEntries()
    // converts ids the same way, and the two must agree or the player's own rows would not be
    // recognised.
    s.id = p.contains("id") ? (p["id"].is_string() ? p["id"].get<std::string>() : p["id"].dump()) : "";
    session_ = s;
    lastName_ = s.name;
    // The token has just come from the server, so the next authentication need not ask /v1/me.
    verified_ = true;
    if (!dataDir_.empty()) {
        json f{{"server", server_}, {"token", s.token}, {"expires", s.expires}, {"name", s.name}, {"id", s.id}};
        std::string why;
        // Mode 0600 lets only the file's owner read the token. A failed write is logged and the
        // session still works until the program ends.
        if (!writeFileAtomically(dataDir_ + "/online_session.json", f.dump() + "\n", 0600, why))
            logError("games: session not kept for the next run: " + why);
    }
    mirrorSignIn();
    logInfo("games: signed in to " + server_ + " as " + s.name);
}

// Forgets the session in memory, on disk and in the local provider. The queue is left alone: its
// reports carry the player's name and go out when that player signs in again. lastName_ also
// stays, to fill in the next sign-in form.
void OnlineGamesService::dropSession(const char* why) {
    if (!session_) return;
    logInfo(cat("games: ", session_->name, " signed out (", why, ")"));
    session_.reset();
    verified_ = false;
    if (!dataDir_.empty() && std::remove((dataDir_ + "/online_session.json").c_str()) == 0) noteDataWritten();
    local_->signOut();
}

// The local provider keeps a profile of the account's name, so its answers
// while the server is silent are the player's.
void OnlineGamesService::mirrorSignIn() {
    if (!session_) return;
    // Only a LocalGamesService has profiles to switch; another kind of provider is left as it is.
    // Comparing the names avoids a second sign-in to the same profile.
    if (auto* l = dynamic_cast<LocalGamesService*>(local_.get()); l && l->userName() != session_->name) l->signIn(session_->name);
}

// ---- Sign-in ----

void OnlineGamesService::authenticateWithStatus(SignInStatusCallback done, bool silent) {
    // Passes an answer that is already known through later(), so the caller's callback runs after
    // this function has returned, as it does for answers from the server.
    auto tell = [this, done](SignInStatus s) {
        later([done, s] {
            if (done) done(s);
        });
    };
    if (session_) {
        if (verified_ || down_) return tell(SignInStatus::SignedIn);
        call("GET", "/v1/me", "", true, [this, done, silent](const HttpAnswer& a) {
            if (a.status == 401) {
                // Drops the session before asking again, so a cancelled form leaves the player
                // signed out.
                dropSession("the session ended");
                if (silent) {
                    if (done) done(SignInStatus::Failed);
                } else {
                    askAccount("", done);
                }
                return;
            }
            // A server that does not answer keeps the session: reports wait for it.
            if (a.status == 200) {
                verified_ = true;
                flush();
            }
            // Looks at session_ again instead of assuming it, since another call's 401 may have
            // dropped it while this one was on its way.
            if (done) done(session_ ? SignInStatus::SignedIn : SignInStatus::Failed);
        });
        return;
    }
    if (silent || !Engine::exists()) {
        debug("silent sign-in: nobody is signed in");
        return tell(SignInStatus::Failed);
    }
    askAccount("", done);
}

// Shows the account form and sends what was entered to sign-up or sign-in. A refusal or a silent
// server opens the form again with the reason, so the exchange ends with a session or with the
// player cancelling; done is not called in between.
void OnlineGamesService::askAccount(const std::string& problem, SignInStatusCallback done) {
    askForAccount(lastName_, server_, problem,
                  [this, alive = std::weak_ptr<int>(alive_), done](const std::optional<AccountEntry>& entry) {
                      if (alive.expired() || !entry) {
                          if (!entry) debug("sign-in cancelled");
                          if (done) done(SignInStatus::Cancelled);
                          return;
                      }
                      // Remembered before the server answers, so a refused attempt comes back with
                      // the name already filled in.
                      lastName_ = entry->name;
                      json body{{"name", entry->name}, {"password", entry->password}};
                      call("POST", entry->create ? "/v1/signup" : "/v1/signin", body.dump(), false,
                           [this, done, create = entry->create](const HttpAnswer& a) {
                               if (a.status == 200 || a.status == 201) {
                                   keepSession(a.body);
                                   if (create) logInfo("games: account " + lastName_ + " made");
                                   // Reports this player left in the queue can go out now.
                                   flush();
                                   if (done) done(session_ ? SignInStatus::SignedIn : SignInStatus::Failed);
                                   return;
                               }
                               // Asked again, saying why; the player may cancel.
                               logInfo(cat("games: sign-in as ", lastName_, " refused: ",
                                           a.answered() ? cat("HTTP ", a.status) : a.error));
                               askAccount(problemText(a), done);
                           });
                  });
}

void OnlineGamesService::signOut() {
    if (!session_) return;
    // Has to come before dropSession(): call() copies the token into the request, and after the
    // drop there would be none to send. Nothing waits for the answer, so signing out works the
    // same with a silent server.
    call("POST", "/v1/signout", "", true, nullptr);
    dropSession("signed out");
}

// ---- Reports and the queue ----

void OnlineGamesService::reportScore(int64_t score, const std::string& leaderboard, DoneCallback done) {
    if (leaderboard.empty() || score <= 0) {
        logError("games: a score was reported without a leaderboard id or a time");
        return later([done] { if (done) done(false); });
    }
    if (!session_) {
        debug(cat("score ", score, " for ", leaderboard, " refused: not signed in"));
        return later([done] { if (done) done(false); });
    }
    // The local boards keep it too: they answer while the server is silent.
    local_->reportScore(score, leaderboard, nullptr);
    const std::string id = queue_->add(leaderboard, score, session_->name);
    // Stored before flush() or the delayed settle() can run, since both look the callback up by
    // this id.
    waiters_[id] = std::move(done);
    debug(cat("score ", score, " for ", leaderboard, " queued as ", id));
    if (down_) {
        // The local provider's answer; the report waits in the queue.
        later([this, id] { settle(id, localTakesReports()); });
        probe();
        return;
    }
    flush();
}

// What the local provider answers a report while the server is silent: it
// takes one while its profile is signed in and the internet is there (--offline: not).
bool OnlineGamesService::localTakesReports() const { return local_->authenticated() && internetReachable(); }

// Gives the game its answer for one report, at most once. An id without a waiter is normal: the
// report may come from an earlier run, or have been answered while the server was silent and been
// accepted only now.
void OnlineGamesService::settle(const std::string& id, bool ok) {
    auto it = waiters_.find(id);
    if (it == waiters_.end()) return;
    DoneCallback done = std::move(it->second);
    // Erased before the callback runs, because the callback may report another score and so change
    // waiters_.
    waiters_.erase(it);
    if (done) done(ok);
}

// Sends what is still queued, from the next frame on rather than inside the caller.
void OnlineGamesService::resume() {
    if (!queue_->items().empty()) later([this] { flush(); });
}

// Sends the oldest queued report of the signed-in player, one at a time: sending_ holds the id on
// its way, and a second flush() returns until it is cleared. After a report is taken or refused
// the answer's callback calls flush() again, which works through the queue. Extra calls do no
// harm, so it is called wherever sending may have become possible.
void OnlineGamesService::flush() {
    if (!session_ || !sending_.empty() || !Engine::exists()) return;
    const QueuedReport* next = nullptr;
    for (const QueuedReport& q : queue_->items())
        if (q.player == session_->name) {
            next = &q;
            break;
        }
    if (!next) return;
    if (down_) {
        // The game hears the local provider's answer now; the reports wait in the queue.
        std::vector<std::string> waiting;
        // The ids are copied first, because settle() erases from waiters_ and the game's callbacks
        // may add to it.
        for (const auto& [id, done] : waiters_) waiting.push_back(id);
        for (const std::string& id : waiting) settle(id, localTakesReports());
        return probe();
    }
    if (!next->achievement.empty()) return sendAchievement(*next);
    // The run's replay proves the time; it is written at the end of the frame
    // the run ended in, so a report made in that frame waits for it a little.
    std::string replay;
    int64_t claim = next->ms;
    // With no proof hook set, the report goes out at once with an empty replay.
    if (const ScoreProof& proof = gamesScoreProof()) {
        const std::string path = proof(next->board);
        ReplayData run;
        std::string why;
        const bool have = !path.empty() && loadReplay(path, run, why);
        const int64_t ran = have ? replayScore(run) : 0;
        // The replay must be at least as fast as the report. For a report of 60000 ms, a replay of
        // 58500 ms is sent with 58500 as the claim, while one of 61000 ms belongs to an older run
        // and counts as not written yet.
        if (have && ran <= next->ms) {
            replay = readWhole(path);
            // A faster run took the best's place since: that run is the proof, and its time the claim.
            claim = ran;
        } else if (proofWaits_ < kProofTries) {
            // Counts visits, not timers: a flush() from elsewhere during the wait uses up a try as
            // well. With only the timer running, 20 tries of 0.1 s make about two seconds before
            // the report goes without a replay.
            ++proofWaits_;
            // One retry timer at a time, or each flush() during the wait would start another chain
            // of them.
            if (!proofRetry_) {
                proofRetry_ = true;
                later([this] {
                    proofRetry_ = false;
                    flush();
                }, 0.1);
            }
            return;
        } else {
            logInfo(cat("games: no replay of the run behind ", next->ms, " ms on ", next->board,
                        "; sent without one"));
        }
    }
    // The next report gets its full number of tries.
    proofWaits_ = 0;
    sending_ = next->id;
    // report_id comes from the queue and stays the same when a report is sent again, so a repeat
    // can be told from a new report.
    json body{{"board", next->board}, {"ms", claim}, {"replay", base64Encode(replay)}, {"report_id", next->id}};
    // Copied because next points into the queue, which may have changed by the time the answer
    // arrives.
    const std::string id = next->id, board = next->board;
    call("POST", "/v1/scores", body.dump(), true, [this, id, board, claim](const HttpAnswer& a) {
        // Cleared before anything else, whatever the answer; while it is set, flush() sends
        // nothing.
        sending_.clear();
        if (!a.answered()) {
            // Kept; the game hears the local provider's answer.
            settle(id, localTakesReports());
            return;
        }
        auto j = parse(a.body);
        if (a.status == 200) {
            // Only a definite answer takes a report out of the queue. Silence, a 401, a 429 and
            // server errors leave it there to be sent again.
            queue_->remove(id);
            if (j && j->is_object())
                logInfo(cat("games: ", board, " ", j->value("ms", claim), " ms taken, best ", j->value("best", claim),
                            " ms, rank ", j->value("rank", 0), j->value("new_best", false) ? " (a new best)" : ""));
            settle(id, true);
            flush();
            return;
        }
        if (a.status == 401) {
            dropSession("the session ended");
            // The game is told the report failed, yet it stays queued under the player's name and
            // goes out after the next sign-in.
            settle(id, false);
            logInfo(cat("games: ", queue_->items().size(), " reports wait for the next sign-in"));
            return;
        }
        if (a.status == 429 || a.status >= 500) {
            // A 429 may say how long to wait, so one with a retryAfter of 30 is tried again after
            // 30 s. A 429 without it, or any 5xx, waits kProbeEvery.
            const double wait = a.status == 429 && a.retryAfter > 0 ? a.retryAfter : kProbeEvery;
            settle(id, false);
            later([this] { flush(); }, wait);
            return;
        }
        // Refused for good (the replay does not prove it, too large, malformed): it leaves the queue.
        queue_->remove(id);
        logInfo(cat("games: report of ", claim, " ms on ", board, " refused: ", problemText(a)));
        settle(id, false);
        flush();
    });
}

// An unlock or steps made while the server did not answer: the local
// provider told the game then; the server hears it now, once.
void OnlineGamesService::sendAchievement(const QueuedReport& q) {
    sending_ = q.id;
    // A queued entry with zero steps stands for an unlock, as unlockAchievement() stores it; 3
    // steps are sent as a step count.
    json body = q.steps > 0 ? json{{"steps", q.steps}} : json{{"unlock", true}};
    body["report_id"] = q.id;
    // Copied, since q refers to an entry of the queue that the callback below removes.
    const std::string id = q.id, what = q.achievement;
    call("POST", "/v1/achievements/" + encodePath(q.achievement), body.dump(), true, [this, id, what](const HttpAnswer& a) {
        sending_.clear();
        // The entry stays queued. call() has already gone through markDown(), and the flush in
        // markUp() sends it again. No settle() is needed here, as achievements have no entry in
        // waiters_.
        if (!a.answered()) return;
        if (a.status == 401) return dropSession("the session ended");
        if (a.status == 429 || a.status >= 500) {
            later([this] { flush(); }, a.status == 429 && a.retryAfter > 0 ? a.retryAfter : kProbeEvery);
            return;
        }
        // Both an accepted and a refused achievement leave the queue; keeping a refused one would
        // block the entries behind it.
        queue_->remove(id);
        if (a.status == 200) {
            auto j = parse(a.body);
            if (j && j->is_object()) unlocked_[what] = j->value("unlocked", false);
        } else {
            logInfo(cat("games: achievement ", what, " refused: ", problemText(a)));
        }
        flush();
    });
}

// ---- Boards ----

namespace {

// Reads a board answer into score rows, appending to out. It returns false, with nothing added, if
// the body is not an object with an entries array. When replays is given it gets one element per
// row, empty if there is none, so callers may index both lists with the same i.
bool readEntries(const std::string& body, const std::string& ownId, std::vector<LeaderboardScore>& out, int64_t* count,
                 std::vector<std::string>* replays = nullptr) {
    auto j = parse(body);
    if (!j || !j->is_object() || !j->contains("entries") || !(*j)["entries"].is_array()) return false;
    for (const json& e : (*j)["entries"]) {
        LeaderboardScore s;
        s.value = e.value("ms", int64_t{0});
        s.formatted = millisecondsText(s.value);
        s.rank = e.value("rank", 0);
        if (e.contains("player") && e["player"].is_object()) {
            const json& p = e["player"];
            s.player = p.value("name", "");
            const std::string id = p.contains("id") ? (p["id"].is_string() ? p["id"].get<std::string>() : p["id"].dump()) : "";
            // An empty ownId matches nothing; otherwise a signed-out player would own every entry
            // that has no id.
            s.own = !ownId.empty() && id == ownId;
        }
        out.push_back(std::move(s));
        if (replays) replays->push_back(e.value("replay", ""));
    }
    // If the server sends no total, the number of rows stands in for it.
    if (count) *count = j->value("count", static_cast<int64_t>(out.size()));
    return true;
}

}  // namespace

// Loads rows of one board from the server, or from the local provider when the server is silent,
// whether that was known beforehand or shows only in this call. The callback gets the same kind of
// data either way.
void OnlineGamesService::loadScores(const std::string& leaderboard, LeaderboardStart start, int rows,
                                    LeaderboardCollection collection, LeaderboardTimeSpan span, ScoreDataCallback done) {
    if (down_) return local_->loadScores(leaderboard, start, rows, collection, span, std::move(done));
    // The server keeps all-time boards; the player's own circle is the player.
    const bool mine = collection == LeaderboardCollection::Social;
    // The player's own circle needs one row; otherwise the caller's number is used, and zero or
    // less means 100.
    const int limit = mine ? 1 : rows > 0 ? rows : 100;
    std::string path = cat("/v1/boards/", encodePath(leaderboard), "?span=all&limit=", limit);
    if (start == LeaderboardStart::PlayerCentered || mine) path += "&around=me";
    call("GET", path, "", true,
         [this, leaderboard, start, rows, collection, span, mine, done](const HttpAnswer& a) {
             if (!a.answered()) return local_->loadScores(leaderboard, start, rows, collection, span, done);
             LeaderboardScoreData data;
             data.leaderboard = leaderboard;
             const std::string own = session_ ? session_->id : "";
             data.valid = a.status == 200 && readEntries(a.body, own, data.scores, &data.approximateCount);
             // A failed answer must not hand over rows, even where some had been read.
             if (!data.valid) data.scores.clear();
             if (mine) {
                 // A player without a time on the board may get somebody else's row from the
                 // server, so rows that are not the player's are removed. The count then becomes 0
                 // or 1 instead of the whole board's.
                 data.scores.erase(std::remove_if(data.scores.begin(), data.scores.end(),
                                                  [](const LeaderboardScore& s) { return !s.own; }),
                                   data.scores.end());
                 data.approximateCount = static_cast<int64_t>(data.scores.size());
             }
             debug(cat("loaded ", data.scores.size(), " scores of ", leaderboard, a.status == 200 ? "" : cat(" (HTTP ", a.status, ")")));
             if (done) done(data);
         });
}

void OnlineGamesService::loadTopRuns(const std::string& leaderboard, int rows, RunsCallback done) {
    if (down_) return later([done] { if (done) done({}); });
    call("GET", cat("/v1/boards/", encodePath(leaderboard), "/top?limit=", rows > 0 ? rows : 10, "&replays=1"), "", true,
         [this, done, leaderboard](const HttpAnswer& a) {
             std::vector<LeaderboardRun> runs;
             std::vector<LeaderboardScore> scores;
             std::vector<std::string> replays;
             if (a.status == 200 && readEntries(a.body, session_ ? session_->id : "", scores, nullptr, &replays)) {
                 for (size_t i = 0; i < scores.size(); ++i) {
                     LeaderboardRun r{scores[i], {}};
                     // A replay that cannot be decoded leaves the run in the list with an empty
                     // replay, not with a partly decoded one.
                     if (!base64Decode(replays[i], r.replay)) r.replay.clear();
                     runs.push_back(std::move(r));
                 }
             }
             debug(cat("loaded ", runs.size(), " runs of ", leaderboard));
             if (done) done(runs);
         });
}

// ---- Screens ----

std::string OnlineGamesService::boardTitle(const std::string& id) const {
    std::vector<std::string> titles;
    if (titles_) titles = titles_(storedLanguage());
    auto at = std::find(boards_.begin(), boards_.end(), id);
    const size_t i = static_cast<size_t>(at - boards_.begin());
    return at != boards_.end() && i < titles.size() ? titles[i] : id;
}

// Shows one board in detail, or with an empty id a list of all boards with the player's best on
// each. If the server is silent the local provider shows its own screen instead.
void OnlineGamesService::showLeaderboards(const std::string& leaderboard) {
    if (!Engine::exists()) return;
    if (down_) return local_->showLeaderboards(leaderboard);
    const std::string footnote =
        session_ ? overlayText(OverlayText::BestTimesOf, session_->name) : overlayText(OverlayText::NotSignedIn);
    if (!leaderboard.empty()) {
        // One board: the top ten, and the player's own row wherever it is;
        // a run with its replay can be picked to race as a ghost.
        call("GET", cat("/v1/boards/", encodePath(leaderboard), "/top?span=all&limit=10&replays=1"), "", true,
             [this, leaderboard, footnote](const HttpAnswer& a) {
                 if (!a.answered()) return local_->showLeaderboards(leaderboard);
                 OverlayContent c;
                 c.title = boardTitle(leaderboard);
                 std::vector<LeaderboardScore> top;
                 std::vector<std::string> replays;
                 // The result is not needed: on a bad answer both lists stay empty and the screen
                 // opens without entries.
                 readEntries(a.body, session_ ? session_->id : "", top, nullptr, &replays);
                 bool ownShown = false;
                 for (size_t i = 0; i < top.size(); ++i) {
                     const LeaderboardScore& s = top[i];
                     OverlayContent::Row row{cat(s.rank, ".  ", s.player), s.formatted};
                     if (s.own) row.color = kOwn;
                     LeaderboardRun run{s, {}};
                     // A row can be picked only if racing is set up, the run is someone else's and
                     // its replay decodes to something. The decoding fills run.replay, so it has
                     // to happen before the lambda copies run.
                     if (gamesRaceRun() && !s.own && base64Decode(replays[i], run.replay) && !run.replay.empty())
                         row.press = [leaderboard, run] {
                             // The overlay closes only if the race was accepted; otherwise the
                             // player stays on the board.
                             if (gamesRaceRun() && gamesRaceRun()(leaderboard, run))
                                 if (Object* o = findServiceOverlay("GamesOverlay")) o->get<ServiceOverlay>()->Close();
                         };
                     ownShown = ownShown || s.own;
                     c.rows.push_back(std::move(row));
                 }
                 auto j = parse(a.body);
                 // Adds the player's row when it is not among the top ten: someone ranked 57th
                 // appears as an eleventh row starting "57.".
                 if (!ownShown && session_ && j && j->is_object() && j->contains("me") && (*j)["me"].is_object()) {
                     const json& me = (*j)["me"];
                     OverlayContent::Row row{cat(me.value("rank", 0), ".  ", session_->name),
                                             millisecondsText(me.value("ms", int64_t{0}))};
                     row.color = kOwn;
                     c.rows.push_back(std::move(row));
                 }
                 if (c.rows.empty()) c.lines.push_back("\xE2\x80\x94");
                 const bool pickable = std::any_of(c.rows.begin(), c.rows.end(), [](const auto& r) { return bool(r.press); });
                 if (pickable) c.lines.push_back(gamesText(GamesText::RaceHint));
                 c.footnote = footnote;
                 openServiceOverlay("GamesOverlay", c);
                 debug(cat("showing ", leaderboard, " (", top.size(), " rows)"));
             });
        return;
    }
    // Every board, with the player's best on each: one call per board, shown once all are in.
    struct Gather {
        std::vector<std::string> values;
        size_t left = 0;
        bool failed = false;
    };
    // Shared by the callbacks of all the calls, so it lives until the last of them has run.
    auto g = std::make_shared<Gather>();
    // A board keeps this placeholder if the server answers with an error or has no time of the
    // player's on it.
    g->values.assign(boards_.size(), "\xE2\x80\x94");
    g->left = boards_.size();
    // Handled apart because the loop below would make no call, and the screen is opened by the
    // last call's answer.
    if (boards_.empty()) {
        OverlayContent c;
        c.title = overlayText(OverlayText::Leaderboards);
        c.lines.push_back(overlayText(OverlayText::NoLeaderboards));
        c.footnote = footnote;
        openServiceOverlay("GamesOverlay", c);
        return;
    }
    for (size_t i = 0; i < boards_.size(); ++i) {
        call("GET", cat("/v1/boards/", encodePath(boards_[i]), "?span=all&limit=1&around=me"), "", true,
             [this, g, i, footnote](const HttpAnswer& a) {
                 // One silent answer is enough to show the local boards instead, but only after
                 // the last call is in, so the screen opens once.
                 if (!a.answered()) g->failed = true;
                 auto j = a.status == 200 ? parse(a.body) : std::nullopt;
                 if (session_ && j && j->is_object() && j->contains("me") && (*j)["me"].is_object())
                     g->values[i] = millisecondsText((*j)["me"].value("ms", int64_t{0}));
                 // Answers may come in any order; each writes its own slot, and the one that
                 // brings the count to zero opens the screen.
                 if (--g->left > 0) return;
                 if (g->failed) return local_->showLeaderboards("");
                 OverlayContent c;
                 c.title = overlayText(OverlayText::Leaderboards);
                 for (size_t k = 0; k < boards_.size(); ++k) c.rows.push_back({boardTitle(boards_[k]), g->values[k]});
                 c.footnote = footnote;
                 openServiceOverlay("GamesOverlay", c);
                 debug(cat("showing ", boards_.size(), " leaderboards"));
             });
    }
}

// Lists the defined achievements with the server's state for each. Ids the server knows but
// achievements_ does not are not drawn, though their state still goes into unlocked_.
void OnlineGamesService::showAchievements() {
    if (!Engine::exists()) return;
    if (down_ || !session_) return local_->showAchievements();
    call("GET", "/v1/achievements", "", true, [this](const HttpAnswer& a) {
        if (!a.answered()) return local_->showAchievements();
        std::map<std::string, std::pair<bool, int>> have;
        auto j = a.status == 200 ? parse(a.body) : std::nullopt;
        if (j && j->is_object() && j->contains("achievements") && (*j)["achievements"].is_array())
            for (const json& e : (*j)["achievements"])
                have[e.value("id", "")] = {e.value("unlocked", false), e.value("steps", 0)};
        // Keeps the shared record current, so a later unlock or step on something already unlocked
        // is not announced as new.
        for (const auto& [id, state] : have) unlocked_[id] = state.first;
        OverlayContent c;
        c.title = overlayText(OverlayText::Achievements);
        c.rowStep = 48;
        const size_t language = static_cast<size_t>(languageColumn());
        for (const AchievementDef& d : achievements_) {
            auto it = have.find(d.id);
            OverlayContent::Row row;
            // Text is picked by language column; a definition with too few columns shows its id
            // and an empty description.
            row.label = language < d.title.size() ? d.title[language] : d.id;
            row.detail = language < d.description.size() ? d.description[language] : "";
            if (it != have.end() && it->second.first) {
                row.value = "\xE2\x9C\x93";
            } else {
                const int steps = it == have.end() ? 0 : it->second.second;
                // Achievements with several steps show progress, such as "3 / 10"; those with one
                // step or none show the locked text.
                row.value = d.steps > 1 ? cat(steps, " / ", d.steps) : gamesText(GamesText::Locked);
                row.color = kLockedColor;
            }
            c.rows.push_back(std::move(row));
        }
        if (c.rows.empty()) c.lines.push_back(overlayText(OverlayText::NoAchievements));
        c.footnote = session_ ? session_->name : overlayText(OverlayText::NotSignedIn);
        openServiceOverlay("GamesOverlay", c);
    });
}

// ---- Achievements ----

void OnlineGamesService::unlockAchievement(const std::string& id, AchievementCallback done) {
    if (session_ && down_) {
        queue_->addAchievement(id, 0, session_->name);
        probe();
    }
    if (!session_ || down_) return local_->unlockAchievement(id, std::move(done));
    call("POST", "/v1/achievements/" + encodePath(id), json{{"unlock", true}}.dump(), true,
         [this, id, done](const HttpAnswer& a) {
             // Silent: the local provider answers (and tells whether this unlocked it);
             // the server hears it from the queue once it answers again.
             if (!a.answered()) {
                 if (session_) queue_->addAchievement(id, 0, session_->name);
                 return local_->unlockAchievement(id, done);
             }
             // The local copy is updated without a callback, so the game hears one answer, the
             // server's.
             local_->unlockAchievement(id, nullptr);
             auto j = a.status == 200 ? parse(a.body) : std::nullopt;
             const bool ok = j && j->is_object();
             // Has to be worked out before unlocked_ is updated on the next line, or a fresh
             // unlock would look like an old one.
             const bool now = ok && j->value("unlocked", false) && !unlocked_[id];
             if (ok) unlocked_[id] = j->value("unlocked", false);
             if (done) done(ok, now);
         });
}

// Takes the same three routes as unlockAchievement(), with a number of steps.
void OnlineGamesService::incrementAchievement(const std::string& id, int steps, AchievementCallback done) {
    // Only positive steps may be queued: sendAchievement() reads zero as an unlock. Zero or fewer
    // steps go to the local provider alone.
    if (session_ && down_ && steps > 0) {
        queue_->addAchievement(id, steps, session_->name);
        probe();
    }
    if (!session_ || down_ || steps <= 0) return local_->incrementAchievement(id, steps, std::move(done));
    call("POST", "/v1/achievements/" + encodePath(id), json{{"steps", steps}}.dump(), true,
         [this, id, steps, done](const HttpAnswer& a) {
             if (!a.answered()) {
                 if (session_) queue_->addAchievement(id, steps, session_->name);
                 return local_->incrementAchievement(id, steps, done);
             }
             local_->incrementAchievement(id, steps, nullptr);
             auto j = a.status == 200 ? parse(a.body) : std::nullopt;
             const bool ok = j && j->is_object();
             // True when these steps completed the achievement: the server now says unlocked and
             // unlocked_ did not yet.
             const bool now = ok && j->value("unlocked", false) && !unlocked_[id];
             if (ok) unlocked_[id] = j->value("unlocked", false);
             if (done) done(ok, now);
         });
}

// Copies are kept for the screens here before the originals move on to the local provider, which
// shows its own screens while the server is silent.
void OnlineGamesService::setBoards(std::vector<std::string> boards, LeaderboardTitles titles) {
    boards_ = boards;
    titles_ = titles;
    local_->setBoards(std::move(boards), std::move(titles));
}

void OnlineGamesService::setDefinitions(std::vector<AchievementDef> achievements, std::vector<RivalTime> rivals) {
    achievements_ = achievements;
    // Rival times are used by the local provider only, so no copy of them is kept here.
    local_->setDefinitions(std::move(achievements), std::move(rivals));
}

}  // namespace kb
