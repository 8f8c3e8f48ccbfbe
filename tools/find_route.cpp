// find_route: searches for a driver script that wins a Ride level with all three
// pickups in more than 7 s, and writes it to assets/scripts/LEVEL.win.
//
// A route holds the gas from the start, except in its segments: a short brake,
// a coast (gas let go), or a lean back or forward (key left or right, the gas
// still held), each at its own time. The first try is the bare gas; after that
// a beam of the best routes so far is mutated near the moment each went wrong
// (the crash, the pickup it flew past, the place it stalled) and every child is
// played again from the start, until a route wins without a crawl (a win with
// one is kept only when no other is found). --from adds the route of another
// script to the first beam, such as the one of a level this one grew from.
// Then every segment the route can do without is taken out while it still wins.
// A few searches from one seed on run while time is left, and the route of
// fewest segments is written: the fewest input changes the search found, which
// another seed may still better. The engine is one per process, so the plays
// run in forked worker processes that take scripts and send back outcomes over
// pipes.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/level_check.h"
#include "platform/core/log.h"
#include "ride/run_time.h"

#ifndef KNOBBY_ASSETS
#define KNOBBY_ASSETS "assets"
#endif

namespace {

namespace fs = std::filesystem;
using knobby::RunEnd;

const char* kUsage =
    "usage: find_route --level NAME [--assets DIR] [--seconds N] [--seed N] [--tries N] [--jobs N] [--out FILE]\n"
    "  --level NAME   the level to win (its scene is assets/scenes/NAME.scene)\n"
    "  --assets DIR   the assets directory (default: " KNOBBY_ASSETS ")\n"
    "  --seconds N    give up after N seconds of searching (default 120)\n"
    "  --seed N       seed of the first search (default 1); the same seed, tries and jobs search alike\n"
    "  --tries N      searches, from seeds N, N+1, ..., while time is left (default 4); the\n"
    "                 route of fewest input changes is written\n"
    "  --jobs N       worker processes (default: one per processor)\n"
    "  --out FILE     where to write the script (default: DIR/scripts/NAME.win)\n"
    "  --from FILE    also start from the route of this script (one written by find_route)\n";

constexpr double kGo = 4.0;            // the bike is held until GO, 4 s after the scene starts
constexpr double kStallSeconds = 4.0;  // a run that gains no ground for this long is over
constexpr double kMaxRunSeconds = 300;
constexpr double kGrid = 0.05;         // segment times are multiples of this (three frames)

// ---- Routes -------------------------------------------------------------------------

enum class Act : uint8_t { Brake, Coast, LeanBack, LeanForward };

// For dur seconds from start: the gas let go for the brake or a coast, or a lean with the gas held.
struct Segment {
    double start;
    double dur;
    Act act;
};

using Route = std::vector<Segment>;

double snap(double t) { return std::round(t / kGrid) * kGrid; }

// How long a segment of each kind may last: a lean acts quickly and tips the bike over when held.
double shortest(Act a) { return a == Act::LeanBack || a == Act::LeanForward ? 0.1 : 0.2; }
double longest(Act a) { return a == Act::Coast ? 2.0 : a == Act::Brake ? 1.0 : 1.2; }

const char* actName(Act a) {
    switch (a) {
        case Act::Brake: return "brake";
        case Act::Coast: return "coast";
        case Act::LeanBack: return "lean back";
        case Act::LeanForward: return "lean forward";
    }
    return "?";
}

// Sorted by start, on the grid, inside their bounds, at least one grid step apart.
void normalize(Route& r) {
    for (auto& s : r) {
        s.start = snap(std::max(s.start, kGo));
        s.dur = snap(std::clamp(s.dur, shortest(s.act), longest(s.act)));
    }
    std::sort(r.begin(), r.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
    Route out;
    for (const auto& s : r) {
        if (!out.empty()) {
            Segment& prev = out.back();
            double gap = s.start - (prev.start + prev.dur);
            if (gap < kGrid - 1e-9) {
                // Overlapping: the earlier one ends a step before the later one starts, or goes.
                prev.dur = snap(s.start - kGrid - prev.start);
                if (prev.dur < shortest(prev.act) - 1e-9) out.pop_back();
            }
        }
        out.push_back(s);
    }
    r = std::move(out);
}

std::string num(double t) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", t);
    std::string s = b;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// The driver script of a route; quitAt <= 0 leaves the quit out (the trial's own cap ends it).
std::string scriptText(const Route& r, double quitAt, const std::string& header) {
    std::string s = header;
    s += "0 press Gas\n";
    for (const auto& seg : r) {
        std::string a = num(seg.start), b = num(seg.start + seg.dur);
        switch (seg.act) {
            case Act::Brake: s += a + " release Gas\n" + a + " press Brake\n" + b + " release Brake\n" + b + " press Gas\n"; break;
            case Act::Coast: s += a + " release Gas\n" + b + " press Gas\n"; break;
            case Act::LeanBack: s += a + " key left down\n" + b + " key left up\n"; break;
            case Act::LeanForward: s += a + " key right down\n" + b + " key right up\n"; break;
        }
    }
    if (quitAt > 0) s += num(quitAt) + " quit\n";
    return s;
}

// The route of a script this tool wrote (or one written the same way): its gas,
// brake and lean lines read back as segments; any other line is skipped.
Route parseRoute(const std::string& text) {
    Route r;
    std::istringstream in(text);
    std::string line;
    double openAt = -1;
    Act open = Act::Coast;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        double t;
        std::string a, b, c;
        if (!(words >> t >> a >> b)) continue;
        words >> c;
        auto close = [&] {
            if (openAt >= 0) r.push_back({openAt, t - openAt, open});
            openAt = -1;
        };
        if (a == "release" && b == "Gas") {
            openAt = t;
            open = Act::Coast;
        } else if (a == "press" && b == "Brake") {
            openAt = t;
            open = Act::Brake;
        } else if (a == "press" && b == "Gas") {
            close();
        } else if (a == "key" && (b == "left" || b == "right") && c == "down") {
            openAt = t;
            open = b == "left" ? Act::LeanBack : Act::LeanForward;
        } else if (a == "key" && (b == "left" || b == "right") && c == "up") {
            close();
        }
    }
    normalize(r);
    return r;
}

std::string describe(const Route& r) {
    if (r.empty()) return "gas held from 0";
    std::string s;
    for (const auto& seg : r) {
        if (!s.empty()) s += ", ";
        s += std::string(actName(seg.act)) + " " + num(seg.start) + "+" + num(seg.dur);
    }
    return s;
}

// ---- One trial ------------------------------------------------------------------------

// What a worker sends back: plain data, written whole through a pipe.
struct Outcome {
    int32_t end = static_cast<int32_t>(RunEnd::Error);
    int32_t pickups = 0;
    float runTime = 0;
    double unscaledTime = 0;
    double gameTime = 0;
    uint64_t physicsSteps = 0;
    double progress = 0;   // metres gained, up to the first pickup flown past
    double focus = 0;      // unscaled time where the run went wrong
    int32_t missed = 0;    // the pickup flown past (1..3) that ended the run, or 0
    int32_t stars = 0;     // pickups whose star is gone
    int32_t passes = 0;    // the check of check_levels passes this run
    double crawl = 0;      // metres of the longest crawl (knobby::kCrawlMetres on is one)
    double crawlFrom = 0;  // where it began, metres from the start
    char error[160] = {};
};

bool passes(const Outcome& o) { return o.passes != 0; }
// A win the check passes that never crawls: what the search looks for.
bool good(const Outcome& o) { return passes(o) && o.crawl < knobby::kCrawlMetres; }

bool crawled(const Outcome& o) { return o.crawl >= knobby::kCrawlMetres; }

// Higher is better: a good win, then any win, then ground gained with pickups; a
// crash costs a little. A run that crawls counts only the ground up to its crawl,
// so the search works on getting through there at speed.
double score(const Outcome& o) {
    RunEnd end = static_cast<RunEnd>(o.end);
    if (end == RunEnd::Error) return -1e9;
    if (end == RunEnd::Won && !crawled(o)) return (passes(o) ? 3e6 : 1e6) + o.runTime;
    double ground = crawled(o) ? std::min(o.progress, o.crawlFrom) : o.progress;
    return ground + 10.0 * o.pickups - (end == RunEnd::Lost ? 15.0 : 0.0) + (passes(o) ? 5.0 : 0.0);
}

// Watches a run: how far the bike gets, which pickups it flies past, when it stalls.
struct Watcher {
    kb::ObjectRef vehicle;
    struct Pickup {
        double x;
        kb::ObjectRef star;
        bool missed;
    };
    std::vector<Pickup> pickups;
    bool ready = false;
    double startX = 0, furthest = 0, furthestAt = 0;
    double missX = 0, missAt = -1;
    int missed = 0;

