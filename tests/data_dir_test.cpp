// The data directory as a player's machine has it: files the game may only
// read, and a second windowed copy of the game on the same directory. The built
// game is run as a player would run it; where the tests run as root, for whom
// file modes stop nothing, it runs as the unprivileged user "nobody".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "platform/core/app.h"
#include "platform/core/log.h"
#include "platform/backends/sqlite/local_games.h"
#include "platform/store/store.h"
#include "tests/harness.h"

namespace fs = std::filesystem;
using kb::cat;

namespace {

constexpr uid_t kNobody = 65534;

bool asRoot() { return ::geteuid() == 0; }

using test::Outcome;

// Runs the built game as the player: as "nobody" when the tests run as root.
Outcome knobby(const std::string& args, const std::string& env = "") {
    std::string player = asRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    return test::runCommand(env + " " + player + KNOBBY_BIN + " " + args);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the directory with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = readAll(e.path());
    return out;
}

// The player owns the data directory and everything in it.
void giveToPlayer(const std::string& dir) {
    if (!asRoot()) return;
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    for (auto& e : fs::directory_iterator(dir)) ASSERT_EQ(::chown(e.path().c_str(), kNobody, kNobody), 0);
}

struct DataDir : ::testing::Test {
    std::string dir, data;
    void SetUp() override {
        dir = test::freshDir("datadir");
        data = dir + "/data";
        fs::create_directories(data);
        kb::Log::get().setEcho(false);
        kb::Log::get().setCapture(true);
    }
    void TearDown() override {
        kb::Log::get().setCapture(false);
        kb::Log::get().setEcho(true);
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string script(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        test::writeFile(path, text);
        return path;
    }
};

// A file the game may only read, however that comes about, keeps what it holds:
// the game plays with its values, keeps this run's changes in memory, says so
// once per file, and leaves the file as it was, so a later run that may write
// finds it whole and saves again.
TEST_F(DataDir, FilesTheGameMayOnlyReadAreUsedAndLeftAsTheyAre) {
    struct Case {
        const char* what;
        bool journal;  // changes still in the journal, left by a copy of the game that died
        std::vector<std::pair<std::string, fs::perms>> modes;  // "" names the directory
        std::vector<std::string> readOnly;
        int progress;
    };
    const auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto rx = r | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const Case cases[] = {
        {"a settings file of mode 444", false, {{"settings.sqlite", r}}, {"settings.sqlite"}, 5},
        {"a data directory of mode 555", false, {{"", rx}}, {"settings.sqlite", "games.sqlite"}, 5},
        {"mode 444 with changes still in the journal",
         true,
         {{"settings.sqlite", r}, {"settings.sqlite-wal", r}, {"settings.sqlite-shm", r}},
         {"settings.sqlite"},
         6},
        {"journal files it may not write", true, {{"settings.sqlite-wal", r}, {"settings.sqlite-shm", r}},
         {"settings.sqlite"}, 6},
        {"a games file of mode 444", false, {{"games.sqlite", r}}, {"games.sqlite"}, 5},
    };
    // The sound switch is a toggle: one click stores "Music" as "no", the next removes it.
    const std::string play = script("play.script", "0.5 click Sound\n1 store\n1 quit\n");
    const std::string look = script("look.script", "0.1 store\n0.1 quit\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directories(data);
        {
            auto s = kb::Store::open(data + "/settings.sqlite");
            s->setInt("LevelComplete", 5);
            s->setString("Language", "Ger");
            kb::LocalGamesService games(data + "/games.sqlite", {});
        }
        if (c.journal) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Never closed: the copy dies with its change still in the journal.
                kb::Store::open(data + "/settings.sqlite").release()->setInt("LevelComplete", 6);
                ::_exit(0);
            }
            ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
            std::error_code ec;
            ASSERT_GT(fs::file_size(data + "/settings.sqlite-wal", ec), 0u) << ec.message();
        }
        giveToPlayer(data);
        auto setModes = [&](bool readOnly) {
            for (auto& [name, mode] : c.modes) {
                std::error_code ec;
                fs::permissions(data + (name.empty() ? "" : "/" + name),
                                readOnly ? mode : name.empty() ? fs::perms::owner_all | rx : fs::perms::owner_write | r, ec);
                EXPECT_FALSE(ec) << name << ": " << ec.message();
            }
        };
        setModes(true);
        auto before = snapshot(data);

        Outcome run = knobby("--headless --data-dir " + data + " --script " + play);
        setModes(false);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("store LevelComplete int " + std::to_string(c.progress)), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("store Language string Ger"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("store Music string no"), std::string::npos) << "this run's change, in memory\n" << run.out;
        for (const std::string& f : c.readOnly) EXPECT_EQ(count(run.out, data + "/" + f + " is read-only"), 1u) << run.out;
        EXPECT_EQ(count(run.out, "is read-only"), c.readOnly.size()) << run.out;
        EXPECT_EQ(count(run.out, "unreadable"), 0u) << run.out;
        auto after = snapshot(data);
        for (const std::string& f : c.readOnly)
            for (const char* part : {"", "-wal", "-shm"}) {
                std::string name = f + part;
                EXPECT_EQ(after.count(name), before.count(name)) << name << " appeared or went";
                if (before.count(name) && after.count(name)) {
                    EXPECT_TRUE(after[name] == before[name]) << name << " changed";
                }
            }
        for (auto& [name, bytes] : after) EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;

