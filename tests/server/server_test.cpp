// The online games server against a real PostgreSQL and a real Redis, which
// ./test starts (tools/services.sh) and names in KNOBBY_TEST_POSTGRES and
// KNOBBY_TEST_REDIS. Every test has a database and a Redis key prefix of its
// own, and real replays ridden by the game from the levels' winning scripts.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <httplib.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <pqxx/pqxx>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/play/replay_file.h"
#include "results/gpgs_ids.h"
#include "server/accounts.h"
#include "server/checks.h"
#include "server/server.h"
#include "tests/server/scratch_services.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An unset variable reads as an empty string, because a std::string made from a null pointer is
// undefined. Callers therefore need only one test, empty(), for both unset and empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The file is opened in binary mode since replays are later compared byte for byte. A file that
// cannot be opened gives an empty string and no error, so callers check for emptiness where it
// matters.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string base64(const std::string& bytes) {
    // libsodium's encoded length counts the closing NUL that sodium_bin2base64 writes: 3 bytes
    // need 4 characters and the NUL, so out starts 5 long. The text itself holds no NUL, so
    // cutting at strlen leaves the 4 characters.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string unbase64(const std::string& text) {
    // Four base64 characters decode to at most three bytes, so a buffer as long as the text is
    // always large enough. The decoder puts the true length in n, and the string is cut to it
    // afterwards.
    std::string out(text.size(), '\0');
    size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &n, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(n);
    return out;
}

// A replay the game rode: the level's winning script played headless, its last run's file.
struct Ridden {
    // The replay file's whole content, as it would be uploaded; empty when the ride left no file.
    std::string bytes;
    // The run time the replay holds, rounded to whole milliseconds, which is the unit the server
    // reports and stores.
    int64_t ms = 0;
    // The step at which the replay says the run ended; the server's "step" answer must equal it.
    uint64_t step = 0;
};

// Runs the game as a separate process and reads back the replay it leaves. Failures are added to
// the test's result without stopping it, as a function that returns a value cannot use the ASSERT
// macros, so a failed ride can come back with empty bytes.
Ridden ride(const std::string& level, const std::string& script) {
    const std::string dir = fs::temp_directory_path() / ("knobby-server-ride-" + level + "-" + std::to_string(::getpid()));
    // The directory's name holds only the level and the process id, so the two rides of level1 in
    // one process share it. Clearing it first keeps one ride from reading the other's replay.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string scriptFile = dir + "/run.script";
    // The stream is a temporary that ends with this statement, so the script is flushed and closed
    // before the game is started to read it.
    std::ofstream(scriptFile) << script;
    const std::string cmd = std::string(KNOBBY_BIN) + " --headless --data-dir " + dir + "/data --scene " + level + " --script " +
                            scriptFile + " >/dev/null 2>&1";
    Ridden r;
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    r.bytes = readFile(dir + "/data/replays/" + level + ".last.replay");
    kb::ReplayData d;
    std::string why;
    if (!kb::decodeReplay(r.bytes, d, why)) ADD_FAILURE() << level << ": " << why;
    // The float is widened before it is multiplied, then rounded to the nearest: a run time of
    // 12.3456 s becomes 12346 ms, where a plain cast would give 12345.
    r.ms = std::llround(static_cast<double>(d.runTime) * 1000.0);
    r.step = d.endStep;
    fs::remove_all(dir);
    return r;
}

// The replay with its fields changed and its checksum put right (a forger's tool).
std::string reworked(const std::string& bytes, const std::function<void(kb::ReplayData&)>& change) {
    kb::ReplayData d;
    std::string why;
    // A replay that does not decode fails the test here, since a change made to a half-read replay
    // would prove nothing about the server.
    EXPECT_TRUE(kb::decodeReplay(bytes, d, why)) << why;
    change(d);
    return kb::encodeReplay(d);
}

// The game's first achievement that fills up step by step, and its count.
std::pair<std::string, int> fillingAchievement() {
    // Reads the same achievements file that the server is given through its assets directory, so
    // the tests follow the game's data and do not fix an id or a count of their own.
    const std::string text = readFile(std::string(KNOBBY_ASSETS) + "/games/achievements.txt");
    std::istringstream in(text);
    std::string current;
    for (std::string l; std::getline(in, l);) {
        // The word and its space are 12 characters, so the id starts at 12 and runs to the next
        // space. With no further space the length is huge and substr stops at the line's end. The
        // id is kept until a steps line below it claims it.
        if (l.rfind("achievement ", 0) == 0) current = l.substr(12, l.find(' ', 12) - 12);
        // The steps line must begin with exactly two spaces; with the word and the space after it
        // that makes 8 characters, so "  steps 10" gives 10. The first such line ends the search.
        if (l.find("  steps ") == 0) return {current, std::atoi(l.c_str() + 8)};
    }
    // No achievement with steps gives an empty id and 0, which the tests that need one turn into a
    // failure by asserting on the id or the count.
    return {"", 0};
}

// Levels count from 1 and the list from 0, so board(1) is all[0]. The list is static because a
// reference into it is returned. The index is not checked: a level must be between 1 and the
// list's size.
const std::string& board(int level) {
    static const std::vector<std::string> all = results::GPGSIds::all();
    return all[static_cast<size_t>(level - 1)];
}

// An answer taken apart for the tests. Status 0 with a null body means that no answer came, and a
// null body with a real status means that the body was empty, as with a 204.
struct Reply {
    int status = 0;
    json body;
    std::string retryAfter;
};

// Fixture that gives each test its own database, key prefix and server, while the ridden replays
// are shared by the suite. SetUp does not start the server: a test first changes config_ as it
// needs, then calls startServer(), and only after that do post(), get() and the helpers over them
// have a client to work with.
class ServerTest : public ::testing::Test {
protected:
    // Rides are slow, so they are made once and shared; tests must copy them before changing a
    // byte. They stay empty when no PostgreSQL is named or when a ride fails, which is why the
    // tests assert on them before they use them.
    static inline Ridden level1, level2, level1Slower;
    static void SetUpTestSuite() {
        // sodium_init returns 1 when the library is already initialised, which is no error, so
        // only a negative result stops the run.
        if (sodium_init() < 0) std::abort();
        // Without the services SetUp will skip or fail every test, so the time for the rides is
        // saved.
        if (env("KNOBBY_TEST_POSTGRES").empty()) return;
        level1 = ride("level1", readFile(std::string(KNOBBY_ASSETS) + "/scripts/level1.win"));
        level2 = ride("level2", readFile(std::string(KNOBBY_ASSETS) + "/scripts/level2.win"));
        // A breather on the way: a win, slower.
        level1Slower = ride("level1", "0 press Gas\n8 release Gas\n10 press Gas\n60 quit\n");
    }

