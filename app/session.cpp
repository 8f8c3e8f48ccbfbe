#include "app/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/replay_check.h"
#include "app/step_hash.h"
#include "platform/core/app.h"
#include "platform/services/games_service.h"
#include "platform/backends/headless/headless.h"
#if KNOBBY_ONLINE
#include "platform/backends/online/online_games.h"
#endif
#include "platform/core/components.h"
#include "ads/register.h"
#include "gunner/register.h"
#include "menus/register.h"
#include "results/achievements.h"
#include "results/gpgs_ids.h"
#include "results/record_ghost.h"
#include "results/register.h"
#include "ride/best_run.h"
#include "ride/register.h"
#include "ride/replays.h"

namespace knobby {

void registerAllComponents() {
    kb::registerEngineComponents();
    ads::registerComponents();
    ride::registerComponents();
    results::registerComponents();
    menus::registerComponents();
    gunner::registerComponents();
}

Session::Session(const Options& options) : options_(options) {
    registerAllComponents();
    const bool assetsGiven = !options_.assetsDir.empty();
    if (!assetsGiven) options_.assetsDir = defaultAssetsDir();
    if (options_.dataDir.empty()) options_.dataDir = defaultDataDir();
    // A broken build list or games file stops the game before it touches the data directory.
    kb::BuildList::loadChecked(options_.assetsDir);
    const std::string games = options_.assetsDir + "/games/";
    auto achievements = kb::readAchievements(kb::readDataFile(games + "achievements.txt"), games + "achievements.txt",
                                             results::achievements::checkEvent);
    auto rivals = kb::readRivals(kb::readDataFile(games + "rivals.txt"), games + "rivals.txt",
                                 static_cast<int>(results::GPGSIds::all().size()));
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    if (!std::filesystem::is_directory(options_.dataDir))
        throw std::runtime_error("cannot make the data directory " + options_.dataDir + ": " + ec.message());
    // One windowed game per data directory: a second copy is refused before it
    // touches anything. Headless runs and tests do not take the lock.
    std::string lockNote;
    if (!options_.headless) {
        std::string lockFile = options_.dataDir + "/knobby.lock", why;
        switch (dataLock_.take(lockFile, why)) {
            case kb::FileLock::Result::Taken: break;
            case kb::FileLock::Result::HeldElsewhere:
                throw std::runtime_error("another copy of the game is using " + options_.dataDir + "; close it first");
            case kb::FileLock::Result::Failed:
                lockNote = "cannot lock " + lockFile + " (" + why + "); a second copy of the game would not be stopped";
                break;
        }
    }
    // The recording first: one that cannot be written stops the run before the
    // last run's log is replaced.
    if (!options_.record.empty()) {
        std::string scene = options_.scene;
        if (scene.empty()) {
            auto build = kb::BuildList::load(options_.assetsDir + "/scenes/build.list");
            if (!build.names.empty()) scene = build.names.front();
        }
        // A replay needs the same clock and random numbers to be exact.
        std::string replay;
        if (options_.headless && options_.fps != 60) replay = kb::cat("--fps ", options_.fps);
        if (options_.seeded) replay += kb::cat(replay.empty() ? "" : " ", "--seed ", options_.seed);
        if (assetsGiven) replay += kb::cat(replay.empty() ? "" : " ", "--assets ", options_.assetsDir);
        auto rec = std::make_unique<kb::InputRecorder>();
        std::string error;
        if (!rec->open(options_.record, scene, replay, error)) throw kb::AssetError(error);
        inputRecorder_ = std::move(rec);
    }
    if (!kb::Log::get().openFile(options_.dataDir + "/knobby.log"))
        std::fprintf(stderr, "knobby: cannot write %s/knobby.log; logging to standard output only\n", options_.dataDir.c_str());
    if (!lockNote.empty()) kb::logInfo(lockNote);
    if (options_.seeded) kb::seedRandom(options_.seed);
    store_ = kb::Store::open(options_.dataDir + "/settings.sqlite");
    kb::setGamesDataDir(options_.dataDir);
    kb::setDataDir(options_.dataDir);
    ride::tidyReplays(*store_, options_.dataDir);
    kb::setGamesLeaderboards(results::GPGSIds::all(), [](const std::string& language) { return results::GPGSIds::titles(language); });
    // What the games service knows of the game: its id, its achievements, and
    // the rival times its local leaderboards start with.
    kb::setInternetReachable(!options_.offline);
    if (options_.offline) kb::logInfo("offline: the games service cannot be reached this run");
    kb::setGamesApplicationId(results::gamesApplicationId());
    kb::setGamesAchievements(achievements);
    kb::setGamesRivals(rivals);
    useGamesServer(achievements, rivals);
    engine_ = std::make_unique<kb::Engine>(options_.assetsDir);
    engine_->setStore(store_.get());
    // Without --record the recorder writes no file; the Ride keeps each run's lines from it in memory.
    if (!inputRecorder_) inputRecorder_ = std::make_unique<kb::InputRecorder>();
    engine_->setRecorder(inputRecorder_.get());
}

Session::~Session() {
    if (engine_) finishRecording(engine_->time().unscaledTime + engine_->time().unscaledDeltaTime);
    engine_.reset();
    // Closed before the log, so a line about changes it could not save reaches knobby.log.
    store_.reset();
    // The next session (a test's) starts from what it says itself.
    kb::setInternetReachable(true);
    kb::setDataDir("");
    kb::setGamesAchievements({});
    kb::setGamesRivals({});
    // An online service of this session's goes with it (its worker thread too).
    if (onlineGames_) kb::setGamesService(nullptr);
    kb::setGamesScoreProof({});
    kb::setGamesRaceRun({});
    kb::Log::get().closeFile();
}

void Session::useGamesServer(const std::vector<kb::AchievementDef>& achievements, const std::vector<kb::RivalTime>& rivals) {
    // A level's best run proves its board's time: the replay beside the best time.
    kb::setGamesScoreProof([](const std::string& board) -> std::string {
        const auto& boards = results::GPGSIds::all();
        auto at = std::find(boards.begin(), boards.end(), board);
        if (at == boards.end() || !kb::Engine::exists()) return "";
        return ride::bestReplayFile(kb::engine().store(), kb::dataDir(), "level" + std::to_string(at - boards.begin() + 1));
    });
    // A run picked on a board's screen rides as the level's second ghost.
    kb::setGamesRaceRun([](const std::string& board, const kb::LeaderboardRun& run) {
        return results::keepRivalRun(board, run, true);
    });
    std::string server = options_.gamesServer;
    if (server.empty()) {
        server = store_->getString("GamesServer");
        if (!server.empty() && !gamesServerProblem(server).empty()) {
            kb::logError("settings.sqlite: GamesServer " + gamesServerProblem(server) + "; the local games service stands in");
            server.clear();
        }
    }
    if (server.empty() || server == "local") return;
#if KNOBBY_ONLINE
    auto local = kb::makeDefaultGamesService(options_.dataDir + "/games.sqlite", results::GPGSIds::all());
    auto online = std::make_unique<kb::OnlineGamesService>(server, options_.dataDir, std::move(local));
    online->setBoards(results::GPGSIds::all(), [](const std::string& language) { return results::GPGSIds::titles(language); });
    online->setDefinitions(achievements, rivals);
    onlineGames_ = online.get();
    kb::setGamesService(std::move(online));
#else
    kb::logError("this build has no online games service; the local games service stands in for " + server);  // (a build without kb_online)
#endif
}

void Session::useHeadless() {
    ownedRenderer_ = std::make_unique<kb::HeadlessRenderer>();
    auto rec = std::make_unique<kb::RecordingAudio>();
    recorder_ = rec.get();
    audio_ = std::move(rec);
    engine_->setRenderer(ownedRenderer_.get());
    engine_->setAudio(audio_.get());
}

void Session::useBackends(kb::RenderBackend* renderer, std::unique_ptr<kb::AudioBackend> audio) {
    if (!audio) {
        auto rec = std::make_unique<kb::RecordingAudio>();
        recorder_ = rec.get();
        audio = std::move(rec);
    }
    audio_ = std::move(audio);
    engine_->setRenderer(renderer);
    engine_->setAudio(audio_.get());
}

void Session::start() {
    const auto& build = engine_->buildList();
    std::string first = options_.scene;
    if (first.empty()) {
        if (build.names.empty()) throw kb::AssetError(options_.assetsDir + "/scenes/build.list:0: the build list is empty");
        first = build.names.front();
    }
    // The games service is the active provider from the first scene on, so every
    // leaderboard button works before any result panel has been seen.
    kb::gamesService().activate();
    kb::gamesService().resume();
    engine_->loadSceneNow(first);
}

void Session::step() { engine_->frame(1.0 / options_.fps); }

void Session::finishRecording(double quitTime) {
    if (!inputRecorder_ || !inputRecorder_->recording()) return;
    inputRecorder_->finish(quitTime);
    engine_->setRecorder(nullptr);
}

namespace {

// A headless run without quit or --seconds: how long a result stays on
// screen before the run ends, and how long it goes on at most once its
// inputs have run out.
constexpr double kSettleSeconds = 2;
constexpr double kRanOutLimit = 300;

std::string timeText(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", t);
    return buf;
}

// A Ride run's win or loss panel, or the Gunner mode's end menu, is up.
bool resultShown(kb::Engine& e) {
    for (const char* name : {"WinPanel", "LosePanel", "EndMenu"})
        if (kb::Object* o = e.find(name); o && o->shown()) return true;
    return false;
}

}  // namespace

int Session::runHeadless(kb::Driver* driver, const std::function<bool(kb::Engine&)>& stop) {
    const double dt = 1.0 / options_.fps;
    kb::Engine& e = *engine_;
    int status = 0;
    if (driver) e.setInputFeed([driver, dt](kb::Engine& en) { driver->feed(en, dt); });
    // With no quit and no --seconds, nothing else would end a run whose
    // inputs have run out: it ends once the level's result has shown for
    // kSettleSeconds, or kRanOutLimit seconds after the inputs ran out.
    const bool open = options_.seconds <= 0;
    double ranOutAt = -1, resultAt = -1;
    for (;;) {
        // Recorded frames that share a physics step are taken in without advancing time.
        double frameDt = driver && driver->stepDue(e, dt) ? 0 : dt;
        double next = e.time().unscaledTime + frameDt;
        if (options_.seconds > 0 && next > options_.seconds + 1e-9) break;
        kb::Log::get().setClock(next);
        if (driver && !driver->run(e, next)) break;
        e.frame(frameDt);
        if (!e.fatalError().empty()) {
            status = 2;
            break;
        }
        if (!e.faultError().empty()) {
            status = 1;
            break;
        }
        if (e.quitRequested() || (driver && driver->ended()) || (stop && stop(e))) break;
        if (open && ranOutAt < 0 && (!driver || driver->done())) ranOutAt = e.time().unscaledTime;
        if (ranOutAt >= 0) {
            const double now = e.time().unscaledTime;
            if (resultAt < 0 && resultShown(e)) resultAt = now;
            if (resultAt >= 0 && now >= resultAt + kSettleSeconds - 1e-9) {
                kb::logInfo(kb::cat("the inputs ran out at ", timeText(ranOutAt),
                                    " s and the run ended once its result had shown (no quit, no --seconds)"));
                break;
            }
            if (now >= ranOutAt + kRanOutLimit - 1e-9) {
                kb::logInfo(kb::cat("the inputs ran out at ", timeText(ranOutAt), " s and the run ended ",
                                    static_cast<int>(kRanOutLimit), " s later (no quit, no --seconds)"));
                break;
            }
        }
        // A replay that went another way than its recording can wait for a step
        // that never comes (paused for good): it ends well after the recording did.
        if (driver && driver->stamped() && e.time().unscaledTime > driver->lastTime() + 30) {
            kb::logError("the replay went on 30 s past the end of its recording; it went another way");
            break;
        }
    }
    e.setInputFeed(nullptr);
    // The frame the loop stopped before, as a driver's quit would name it.
    finishRecording(e.time().unscaledTime + dt);
    if (status == 0 && recordingFailed()) status = 1;
    return status;
}

int runWindowed(Session& session, std::unique_ptr<kb::Driver> replay = nullptr);  // app/windowed.cpp

namespace {

// KNOBBY_STEP_HASH=FILE: the bike's state hashed at every physics step, for
// comparing runs (app/step_hash.h).
void hashStepsIfAsked(Session& session) {
    if (const char* path = std::getenv("KNOBBY_STEP_HASH"); path && *path) {
        std::FILE* out = std::fopen(path, "w");
        if (!out) throw std::runtime_error(std::string("cannot write ") + path + " (KNOBBY_STEP_HASH)");
        watchBikeSteps(session.engine()).writeTo(out);
    }
}

// --replay FILE: headless, the run is replayed and judged; in the window it is watched.
int runReplay(Options o) {
    ReplaySource src = readReplaySource(o.replay);
    if (o.scene.empty()) {
        // The level a replay names is a scene of the build list, as --scene's is.
        kb::BuildList build = kb::BuildList::load((o.assetsDir.empty() ? defaultAssetsDir() : o.assetsDir) + "/scenes/build.list");
        if (!src.scene.empty() && !build.names.empty() && build.indexOf(src.scene) < 0)
            throw kb::AssetError(o.replay + ":0: its level '" + src.scene + "' is not a scene of the build list (" + build.joined() +
                                 ")");
        o.scene = src.scene;
    }
    auto driver = std::make_unique<kb::Driver>(kb::Driver::parse(src.inputs, o.replay));
    // The check's answer is its one line; the run's log goes to knobby.log only.
    // Without --data-dir it plays in a data directory of its own, so checking
    // a run changes nothing the player keeps.
    std::string scratch;
    if (o.headless) {
        kb::Log::get().setEcho(false);
        if (o.dataDir.empty()) {
            char tmpl[] = "/tmp/knobby-replay-XXXXXX";
            if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a data directory for the replay");
            o.dataDir = scratch = tmpl;
        }
    }
    struct Scratch {
        std::string dir;
        ~Scratch() {
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    } cleanup{scratch};
    Session session(o);
    if (!o.headless) {
        // A saved replay is watched in its level, with the watch bar; a recording just plays.
        if (src.saved) {
            ride::ReplayWatch::watchAtStart(o.replay);
            return runWindowed(session);
        }
        return runWindowed(session, std::move(driver));
    }
    session.useHeadless();
    session.start();
    hashStepsIfAsked(session);
    ReplayCheck check = playReplay(session, *driver, src.judged ? src.endStep : 0);
    std::printf("%s\n", describeReplay(check).c_str());
    if (!src.judged) return 0;
    // A saved replay proves what it says only if the replayed run ends the same:
    // the level, won or lost, the step, and the run time (within what two frame clocks allow).
    const auto differs = replayMismatches(src, check, static_cast<float>(1.0 / session.options().fps));
    for (const std::string& d : differs)
        std::printf("knobby: the replay does not end as %s says: %s\n", o.replay.c_str(), d.c_str());
    return differs.empty() ? 0 : 1;
}

}  // namespace

int runMain(int argc, const char* const* argv) {
    Options o;
    std::string error;
    switch (parseOptions(argc, argv, o, error)) {
        case ParseResult::Help: std::fputs(usage().c_str(), stdout); return 0;
        case ParseResult::Bad: std::fprintf(stderr, "knobby: %s (see knobby --help)\n", error.c_str()); return 2;
        case ParseResult::Run: break;
    }
    try {
        if (!o.replay.empty()) return runReplay(o);
        Session session(o);
        if (!o.headless) return runWindowed(session);
        session.useHeadless();
        std::unique_ptr<kb::Driver> driver;
        if (!o.script.empty()) driver = std::make_unique<kb::Driver>(kb::Driver::load(o.script));
        session.start();
        hashStepsIfAsked(session);
        return session.runHeadless(driver.get());
    } catch (const kb::AssetError& e) {
        std::fprintf(stderr, "knobby: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "knobby: %s\n", e.what());
        return 1;
    }
}

}  // namespace knobby
