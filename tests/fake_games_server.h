// A small games server for the online service's tests: it speaks the games
// server's HTTP API (server/API.md) from memory on a loopback port, takes any
// replay as proof (it keeps what it was sent, for the test to look at), and
// can be stopped and started again on the same port (the server down and up).
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace test {

// Keeps accounts, sessions, runs and achievements in plain containers that a test may read or fill
// directly, and serves them through httplib handlers. The constructor registers the routes, binds
// the port and starts the listening thread. A handler that needs a player looks up the request's
// bearer token in the sessions that signing up or in has filled, then reads or changes the shared
// containers. One mutex guards them: the handlers and public methods that touch them take it,
// while the private helpers expect their caller to hold it already.
class FakeGamesServer {
public:
    struct Report {
        // Reports are built by position from a braced list, so the order of these fields and of ms
        // matters.
        std::string player, board, replay, reportId;  // replay as sent: base64
        int64_t ms = 0;
    };
    struct Account {
        std::string id, name, password;
    };

    // port 0: any free one.
    explicit FakeGamesServer(int port = 0) {
        // One request a connection: a stopped server lets go at once.
        server_.set_keep_alive_max_count(1);
        // The handlers must be in place before the listening thread starts, as httplib looks them
        // up without a lock.
        routes();
        // Binding here rather than in the thread makes the port known before any request. A failed
        // bind leaves -1, and start() then does nothing.
        if (port > 0) port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
        else port_ = server_.bind_to_any_port("127.0.0.1");
        start();
    }
    // A joinable std::thread must not be destroyed, and the handlers use the members, so the
    // thread ends before they go.
    ~FakeGamesServer() { stop(); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // The server down: nothing listens on its port.
    void stop() {
        // Makes a second stop harmless, such as the destructor's after a test's own. The join
        // waits for handlers still running, so call release() first if score reports are being
        // held.
        if (!thread_.joinable()) return;
        server_.stop();
        thread_.join();
    }
    // Up again on the same port, with what it held.
    void start() {
        if (thread_.joinable()) return;
        if (!server_.is_valid() || port_ <= 0) return;
        if (stopped_) {
            // A stopped server lets go of its socket: listen again on the same port.
            thread_ = std::thread([this] { server_.listen("127.0.0.1", port_); });
        } else {
            thread_ = std::thread([this] { server_.listen_after_bind(); });
        }
        // Set at the first start, so each later one takes the listen() branch. The loop below
        // returns only once the server runs, so a request may follow at once.
        stopped_ = true;
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // What it holds; guarded by the mutex when read while it runs.
    std::mutex mutex;
    // Accounts are only ever appended by this class, and an id is the place in the list counted
    // from 1, as text.
    std::vector<Account> accounts;
    std::map<std::string, std::string> sessions;   // token -> player id
    std::vector<Report> records;                   // one per report taken (a report id taken once)
    int scorePosts = 0;                            // every POST /v1/scores it received
    std::map<std::string, std::map<std::string, int64_t>> best;  // board -> player id -> ms
    std::map<std::string, std::string> bestReplay;               // board + "/" + player id -> base64
    std::map<std::string, std::pair<bool, int>> achievements;    // player id + "/" + achievement id
    std::set<std::string> achievementReports;                    // player id + "/" + report id taken
    int achievementPosts = 0;
    // Scripted answers: a score report refused with this reason (empty: taken).
    std::string refuseWith;
    // Score reports wait here until released (a report on its way); received counts them.
    bool holdScores = false;
    // Counts reports that got past the session check and refuseWith, resent ones too, whether or
    // not holdScores was set. It never goes down, so a test can wait on heldChanged for it to
    // reach a number.
    int held = 0;
    std::condition_variable heldChanged;

    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        holdScores = false;
        heldChanged.notify_all();
    }
    size_t recordCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return records.size();
    }
    int posts() {
        std::lock_guard<std::mutex> lock(mutex);
        return scorePosts;
    }
    // Unlike signup, this checks neither the name nor the password, and it opens no session.
    std::string addAccount(const std::string& name, const std::string& password) {
        std::lock_guard<std::mutex> lock(mutex);
        std::string id = std::to_string(accounts.size() + 1);
        accounts.push_back({id, name, password});
        return id;
    }
    // A run on a board for a player of its own (the rows of other players).
    void addBest(const std::string& board, const std::string& name, int64_t ms, const std::string& replay = "") {
        // addAccount() takes the mutex itself and std::mutex is not recursive, so this call has to
        // come before the lock.
        std::string id = addAccount(name, "password");
        std::lock_guard<std::mutex> lock(mutex);
        best[board][id] = ms;
        bestReplay[board + "/" + id] = replay;
    }

private:
    using json = nlohmann::json;
    static void error(httplib::Response& res, int status, const std::string& code, const std::string& message) {
        res.status = status;
        res.set_content(json{{"error", message}, {"code", code}}.dump(), "application/json");
    }
    // The player of the request's bearer token ("" for none or unknown).
    std::string player(const httplib::Request& req) {
        std::string h = req.get_header_value("Authorization");
        // The scheme must open the header exactly as written here; the token is what follows its 7
        // characters.
        if (h.rfind("Bearer ", 0) != 0) return "";
        auto it = sessions.find(h.substr(7));
        return it == sessions.end() ? "" : it->second;
    }
    // The pointer goes into the accounts vector, so it holds only until an account is added; use
    // it under the same lock.
    const Account* account(const std::string& id) {
        for (auto& a : accounts)
            if (a.id == id) return &a;
        return nullptr;
    }
    json session(const Account& a) {
        static const char* hex = "0123456789abcdef";
        std::string token;
        // Tokens are predictable, 64 hex digits worked out from the number of sessions and the
        // length of the id.
        for (int i = 0; i < 64; ++i) token += hex[(sessions.size() * 7 + static_cast<size_t>(i) * 13 + a.id.size()) % 16];
        // The session count goes into the first two digits, low one first, so that tokens made at
        // different counts below 256 differ: with 18 sessions held, the token starts with "21".
        token[0] = hex[sessions.size() % 16];
        token[1] = hex[(sessions.size() / 16) % 16];
        sessions[token] = a.id;
        return {{"token", token}, {"expires", 4102444800LL}, {"player", {{"id", a.id}, {"name", a.name}}}};
    }
    // The board's rows, best first, with their ranks.
    std::vector<std::pair<std::string, int64_t>> ranked(const std::string& board) {
        // Indexing creates the board if it is missing, so an unknown board gives an empty list and
        // not an error.
        std::vector<std::pair<std::string, int64_t>> rows(best[board].begin(), best[board].end());
        // Equal times keep the map's order, which is by id as text ("10" before "2"), and still
        // get different ranks.
        std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.second < b.second; });
        return rows;
    }
    void routes() {
        server_.Get("/health", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ok":true,"postgres":true,"redis":true})", "application/json");
        });
        // Builds the handler for both routes. It captures create by value because sign itself is
        // gone once routes() returns.
        auto sign = [this](bool create) {
            return [this, create](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard<std::mutex> lock(mutex);
                json b = json::parse(req.body, nullptr, false);
                std::string name = b.value("name", ""), password = b.value("password", "");
                if (name.size() < 3) return error(res, 400, "bad_name", "a name has 3 to 20 characters");
                if (password.size() < 8) return error(res, 400, "bad_password", "a password has 8 to 128 bytes");
                for (auto& a : accounts)
                    if (a.name == name) {
                        if (create) return error(res, 409, "name_taken", "that name is taken");
                        // Leaves the loop for the 401 below, so a wrong password and an unknown
                        // name get the same answer.
                        if (a.password != password) break;
                        res.set_content(session(a).dump(), "application/json");
                        return;
                    }
                if (!create) return error(res, 401, "bad_login", "wrong name or password");
                accounts.push_back({std::to_string(accounts.size() + 1), name, password});
                res.status = 201;
                res.set_content(session(accounts.back()).dump(), "application/json");
            };
        };
        server_.Post("/v1/signup", sign(true));
        server_.Post("/v1/signin", sign(false));
        server_.Post("/v1/signout", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            std::string h = req.get_header_value("Authorization");
            if (h.size() > 7) sessions.erase(h.substr(7));
            res.status = 204;
        });
        server_.Get("/v1/me", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            const Account* a = account(player(req));
            if (!a) return error(res, 401, "bad_session", "sign in again");
            res.set_content(json{{"player", {{"id", a->id}, {"name", a->name}}}}.dump(), "application/json");
        });
        server_.Post("/v1/scores", [this](const httplib::Request& req, httplib::Response& res) {
            // A unique_lock, because the wait further down has to let go of the mutex for
            // release() and other requests to get in.
            std::unique_lock<std::mutex> lock(mutex);
            ++scorePosts;
            const std::string who = player(req);
            if (who.empty()) return error(res, 401, "bad_session", "sign in again");
            json b = json::parse(req.body, nullptr, false);
            // The player comes from the token, never from the body. The default int64_t{0} also
            // sets the type that value() returns; a plain 0 would narrow the time to int.
            Report r{who, b.value("board", ""), b.value("replay", ""), b.value("report_id", ""), b.value("ms", int64_t{0})};
            bool known = false;
            // A report id is known only for the player who sent it, and an empty id never matches,
            // so reports without one are all recorded.
            for (auto& x : records) known = known || (!r.reportId.empty() && x.reportId == r.reportId && x.player == who);
            // Refusing before anything is stored leaves the report id unused: the same report is
            // taken if sent again once refuseWith is empty.
            if (!refuseWith.empty()) return error(res, 422, "replay_refused", refuseWith);
            if (!known) {
                records.push_back(r);
                auto& mine = best[r.board];
                auto it = mine.find(who);
                // Only a strictly lower time replaces the best: after 900, another 900 keeps the
                // first replay and 850 brings its own.
                if (it == mine.end() || r.ms < it->second) {
                    mine[who] = r.ms;
                    bestReplay[r.board + "/" + who] = r.replay;
                }
            }
            // The report is already stored here, so while its answer is held a test can see it in
            // records and best.
            ++held;
            heldChanged.notify_all();
            heldChanged.wait(lock, [this] { return !holdScores; });
            // Ranked after the wait, so runs that came in meanwhile count towards the rank.
            auto rows = ranked(r.board);
            int rank = 0;
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].first == who) rank = static_cast<int>(i) + 1;
            res.set_content(json{{"ms", r.ms}, {"step", 0}, {"best", best[r.board][who]}, {"rank", rank}, {"new_best", !known}}.dump(),
                            "application/json");
        });
        server_.Get(R"(/v1/boards/([^/]+)/top)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            const std::string board = req.matches[1];
            board_(req, res, board, true);
        });
        // The pattern has to match the whole path and takes no slash, so a path ending in /top
        // does not land here.
        server_.Get(R"(/v1/boards/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            board_(req, res, req.matches[1], false);
        });
        server_.Get("/v1/achievements", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            const std::string who = player(req);
            if (who.empty()) return error(res, 401, "bad_session", "sign in again");
            json list = json::array();
            // The slash belongs to the prefix: without it player 1 would also be given the entries
            // of player 10.
            for (auto& [key, st] : achievements)
                if (key.rfind(who + "/", 0) == 0)
                    list.push_back({{"id", key.substr(who.size() + 1)}, {"unlocked", st.first}, {"steps", st.second}});
            res.set_content(json{{"achievements", list}}.dump(), "application/json");
        });
        server_.Post(R"(/v1/achievements/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            const std::string who = player(req);
            if (who.empty()) return error(res, 401, "bad_session", "sign in again");
            json b = json::parse(req.body, nullptr, false);
            ++achievementPosts;
            // The first post for an achievement creates its entry, locked and with no steps.
            auto& st = achievements[who + "/" + std::string(req.matches[1])];
            // A report id taken before changes nothing.
            const std::string rid = b.value("report_id", "");
            // insert() tells whether the id is new. The key leaves out the achievement, so one
            // report id counts once for a player across all of them; a post without an id always
            // counts.
            if (rid.empty() || achievementReports.insert(who + "/" + rid).second) {
                if (b.value("unlock", false)) st.first = true;
                st.second += b.value("steps", 0);
                // Any achievement unlocks at three steps in total, say 2 and then 1, and nothing
                // here locks it again.
                if (st.second >= 3) st.first = true;
            }
            res.set_content(json{{"id", std::string(req.matches[1])}, {"unlocked", st.first}, {"steps", st.second}}.dump(),
                            "application/json");
        });
    }
    void board_(const httplib::Request& req, httplib::Response& res, const std::string& board, bool replays) {
        // No session is needed to read a board; without one, no row matches and "me" stays null.
        const std::string who = player(req);
        const int limit = req.has_param("limit") ? std::stoi(req.get_param_value("limit")) : 10;
        auto rows = ranked(board);
        json entries = json::array();
        json me = nullptr;
        size_t first = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].first == who) {
                me = {{"rank", i + 1}, {"ms", rows[i].second}};
                // Puts the player's row mid-window: with limit 5 and i = 7, first is 7 - 2 = 5, so
                // ranks 6 to 10 are sent and the player is 8th. Near the top, the window starts at
                // the first row.
                if (req.get_param_value("around") == "me") first = i > static_cast<size_t>(limit) / 2 ? i - limit / 2 : 0;
            }
        for (size_t i = first; i < rows.size() && i < first + static_cast<size_t>(limit); ++i) {
            const Account* a = account(rows[i].first);
            // The rank is the place on the whole board, not in the window. The "?" covers a row
            // put into best without an account.
            json e{{"rank", i + 1}, {"player", {{"id", rows[i].first}, {"name", a ? a->name : "?"}}}, {"ms", rows[i].second}};
            if (replays) e["replay"] = bestReplay[board + "/" + rows[i].first];
            entries.push_back(e);
        }
        // The count is of all the board's rows, however few the limit let through.
        res.set_content(json{{"board", board}, {"version", "test"}, {"entries", entries}, {"me", me}, {"count", rows.size()}}.dump(),
                        "application/json");
    }

    httplib::Server server_;
    int port_ = -1;
    // True from the first start() on, even while the server runs: the socket bound by the
    // constructor serves only once.
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace test