    // A fatal failure or a skip here keeps the test's body from running, but TearDown still runs,
    // so it has to cope with services that were not opened.
    void SetUp() override {
        if (const std::string why = test::ScratchServices::missing(); !why.empty()) {
            if (test::ScratchServices::mustRun()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        services_.open("");
    }

    void TearDown() override {
        // The server goes first so that nothing is still using the database when close() drops it
        // with FORCE. After a skip both steps do nothing: server_ is null, and close() returns at
        // once when no database was opened.
        server_.reset();
        if (const std::string error = services_.close(); !error.empty()) ADD_FAILURE() << error;
    }

    // Every key of this test's prefix gone: Redis forgets the boards.
    void dropRedisKeys() { ASSERT_TRUE(services_.dropRedisKeys()); }

    // Also serves as a restart: the database and the Redis keys stay, and the new server takes
    // config_ as it is at that moment. The old server is destroyed before the new one is built, so
    // the two do not overlap on one database.
    void startServer() {
        server_.reset();
        server_ = std::make_unique<server::GamesServer>(config_);
        server_->start();
        // config_.port is left at 0, so each start may land on another port and the client has to
        // be made anew from the port the server really got.
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        // A score report is answered only after its replay has been checked, which can take longer
        // than httplib's short default read timeout.
        client_->set_read_timeout(120, 0);
    }

    // Every call made through post(), postRaw() and get() passes here, so each also checks that an
    // answer came and that a body, if there is one, is declared as JSON and parses.
    Reply result(const httplib::Result& res) {
        Reply r;
        if (!res) {
            ADD_FAILURE() << "no answer: " << httplib::to_string(res.error());
            return r;
        }
        r.status = res->status;
        r.retryAfter = res->get_header_value("Retry-After");
        if (!res->body.empty()) {
            EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << res->body;
            // The last argument turns off exceptions: text that does not parse gives a discarded
            // value, which the next line reports together with the text.
            r.body = json::parse(res->body, nullptr, false);
            EXPECT_FALSE(r.body.is_discarded()) << "not JSON: " << res->body;
        }
        return r;
    }
    httplib::Headers auth(const std::string& token) {
        // An empty token sends no Authorization header at all, and not an empty one; this is how
        // the tests call as nobody.
        return token.empty() ? httplib::Headers{} : httplib::Headers{{"Authorization", "Bearer " + token}};
    }
    Reply post(const std::string& path, const json& body, const std::string& token = "") {
        return result(client_->Post(path.c_str(), auth(token), body.dump(), "application/json"));
    }
    // Sends the text exactly as given, for bodies that are not JSON and that post() could not
    // produce from a json value.
    Reply postRaw(const std::string& path, const std::string& body, const std::string& token = "") {
        return result(client_->Post(path.c_str(), auth(token), body, "application/json"));
    }
    Reply get(const std::string& path, const std::string& token = "") { return result(client_->Get(path.c_str(), auth(token))); }

    // A new player's token.
    std::string signUp(const std::string& name, const std::string& password = "a good password") {
        Reply r = post("/v1/signup", {{"name", name}, {"password", password}});
        // EXPECT is used because the function returns a value. A refusal that carries no token
        // gives an empty one, so the calls that follow would go out unsigned and fail as 401.
        EXPECT_EQ(r.status, 201) << r.body.dump();
        return r.body.value("token", "");
    }
    // A score report; with reportId, under that id (as the game's queue sends it).
    Reply report(const std::string& token, int level, int64_t ms, const std::string& bytes,
                 const std::optional<json>& reportId = std::nullopt) {
        // ms is only the time claimed and is sent apart from the replay, so a test can make the
        // two disagree.
        return post("/v1/scores", scoreBody(level, ms, bytes, reportId), token);
    }
    // Builds the body without sending it, so that a test can keep a list of bodies, or post one
    // body from several threads.
    static json scoreBody(int level, int64_t ms, const std::string& bytes, const std::optional<json>& reportId = std::nullopt) {
        json body = {{"board", board(level)}, {"ms", ms}, {"replay", base64(bytes)}};
        // The id is a json value inside an optional so that the tests can tell two things apart:
        // nullopt leaves the key out, while a json null, number or list is sent as it is to see it
        // refused.
        if (reportId) body["report_id"] = *reportId;
        return body;
    }
    // Uses a connection of its own beside the server's, so it sees only what the server has
    // committed. It commits as well, since one test changes rows through it.
    pqxx::result sql(const std::string& query) {
        pqxx::connection c(config_.postgres);
        pqxx::work w(c);
        pqxx::result r = w.exec(query);
        w.commit();
        return r;
    }

    test::ScratchServices services_;
    // A reference into services_, which must therefore be declared first. A change takes effect at
    // the next startServer().
    server::Config& config_ = services_.config;
    std::unique_ptr<server::GamesServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

// ---- Accounts and sessions ----

TEST(ServerAccounts, NamesAndPasswordsAreCheckedForTheirForm) {
    // The bool says whether the name is acceptable. Lengths run from 3 to 20: "Bo" is too short
    // and "Ann" just long enough, 20 letters pass and 21 do not. Letters of other scripts pass,
    // while outer spaces, control characters, signs and broken UTF-8 do not.
    const std::vector<std::pair<std::string, bool>> names = {
        {"Ann", true}, {"Bo", false}, {"a_rider-2 x", true}, {std::string(20, 'x'), true}, {std::string(21, 'x'), false},
        {"Ёжик", true}, {"ライダー", true}, {"Zoë Ørsted", true},
        {" Ann", false}, {"Ann ", false}, {"Ann!", false}, {"a\tb", false}, {"An\nn", false}, {"A<b>", false},
        {"x\xff\xfey", false}, {"\xc0\xaf" "ab", false},  // not UTF-8, an overlong '/'
        {"ab\u2028", false}, {"ab\u00d7", false},          // a line separator, a sign
    };
    for (const auto& [name, ok] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(server::nameProblem(name).empty(), ok) << server::nameProblem(name);
    }
    // The limits are tried from both sides: 5 characters are too few and 8 are enough, 128 are
    // allowed and 129 are not. An empty string means that there is no problem.
    EXPECT_NE(server::passwordProblem("short"), "");
    EXPECT_EQ(server::passwordProblem("eight ch"), "");
    EXPECT_EQ(server::passwordProblem(std::string(128, 'p')), "");
    EXPECT_NE(server::passwordProblem(std::string(129, 'p')), "");
    // Names that differ only in case share one key; this is what makes "aNN" a taken name once
    // "Ann" has signed up.
    EXPECT_EQ(server::nameKey("AnN_B"), server::nameKey("ann_b"));

    const std::string stored = server::hashPassword("a good password");
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("a good password"), std::string::npos);
    EXPECT_TRUE(server::checkPassword(stored, "a good password"));
    // Only the last letter differs, so a check that compared just the beginning of the password
    // would be caught.
    EXPECT_FALSE(server::checkPassword(stored, "a good passwore"));
    EXPECT_NE(server::hashPassword("a good password"), stored) << "each hash has its own salt";

    const std::string a = server::newToken(), b = server::newToken();
    EXPECT_TRUE(server::validToken(a));
    EXPECT_NE(a, b);
    // A valid token is 64 lower-case hex digits. The bad ones each miss that in one way: nothing
    // at all, 63 digits, 65 digits, a letter beyond f, and capitals.
    for (const std::string& bad : {std::string(), a.substr(1), a + "0", std::string(64, 'g'), std::string(64, 'A')})
        EXPECT_FALSE(server::validToken(bad)) << bad;
}

TEST_F(ServerTest, APlayerSignsUpSignsInAndOutAndTheStoreKeepsNoSecret) {
    startServer();
    Reply health = get("/health");
    EXPECT_EQ(health.status, 200);
    // The whole body is compared, so a field added to or taken from the health answer fails here
    // too.
    EXPECT_EQ(health.body, json({{"ok", true}, {"postgres", true}, {"redis", true}}));

    Reply up = post("/v1/signup", {{"name", "Ann"}, {"password", "a good password"}});
    ASSERT_EQ(up.status, 201) << up.body.dump();
    const std::string token = up.body["token"];
    EXPECT_TRUE(server::validToken(token));
    EXPECT_EQ(up.body["player"]["name"], "Ann");
    // The expiry is set by the server and the expected value is computed a little later by the
    // test, so a difference of up to 5 seconds is allowed.
    EXPECT_NEAR(up.body["expires"].get<double>(), static_cast<double>(std::time(nullptr) + config_.sessionSeconds), 5);
    EXPECT_EQ(get("/v1/me", token).body["player"], up.body["player"]);

    struct Case {
        const char* what;
        json body;
        int status;
        const char* code;
    };
    // Each body breaks one rule only, so the code in the answer can have just one cause: the taken
    // names come with a good password, and the bad passwords with a free name. "An" has 2
    // characters, one below the limit.
    const std::vector<Case> refused = {
        {"the same name", {{"name", "Ann"}, {"password", "another password"}}, 409, "name_taken"},
        {"the same name in other case", {{"name", "aNN"}, {"password", "another password"}}, 409, "name_taken"},
        {"a short name", {{"name", "An"}, {"password", "another password"}}, 400, "bad_name"},
        {"a short password", {{"name", "Bob"}, {"password", "short"}}, 400, "bad_password"},
        {"no password", {{"name", "Bob"}}, 400, "bad_request"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        Reply r = post("/v1/signup", c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body["code"], c.code);
        EXPECT_FALSE(r.body.value("error", "").empty());
    }
    EXPECT_EQ(postRaw("/v1/signup", "{not json").body["code"], "bad_json");

    // A wrong password and an unknown name get the one answer.
    Reply wrong = post("/v1/signin", {{"name", "Ann"}, {"password", "a good passworx"}});
    Reply unknown = post("/v1/signin", {{"name", "Nobody"}, {"password", "a good password"}});
    EXPECT_EQ(wrong.status, 401);
    // The whole bodies are compared, not only their codes, so an answer cannot tell whether a name
    // exists.
    EXPECT_EQ(wrong.body, unknown.body);
    EXPECT_EQ(wrong.body["code"], "bad_login");

    // Signing in finds the account whatever the case of the name, and the answer carries the name
    // as it was spelled at sign-up, "Ann" and not "ann".
    Reply in = post("/v1/signin", {{"name", "ann"}, {"password", "a good password"}});
    ASSERT_EQ(in.status, 200);
    const std::string second = in.body["token"];
    EXPECT_NE(second, token) << "each sign-in is a session of its own";
    EXPECT_EQ(in.body["player"]["name"], "Ann");

    // Sent through client_ directly because the call has no body to dump; the 204 comes back
    // empty, and result() then leaves the Reply's body null.
    EXPECT_EQ(result(client_->Post("/v1/signout", auth(token), "", "application/json")).status, 204);
    EXPECT_EQ(get("/v1/me", token).status, 401) << "a session signed out is over";
    EXPECT_EQ(get("/v1/me", token).body["code"], "bad_session");
    EXPECT_EQ(get("/v1/me", second).status, 200) << "the other one goes on";
    // Three ways of having no session get the same status: a token of the right form that was not
    // issued, a text that is no token at all, and no header.
    EXPECT_EQ(get("/v1/me", std::string(64, 'a')).status, 401);
    EXPECT_EQ(get("/v1/me", "not-a-token").status, 401);
    EXPECT_EQ(get("/v1/me").status, 401);

    // The database holds neither the password nor a token.
    pqxx::result stored = sql("SELECT password FROM players");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(std::string(stored[0][0].c_str()).rfind("$argon2id$", 0), 0u);
    // The stored bytes are turned into hex because a token is itself hex text; a token that had
    // been stored as its plain bytes would then show up as equal.
    for (const auto& row : sql("SELECT encode(token_hash, 'hex') FROM sessions")) {
        EXPECT_NE(row[0].as<std::string>(), second);
        EXPECT_NE(row[0].as<std::string>(), token);
    }
}

// A page of a listed origin (the browser version served from another site)
// may call the server: its preflight is answered and every answer names its
// origin. Another origin, or a server that lists none, adds nothing.
TEST_F(ServerTest, PagesOfListedOriginsMayCallTheServerAndNoOthers) {
    struct Case {
        const char* what;
        std::vector<std::string> listed;
        std::string origin;
        bool allowed;
    };
    // An origin is matched as a whole, by scheme, host and port, so the same host with :8443 added
    // counts as another origin.
    const std::vector<Case> cases = {
        {"a listed origin", {"http://127.0.0.1:9000", "https://game.example"}, "https://game.example", true},
        {"an origin that is not listed", {"https://game.example"}, "https://evil.example", false},
        {"a listed origin on another port", {"https://game.example"}, "https://game.example:8443", false},
        {"no origins listed (the default)", {}, "https://game.example", false},
        {"a call without an origin", {"https://game.example"}, "", false},
    };
    // The index gives each case a new player name, Ann0 to Ann4. The server is started afresh for
    // each case, but the database is the test's one, where a repeated name would be answered 409.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        config_.corsOrigins = c.listed;
        startServer();
        httplib::Headers origin;
        // A case without an origin sends no Origin header, as a native client would, and not an
        // empty one.
        if (!c.origin.empty()) origin.emplace("Origin", c.origin);

        // The preflight of a signed-in report.
        httplib::Headers preflight = origin;
        preflight.emplace("Access-Control-Request-Method", "POST");
        // Browsers list the header names of a preflight in lower case, and the answer's names are
        // looked for below in their usual spelling. Header names do not depend on case, so the two
        // agree.
        preflight.emplace("Access-Control-Request-Headers", "authorization,content-type");
        auto pre = client_->Options("/v1/scores", preflight);
        // The raw result is used here and not Reply, since Reply does not carry the headers this
        // test is about.
        ASSERT_TRUE(pre);
        if (c.allowed) {
            EXPECT_EQ(pre->status, 204);
            EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), c.origin);
            EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
            const std::string headers = pre->get_header_value("Access-Control-Allow-Headers");
            EXPECT_NE(headers.find("Authorization"), std::string::npos) << headers;
            EXPECT_NE(headers.find("Content-Type"), std::string::npos) << headers;
        } else {
            // The status is left open for an origin that is not listed. What keeps a browser from
            // making the call is the missing headers, so they are what is checked.
            EXPECT_FALSE(pre->has_header("Access-Control-Allow-Origin"));
            EXPECT_FALSE(pre->has_header("Access-Control-Allow-Headers"));
        }

        // The calls themselves, answered as ever, with the origin when it is allowed.
        auto up = client_->Post("/v1/signup", origin, json({{"name", "Ann" + std::to_string(i)}, {"password", "a good password"}}).dump(),
                                "application/json");
        ASSERT_TRUE(up);
        // The sign-up works for an unlisted origin too: the server answers as usual and only
        // leaves out the header, and it is the browser that then withholds the answer from the
        // page.
        EXPECT_EQ(up->status, 201) << up->body;
        auto missing = client_->Get("/v1/boards/no-such-board", origin);
        ASSERT_TRUE(missing);
        // An error answer needs the header as much as a good one, or the page could not read why
        // its call failed.
        EXPECT_EQ(missing->status, 404);
        for (const httplib::Result* r : {&up, &missing}) {
            EXPECT_EQ((*r)->has_header("Access-Control-Allow-Origin"), c.allowed);
            if (c.allowed) {
                EXPECT_EQ((*r)->get_header_value("Access-Control-Allow-Origin"), c.origin);
                // Browsers hide Retry-After from a page's script unless it is exposed, and the
                // page needs it to know how long to wait after a 429.
                EXPECT_EQ((*r)->get_header_value("Access-Control-Expose-Headers"), "Retry-After");
            }
        }
        server_.reset();
    }
}

