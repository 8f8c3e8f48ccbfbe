// The online games server under load, on loopback, against a real PostgreSQL
// and Redis (server/bench/run-load starts them, or name them in
// KNOBBY_TEST_POSTGRES and KNOBBY_TEST_REDIS as ./test does).
//
// First the check of each level's replay alone (the committed winning
// scripts' runs): wall time and the CPU time of the one core it runs on. Then,
// for 1, 4 and 16 check workers, simulated clients sign up, report verified
// runs and read boards: sign-ins, reports and board reads per second, and the
// 50th and 99th percentile latencies of each.
//
//   server_load [--seconds S] [--clients N] [--workers 1,4,16]
#include <httplib.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/play/replay_file.h"
#include "results/gpgs_ids.h"
#include "server/checks.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// A file that cannot be opened gives an empty string, not an error, so a caller sees a missing
// replay only when it tries to decode it.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string base64(const std::string& bytes) {
    // The length macro counts the terminating NUL, so the buffer is one byte longer than the text:
    // 3 bytes of input need 4 digits and get room for 5.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // Cuts the string at the NUL that sodium wrote, which would otherwise go into the JSON body as
    // an extra character.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// One recorded run as the clients report it. ms is read out of the replay itself and stays 0 when
// the replay does not decode.
struct Run {
    std::string level, bytes;
    int64_t ms = 0;
};

// The level's winning script played by the game headless: its run's replay file.
Run ride(int level) {
    Run r;
    r.level = "level" + std::to_string(level);
    // The process id keeps two benchmarks running at once out of each other's directories; the
    // removal below clears what an earlier process with the same id may have left.
    const std::string dir = fs::temp_directory_path() / ("knobby-load-" + r.level + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string cmd = std::string(KNOBBY_BIN) + " --headless --data-dir " + dir + " --scene " + r.level + " --script " +
                            KNOBBY_ASSETS + "/scripts/" + r.level + ".win >/dev/null 2>&1";
    // The game's own output is discarded, so this line is the only word of a failed ride. The
    // benchmark goes on with whatever replay was written, perhaps none.
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "server_load: %s failed\n", cmd.c_str());
    r.bytes = readFile(dir + "/replays/" + r.level + ".last.replay");
    kb::ReplayData d;
    std::string why;
    // The file holds seconds, a report takes whole milliseconds: 65.25 becomes 65250.
    if (kb::decodeReplay(r.bytes, d, why)) r.ms = std::llround(static_cast<double>(d.runTime) * 1000.0);
    fs::remove_all(dir);
    return r;
}