    bool operator()(kb::Engine& e) {
        double now = e.time().unscaledTime;
        if (!ready) {
            ready = true;
            vehicle = kb::ObjectRef(e.find("Vehicle"));
            for (int i = 1; i <= knobby::kLevelPickups; ++i) {
                std::string name = "Pickup" + std::to_string(i);
                if (kb::Object* p = e.find(name)) pickups.push_back({p->position().x, kb::ObjectRef(e.find(name + "/Star")), false});
            }
            if (vehicle) startX = furthest = vehicle->position().x;
            furthestAt = kGo;  // standing still counts only from GO
        }
        kb::Object* v = vehicle.get();
        if (!v || !v->shown()) return true;
        double x = v->position().x;
        if (x > furthest + 0.05) {
            furthest = x;
            furthestAt = now;
        }
        for (size_t i = 0; i < pickups.size(); ++i) {
            Pickup& p = pickups[i];
            if (p.missed || x < p.x + 1.5 || !p.star || !p.star->shown()) continue;
            // Past it with its star still there: a win is out of reach from here.
            p.missed = true;
            if (missAt < 0) {
                missAt = now;
                missX = p.x;
                missed = static_cast<int>(i) + 1;
            }
            return false;
        }
        return !(now > kGo + 1 && now - furthestAt > kStallSeconds);
    }
};

Outcome trial(const std::string& assets, const std::string& level, const std::string& script) {
    Watcher w;
    knobby::PlayOptions play;
    play.maxSeconds = kMaxRunSeconds;
    play.watch = std::ref(w);
    knobby::LevelRun run = knobby::playScript(assets, level, script, "route", play);
    Outcome o;
    o.end = static_cast<int32_t>(run.end);
    o.pickups = run.pickups;
    o.runTime = run.runTime;
    o.unscaledTime = run.unscaledTime;
    o.gameTime = run.gameTime;
    o.physicsSteps = run.physicsSteps;
    o.progress = (w.missAt >= 0 ? std::min(w.missX, w.furthest) : w.furthest) - w.startX;
    o.missed = w.missed;
    o.stars = run.starsTaken;
    o.passes = knobby::runFailure(run).empty();
    o.crawl = run.crawlMetres;
    o.crawlFrom = run.crawlFrom;
    o.focus = run.end == RunEnd::Lost ? run.unscaledTime : w.missAt >= 0 ? w.missAt : w.furthestAt;
    // A crawl is where the route needs work first, when it comes earlier.
    if (o.crawl >= knobby::kCrawlMetres) o.focus = std::min(o.focus, run.crawlAt);
    std::snprintf(o.error, sizeof o.error, "%s", run.error.c_str());
    return o;
}

// ---- Workers -----------------------------------------------------------------------------

bool readAll(int fd, void* buf, size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const void* buf, size_t n) {
    auto* p = static_cast<const char*>(buf);
    while (n) {
        ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

struct Worker {
    pid_t pid = -1;
    int toWorker = -1, fromWorker = -1;
    int job = -1;  // index of the script it plays, -1 when idle
};

// A worker's life: read a script (length, then text), play it, send the outcome; a zero length ends it.
[[noreturn]] void workerMain(int in, int out, const std::string& assets, const std::string& level) {
    kb::Log::get().setEcho(false);
    for (;;) {
        uint32_t len = 0;
        if (!readAll(in, &len, sizeof len) || len == 0) break;
        std::string script(len, '\0');
        if (!readAll(in, script.data(), len)) break;
        Outcome o = trial(assets, level, script);
        if (!writeAll(out, &o, sizeof o)) break;
    }
    std::fflush(nullptr);
    ::_exit(0);
}

class Pool {
public:
    // Forks the workers before any engine exists in this process.
    Pool(int jobs, const std::string& assets, const std::string& level) {
        std::fflush(nullptr);
        for (int i = 0; i < jobs; ++i) {
            int down[2], up[2];
            if (::pipe(down) != 0 || ::pipe(up) != 0) break;
            pid_t pid = ::fork();
            if (pid < 0) {
                for (int fd : {down[0], down[1], up[0], up[1]}) ::close(fd);
                break;
            }
            if (pid == 0) {
                ::close(down[1]);
                ::close(up[0]);
                for (auto& w : workers_) {
                    ::close(w.toWorker);
                    ::close(w.fromWorker);
                }
                workerMain(down[0], up[1], assets, level);
            }
            ::close(down[0]);
            ::close(up[1]);
            workers_.push_back({pid, down[1], up[0], -1});
        }
    }
    ~Pool() {
        for (auto& w : workers_) {
            uint32_t zero = 0;
            if (w.pid > 0) writeAll(w.toWorker, &zero, sizeof zero);
            ::close(w.toWorker);
            ::close(w.fromWorker);
        }
        for (auto& w : workers_)
            if (w.pid > 0) ::waitpid(w.pid, nullptr, 0);
    }
    size_t size() const { return workers_.size(); }

    // Plays every script, spread over the workers; outcomes in the scripts' order.
    std::vector<Outcome> playAll(const std::vector<std::string>& scripts) {
        std::vector<Outcome> out(scripts.size());
        size_t next = 0, done = 0;
        while (done < scripts.size()) {
            for (auto& w : workers_) {
                if (w.pid <= 0 || w.job >= 0 || next >= scripts.size()) continue;
                uint32_t len = static_cast<uint32_t>(scripts[next].size());
                if (!writeAll(w.toWorker, &len, sizeof len) || !writeAll(w.toWorker, scripts[next].data(), len)) {
                    lost(w);
                    continue;
                }
                w.job = static_cast<int>(next++);
            }
            std::vector<pollfd> fds;
            std::vector<Worker*> busy;
            for (auto& w : workers_)
                if (w.job >= 0) {
                    fds.push_back({w.fromWorker, POLLIN, 0});
                    busy.push_back(&w);
                }
            if (fds.empty()) {
                // Every worker is gone: what is left fails.
                for (; next < scripts.size(); ++next, ++done)
                    std::snprintf(out[next].error, sizeof out[next].error, "no worker left");
                break;
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Worker& w = *busy[i];
                Outcome o;
                if (!readAll(w.fromWorker, &o, sizeof o)) {
                    std::snprintf(o.error, sizeof o.error, "the worker died playing this script");
                    o.end = static_cast<int32_t>(RunEnd::Error);
                    lost(w);
                }
                out[static_cast<size_t>(w.job)] = o;
                w.job = -1;
                ++done;
            }
        }
        return out;
    }

private:
    void lost(Worker& w) {
        ::kill(w.pid, SIGKILL);
        ::waitpid(w.pid, nullptr, 0);
        w.pid = -1;
    }
    std::vector<Worker> workers_;
};

// ---- The search ------------------------------------------------------------------------------

struct Candidate {
    Route route;
    std::string script;
    Outcome outcome;
    double value = 0;
};

std::string summary(const Outcome& o) {
    char b[200];
    RunEnd end = static_cast<RunEnd>(o.end);
    int m;
    float s;
    ride::splitRunTime(o.runTime, m, s);
    switch (end) {
        case RunEnd::Won:
            std::snprintf(b, sizeof b, "won in %s with %d/3 pickups%s%s", ride::runTimeText(m, s).c_str(), o.pickups,
                          o.stars < o.pickups ? " (one counted twice)" : "",
                          o.crawl >= knobby::kCrawlMetres ? ", with a crawl" : "");
            break;
        case RunEnd::Lost:
            std::snprintf(b, sizeof b, "crashed at %.2f s, %.1f m, %d/3 pickups", o.unscaledTime, o.progress, o.pickups);
            break;
        case RunEnd::Error: std::snprintf(b, sizeof b, "error: %s", o.error); break;
        default:
            if (o.missed)
                std::snprintf(b, sizeof b, "flew past pickup %d at %.2f s, %.1f m, %d/3 pickups", o.missed, o.focus, o.progress,
                              o.pickups);
            else
                std::snprintf(b, sizeof b, "stalled at %.2f s, %.1f m, %d/3 pickups", o.focus, o.progress, o.pickups);
    }
    return b;
}

class Search {
public:
    Search(uint64_t seed) : rng_(seed) {}

    // A child of a route: a brake, coast or lean inserted before the moment it went wrong,
    // a segment moved or resized, removed, or turned from one kind into the other.
    Route mutate(const Candidate& parent) {
        Route r = parent.route;
        const double focus = std::max(parent.outcome.focus, kGo + 0.5);
        double pick = uniform(0, 1);
        if (r.empty() || pick < 0.55) {
            double from = uniform(0, 1) < 0.85 ? std::max(kGo, focus - 3.0) : kGo;
            Segment s;
            s.start = uniform(from, std::max(from, focus - 0.1));
            double kind = uniform(0, 1);
            s.act = kind < 0.25 ? Act::Brake : kind < 0.5 ? Act::Coast : kind < 0.75 ? Act::LeanForward : Act::LeanBack;
            s.dur = uniform(shortest(s.act), longest(s.act));
            r.push_back(s);
        } else {
            // Mostly the segment nearest the trouble.
            size_t i = nearest(r, focus);
            if (uniform(0, 1) < 0.3) i = static_cast<size_t>(uniform(0, static_cast<double>(r.size()) - 1e-9));
            if (pick < 0.85) {
                r[i].start += gauss(0.3);
                r[i].dur += gauss(0.25);
            } else if (pick < 0.95) {
                r.erase(r.begin() + static_cast<long>(i));
            } else {
                r[i].act = static_cast<Act>((static_cast<int>(r[i].act) + 1 + static_cast<int>(uniform(0, 2.999))) % 4);
            }
        }
        // Segments after the parent's end were never played: they only make the script longer.
        std::erase_if(r, [&](const Segment& s) { return s.start > parent.outcome.unscaledTime + 0.5; });
        normalize(r);
        return r;
    }

    // An index into a beam of n, the front more often than the tail.
    size_t pickParent(size_t n) {
        double u = uniform(0, 1);
        return std::min(n - 1, static_cast<size_t>(u * u * static_cast<double>(n)));
    }

private:
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    double gauss(double sd) { return std::normal_distribution<double>(0, sd)(rng_); }
    static size_t nearest(const Route& r, double t) {
        size_t best = 0;
        for (size_t i = 1; i < r.size(); ++i)
            if (std::abs(r[i].start - t) < std::abs(r[best].start - t)) best = i;
        return best;
    }
    std::mt19937_64 rng_;
};

// Keeps the first n of a sorted beam, at most two of any one outcome (the same end,
// pickups and ground), so a crowd of near-copies cannot push every other line out.
void keepBest(std::vector<Candidate>& beam, size_t n) {
    std::vector<Candidate> kept;
    std::vector<std::pair<std::string, int>> seen;
    for (auto& c : beam) {
        if (kept.size() >= n) break;
        char key[64];
        std::snprintf(key, sizeof key, "%d/%d/%.1f", c.outcome.end, c.outcome.pickups, c.outcome.progress);
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& p) { return p.first == key; });
        if (it == seen.end()) it = seen.insert(seen.end(), {key, 0});
        if (++it->second > 2) continue;
        kept.push_back(std::move(c));
    }
    beam = std::move(kept);
}

bool parseNumber(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end != s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string assets = KNOBBY_ASSETS, level, outPath, fromPath;
    double budget = 120, seedValue = 1, jobsValue = 0, triesValue = 4;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool takesValue = a == "--level" || a == "--assets" || a == "--seconds" || a == "--seed" || a == "--jobs" || a == "--tries" || a == "--out" || a == "--from";
        if (!takesValue) {
            std::fprintf(stderr, "find_route: %s '%s'\n%s", a.rfind('-', 0) == 0 ? "unknown option" : "unexpected argument",
                         a.c_str(), kUsage);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "find_route: missing value after '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
        const char* v = argv[++i];
        if (a == "--level") level = v;
        else if (a == "--assets") assets = v;
        else if (a == "--out") outPath = v;
        else if (a == "--from") fromPath = v;
        else {
            double& n = a == "--seconds" ? budget : a == "--seed" ? seedValue : a == "--tries" ? triesValue : jobsValue;
            bool count = a == "--jobs" || a == "--tries";
            if (!parseNumber(v, n) || n < 0 || (count && (n < 1 || n != std::floor(n)))) {
                std::fprintf(stderr, "find_route: '%s' is not a valid value for %s\n%s", v, a.c_str(), kUsage);
                return 2;
            }
        }
    }
    if (level.empty()) {
        std::fprintf(stderr, "find_route: which level? (--level NAME)\n%s", kUsage);
        return 2;
    }
    if (!fs::exists(assets + "/scenes/" + level + ".scene")) {
        std::fprintf(stderr, "find_route: no scene %s/scenes/%s.scene\n", assets.c_str(), level.c_str());
        return 2;
    }
    if (outPath.empty()) outPath = assets + "/scripts/" + level + ".win";
    Route fromRoute;
    if (!fromPath.empty()) {
        std::ifstream from(fromPath, std::ios::binary);
        if (!from) {
            std::fprintf(stderr, "find_route: cannot read %s\n", fromPath.c_str());
            return 2;
        }
        std::string text((std::istreambuf_iterator<char>(from)), std::istreambuf_iterator<char>());
        fromRoute = parseRoute(text);
    }
    int jobs = jobsValue > 0 ? static_cast<int>(jobsValue) : std::max(1u, std::thread::hardware_concurrency());
    uint64_t seed = static_cast<uint64_t>(seedValue);
    const int tries = static_cast<int>(triesValue);

    ::signal(SIGPIPE, SIG_IGN);
    const auto began = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };

    Candidate chosen;
    uint64_t chosenSeed = seed;
    bool anyWin = false;
    long plays = 0;
    {
        Pool pool(jobs, assets, level);
        if (pool.size() == 0) {
            std::fprintf(stderr, "find_route: cannot start a worker process: %s\n", std::strerror(errno));
            return 1;
        }
        std::printf("find_route: %s, %zu workers, seed %llu, %.0f s budget\n", level.c_str(), pool.size(),
                    static_cast<unsigned long long>(seed), budget);
        std::fflush(stdout);

        // Searches from the next seeds while time is left, keeping the route of fewest input changes.
        for (int attempt = 0; attempt < tries && (attempt == 0 || elapsed() < budget); ++attempt) {
            // The simplest route first: the gas held from the start.
            Candidate first;
            first.script = scriptText(first.route, 0, "");
            first.outcome = pool.playAll({first.script}).front();
            first.value = score(first.outcome);
            ++plays;
            std::printf("try: gas held from 0: %s\n", summary(first.outcome).c_str());
            if (static_cast<RunEnd>(first.outcome.end) == RunEnd::Error) {
                std::fprintf(stderr, "find_route: %s\n", first.outcome.error);
                return 2;
            }
            std::vector<Candidate> beam{first};
            // A route to start from, such as the one of a level this one grew from.
            if (!fromRoute.empty()) {
                Candidate from;
                from.route = fromRoute;
                from.script = scriptText(from.route, 0, "");
                from.outcome = pool.playAll({from.script}).front();
                from.value = score(from.outcome);
                ++plays;
                std::printf("try: %s: %s\n", describe(from.route).c_str(), summary(from.outcome).c_str());
                beam.push_back(from);
                std::stable_sort(beam.begin(), beam.end(), [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
            }
            std::set<std::string> seen{first.script};
            for (const Candidate& c : beam) seen.insert(c.script);
            bool won = good(beam.front().outcome);
            Candidate found, fallback;
            if (won) found = beam.front();
            else if (passes(beam.front().outcome)) fallback = beam.front();

            Search search(seed + static_cast<uint64_t>(attempt));
            const size_t beamSize = std::max<size_t>(8, pool.size());
            const size_t batch = std::max<size_t>(12, pool.size() * 3);
            double bestValue = beam.front().value, lastReport = 0;
            int generation = 0;
            while (!won && elapsed() < budget) {
                ++generation;
                std::vector<Candidate> children;
                std::vector<std::string> scripts;
                for (size_t draws = 0; children.size() < batch && draws < batch * 20; ++draws) {
                    // Parents from the top of the beam more often than from its tail.
                    Candidate c;
                    c.route = search.mutate(beam[search.pickParent(beam.size())]);
                    c.script = scriptText(c.route, 0, "");
                    if (!seen.insert(c.script).second) continue;
                    scripts.push_back(c.script);
                    children.push_back(std::move(c));
                }
                if (children.empty()) {
                    std::printf("gen %d: nothing new to try\n", generation);
                    break;
                }
                std::vector<Outcome> outcomes = pool.playAll(scripts);
                plays += static_cast<long>(outcomes.size());
                for (size_t i = 0; i < children.size(); ++i) {
                    children[i].outcome = outcomes[i];
                    children[i].value = score(outcomes[i]);
                    if (!won && good(outcomes[i])) {
                        won = true;
                        found = children[i];
                    }
                    // The quickest win that crawls, kept in case no other turns up.
                    if (passes(outcomes[i]) && (fallback.script.empty() || outcomes[i].runTime < fallback.outcome.runTime))
                        fallback = children[i];
                }
                for (auto& c : children) beam.push_back(std::move(c));
                std::stable_sort(beam.begin(), beam.end(), [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
                keepBest(beam, beamSize);
                const Candidate& best = won ? found : beam.front();
                if (best.value > bestValue || elapsed() - lastReport > 5 || won) {
                    bestValue = std::max(bestValue, best.value);
                    lastReport = elapsed();
                    std::printf("gen %d, %ld plays, %.1f s: best %s; %s\n", generation, plays, elapsed(),
                                summary(best.outcome).c_str(), describe(best.route).c_str());
                    std::fflush(stdout);
                }
            }
            if (!won) {
                const Candidate& best = fallback.script.empty() ? beam.front() : fallback;
                if (!passes(best.outcome)) {
                    std::printf("search %d: no winning route after %ld plays in %.1f s; the best %s (%s)\n", attempt + 1,
                                plays, elapsed(), summary(best.outcome).c_str(), describe(best.route).c_str());
                    continue;
                }
                // Every win found crawls somewhere: the best of them, crawl and all.
                found = best;
            }
            // Segments after the win were never played.
            std::erase_if(found.route, [&](const Segment& seg) { return seg.start > found.outcome.unscaledTime; });

            // Fewer input changes: each round plays the route without each one of its
            // segments; all those it wins without go at once when it still wins so,
            // else the first of them.
            for (bool trimmed = true; trimmed && !found.route.empty();) {
                trimmed = false;
                const bool wasGood = good(found.outcome);
                auto keeps = [&](const Outcome& o) { return wasGood ? good(o) : passes(o); };
                std::vector<std::string> scripts;
                for (size_t i = 0; i < found.route.size(); ++i) {
                    Route r = found.route;
                    r.erase(r.begin() + static_cast<long>(i));
                    scripts.push_back(scriptText(r, 0, ""));
                }
                std::vector<Outcome> outcomes = pool.playAll(scripts);
                plays += static_cast<long>(outcomes.size());
                Route without;
                std::vector<size_t> spare;
                for (size_t i = 0; i < found.route.size(); ++i) {
                    if (keeps(outcomes[i])) spare.push_back(i);
                    else without.push_back(found.route[i]);
                }
                if (spare.empty()) break;
                trimmed = true;
                if (spare.size() > 1) {
                    Outcome all = pool.playAll({scriptText(without, 0, "")}).front();
                    ++plays;
                    if (keeps(all)) {
                        found.route = std::move(without);
                        found.outcome = all;
                        continue;
                    }
                }
                found.route.erase(found.route.begin() + static_cast<long>(spare.front()));
                found.outcome = outcomes[spare.front()];
            }
            found.script = scriptText(found.route, 0, "");
            std::printf("search %d (seed %llu), %.1f s: %zu segments, %s; %s\n", attempt + 1,
                        static_cast<unsigned long long>(seed + static_cast<uint64_t>(attempt)), elapsed(), found.route.size(),
                        summary(found.outcome).c_str(), describe(found.route).c_str());
            std::fflush(stdout);
            // A win without a crawl first, then the fewest segments, then the quickest run.
            auto rank = [](const Candidate& c) { return std::make_tuple(!good(c.outcome), c.route.size(), c.outcome.runTime); };
            if (!anyWin || rank(found) < rank(chosen)) {
                chosen = std::move(found);
                chosenSeed = seed + static_cast<uint64_t>(attempt);
            }
            anyWin = true;
            // A route of the gas alone cannot be beaten.
            if (chosen.route.empty() && good(chosen.outcome)) break;
        }
        if (!anyWin) {
            std::printf("find_route: no winning route for %s after %ld plays in %.1f s\n", level.c_str(), plays, elapsed());
            return 1;
        }
    }  // the workers end here, before this process plays the level itself

    // The written script quits a few seconds after the win.
    const Candidate& found = chosen;
    double quitAt = std::ceil(found.outcome.unscaledTime + 3.0);
    int m;
    float s;
    ride::splitRunTime(found.outcome.runTime, m, s);
    std::string header = "# Found by tools/find_route (seed " + std::to_string(chosenSeed) + ", " + std::to_string(plays) +
                         " plays): " + describe(found.route) + ".\n# Wins " + level + " in " + ride::runTimeText(m, s) +
                         " with all three pickups.\n";
    std::string text = scriptText(found.route, quitAt, header);
    std::error_code ec;
    fs::create_directories(fs::path(outPath).parent_path(), ec);
    {
        std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::fprintf(stderr, "find_route: cannot write %s\n", outPath.c_str());
            return 1;
        }
    }
    std::printf("wrote %s after %ld plays in %.1f s\n", outPath.c_str(), plays, elapsed());

    // Played once more from the file, as check_levels plays it.
    kb::Log::get().setEcho(false);
    std::ifstream in(outPath, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    knobby::LevelRun check = knobby::playScript(assets, level, written, outPath);
    std::fputs(knobby::levelTable({check}).c_str(), stdout);
    return knobby::runFailure(check).empty() ? 0 : 1;
}
