// One run of the game: data directory, log, settings store, engine and backends.
// The headless loop lives here too, so tests run scenes exactly as the command line does.
#pragma once

#include <vector>

#include "platform/services/games_data.h"
#include "platform/services/games_service.h"

#include <functional>
#include <memory>
#include <string>

#include "app/options.h"
#include "platform/core/app.h"
#include "platform/audio/audio.h"
#include "platform/play/driver.h"
#include "platform/core/engine.h"
#include "platform/play/recorder.h"
#include "platform/store/store.h"

namespace knobby {

// Every component type of the game, registered once.
void registerAllComponents();

class Session {
public:
    // Opens the data directory (created if missing), knobby.log, the settings store
    // and, with options.record, the recording. Throws std::runtime_error when the
    // data directory cannot be made or (windowed) another copy of the game holds
    // it, kb::AssetError when the recording cannot be written.
    explicit Session(const Options& options);
    // Ends the recording (see finishRecording) if the run did not.
    ~Session();

    kb::Engine& engine() { return *engine_; }
    kb::Store& store() { return *store_; }
    const Options& options() const { return options_; }
    // The silent recorder, when audio is headless (or no device opened).
    kb::RecordingAudio* recorder() { return recorder_; }
    // The input recorder: writes the --record file when there is one, and keeps
    // the lines of a Ride run in memory for its replay. Never null.
    kb::InputRecorder* inputRecorder() { return inputRecorder_.get(); }
    // A recording was asked for and some of it could not be written (already logged).
    bool recordingFailed() const { return inputRecorder_ && inputRecorder_->failed(); }
    // Ends the recording with "T quit", T the first frame the run did not
    // reach; a replay stops there too. Does nothing without a recording or the second time.
    void finishRecording(double quitTime);

    // Installs the backends: headless, or the given ones (the window's).
    void useHeadless();
    void useBackends(kb::RenderBackend* renderer, std::unique_ptr<kb::AudioBackend> audio);
    // Loads the first scene (options.scene or build index 0). Throws kb::AssetError.
    void start();
    // One frame of 1/fps seconds on the simulated clock.
    void step();
    // Runs headless until quit, the time limit, the game quitting, the end of
    // a recording or stop (checked after every frame) saying so; the driver may
    // be null. Returns the exit status.
    int runHeadless(kb::Driver* driver, const std::function<bool(kb::Engine&)>& stop = nullptr);

private:
    // Installs the online games service when --games-server or the stored
    // "GamesServer" names one, over a local provider that stands in while it is silent.
    void useGamesServer(const std::vector<kb::AchievementDef>& achievements, const std::vector<kb::RivalTime>& rivals);

    Options options_;
    kb::GamesService* onlineGames_ = nullptr;  // the online service this session installed, if any
    kb::FileLock dataLock_;  // windowed runs: held until everything below is closed
    std::unique_ptr<kb::Store> store_;
    std::unique_ptr<kb::Engine> engine_;
    std::unique_ptr<kb::RenderBackend> ownedRenderer_;
    std::unique_ptr<kb::AudioBackend> audio_;
    kb::RecordingAudio* recorder_ = nullptr;
    std::unique_ptr<kb::InputRecorder> inputRecorder_;
};

// main(): parses the command line and runs the game; returns the exit status.
int runMain(int argc, const char* const* argv);

}  // namespace knobby