// CPU time of the calling thread only, so the work to be measured has to run on the thread that
// asks, as the checks in main do.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The timings of one kind of call, filled by all client threads of a phase at once. Only add()
// takes the lock; at() sorts the samples in place without it, so it may be called only once those
// threads are joined.
struct Latencies {
    std::mutex m;
    std::vector<double> ms;
    size_t failed = 0;
    std::string firstFailure;
    void add(double v, const httplib::Result& res) {
        std::lock_guard l(m);
        // Only a 200 leaves a timing. The post-increment is zero just once, so the text kept is
        // that of the first failure: status and body, or the transport error when no answer came.
        if (res && res->status == 200) ms.push_back(v);
        else if (!failed++) firstFailure = res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error());
    }
    double at(double q) {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        // The sample at rank q of the sorted list: of 50 samples, 0.99 gives 49.5, cut to index
        // 49, the slowest. The min keeps q = 1 inside the list.
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
    }
};

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    int clients = 16;
    std::vector<int> workerCounts = {1, 4, 16};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--clients" && i + 1 < argc) clients = std::max(1, std::atoi(argv[++i]));
        else if (a == "--workers" && i + 1 < argc) {
            // A given list replaces the default one instead of adding to it. "2,8" gives 2 and 8;
            // an entry that is zero or no number becomes 1.
            workerCounts.clear();
            std::stringstream in(argv[++i]);
            for (std::string w; std::getline(in, w, ',');) workerCounts.push_back(std::max(1, std::atoi(w.c_str())));
        } else {
            std::fprintf(stderr, "usage: server_load [--seconds S] [--clients N] [--workers 1,4,16]\n");
            return 2;
        }
    }
    const char* pg = std::getenv("KNOBBY_TEST_POSTGRES");
    const char* redis = std::getenv("KNOBBY_TEST_REDIS");
    if (!pg || !redis) {
        std::fprintf(stderr, "server_load: set KNOBBY_TEST_POSTGRES and KNOBBY_TEST_REDIS (server/bench/run-load does)\n");
        return 2;
    }
    if (sodium_init() < 0) return 1;
    // The game's log of each checked run stays out of the figures.
    kb::Log::get().setEcho(false);
    // The server binary is looked for beside this one, so the two have to be in the same
    // directory.
    const std::string serverBin = (fs::path(argv[0]).parent_path() / "knobby-server").string();

    // ---- The replays, and the check of each alone ----
    std::vector<Run> runs;
    // Level n lands at index n - 1, and the load phases use that same index into boards, so both
    // lists must keep the order of the levels.
    for (int level = 1; level <= 12; ++level) runs.push_back(ride(level));
    std::printf("Checking one replay (one game in this process, one core):\n");
    std::printf("  %-8s %8s %10s %10s\n", "level", "run", "wall ms", "cpu ms");
    for (const Run& r : runs) {
        // The best of three: the first pays for the files coming into the cache.
        double wall = 1e9, cpu = 1e9;
        server::CheckResult c;
        for (int k = 0; k < 3; ++k) {
            const auto t = Clock::now();
            const double c0 = cpuSeconds();
            // Called directly, not through CheckPool, so the figures leave out the pipes and any
            // wait for a worker, and cpuSeconds() sees the work.
            c = server::checkReplay(KNOBBY_ASSETS, r.level, r.bytes);
            // The two minima are kept apart, so the wall and CPU figures printed may come from
            // different rounds.
            cpu = std::min(cpu, (cpuSeconds() - c0) * 1000);
            wall = std::min(wall, msSince(t));
        }
        std::printf("  %-8s %7.2fs %10.1f %10.1f%s\n", r.level.c_str(), static_cast<double>(c.ms) / 1000, wall, cpu,
                    c.ok ? "" : ("  REFUSED: " + c.reason).c_str());
    }
    std::fflush(stdout);

    const auto boards = results::GPGSIds::all();
    std::printf("\nLoad on loopback: %d clients, %.0f s a phase\n", clients, seconds);
    std::printf("  %-7s %10s %7s %7s %10s %7s %7s %8s %7s %7s %11s %7s %7s\n", "workers", "sign-ins/s", "p50 ms", "p99 ms",
                "reports/s", "p50 ms", "p99 ms", "reads/s", "p50 ms", "p99 ms", "mixed rd/s", "p50 ms", "p99 ms");
    for (int workers : workerCounts) {
        // Process id and worker count make the name unique to this round, such as
        // knobby_load_4242_16. It holds only letters, digits and underscores, so it can stand
        // unquoted in the SQL.
        const std::string db = "knobby_load_" + std::to_string(::getpid()) + "_" + std::to_string(workers);
        {
            pqxx::connection c(pg);
            // PostgreSQL refuses to create or drop a database inside a transaction block, hence
            // the nontransaction.
            pqxx::nontransaction t(c);
            t.exec("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
            t.exec("CREATE DATABASE " + db);
        }
        server::Config config;
        // The database name is appended as one more key=value pair, so the variable must hold a
        // connection string of that form, not a URI.
        config.postgres = std::string(pg) + " dbname=" + db;
        const std::string r = redis;
        config.redisHost = r.substr(0, r.rfind(':'));
        config.redisPort = std::atoi(r.c_str() + r.rfind(':') + 1);
        config.redisPrefix = db + ":";
        // Port 0 lets the system pick a free one, which is why the port is asked for only after
        // start().
        config.port = 0;
        config.assetsDir = KNOBBY_ASSETS;
        config.program = serverBin;
        config.workers = workers;
        config.threads = 64;
        config.maxWaitingChecks = 1000;
        // All clients come from one loopback address and report without a pause, so ordinary
        // limits would be measured instead of the checks.
        config.reportsPerMinutePlayer = config.reportsPerMinuteAddress = 1000000;
        config.quiet = true;
        double signins = 0, reports = 0, reads = 0, mixedReads = 0;
        Latencies signinLat, reportLat, readLat, mixedLat;
        {
            server::GamesServer games(config);
            games.start();
            const int port = games.port();
            // Sign-ups: one per client, all at once.
            std::vector<std::string> tokens(static_cast<size_t>(clients));
            {
                std::vector<std::thread> ts;
                for (int i = 0; i < clients; ++i)
                    ts.emplace_back([&, i] {
                        httplib::Client c("127.0.0.1", port);
                        c.set_tcp_nodelay(true);
                        c.set_read_timeout(120, 0);  // sixteen argon2id hashes at once on a busy machine
                        json body = {{"name", "rider " + std::to_string(i)}, {"password", "load test password"}};
                        auto res = c.Post("/v1/signup", body.dump(), "application/json");
                        if (res && res->status == 201) tokens[static_cast<size_t>(i)] = json::parse(res->body)["token"];
                        else
                            std::fprintf(stderr, "server_load: sign-up failed: %s\n",
                                         res ? (std::to_string(res->status) + " " + res->body).c_str() : httplib::to_string(res.error()).c_str());
                    });
                for (auto& th : ts) th.join();
            }
            // Each phase runs its clients for the given seconds.
            // Reporters report runs, readers read boards; with signingIn the reporters sign in instead.
            auto phase = [&](int reporters, int readers, Latencies& repLat, Latencies& rdLat, double& repRate, double& rdRate,
                             bool signingIn = false) {
                std::atomic<bool> stop{false};
                std::atomic<size_t> reportsDone{0}, readsDone{0};
                std::vector<std::thread> ts;
                for (int i = 0; i < reporters + readers; ++i)
                    ts.emplace_back([&, i] {
                        const bool reporter = i < reporters;
                        // The mixed phase has more threads than accounts, so tokens are shared:
                        // with 16 clients, threads 16 to 23 use those of 0 to 7 again.
                        const std::string& token = tokens[static_cast<size_t>(i % clients)];
                        httplib::Client c("127.0.0.1", port);
                        c.set_keep_alive(true);
                        c.set_tcp_nodelay(true);
                        c.set_read_timeout(120, 0);
                        httplib::Headers h = {{"Authorization", "Bearer " + token}};
                        // The seed depends only on the thread's index, so each phase and worker
                        // count draws the same sequence of levels.
                        std::mt19937 rng(static_cast<unsigned>(i) * 7919u + 1);
                        // Each client waits for its answer before it sends again, so no more calls
                        // are under way than there are threads, and slower answers also lower the
                        // rate.
                        while (!stop) {
                            const size_t level = rng() % runs.size();
                            // Taken before the body is built, so a report's latency includes
                            // encoding the replay in base64 here.
                            const auto t = Clock::now();
                            if (reporter && signingIn) {
                                json body = {{"name", "rider " + std::to_string(i % clients)}, {"password", "load test password"}};
                                auto res = c.Post("/v1/signin", body.dump(), "application/json");
                                repLat.add(msSince(t), res);
                                ++reportsDone;
                            } else if (reporter) {
                                json body = {{"board", boards[level]}, {"ms", runs[level].ms}, {"replay", base64(runs[level].bytes)}};
                                auto res = c.Post("/v1/scores", h, body.dump(), "application/json");
                                // A report answered after the stop falls outside the measured time
                                // and is left out of both the count and the latencies.
                                if (stop) break;
                                repLat.add(msSince(t), res);
                                ++reportsDone;
                            } else {
                                const bool around = rng() % 2;
                                const std::string path = "/v1/boards/" + boards[level] + (around ? "?limit=10&around=me" : "?limit=10");
                                auto res = c.Get(path.c_str(), h);
                                rdLat.add(msSince(t), res);
                                ++readsDone;
                            }
                        }
                    });
                const auto t = Clock::now();
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                stop = true;
                // Measured before the join, so waiting for calls still under way does not stretch
                // the time the rates are divided by.
                const double took = msSince(t) / 1000;
                for (auto& th : ts) th.join();
                repRate = static_cast<double>(reportsDone) / took;
                rdRate = static_cast<double>(readsDone) / took;
            };
            double unused = 0;
            // Takes the latencies of the side that is not shown. In the mixed phase that is the
            // reporters, whose timings and failures are therefore not printed.
            Latencies none;
            phase(clients, 0, signinLat, none, signins, unused, true);  // sign-ins alone
            phase(clients, 0, reportLat, none, reports, unused);   // reports alone
            phase(0, clients, none, readLat, unused, reads);       // board reads alone
            // Half as many reporters as readers: 16 clients make 8 and 16, 24 threads in all. With
            // a single client the half is 0 and only reads run.
            phase(clients / 2, clients, none, mixedLat, unused, mixedReads);  // reads while runs are reported
            games.stop();
        }
        std::printf("  %-7d %10.0f %7.1f %7.1f %10.1f %7.0f %7.0f %8.0f %7.2f %7.2f %11.0f %7.2f %7.2f", workers, signins,
                    signinLat.at(0.5), signinLat.at(0.99), reports, reportLat.at(0.5), reportLat.at(0.99), reads, readLat.at(0.5),
                    readLat.at(0.99), mixedReads, mixedLat.at(0.5), mixedLat.at(0.99));
        const size_t failed = signinLat.failed + reportLat.failed + readLat.failed + mixedLat.failed;
        if (failed) {
            // Takes the phases in the order they ran, so the text shown is from the earliest one
            // with a failure.
            const std::string first = !signinLat.firstFailure.empty() ? signinLat.firstFailure
                                      : !reportLat.firstFailure.empty() ? reportLat.firstFailure
                                      : !readLat.firstFailure.empty()   ? readLat.firstFailure
                                                                        : mixedLat.firstFailure;
            std::printf("  (%zu calls failed, the first: %s)", failed, first.c_str());
        }
        std::printf("\n");
        std::fflush(stdout);
        // The server has been stopped and destroyed with its block by now; FORCE ends any session
        // still open on the database, which would otherwise make the drop fail.
        pqxx::connection c(pg);
        pqxx::nontransaction t(c);
        t.exec("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    }
    return 0;
}