TEST_F(ServerTest, ASessionEndsAtItsExpiry) {
    config_.sessionSeconds = 1;
    startServer();
    const std::string token = signUp("Ann");
    EXPECT_EQ(get("/v1/me", token).status, 200);
    // The session lasts 1 second; 2.1 seconds leave more than one whole second over, so times cut
    // to whole seconds do not matter.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    Reply late = get("/v1/me", token);
    EXPECT_EQ(late.status, 401);
    EXPECT_EQ(late.body["code"], "bad_session");
    EXPECT_EQ(post("/v1/signin", {{"name", "Ann"}, {"password", "a good password"}}).status, 200) << "signing in again works";
}

// ---- Reports proven by their replays ----

TEST_F(ServerTest, AReportedRunIsStoredWithTheTimeAndStepItsReplayGivesAndOnlyOnce) {
    ASSERT_FALSE(level1.bytes.empty());
    startServer();
    const std::string ann = signUp("Ann");
    // Claimed a few ms off (a client's rounding): the replay's time is the one kept.
    Reply r = report(ann, 1, level1.ms + 3, level1.bytes);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["ms"], level1.ms);
    EXPECT_EQ(r.body["step"], level1.step);
    EXPECT_EQ(r.body["best"], level1.ms);
    EXPECT_EQ(r.body["rank"], 1);
    EXPECT_EQ(r.body["new_best"], true);

    // The same run again (a client resending its queue): no second entry.
    Reply again = report(ann, 1, level1.ms, level1.bytes);
    ASSERT_EQ(again.status, 200);
    // The same time again is not a new best: equal does not count as better.
    EXPECT_EQ(again.body["new_best"], false);
    EXPECT_EQ(again.body["best"], level1.ms);

    Reply b = get("/v1/boards/" + board(1), ann);
    ASSERT_EQ(b.status, 200);
    EXPECT_EQ(b.body["count"], 1);
    // The version is worked out here from the same assets the server was given, so both sides must
    // arrive at the same text.
    EXPECT_EQ(b.body["version"], kb::physicsVersion(KNOBBY_ASSETS, "level1"));
    ASSERT_EQ(b.body["entries"].size(), 1u);
    EXPECT_EQ(b.body["entries"][0]["player"]["name"], "Ann");
    EXPECT_EQ(b.body["entries"][0]["ms"], level1.ms);
    EXPECT_EQ(b.body["me"], json({{"rank", 1}, {"ms", level1.ms}}));
    // On a json object that is not const, [] gives null for a key that is absent, so this holds
    // whether the server leaves "me" out or sends it as null.
    EXPECT_EQ(get("/v1/boards/" + board(1)).body["me"], nullptr) << "no player, no \"me\"";
    EXPECT_EQ(sql("SELECT count(*) FROM runs")[0][0].as<int>(), 1);
    EXPECT_EQ(sql("SELECT count(*) FROM replays")[0][0].as<int>(), 1);

    // The top runs come with their replays, byte for byte: the world record's ghost.
    Reply top = get("/v1/boards/" + board(1) + "/top?limit=3&replays=1");
    ASSERT_EQ(top.status, 200);
    ASSERT_EQ(top.body["entries"].size(), 1u);
    EXPECT_EQ(unbase64(top.body["entries"][0]["replay"]), level1.bytes);
    // Without replays=1 the entry has no "replay" key at all, which keeps ordinary board answers
    // small.
    EXPECT_FALSE(get("/v1/boards/" + board(1) + "/top").body["entries"][0].contains("replay"));
    EXPECT_EQ(get("/v1/boards/" + board(2)).body["count"], 0) << "another level's board holds nothing";
}

