#include "app/session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/replay_check.h"
#include "app/step_hash.h"
#include "platform/app.h"
#include "platform/games_service.h"
#include "platform/backends/headless/headless.h"
#include "platform/components.h"
#include "gunner/register.h"
#include "menus/register.h"
#include "results/gpgs_ids.h"
#include "results/register.h"
#include "ride/best_run.h"
#include "ride/register.h"
#include "ride/replays.h"

namespace knobby {

void registerAllComponents() {
    kb::registerEngineComponents();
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
    const std::string games = options_.assetsDir + "/games/";
    kb::setGamesAchievements(kb::readAchievements(kb::readDataFile(games + "achievements.txt"), games + "achievements.txt"));
    kb::setGamesRivals(kb::readRivals(kb::readDataFile(games + "rivals.txt"), games + "rivals.txt",
                                      static_cast<int>(results::GPGSIds::all().size())));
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
    kb::Log::get().closeFile();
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
    engine_->loadSceneNow(first);
}

void Session::step() { engine_->frame(1.0 / options_.fps); }

void Session::finishRecording(double quitTime) {
    if (!inputRecorder_ || !inputRecorder_->recording()) return;
    inputRecorder_->finish(quitTime);
    engine_->setRecorder(nullptr);
}

int Session::runHeadless(kb::Driver* driver, const std::function<bool(kb::Engine&)>& stop) {
    const double dt = 1.0 / options_.fps;
    kb::Engine& e = *engine_;
    int status = 0;
    if (driver) e.setInputFeed([driver, dt](kb::Engine& en) { driver->feed(en, dt); });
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
        if (e.quitRequested() || (driver && driver->ended()) || (stop && stop(e))) break;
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

// --replay FILE: headless, the run is replayed and judged; in the window it is watched.
int runReplay(Options o) {
    ReplaySource src = readReplaySource(o.replay);
    if (o.scene.empty()) o.scene = src.scene;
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
    ReplayCheck check = playReplay(session, *driver);
    std::printf("%s\n", describeReplay(check).c_str());
    if (src.judged && check.end != src.end) {
        ReplayCheck said = check;
        said.end = src.end;
        said.runTime = src.runTime;
        std::printf("knobby: the replay does not end as %s says: %s\n", o.replay.c_str(), describeReplay(said).c_str());
        return 1;
    }
    return 0;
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
        // KNOBBY_STEP_HASH=FILE: the bike's state hashed at every physics step,
        // for comparing runs (app/step_hash.h).
        if (const char* path = std::getenv("KNOBBY_STEP_HASH"); path && *path) {
            std::FILE* out = std::fopen(path, "w");
            if (!out) throw std::runtime_error(std::string("cannot write ") + path + " (KNOBBY_STEP_HASH)");
            watchBikeSteps(session.engine()).writeTo(out);
        }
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
