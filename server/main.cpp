// knobby-server: the online games service (server/server.h), or with
// --check-worker one of its replay checkers (server/checks.h).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "server/checks.h"
#include "server/server.h"

namespace {

// Goes to stdout for --help, and to stderr after an unknown option or a missing value. It leaves
// out --check-worker, which the server's own child processes are started with.
const char* kUsage =
    "usage: knobby-server [--host ADDR] [--port N] [--postgres CONNINFO] [--redis HOST:PORT]\n"
    "                     [--redis-prefix TEXT] [--assets DIR] [--workers N] [--threads N]\n"
    "                     [--reports-per-minute N] [--reports-per-minute-address N]\n"
    "                     [--session-seconds N] [--cors-origin ORIGIN]... [--quiet]\n"
    "  --host ADDR        listen on ADDR (127.0.0.1; put TLS in front for anything else)\n"
    "  --port N           listen on port N (8787; 0: any free port)\n"
    "  --postgres CONNINFO  the PostgreSQL database (libpq form; default from PG* variables)\n"
    "  --redis HOST:PORT  the Redis holding the boards (127.0.0.1:6379)\n"
    "  --redis-prefix TEXT  the start of every Redis key the server makes (knobby:)\n"
    "  --assets DIR       the game's assets, whose levels replays are checked in\n"
    "  --workers N        replay check worker processes (4)\n"
    "  --threads N        HTTP threads (16)\n"
    "  --reports-per-minute N  score reports a player may make a minute (12)\n"
    "  --reports-per-minute-address N  and an address (60)\n"
    "  --session-seconds N  how long a sign-in lasts (30 days)\n"
    "  --cors-origin ORIGIN  let pages of ORIGIN (https://host[:port], as the browser names it)\n"
    "                     call the server: the browser version served from another site; repeatable (none)\n"
    "  --quiet            no line per report\n";

// True when the whole text is one base 10 number from lo to hi. errno is cleared first because
// strtoll sets it on overflow but does not reset it on success. "12x" fails since end stops at the
// x, and "" fails since end stays at text. out is written even when the answer is false, so test
// the result before using it.
bool number(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0' && end != text && out >= lo && out <= hi;
}

}  // namespace

// Exits with 2 when the command line does not read, 1 when the server throws, and 0 after --help
// or a stop by signal. Options are taken left to right: a repeated one replaces its earlier value,
// but --cors-origin adds to a list.
int main(int argc, char** argv) {
    server::Config c;
    c.assetsDir = KNOBBY_ASSETS;
    std::error_code ec;
    // The path of the running binary, so check workers start from the same program whatever the
    // working directory. Passing ec makes a failure give an empty path instead of an exception,
    // and argv[0] then stands in.
    c.program = std::filesystem::canonical("/proc/self/exe", ec).string();
    if (c.program.empty()) c.program = argv[0];
    bool worker = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the option's value, so the loop's own ++i goes on to the next option. A
        // branch may call it once at most, directly or through count.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "knobby-server: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        auto count = [&](long long lo, long long hi) {
            const char* v = value();
            long long n;
            if (!number(v, lo, hi, n)) {
                std::fprintf(stderr, "knobby-server: %s %s: not a whole number from %lld to %lld\n", a.c_str(), v, lo, hi);
                std::exit(2);
            }
            return n;
        };
        if (a == "--help" || a == "-h") { std::fputs(kUsage, stdout); return 0; }
        else if (a == "--check-worker") worker = true;
        else if (a == "--host") c.host = value();
        else if (a == "--port") c.port = static_cast<int>(count(0, 65535));
        else if (a == "--postgres") c.postgres = value();
        else if (a == "--redis") {
            const std::string v = value();
            // Split at the last colon, so a host that has colons itself still parses: "::1:6379"
            // gives host "::1" and port 6379.
            const size_t colon = v.rfind(':');
            long long port;
            if (colon == std::string::npos || !number(v.c_str() + colon + 1, 1, 65535, port)) {
                std::fprintf(stderr, "knobby-server: --redis %s: not HOST:PORT\n", v.c_str());
                return 2;
            }
            c.redisHost = v.substr(0, colon);
            c.redisPort = static_cast<int>(port);
        }
        else if (a == "--redis-prefix") c.redisPrefix = value();
        else if (a == "--assets") c.assetsDir = value();
        else if (a == "--workers") c.workers = static_cast<int>(count(1, 256));
        else if (a == "--threads") c.threads = static_cast<int>(count(1, 1024));
        else if (a == "--reports-per-minute") c.reportsPerMinutePlayer = static_cast<int>(count(1, 1000000));
        else if (a == "--reports-per-minute-address") c.reportsPerMinuteAddress = static_cast<int>(count(1, 1000000));
        else if (a == "--session-seconds") c.sessionSeconds = count(1, 10LL * 365 * 24 * 3600);
        else if (a == "--cors-origin") {
            const std::string v = value();
            const bool scheme = v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
            if (!scheme || v.size() <= v.find("://") + 3 || v.find('/', v.find("://") + 3) != std::string::npos ||
                v.find_first_of(" \t") != std::string::npos) {
                std::fprintf(stderr, "knobby-server: --cors-origin %s: not an origin (http://host[:port] or https://host[:port])\n", v.c_str());
                return 2;
            }
            c.corsOrigins.push_back(v);
        }
        else if (a == "--quiet") c.quiet = true;
        else {
            std::fprintf(stderr, "knobby-server: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Decided after the loop, so an --assets that follows --check-worker still counts. Requests
    // come in on descriptor 3 and answers leave on 4, which keeps stdout and stderr out of the
    // exchange.
    if (worker) return server::runCheckWorker(c.assetsDir, 3, 4);

    // SIGINT and SIGTERM end the server cleanly: waited for here, not handled in a thread of the server's.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    // A new thread inherits this mask, so it must be set before GamesServer makes its threads.
    // Otherwise a signal could reach one of them and end the process by its default action instead
    // of waiting for sigwait.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    try {
        server::GamesServer games(c);
        games.start();
        int sig = 0;
        sigwait(&stopping, &sig);
        std::fprintf(stderr, "knobby-server: stopping (%s)\n", strsignal(sig));
        games.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "knobby-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