TEST_F(ServerTest, AForgedReportIsRefusedWithItsReasonAndChangesNothing) {
    ASSERT_FALSE(level1.bytes.empty());
    ASSERT_FALSE(level2.bytes.empty());
    // The limits are lowered so that small bodies can exceed them, one at a time. Base64 grows
    // data by a third: 70 KiB of padding becomes about 93 KiB, over the 64 KiB for a replay but
    // within the 128 KiB for a body as long as the replay itself is small. 200 KiB becomes about
    // 267 KiB and exceeds the body's limit.
    config_.maxReplayBytes = 64u << 10;
    config_.maxBodyBytes = 128u << 10;
    // Raised so that the many reports sent within this test's minute are answered for what they
    // contain and not with 429.
    config_.reportsPerMinutePlayer = 100;
    startServer();
    const std::string ann = signUp("Ann");
    std::string flipped = level1.bytes;
    // Flips a single bit in the middle of the file and leaves the checksum as it was, so the
    // content no longer matches it.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
    // The file's own time made faster, its checksum put right: the replay still rides as it did.
    const std::string faster = reworked(level1.bytes, [](kb::ReplayData& d) { d.runTime -= 3; });
    // The same, saying its frames were long: the allowance for two frame clocks grows with that.
    const std::string slowFrames = reworked(level1.bytes, [](kb::ReplayData& d) {
        d.runTime -= 3;
        // The line goes in front of the inputs, which themselves stay unchanged.
        d.inputs = "# longest frame 9.0000 s\n" + d.inputs;
    });
    // The winning inputs cut short, the file still saying it won.
    const std::string cut = reworked(level1.bytes, [](kb::ReplayData& d) {
        // The cut is looked for from one third of the way and made after the next line break, so
        // no input line is left half. With 900 characters of inputs and a line break at 310, the
        // first 311 are kept and the quit line is added after them.
        d.inputs = d.inputs.substr(0, d.inputs.find('\n', d.inputs.size() / 3) + 1) + "12.0000 @600 quit\n";
    });
    // The text has the form of a real version and names the right level, so only its values
    // differ; the next replay has no version at all.
    const std::string otherPhysics = reworked(level1.bytes, [](kb::ReplayData& d) { d.physics = "box2d 2.4.0 level1:0123456789abcdef"; });
    const std::string unknownPhysics = reworked(level1.bytes, [](kb::ReplayData& d) { d.physics = ""; });
    // Only the stated outcome changes. The inputs would still win, so the refusal rests on what
    // the file says of itself.
    const std::string lost = reworked(level1.bytes, [](kb::ReplayData& d) { d.outcome = kb::ReplayData::Lost; });
    struct Case {
        const char* what;
        int level;
        int64_t claim;
        std::string bytes;
        int status;
        const char* code;
        // The beginning of the expected error text; whatever follows it, such as times or details,
        // is left free.
        const char* reason;
    };
    // Where the file's own time was made 3 seconds faster, the claim is lowered by 3000 ms as
    // well. Claim and file then agree, and only riding the inputs again can show the difference.
    const std::vector<Case> cases = {
        {"a replay of another level", 1, level2.ms, level2.bytes, 422, "replay_refused", "the replay is a run of level2, not of level1"},
        {"a claim faster than the replay", 1, level1.ms - 2000, level1.bytes, 422, "replay_refused", "the claimed time"},
        {"a claim slower than the replay", 1, level1.ms + 2000, level1.bytes, 422, "replay_refused", "the claimed time"},
        {"a damaged file", 1, level1.ms, flipped, 422, "replay_refused", "the replay file does not read (damaged"},
        {"not a replay at all", 1, level1.ms, "0 press Gas\n", 422, "replay_refused", "the replay file does not read (not a replay"},
        {"a file whose time is faster than its ride", 1, level1.ms - 3000, faster, 422, "replay_refused",
         "the replay does not end as its file says: the run time"},
        {"a faster time in a file that says its frames took seconds", 1, level1.ms - 3000, slowFrames, 422, "replay_refused",
         "the replay does not end as its file says: the run time"},
        {"a file that says it won on inputs cut short", 1, level1.ms, cut, 422, "replay_refused", "the replay does not finish the level"},
        {"a lost run", 1, level1.ms, lost, 422, "replay_refused", "the replay does not finish the level"},
        {"another version of the level", 1, level1.ms, otherPhysics, 422, "replay_refused", "recorded with another version of the level"},
        {"a file that does not say its version", 1, level1.ms, unknownPhysics, 422, "replay_refused",
         "recorded with another version of the level"},
        {"a replay over the size limit", 1, level1.ms, level1.bytes + std::string(70u << 10, 'x'), 413, "too_large", "the replay is too large"},
        {"a body over the size limit", 1, level1.ms, level1.bytes + std::string(200u << 10, 'x'), 413, "too_large", "the request is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = report(ann, c.level, c.claim, c.bytes);
        EXPECT_EQ(r.status, c.status) << r.body.dump();
        EXPECT_EQ(r.body.value("code", ""), c.code);
        // rfind with position 0 looks only at the start of the text, so 0 means that the error
        // begins with the reason.
        EXPECT_EQ(r.body.value("error", "").rfind(c.reason, 0), 0u) << r.body.dump();
    }
    // Calls that do not read.
    EXPECT_EQ(report("", 1, level1.ms, level1.bytes).status, 401);
    EXPECT_EQ(post("/v1/scores", {{"board", "NOSUCHBOARD"}, {"ms", 1}, {"replay", base64(level1.bytes)}}, ann).status, 404);
    EXPECT_EQ(post("/v1/scores", {{"board", board(1)}, {"ms", "fast"}, {"replay", base64(level1.bytes)}}, ann).body["code"], "bad_request");
    // Text that is not base64 is turned away as "bad_replay" before any check, unlike the cases
    // above, whose bytes decode but do not hold up as a replay of the run.
    EXPECT_EQ(post("/v1/scores", {{"board", board(1)}, {"ms", 1}, {"replay", "!!not base64!!"}}, ann).body["code"], "bad_replay");

    EXPECT_EQ(get("/v1/boards/" + board(1)).body["count"], 0) << "nothing refused is on the board";
    EXPECT_EQ(sql("SELECT count(*) FROM runs")[0][0].as<int>(), 0);
    // And the true run still goes through afterwards.
    EXPECT_EQ(report(ann, 1, level1.ms, level1.bytes).status, 200);
}

TEST_F(ServerTest, ReportsBeyondTheMinutesAllowanceAreToldToSlowDown) {
    // Traced: Ann's first two reports are checked and her third gets 429 by her own limit of 2.
    // Bob's first then makes three for the address, and his second is turned away by the address's
    // limit. This works out only because Ann's refused third is not counted for the address.
    config_.reportsPerMinutePlayer = 2;
    config_.reportsPerMinuteAddress = 3;
    startServer();
    const std::string ann = signUp("Ann"), bob = signUp("Bob");
    // Refused reports count too: a check costs the server the same.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(report(ann, 1, 1, "junk").status, 422);
    Reply slow = report(ann, 1, 1, "junk");
    EXPECT_EQ(slow.status, 429);
    EXPECT_EQ(slow.body["code"], "slow_down");
    const int wait = std::atoi(slow.retryAfter.c_str());
    // The allowance is per minute, so the wait told to the client must be at least a second, to be
    // of use, and at most 60.
    EXPECT_TRUE(wait >= 1 && wait <= 60) << slow.retryAfter;
    // Another player from the same address: one more, then the address's allowance is used up.
    EXPECT_EQ(report(bob, 1, 1, "junk").status, 422);
    EXPECT_EQ(report(bob, 1, 1, "junk").status, 429);
}

// ---- Boards: ranks, versions, restarts ----

TEST_F(ServerTest, ARankAmongManyPlayersComesFromTheBoardRebuiltAtStart) {
    ASSERT_FALSE(level1.bytes.empty());
    // The test's database is created empty; this first start makes the tables that the rows below
    // are written into.
    startServer();
    const std::string version = kb::physicsVersion(KNOBBY_ASSETS, "level1");
    // 300 players already on the board (straight into the record), their times
    // 20 ms apart around the true run; a time of an older version of the level too.
    {
        pqxx::connection c(config_.postgres);
        pqxx::work w(c);
        // One made-up replay row that all the inserted runs refer to; its content does not matter,
        // as these runs go around the check.
        w.exec("INSERT INTO replays (hash, bytes) VALUES ('\\x00', '\\x00')");
        for (int i = 0; i < 300; ++i) {
            const int64_t id = w.exec_params1("INSERT INTO players (name, name_key, password) VALUES ($1, $2, 'x') RETURNING id",
                                              "rider " + std::to_string(i), "rider " + std::to_string(i))[0].as<int64_t>();
            // Rider i has the time ms - 3000 + 20 * i + 7. Rider 149 is thus 13 ms faster than the
            // true run and rider 150 is 7 ms slower, so riders 0 to 149 come before Ann. The 7
            // keeps every rider's time from being equal to hers, so no tie blurs the rank.
            w.exec_params("INSERT INTO runs (board, version, player, ms, step, replay) VALUES ($1, $2, $3, $4, 1, '\\x00')",
                          board(1), version, id, level1.ms - 3000 + 20 * i + 7);
            // The first rider also gets a time of 1 ms under an older version. If the boards mixed
            // versions, it would show up as the best entry and in the count.
            if (i == 0)
                w.exec_params("INSERT INTO runs (board, version, player, ms, step, replay) VALUES ($1, 'box2d 0.0.1 level1:old', $2, 1, 1, '\\x00')",
                              board(1), id);
        }
        w.commit();
    }
    startServer();  // the boards are read again from the record
    const std::string ann = signUp("Ann");
    Reply r = report(ann, 1, level1.ms, level1.bytes);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    // 150 riders (times ms-3000+7 ... ms-20+7) are faster.
    EXPECT_EQ(r.body["rank"], 151);

    Reply top = get("/v1/boards/" + board(1) + "?limit=5", ann);
    // 300 riders and Ann make 301; the row of the older version would make it 302 if it were
    // counted as an entry.
    EXPECT_EQ(top.body["count"], 301) << "the older version's time is not on this board";
    ASSERT_EQ(top.body["entries"].size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(top.body["entries"][i]["rank"], i + 1);
        EXPECT_EQ(top.body["entries"][i]["ms"], level1.ms - 3000 + 20 * i + 7);
        EXPECT_EQ(top.body["entries"][i]["player"]["name"], "rider " + std::to_string(i));
    }
    EXPECT_EQ(top.body["me"], json({{"rank", 151}, {"ms", level1.ms}}));

    Reply around = get("/v1/boards/" + board(1) + "?limit=5&around=me", ann);
    ASSERT_EQ(around.status, 200);
    ASSERT_EQ(around.body["entries"].size(), 5u);
    // Five entries around rank 151 put Ann in the middle, at index 2, with two on each side: 149,
    // 150, 151, 152, 153.
    EXPECT_EQ(around.body["entries"][0]["rank"], 149);
    EXPECT_EQ(around.body["entries"][2]["player"]["name"], "Ann");
    EXPECT_EQ(around.body["entries"][4]["rank"], 153);
    EXPECT_EQ(get("/v1/boards/" + board(1) + "?around=me").status, 401) << "around whom?";
    EXPECT_EQ(get("/v1/boards/NOSUCH").status, 404);
    // A value of span that the server does not know is refused and not ignored, so a client does
    // not take the board it gets for something else.
    EXPECT_EQ(get("/v1/boards/" + board(1) + "?span=weekly").status, 400);
}

TEST_F(ServerTest, AfterARestartWithRedisEmptiedTheBoardsAreWholeAndAResentReportIsNotCountedTwice) {
    ASSERT_FALSE(level1.bytes.empty());
    startServer();
    const std::string ann = signUp("Ann"), bob = signUp("Bob");
    ASSERT_EQ(report(ann, 1, level1.ms, level1.bytes).status, 200);
    // The server is stopped before the keys are dropped, so it cannot write any back, and the next
    // start has only PostgreSQL to build the boards from.
    server_.reset();
    dropRedisKeys();  // Redis lost everything: it is only a cache of the record
    startServer();
    Reply b = get("/v1/boards/" + board(1), ann);
    EXPECT_EQ(b.body["count"], 1);
    EXPECT_EQ(b.body["me"], json({{"rank", 1}, {"ms", level1.ms}}));
    // The session survived the restart; the client's queue sends the same run again.
    Reply resent = report(ann, 1, level1.ms, level1.bytes);
    // Ann's token from before the restart is still accepted, so sessions too are kept outside the
    // server's memory and the dropped Redis keys.
    ASSERT_EQ(resent.status, 200);
    EXPECT_EQ(resent.body["new_best"], false);
    EXPECT_EQ(resent.body["rank"], 1);
    // Bob's run of the same replay is his, ranked beside Ann's.
    ASSERT_EQ(report(bob, 1, level1.ms, level1.bytes).status, 200);
    b = get("/v1/boards/" + board(1));
    // Two players may hold the same replay: the runs are counted per player, while the file's
    // bytes are shared between them.
    EXPECT_EQ(b.body["count"], 2);
    EXPECT_EQ(sql("SELECT count(*) FROM runs")[0][0].as<int>(), 2);
    EXPECT_EQ(sql("SELECT count(*) FROM replays")[0][0].as<int>(), 1) << "one replay file, stored once";
}

TEST_F(ServerTest, ReportsOfOnePlayerAtOnceLeaveTheFasterTimeInTheRecordAndOnTheBoard) {
    // The test means nothing unless the two runs differ in time, so this is checked first; it also
    // fails when a ride came back empty.
    ASSERT_GT(level1Slower.ms, level1.ms);
    // With more than one worker the checks of a player's two runs can end in either order, which
    // is the race this test is about.
    config_.workers = 4;
    startServer();
    // Each player sends a fast and a slow run at the same moment, from two connections.
    std::vector<std::string> tokens;
    for (int i = 0; i < 6; ++i) tokens.push_back(signUp("rider " + std::to_string(i)));
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    // Read once before the threads start, so that they do not reach into the fixture's server_.
    const int port = server_->port();
    for (const std::string& token : tokens)
        for (const Ridden* run : {&level1Slower, &level1}) {
            // token and run are copied because these loop variables move on while the thread is
            // running. The rest is taken by reference, which holds because every thread is joined
            // before the test ends.
            threads.emplace_back([&, token, run] {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(120, 0);
                json body = {{"board", board(1)}, {"ms", run->ms}, {"replay", base64(run->bytes)}};
                auto res = c.Post("/v1/scores", {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
                if (res && res->status == 200) ++answered;
            });
        }
    for (auto& t : threads) t.join();
    // Six players with two runs each. The slower run is answered 200 as well, whether it arrives
    // first or second; it just does not stay.
    EXPECT_EQ(answered, 12);
    for (const auto& row : sql("SELECT ms FROM runs")) EXPECT_EQ(row[0].as<int64_t>(), level1.ms) << "the record keeps the faster";
    const Reply top = get("/v1/boards/" + board(1) + "?limit=10");
    EXPECT_EQ(top.body["entries"].size(), tokens.size());
    for (const json& e : top.body["entries"]) EXPECT_EQ(e["ms"], level1.ms);
    // Each best run's own replay: the faster one, and no replay kept that no run names.
    EXPECT_EQ(sql("SELECT count(*) FROM replays WHERE hash NOT IN (SELECT replay FROM runs)")[0][0].as<int>(), 0);
}

// ---- Achievements ----

TEST_F(ServerTest, AchievementsUnlockAndFillUpStepByStep) {
    startServer();
    const std::string ann = signUp("Ann");
    Reply list = get("/v1/achievements", ann);
    ASSERT_EQ(list.status, 200);
    ASSERT_FALSE(list.body["achievements"].empty());
    // The list holds achievements the player has not touched yet, locked and at 0 steps, and it
    // starts with first_level.
    EXPECT_EQ(list.body["achievements"][0], json({{"id", "first_level"}, {"unlocked", false}, {"steps", 0}}));
    EXPECT_EQ(post("/v1/achievements/first_level", {{"unlock", true}}, ann).body["unlocked"], true);
    // One that fills up: steps add up to its count and no further.
    const auto [filling, total] = fillingAchievement();
    ASSERT_FALSE(filling.empty()) << "the game has an achievement that fills up";
    Reply one = post("/v1/achievements/" + filling, {{"steps", 1}}, ann);
    EXPECT_EQ(one.body, json({{"id", filling}, {"unlocked", total <= 1}, {"steps", 1}}));
    // The steps asked for go past the count on purpose. With a count of 10, the 1 already there
    // and 15 more would make 16, but the answer stops at 10 and is unlocked.
    Reply all = post("/v1/achievements/" + filling, {{"steps", total + 5}}, ann);
    EXPECT_EQ(all.body, json({{"id", filling}, {"unlocked", true}, {"steps", total}}));
    EXPECT_EQ(post("/v1/achievements/no_such_thing", {{"unlock", true}}, ann).status, 404);
    EXPECT_EQ(post("/v1/achievements/" + filling, {{"steps", -1}}, ann).status, 400);
    EXPECT_EQ(post("/v1/achievements/" + filling, {{"steps", 1}}).status, 401);
    Reply after = get("/v1/achievements", signUp("Bob"));
    EXPECT_EQ(after.body["achievements"][0]["unlocked"], false) << "each player's own";
}

// ---- Reports sent again under their ids ----

const std::string kReportA = "0123456789abcdef0123456789abcdef";
// The ids are 32 lower-case hex digits and differ from one another, so reports under them must be
// kept apart.
const std::string kReportB = "fedcba9876543210fedcba9876543210";
const std::string kReportC = "00000000000000000000000000000c0c";

TEST_F(ServerTest, AScoreReportSentAgainUnderItsIdAnswersAsTheFirstTimeAndCountsOnce) {
    ASSERT_GT(level1Slower.ms, level1.ms);
    ASSERT_FALSE(level2.bytes.empty());
    config_.reportsPerMinutePlayer = 100;
    startServer();
    const std::string ann = signUp("Ann");
    // The slower run goes first so that both reports are a new best when they arrive, and the
    // first one's answer is already out of date when it is sent again.
    const Reply first = report(ann, 1, level1Slower.ms, level1Slower.bytes, kReportA);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["new_best"], true);
    ASSERT_EQ(report(ann, 1, level1.ms, level1.bytes, kReportB).status, 200);
    // Refused: a claim the replay disagrees with.
    const Reply refused = report(ann, 2, level2.ms + 5000, level2.bytes, kReportC);
    ASSERT_EQ(refused.status, 422) << refused.body.dump();

    // Whatever a copy carries, its id's first answer is the answer; nothing changes.
    struct Case {
        const char* what;
        std::string id;
        json body;
        // A reference to the stored first answer, either first or refused; both are declared
        // before the list and outlive it.
        const Reply& first;
    };
    // The first case shows the point: by then Ann's best is the faster time, yet the copy must
    // still be answered with the slower time and new_best true, which only a stored answer can
    // give. A refusal is held in the same way, even when the copy would now pass.
    const std::vector<Case> cases = {
        {"the slower run again, after a faster one", kReportA, scoreBody(1, level1Slower.ms, level1Slower.bytes, kReportA), first},
        {"its id in capitals", "", scoreBody(1, level1Slower.ms, level1Slower.bytes, "0123456789ABCDEF0123456789ABCDEF"), first},
        {"another level's run under a taken id", kReportA, scoreBody(2, level2.ms, level2.bytes, kReportA), first},
        {"the refused report again", kReportC, scoreBody(2, level2.ms + 5000, level2.bytes, kReportC), refused},
        {"the refused report again, its claim put right", kReportC, scoreBody(2, level2.ms, level2.bytes, kReportC), refused},
        {"another replay under the refused report's id", kReportC, scoreBody(2, level2.ms, "not a replay", kReportC), refused},
    };
    // The same checks run twice, before and after the restart. Sending the copies must leave no
    // trace, so the counts at the end are equal both times.
    auto again = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Reply r = post("/v1/scores", c.body, ann);
            EXPECT_EQ(r.status, c.first.status);
            EXPECT_EQ(r.body, c.first.body);
        }
        EXPECT_EQ(get("/v1/boards/" + board(1), ann).body["me"], json({{"rank", 1}, {"ms", level1.ms}}));
        EXPECT_EQ(get("/v1/boards/" + board(2)).body["count"], 0) << "the refused run stays off the board";
        // One run is left from three reports: the faster one took the slower one's place, and the
        // third was refused.
        EXPECT_EQ(sql("SELECT count(*) FROM runs")[0][0].as<int>(), 1);
        // The refused report is kept with the two accepted ones, since its answer has to be
        // repeated as well.
        EXPECT_EQ(sql("SELECT count(*) FROM reports")[0][0].as<int>(), 3);
    };
    again();
    // The answers are the record's: they outlast the server and Redis.
    server_.reset();
    dropRedisKeys();
    startServer();
    again();
    // Another player's report under the same id is a report of its own.
    const Reply bob = report(signUp("Bob"), 1, level1.ms, level1.bytes, kReportA);
    EXPECT_EQ(bob.status, 200);
    EXPECT_EQ(bob.body["new_best"], true);
    // Bob's time equals Ann's, and equal times do not share a rank here: Ann, who was there first,
    // stays at 1. That he gets an answer of his own shows that an id counts per player.
    EXPECT_EQ(bob.body["rank"], 2);
}