        // Writable again: the next run saves as ever. Its click switches the sound
        // off, unless the first run could save its own click.
        bool firstSaved = std::find(c.readOnly.begin(), c.readOnly.end(), "settings.sqlite") == c.readOnly.end();
        knobby("--headless --data-dir " + data + " --script " + play);
        Outcome later = knobby("--headless --data-dir " + data + " --script " + look);
        EXPECT_EQ(later.status, 0) << later.out;
        EXPECT_EQ(count(later.out, "is read-only"), 0u) << later.out;
        EXPECT_EQ(later.out.find("store Music string no") != std::string::npos, !firstSaved) << later.out;
        EXPECT_NE(later.out.find("store LevelComplete int " + std::to_string(c.progress)), std::string::npos) << later.out;
    }
}

// A windowed game holds the data directory: a second windowed copy says so in
// one line and leaves everything alone. Headless runs do not take the lock, and
// a copy that ended in any way, even killed, no longer holds it.
TEST_F(DataDir, ASecondWindowedCopyIsRefusedInOneLine) {
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=";
    test::writeFile(data + "/knobby.log", "the running copy's log\n");
    giveToPlayer(data);
    const std::string lockFile = data + "/knobby.lock";
    {
        kb::FileLock held;
        std::string error;
        ASSERT_EQ(held.take(lockFile, error), kb::FileLock::Result::Taken) << error;
        Outcome second = knobby("--data-dir " + data, noDisplay);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, "knobby: another copy of the game is using " + data + "; close it first\n");
        EXPECT_EQ(readAll(data + "/knobby.log"), "the running copy's log\n");
        EXPECT_FALSE(fs::exists(data + "/settings.sqlite"));
        kb::FileLock again;
        EXPECT_EQ(again.take(lockFile, error), kb::FileLock::Result::HeldElsewhere);

        Outcome headless = knobby("--headless --seconds 0.1 --data-dir " + data);
        EXPECT_EQ(headless.status, 0) << headless.out;
    }
    // A copy killed while it holds the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        kb::FileLock l;
        std::string error;
        char ok = l.take(lockFile, error) == kb::FileLock::Result::Taken ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    kb::FileLock meanwhile;
    std::string error;
    EXPECT_EQ(meanwhile.take(lockFile, error), kb::FileLock::Result::HeldElsewhere);
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    ::close(ready[0]);
    ::close(ready[1]);

    ASSERT_TRUE(fs::exists(lockFile)) << "the file stays; only the hold counts";
    Outcome next = knobby("--data-dir " + data, noDisplay);
    EXPECT_EQ(next.out.find("another copy"), std::string::npos) << next.out;
    EXPECT_NE(next.out.find("cannot open a window"), std::string::npos) << next.out;
}

// Two copies of the game started at one moment on a data directory that has
// nothing yet, winning level2 (build index 4) and level1 (index 3): each makes
// or finds the files while the other does, and both wins are kept (progress 4
// and both best times) in every round, none of them saying a file is read-only
// or in use.
TEST_F(DataDir, TwoCopiesStartedTogetherOnAFreshDirectoryBothKeepTheirWins) {
    constexpr int kRounds = 12;
    const std::string scripts = std::string(KNOBBY_ASSETS) + "/scripts/";
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(data);
        fs::create_directories(data);
        auto copy = [&](const char* level, const char* out) {
            return cat(KNOBBY_BIN, " --headless --data-dir ", data, " --scene ", level, " --script ", scripts, level,
                       ".win >", dir, "/", out, " 2>&1 &");
        };
        Outcome both = test::runCommand(copy("level2", "a.out") + " " + copy("level1", "b.out") + " wait");
        EXPECT_EQ(both.status, 0) << both.out;
        const std::string said = readAll(dir + "/a.out") + readAll(dir + "/b.out");
        EXPECT_EQ(said.find("read-only"), std::string::npos) << said;
        EXPECT_EQ(said.find("in use by another program"), std::string::npos) << said;
        EXPECT_EQ(said.find("will not be kept"), std::string::npos) << said;
        auto s = kb::Store::open(data + "/settings.sqlite");
        if (s->getInt("LevelComplete") != 4 || s->getFloat("Timelevel1") < 1 || s->getFloat("Timelevel2") < 1) ++lost;
    }
    EXPECT_EQ(lost, 0) << "rounds of " << kRounds << " in which a win was lost";
}

}  // namespace