TEST_F(ServerTest, AchievementStepsSentAgainUnderTheirIdAreAddedOnce) {
    const auto [filling, total] = fillingAchievement();
    // The steps reach 3 in this test, so a count of at least 4 keeps the achievement locked and
    // the sum clear of its upper limit.
    ASSERT_GE(total, 4) << "the game has an achievement that fills up";
    startServer();
    const std::string ann = signUp("Ann");
    const std::string path = "/v1/achievements/" + filling;
    const Reply one = post(path, {{"steps", 1}, {"report_id", kReportA}}, ann);
    EXPECT_EQ(one.body, json({{"id", filling}, {"unlocked", false}, {"steps", 1}}));
    EXPECT_EQ(post(path, {{"steps", 1}, {"report_id", kReportA}}, ann).body, one.body) << "the first answer again";
    const Reply two = post(path, {{"steps", 1}, {"report_id", kReportB}}, ann);
    EXPECT_EQ(two.body["steps"], 2) << "another id is another report";
    EXPECT_EQ(post(path, {{"steps", 1}}, ann).body["steps"], 3) << "steps without an id are added as they come";
    // The total is 3 by now, but the copy still answers 2, the total at the time the report was
    // first taken.
    EXPECT_EQ(post(path, {{"steps", 1}, {"report_id", kReportB}}, ann).body, two.body);
    // An unlock under a taken id unlocks nothing.
    EXPECT_EQ(post("/v1/achievements/first_level", {{"unlock", true}, {"report_id", kReportA}}, ann).body, one.body);
    const Reply list = get("/v1/achievements", ann);
    for (const json& a : list.body["achievements"]) {
        if (a["id"] == filling) {
            // Three steps from six calls: one each for the two ids and one for the call without an
            // id. The two copies and the unlock under a taken id add nothing.
            EXPECT_EQ(a["steps"], 3);
        } else if (a["id"] == "first_level") {
            EXPECT_EQ(a["unlocked"], false);
        }
    }
}

TEST_F(ServerTest, CopiesOfOneReportArrivingAtOnceAreTakenOnce) {
    ASSERT_FALSE(level1.bytes.empty());
    const auto [filling, total] = fillingAchievement();
    // The steps reach 5 here, so a count of at least 6 keeps the achievement locked to the end, as
    // the answers below expect.
    ASSERT_GE(total, 6);
    config_.workers = 4;
    // More server threads than the largest burst of 8 copies, so that the copies can really be
    // handled side by side and do not queue for a thread.
    config_.threads = 16;
    startServer();
    const std::string ann = signUp("Ann");
    const int port = server_->port();
    // Each copy on a connection of its own, all sent together.
    auto atOnce = [&](int copies, const std::string& path, const json& body) {
        // Made at full size before the threads start, so that the vector does not move and each
        // thread writes only to its own element, with no lock needed.
        std::vector<Reply> replies(static_cast<size_t>(copies));
        std::vector<std::thread> threads;
        std::atomic<int> ready{0};
        for (int i = 0; i < copies; ++i)
            threads.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(120, 0);
                // Each thread counts itself in and then spins until all the copies are there, so
                // that the requests leave at nearly the same moment and not as the threads happen
                // to start.
                ++ready;
                while (ready < copies) std::this_thread::yield();
                auto res = c.Post(path.c_str(), {{"Authorization", "Bearer " + ann}}, body.dump(), "application/json");
                // Without an answer the element keeps status 0, and the checks after the join fail
                // on it; the threads themselves report nothing.
                if (res) replies[static_cast<size_t>(i)] = {res->status, json::parse(res->body, nullptr, false), ""};
            });
        // The threads hold references to this call's arguments and locals, so they must all have
        // ended before it returns.
        for (auto& t : threads) t.join();
        return replies;
    };
    const auto scores = atOnce(6, "/v1/scores", scoreBody(1, level1.ms, level1.bytes, kReportA));
    for (const Reply& r : scores) {
        EXPECT_EQ(r.status, 200) << r.body.dump();
        // A copy judged afresh after the first had been stored would find an equal time on the
        // board and answer false.
        EXPECT_EQ(r.body["new_best"], true) << "every copy answers as the one taken";
        EXPECT_EQ(r.body, scores[0].body);
    }
    // Steps without an id, the achievement's first: each one is added.
    const auto distinct = atOnce(4, "/v1/achievements/" + filling, {{"steps", 1}});
    for (const Reply& r : distinct) EXPECT_EQ(r.status, 200);
    // The player has no steps on this achievement yet, so four first additions meet. The sum of 4
    // shows that none overwrites another.
    EXPECT_EQ(sql("SELECT steps FROM achievements WHERE id = '" + filling + "'")[0][0].as<int>(), 4);
    // Copies of one: added once.
    const auto steps = atOnce(8, "/v1/achievements/" + filling, {{"steps", 1}, {"report_id", kReportB}});
    for (const Reply& r : steps) {
        EXPECT_EQ(r.status, 200);
        // The four steps before and one from the eight copies make 5; every copy, first or later,
        // tells that same total.
        EXPECT_EQ(r.body, json({{"id", filling}, {"unlocked", false}, {"steps", 5}}));
    }
    EXPECT_EQ(sql("SELECT steps FROM achievements WHERE id = '" + filling + "'")[0][0].as<int>(), 5);
    EXPECT_EQ(sql("SELECT count(*) FROM runs")[0][0].as<int>(), 1);
    EXPECT_EQ(get("/v1/boards/" + board(1)).body["count"], 1);
}

TEST_F(ServerTest, AReportIdThatIsNot32HexDigitsIsRefused) {
    ASSERT_FALSE(level1.bytes.empty());
    const auto [filling, total] = fillingAchievement();
    config_.reportsPerMinutePlayer = 100;
    startServer();
    const std::string ann = signUp("Ann");
    // Lengths one below and one above 32, a wrong character in the last place, and values of other
    // JSON types. A null counts as a bad id, not as a report without one.
    const std::vector<std::pair<const char*, json>> bad = {
        {"empty", ""},
        {"31 digits", kReportA.substr(1)},
        {"33 digits", kReportA + "0"},
        {"not hex", std::string(31, 'a') + "g"},
        {"a space in it", std::string(31, 'a') + " "},
        {"a number", 1234},
        {"null", nullptr},
        {"a list", json::array({kReportA})},
    };
    for (const auto& [what, id] : bad) {
        SCOPED_TRACE(what);
        // The replay and the claim are good, so the id is the only thing that can make the server
        // refuse the report.
        const Reply score = report(ann, 1, level1.ms, level1.bytes, id);
        EXPECT_EQ(score.status, 400) << score.body.dump();
        EXPECT_EQ(score.body["code"], "bad_request");
        const Reply steps = post("/v1/achievements/" + filling, {{"steps", 1}, {"report_id", id}}, ann);
        EXPECT_EQ(steps.status, 400) << steps.body.dump();
        EXPECT_EQ(steps.body["code"], "bad_request");
    }
    EXPECT_EQ(sql("SELECT count(*) FROM runs")[0][0].as<int>(), 0);
    // Not even an achievement row at 0 steps may be left behind by a refused report.
    EXPECT_EQ(sql("SELECT count(*) FROM achievements")[0][0].as<int>(), 0);
}

TEST_F(ServerTest, AReportIdIsForgottenAfterItsTime) {
    const auto [filling, total] = fillingAchievement();
    ASSERT_GE(total, 4);
    startServer();
    const std::string ann = signUp("Ann");
    const std::string path = "/v1/achievements/" + filling;
    // Adds one step under the id and gives the total the server answers with, so each call shows
    // whether the report was counted or recognised.
    auto steps = [&](const std::string& id) { return post(path, {{"steps", 1}, {"report_id", id}}, ann).body["steps"]; };
    EXPECT_EQ(steps(kReportA), 1);
    EXPECT_EQ(steps(kReportB), 2);
    // One of them is 31 days old at the next start: it goes, the other stays.
    sql("UPDATE reports SET at = now() - interval '31 days' WHERE id = '" + kReportA + "'");
    // Forgetting is tried at the start of a server first: the database is the same, and the server
    // has to drop the row that is too old.
    startServer();
    EXPECT_EQ(sql("SELECT id FROM reports").size(), 1u);
    // Its first step is still in the total of 2. The forgotten id is taken as a new report, so it
    // adds another and makes 3.
    EXPECT_EQ(steps(kReportA), 3) << "taken anew";
    // The total is already 3, so an answer of 2 can only be the one stored when this id was first
    // used.
    EXPECT_EQ(steps(kReportB), 2) << "still held: its first answer";
    // A running server forgets them too, once their time has passed.
    config_.reportIdSeconds = 1;
    startServer();
    EXPECT_EQ(steps(kReportC), 4);
    // Ids are now kept for 1 second, and the wait goes well beyond it. The server is not restarted
    // in between, so it must let go of the id while running.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(steps(kReportC), 5);
}

// ---- The checks themselves ----

TEST_F(ServerTest, ChecksRunOnABoundedPoolAndAWorkerThatDiesIsReplaced) {
    ASSERT_FALSE(level1.bytes.empty());
    // Two workers and room for one waiting check, so the pool can hold three checks at once
    // whatever the timing.
    server::CheckPool pool(KNOBBY_SERVER_BIN, KNOBBY_ASSETS, 2, 1);
    // Four at once on two workers, one waiting: the fourth is turned away busy
    // or, once a worker is free, checked; every check done gives the one time.
    std::vector<std::thread> threads;
    std::atomic<int> ok{0}, busy{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Set by the pool when it turns the check away as busy, which keeps that case apart
            // from a replay that was checked and found bad.
            bool b = false;
            server::CheckResult r = pool.check("level1", level1.bytes, b);
            if (b) ++busy;
            else if (r.ok && r.ms == level1.ms && r.step == level1.step) ++ok;
        });
    for (auto& t : threads) t.join();
    // A check that was done but gave a wrong time or step is counted in neither number, so the sum
    // would fall short of 4.
    EXPECT_EQ(ok + busy, 4);
    // Two checks running and one waiting are always taken; only the fourth depends on whether a
    // worker is free by then.
    EXPECT_GE(ok, 3);
    // A worker killed mid-way: the check is refused, the next one works.
    server::CheckPool lone("/bin/false", KNOBBY_ASSETS, 1, 0);  // ends at once: never a checker's answer
    // Gone before the replay is sent: the pool writes into a closed pipe (which must not end this process).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool b = false;
    server::CheckResult broken = lone.check("level1", level1.bytes, b);
    EXPECT_FALSE(broken.ok);
    // The reason must say that the check itself failed, so that a player is not told that the
    // replay was wrong.
    EXPECT_NE(broken.reason.find("could not be checked"), std::string::npos) << broken.reason;
    // The second check shows that the pool goes on after losing its worker: it has to return with
    // a refusal again and not hang.
    broken = lone.check("level1", level1.bytes, b);
    EXPECT_FALSE(broken.ok) << "a fresh worker each time, still not a checker";
}

}  // namespace
