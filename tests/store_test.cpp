// The settings store: typed values, defaults, persistence across runs and
// crashes, keeping a damaged file instead of losing it, sharing the file with
// another copy of the game or another program, and a file it may only read.
#include "platform/store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/backends/sqlite/local_games.h"
#include "platform/core/log.h"
#include "platform/physics/physics2d.h"
#include "ride/level_end.h"
#include "ride/score.h"
#include "tests/harness.h"

namespace fs = std::filesystem;

namespace {

// The store holds exactly these entries, in this (key) order.
template <size_t N>
void expectEntries(kb::Store& s, const kb::Store::Entry (&want)[N]) {
    auto e = s.entries();
    ASSERT_EQ(e.size(), N);
    for (size_t i = 0; i < N; ++i) {
        EXPECT_EQ(e[i].key, want[i].key);
        EXPECT_EQ(e[i].type, want[i].type) << e[i].key;
        EXPECT_EQ(e[i].value, want[i].value) << e[i].key;
    }
}

std::vector<char> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> errorLines() {
    std::vector<std::string> out;
    for (auto& l : kb::Log::get().captured())
        if (l.find(" error ") != std::string::npos) out.push_back(l);
    return out;
}

// A fresh directory per test, and the log captured instead of printed.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("knobby-store-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "settings.sqlite").string();
        kb::Log::get().setEcho(false);
        kb::Log::get().setCapture(true);
    }
    void TearDown() override {
        kb::Log::get().setCapture(false);
        kb::Log::get().setEcho(true);
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string file;
};

TEST_F(StoreTest, MissingAndWrongTypeKeysReadDefaults) {
    auto s = kb::Store::open(":memory:");
    s->setInt("lives", 3);
    s->setFloat("volume", 0.75f);
    s->setString("name", "knobby");
    struct Case { const char* key; int i; float f; const char* str; bool has; };
    const Case cases[] = {
        {"missing", 0, 0.f, "", false},
        {"lives", 3, 0.f, "", true},        // int: float and string read defaults
        {"volume", 0, 0.75f, "", true},     // float
        {"name", 0, 0.f, "knobby", true},   // string
        {"", 0, 0.f, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s->getInt(c.key), c.i);
        EXPECT_EQ(s->getFloat(c.key), c.f);
        EXPECT_EQ(s->getString(c.key), c.str);
        EXPECT_EQ(s->has(c.key), c.has);
    }
}

TEST_F(StoreTest, OverwriteChangesTypeAndRemoveForgets) {
    auto s = kb::Store::open(":memory:");
    s->setString("best", "none");
    s->setInt("best", 41);
    EXPECT_EQ(s->getInt("best"), 41);
    EXPECT_EQ(s->getString("best"), "");
    s->setInt("best", -7);
    EXPECT_EQ(s->getInt("best"), -7);
    s->remove("best");
    EXPECT_FALSE(s->has("best"));
    EXPECT_EQ(s->getInt("best"), 0);
    s->remove("never-set");  // harmless
    EXPECT_TRUE(s->entries().empty());
}

TEST_F(StoreTest, ValuesRoundTripExactly) {
    auto s = kb::Store::open(":memory:");
    const std::string odd = std::string("a'b\"c;\n\xc3\xa9 ") + '\0' + "tail";
    s->setString("odd", odd);
    s->setInt("min", INT32_MIN);
    s->setInt("max", INT32_MAX);
    s->setFloat("tenth", 0.1f);
    s->setFloat("tiny", 1e-30f);
    s->setFloat("nan", NAN);
    EXPECT_EQ(s->getString("odd"), odd);
    EXPECT_EQ(s->getInt("min"), INT32_MIN);
    EXPECT_EQ(s->getInt("max"), INT32_MAX);
    EXPECT_EQ(s->getFloat("tenth"), 0.1f);
    EXPECT_EQ(s->getFloat("tiny"), 1e-30f);
    EXPECT_TRUE(std::isnan(s->getFloat("nan")));
}

TEST_F(StoreTest, EntriesAreSortedWithValuesAsText) {
    auto s = kb::Store::open(":memory:");
    // Written in neither key nor type order.
    s->setString("mid", "no");
    s->setFloat("Alpha", 12.5f);
    s->setInt("zulu", 3);
    s->setFloat("beta", 0.1f);
    s->setInt("apple", -2);
    using T = kb::Store::Type;
    const kb::Store::Entry want[] = {
        {"Alpha", T::Float, "12.5"}, {"apple", T::Int, "-2"}, {"beta", T::Float, "0.1"},
        {"mid", T::String, "no"},    {"zulu", T::Int, "3"},
    };
    expectEntries(*s, want);
}

TEST_F(StoreTest, PersistsAcrossReopening) {
    {
        auto s = kb::Store::open(file);
        EXPECT_EQ(s->path(), file);
        EXPECT_EQ(s->setAside(), "");
        s->setInt("coins", 120);
        s->setFloat("music", 0.25f);
        s->setString("bike", "red");
        s->setInt("gone", 1);
        s->remove("gone");
    }
    auto s = kb::Store::open(file);
    EXPECT_EQ(s->getInt("coins"), 120);
    EXPECT_EQ(s->getFloat("music"), 0.25f);
    EXPECT_EQ(s->getString("bike"), "red");
    EXPECT_FALSE(s->has("gone"));
    EXPECT_EQ(s->setAside(), "");
    EXPECT_TRUE(errorLines().empty());
}

// Runs body in a child process that then dies at once, closing nothing.
template <class F>
void inDyingChild(F body) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

// Writes from a process that dies right after must already be on disk, both in
// a store it created itself and in one the parent holds open (no stale copy).
TEST_F(StoreTest, WritesSurviveAProcessThatDiesAtOnce) {
    inDyingChild([&] {
        auto child = kb::Store::open(file);
        child->setInt("level", 1);
        return child->setAside().empty();
    });
    auto parent = kb::Store::open(file);
    EXPECT_EQ(parent->setAside(), "");
    EXPECT_EQ(parent->getInt("level"), 1);
    inDyingChild([&] {
        auto child = kb::Store::open(file);
        child->setInt("level", 7);
        child->setString("by", "child");
        return child->getInt("level") == 7;
    });
    EXPECT_EQ(parent->getInt("level"), 7);
    EXPECT_EQ(parent->getString("by"), "child");
    parent.reset();
    EXPECT_EQ(kb::Store::open(file)->getInt("level"), 7);
    EXPECT_TRUE(errorLines().empty());
}

// Whatever sits at the path and cannot be used is moved aside byte for byte,
// reported once, and a working store takes its place.
TEST_F(StoreTest, UnreadableFileIsKeptAsideAndReplaced) {
    // Damage made from a real store file: pages after the first overwritten, or cut off.
    std::vector<char> damaged;
    {
        auto s = kb::Store::open(file);
        for (int i = 0; i < 200; ++i) s->setString("key" + std::to_string(i), std::string(100, 'x'));
    }
    damaged = readBytes(file);
    ASSERT_GT(damaged.size(), 8192u);
    std::vector<char> cutShort(damaged.begin(), damaged.begin() + 1000);
    std::vector<char> cutInHeader(damaged.begin(), damaged.begin() + 50);
    for (size_t i = 4096; i < damaged.size(); ++i) damaged[i] = static_cast<char>(i * 7);
    fs::remove(file);

    std::vector<char> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 31 + 5);
    std::vector<char> wal(garbage.begin(), garbage.begin() + 700);

    struct Case { const char* what; std::vector<char> bytes, wal; };
    const Case cases[] = {
        {"garbage bytes", garbage, {}},
        {"damaged pages", damaged, {}},
        {"cut short", cutShort, {}},
        {"cut inside the header", cutInHeader, {}},
        {"garbage with a left-over journal", garbage, wal},
        {"damaged pages with a left-over journal", damaged, wal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.bytes);
        if (!c.wal.empty()) writeBytes(file + "-wal", c.wal);
        kb::Log::get().clearCaptured();
        auto s = kb::Store::open(file);
        ASSERT_NE(s->setAside(), "");
        EXPECT_EQ(s->setAside().rfind(file + ".corrupt-", 0), 0u) << s->setAside();
        EXPECT_EQ(readBytes(s->setAside()), c.bytes);
        if (!c.wal.empty()) {
            EXPECT_EQ(readBytes(s->setAside() + "-wal"), c.wal);
        }
        auto errors = errorLines();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(file), std::string::npos);
        EXPECT_NE(errors[0].find(s->setAside()), std::string::npos);
        EXPECT_EQ(s->path(), file);
        EXPECT_FALSE(s->has("key1"));
        s->setInt("fresh", 5);
        s.reset();
        EXPECT_EQ(kb::Store::open(file)->getInt("fresh"), 5);
        fs::remove(file);
    }
    // Every damaged file was kept, each under its own name.
    int kept = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos &&
            e.path().filename().string().find("-wal") == std::string::npos &&
            e.path().filename().string().find("-shm") == std::string::npos)
            ++kept;
    EXPECT_EQ(kept, static_cast<int>(std::size(cases)));
}

TEST_F(StoreTest, DirectoryInTheWayIsMovedAside) {
    fs::create_directories(file);
    writeBytes(fs::path(file) / "note.txt", {'h', 'i'});
    auto s = kb::Store::open(file);
    ASSERT_NE(s->setAside(), "");
    EXPECT_EQ(readBytes(fs::path(s->setAside()) / "note.txt"), (std::vector<char>{'h', 'i'}));
    s->setInt("fresh", 1);
    EXPECT_EQ(s->getInt("fresh"), 1);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(StoreTest, UncreatableStoreFallsBackToMemory) {
    std::string nowhere = (dir / "no-such-dir" / "settings.sqlite").string();
    auto s = kb::Store::open(nowhere);
    auto errors = errorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(nowhere), std::string::npos);
    EXPECT_NE(errors[0].find("will not be kept"), std::string::npos);
    s->setInt("coins", 9);
    EXPECT_EQ(s->getInt("coins"), 9);
    EXPECT_FALSE(fs::exists(dir / "no-such-dir"));
}

TEST_F(StoreTest, EmptyFileBecomesAStore) {
    writeBytes(file, {});
    auto s = kb::Store::open(file);
    EXPECT_EQ(s->setAside(), "");
    s->setInt("a", 1);
    EXPECT_EQ(s->getInt("a"), 1);
    EXPECT_TRUE(errorLines().empty());
}

// ---- Sharing the file with another copy of the game or another program ----

// Copies of the game starting together on a data directory that has neither
// file yet: one of them makes each file while the others look at it, and none
// may take it for read-only, damaged or in use for good. Each copy keeps its
// own settings and its own profile, and progress ends at the highest any of
// them raised it to. Three copies a round, started at one moment.
TEST_F(StoreTest, CopiesOfTheGameStartingTogetherOnAFreshDirectoryEachKeepWhatTheyWrite) {
    constexpr int kRounds = 25, kCopies = 3;
    const std::string games = (dir / "games.sqlite").string();
    int failedRounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::string& f : {file, games})
            for (const char* part : {"", "-wal", "-shm", "-journal"}) fs::remove(f + part);
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t kids[kCopies];
        for (int k = 0; k < kCopies; ++k) {
            kids[k] = ::fork();
            ASSERT_GE(kids[k], 0);
            if (kids[k] == 0) {
                ::close(gate[1]);
                char c;
                (void)!::read(gate[0], &c, 1);  // every copy goes when the gate opens
                kb::Log::get().clearCaptured();
                bool ok = true;
                {
                    auto s = kb::Store::open(file);
                    ok = s->path() == file && s->setAside().empty();
                    s->setInt("copy" + std::to_string(k), k + 1);
                    s->raiseInt("LevelComplete", 3 + k);
                    kb::LocalGamesService g(games, {});
                    ok = ok && g.path() == games && g.setAside().empty() && g.signIn("copy" + std::to_string(k));
                }
                for (const std::string& l : errorLines()) {
                    std::fprintf(stderr, "copy %d: %s\n", k, l.c_str());
                    ok = false;
                }
                ::_exit(ok ? 0 : 1);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        bool allOk = true;
        for (pid_t kid : kids) {
            int status = 0;
            ASSERT_EQ(::waitpid(kid, &status, 0), kid);
            allOk = allOk && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        auto s = kb::Store::open(file);
        bool kept = s->getInt("LevelComplete") == 2 + kCopies;
        for (int k = 0; k < kCopies; ++k) kept = kept && s->getInt("copy" + std::to_string(k)) == k + 1;
        kb::LocalGamesService g(games, {});
        kept = kept && !g.lastName().empty() && g.authenticated();
        if (!allOk || !kept) ++failedRounds;
    }
    EXPECT_EQ(failedRounds, 0) << "rounds in which a copy lost what it wrote or said the file was not usable";
}


// Another program on the same file: a plain SQLite connection that can hold the
// write lock (as a tool mid-transaction would) and sees only what is on disk.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& file) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~OtherProgram() { sqlite3_close(db_); }
    bool exec(const std::string& sql) {
        bool ok = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        EXPECT_TRUE(ok) << sql << ": " << sqlite3_errmsg(db_);
        return ok;
    }
    bool lock() { return exec("BEGIN IMMEDIATE"); }
    bool release() { return exec("COMMIT"); }
    // The key as the file holds it: "int 3", "float 12.5", "string no" or "missing".
    std::string onDisk(const std::string& key) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "SELECT type, value FROM settings WHERE key=?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::string out = "missing";
        if (sqlite3_step(s) == SQLITE_ROW) {
            switch (sqlite3_column_int(s, 0)) {
                case 0: out = "int " + std::to_string(sqlite3_column_int(s, 1)); break;
                case 1:
                    out = sqlite3_column_type(s, 1) == SQLITE_NULL
                              ? "float nan"
                              : "float " + floatText(static_cast<float>(sqlite3_column_double(s, 1)));
                    break;
                default: out = std::string("string ") + reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            }
        }
        sqlite3_finalize(s);
        return out;
    }
    static std::string floatText(float f) {
        char b[32];
        auto r = std::to_chars(b, b + sizeof b, f);
        return std::string(b, r.ptr);
    }

private:
    sqlite3* db_ = nullptr;
};

// The key as the game sees it, in the same words as OtherProgram::onDisk.
std::string seen(const kb::Store& s, const std::string& key) {
    for (auto& e : s.entries())
        if (e.key == key)
            return (e.type == kb::Store::Type::Int ? "int " : e.type == kb::Store::Type::Float ? "float " : "string ") + e.value;
    return "missing";
}

size_t linesWith(const std::string& text) {
    auto& all = kb::Log::get().captured();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](auto& l) { return l.find(text) != std::string::npos; }));
}

// A raise never lowers and a lower never raises, written at once or after
// waiting on another program's lock: both ways must agree.
TEST_F(StoreTest, RaiseAndLowerKeepTheBetterValueAtOnceOrAfterWaiting) {
    struct Before { char type; float value; const char* text; };  // 'n' missing, 'i', 'f', 's'
    struct Case { const char* what; Before before; bool lower; float value; bool stored; const char* after; };
    const Case cases[] = {
        {"raise a missing key", {'n', 0, ""}, false, 3, true, "int 3"},
        {"raise past what is stored", {'i', 2, ""}, false, 7, true, "int 7"},
        {"a raise never lowers", {'i', 5, ""}, false, 3, false, "int 5"},
        {"an equal raise leaves it", {'i', 5, ""}, false, 5, false, "int 5"},
        {"negative values", {'i', -4, ""}, false, -2, true, "int -2"},
        {"a raise replaces a float", {'f', 9.5f, ""}, false, 3, true, "int 3"},
        {"a raise replaces a string", {'s', 0, "x"}, false, 3, true, "int 3"},
        {"a first best time", {'n', 0, ""}, true, 30, true, "float 30"},
        {"a better best stays", {'f', 20, ""}, true, 30, false, "float 20"},
        {"a best a hundredth better stays", {'f', 29.99f, ""}, true, 30, false, "float 29.99"},
        {"a worse best goes", {'f', 40, ""}, true, 30, true, "float 30"},
        {"an equal time is stored", {'f', 30, ""}, true, 30, true, "float 30"},
        {"a best under 1.0 counts as none", {'f', 0.5f, ""}, true, 30, true, "float 30"},
        {"a lower replaces an int", {'i', 5, ""}, true, 30, true, "float 30"},
        {"a lower replaces a string", {'s', 0, "x"}, true, 30, true, "float 30"},
        {"a lower replaces a NaN", {'f', NAN, ""}, true, 30, true, "float 30"},
    };
    auto s = kb::Store::open(file);
    OtherProgram other(file);
    int n = 0;
    for (bool waiting : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (waiting ? ", after waiting" : ", at once"));
            std::string key = "key" + std::to_string(n++);
            switch (c.before.type) {
                case 'i': s->setInt(key, static_cast<int>(c.before.value)); break;
                case 'f': s->setFloat(key, c.before.value); break;
                case 's': s->setString(key, c.before.text); break;
            }
            std::string before = other.onDisk(key);
            if (waiting) {
                ASSERT_TRUE(other.lock());
            }
            bool stored = c.lower ? s->lowerFloat(key, c.value, 1.0f) : s->raiseInt(key, static_cast<int>(c.value));
            EXPECT_EQ(stored, c.stored);
            EXPECT_EQ(seen(*s, key), c.after);
            if (waiting) {
                EXPECT_EQ(other.onDisk(key), before);
                ASSERT_TRUE(other.release());
                s->retryPending();
            }
            EXPECT_EQ(other.onDisk(key), c.after);
        }
    }
    EXPECT_EQ(linesWith("tried again each frame"), 1u) << "said once, not once per write";
    EXPECT_TRUE(errorLines().empty());
}

// A best time and the name of its replay are one record: both change or
// neither, written at once or after waiting on another program's lock, and
// the name given up is told so its file can go.
TEST_F(StoreTest, ABestTimeAndTheNameBesideItChangeTogetherAtOnceOrAfterWaiting) {
    struct Case {
        const char* what;
        float time;        // stored before; 0: none
        const char* name;  // stored before; "": none, "#": an int
        float run;
        const char* runName;
        bool stored;
        const char* timeAfter;
        const char* nameAfter;
        const char* givenUp;
    };
    const Case cases[] = {
        {"a first best time", 0, "", 30, "a", true, "float 30", "string a", ""},
        {"a first best time beside a name left from before", 0, "old", 30, "a", true, "float 30", "string a", "old"},
        {"a better best stands with its name", 20, "old", 30, "a", false, "float 20", "string old", ""},
        {"a worse best goes with its name", 40, "old", 30, "a", true, "float 30", "string a", "old"},
        {"a tie is a new best with its own name", 30, "old", 30, "a", true, "float 30", "string a", "old"},
        {"a best under 1.0 counts as none", 0.5f, "old", 30, "a", true, "float 30", "string a", "old"},
        {"a new best without a name takes the old one away", 40, "old", 30, "", true, "float 30", "missing", "old"},
        {"a best kept as it was keeps its name", 30, "old", 30, "", true, "float 30", "string old", ""},
        {"named again with the same name", 40, "same", 30, "same", true, "float 30", "string same", ""},
        {"a name key of another type is replaced", 40, "#", 30, "a", true, "float 30", "string a", ""},
    };
    auto s = kb::Store::open(file);
    OtherProgram other(file);
    int n = 0;
    for (bool waiting : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (waiting ? ", after waiting" : ", at once"));
            const std::string key = "Time" + std::to_string(n), nameKey = "Name" + std::to_string(n++);
            if (c.time > 0) s->setFloat(key, c.time);
            if (std::string(c.name) == "#") s->setInt(nameKey, 5);
            else if (*c.name) s->setString(nameKey, c.name);
            const std::string timeBefore = other.onDisk(key), nameBefore = other.onDisk(nameKey);
            if (waiting) {
                ASSERT_TRUE(other.lock());
            }
            std::string givenUp = "unset";
            EXPECT_EQ(s->lowerFloatWith(key, c.run, 1.0f, nameKey, c.runName, &givenUp), c.stored);
            EXPECT_EQ(givenUp, waiting ? "" : c.givenUp);
            EXPECT_EQ(seen(*s, key), c.timeAfter);
            EXPECT_EQ(seen(*s, nameKey), c.nameAfter);
            if (waiting) {
                EXPECT_EQ(other.onDisk(key), timeBefore);
                EXPECT_EQ(other.onDisk(nameKey), nameBefore);
                ASSERT_TRUE(other.release());
                s->retryPending();
            }
            EXPECT_EQ(other.onDisk(key), c.timeAfter);
            EXPECT_EQ(other.onDisk(nameKey), c.nameAfter);
        }
    }
    // While it waits, another program lowers the time further: what lands is
    // compared with that, and the name stays with the time it names.
    s->setFloat("TimeX", 40);
    s->setString("NameX", "forty");
    ASSERT_TRUE(other.lock());
    EXPECT_TRUE(s->lowerFloatWith("TimeX", 30, 1.0f, "NameX", "thirty", nullptr));
    other.exec("UPDATE settings SET value = 25 WHERE key = 'TimeX'");
    other.exec("UPDATE settings SET value = 'twentyfive' WHERE key = 'NameX'");
    ASSERT_TRUE(other.release());
    s->retryPending();
    EXPECT_EQ(other.onDisk("TimeX"), "float 25");
    EXPECT_EQ(other.onDisk("NameX"), "string twentyfive");
    EXPECT_EQ(seen(*s, "NameX"), "string twentyfive");
    EXPECT_TRUE(errorLines().empty());
}

// Two copies of the game on one file, each reading when its scene starts and
// writing when its run ends, in every order those four steps can come: level2
// (build index 4, a 20 s run) and level1 (index 3, a 22 s run), both having
// read a best time of 25 s. Progress ends at 4 and the best time at 20 s in
// every order; a write of what each copy read at the start would lose one.
TEST_F(StoreTest, TwoCopiesOfTheGameNeverLowerProgressNorRaiseABestTime) {
    struct Copy { std::unique_ptr<kb::Store> store; int sceneIndex; float run; int progressRead = 0; float bestRead = 0; };
    for (int order = 0; order < 16; ++order) {
        // Bit i set: step i is the first copy's; each copy reads before it writes.
        if (std::popcount(static_cast<unsigned>(order)) != 2) continue;
        SCOPED_TRACE("order " + std::to_string(order));
        fs::remove(file);
        kb::Store::open(file)->setFloat("Timelevel1", 25);
        Copy copies[2] = {{kb::Store::open(file), 4, 20}, {kb::Store::open(file), 3, 22}};
        bool readDone[2] = {false, false};
        for (int step = 0; step < 4; ++step) {
            Copy& c = copies[(order >> step) & 1 ? 0 : 1];
            bool& read = readDone[&c - copies];
            if (!read) {
                c.progressRead = c.store->getInt("LevelComplete");
                c.bestRead = c.store->getFloat("Timelevel1");
                read = true;
            } else {
                c.store->raiseInt("LevelComplete", std::max(c.sceneIndex, c.progressRead));
                if (c.bestRead < 1.0f || !(c.bestRead < c.run)) c.store->lowerFloat("Timelevel1", c.run, 1.0f);
            }
        }
        for (Copy& c : copies) {
            EXPECT_EQ(c.store->getInt("LevelComplete"), 4);
            EXPECT_EQ(c.store->getFloat("Timelevel1"), 20.0f);
        }
    }
}

// Two processes raising and lowering the same keys at once, as fast as they can:
// what is left is the highest progress and the lowest time either one wrote.
TEST_F(StoreTest, RaisesAndLowersFromTwoProcessesAtOnceKeepTheBest) {
    kb::Store::open(file)->setInt("LevelComplete", 0);
    constexpr int kRounds = 150;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            auto s = kb::Store::open(file);
            for (int i = 0; i < kRounds; ++i) {
                int v = 2 * i + k;  // the two processes take turns at the lead
                s->raiseInt("LevelComplete", v);
                s->lowerFloat("Timelevel1", 1000.0f - static_cast<float>(v), 1.0f);
                s->lowerFloatWith("Timelevel2", 1000.0f - static_cast<float>(v), 1.0f, "BestReplaylevel2",
                                  "run" + std::to_string(v), nullptr);
                s->retryPending();
            }
            s.reset();
            ::_exit(0);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto s = kb::Store::open(file);
    EXPECT_EQ(s->getInt("LevelComplete"), 2 * kRounds - 1);
    EXPECT_EQ(s->getFloat("Timelevel1"), 1000.0f - (2 * kRounds - 1));
    EXPECT_EQ(s->getFloat("Timelevel2"), 1000.0f - (2 * kRounds - 1));
    EXPECT_EQ(s->getString("BestReplaylevel2"), "run" + std::to_string(2 * kRounds - 1)) << "the name of the time kept";
}

// Writes made while another program holds the write lock: the game does not
// wait for it, reads what it wrote, and the changes land in the order they were
// made once the lock is let go; a raise still compares with what the other
// program wrote meanwhile.
TEST_F(StoreTest, WritesThatMeetAnotherProgramsLockWaitInMemoryAndLandInOrder) {
    auto s = kb::Store::open(file);
    s->setInt("LevelComplete", 3);
    s->setString("Music", "no");
    s->setFloat("Timelevel1", 40);
    OtherProgram other(file);
    ASSERT_TRUE(other.lock());
    auto t0 = std::chrono::steady_clock::now();
    s->setInt("gameover", 1);
    s->remove("Music");
    s->setString("Language", "Ger");
    s->remove("Language");
    s->setString("Language", "Fra");
    s->raiseInt("LevelComplete", 5);
    s->remove("Timelevel1");
    EXPECT_TRUE(s->lowerFloat("Timelevel1", 33.5f, 1.0f));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(waited, 1.0) << "the game must not wait for the other program";
    // A store opened meanwhile (the game starting) opens the file, not a stand-in.
    auto starting = kb::Store::open(file);
    EXPECT_EQ(starting->path(), file);
    EXPECT_EQ(starting->getInt("LevelComplete"), 3);

    const kb::Store::Entry want[] = {{"Language", kb::Store::Type::String, "Fra"},
                                     {"LevelComplete", kb::Store::Type::Int, "5"},
                                     {"Timelevel1", kb::Store::Type::Float, "33.5"},
                                     {"gameover", kb::Store::Type::Int, "1"}};
    expectEntries(*s, want);
    EXPECT_FALSE(s->has("Music"));
    EXPECT_EQ(s->getString("Language"), "Fra");

    // The other program raises progress further in its own transaction.
    other.exec("UPDATE settings SET value = 9 WHERE key = 'LevelComplete'");
    for (int frame = 0; frame < 10; ++frame) s->retryPending();
    EXPECT_EQ(other.onDisk("gameover"), "missing");
    ASSERT_TRUE(other.release());
    EXPECT_EQ(s->getInt("LevelComplete"), 9) << "the waiting raise, over what is on disk now";
    // A write after the lock is gone lands after those that waited.
    s->setString("Language", "Ita");
    s->retryPending();
    for (auto [key, value] : {std::pair{"gameover", "int 1"}, {"Music", "missing"}, {"Language", "string Ita"},
                              {"LevelComplete", "int 9"}, {"Timelevel1", "float 33.5"}})
        EXPECT_EQ(other.onDisk(key), value) << key;
    EXPECT_EQ(linesWith("tried again each frame"), 1u);
    EXPECT_TRUE(errorLines().empty());
}

// A store that another program holds while it is being made (its tables not
// there yet, the write lock taken) is only busy: the game waits a moment, then
// plays on with its changes in memory and saves them once the file is free,
// never taking it for read-only nor keeping the run's settings in memory for good.
TEST_F(StoreTest, AStoreHeldWhileItIsMadeIsWaitedForAndWhatWaitedIsSavedOnceItIsFree) {
    OtherProgram other(file);
    ASSERT_TRUE(other.exec("PRAGMA journal_mode=WAL"));
    ASSERT_TRUE(other.lock());
    auto t0 = std::chrono::steady_clock::now();
    auto s = kb::Store::open(file);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(waited, 8.0) << "the start waits a few seconds at most";
    EXPECT_EQ(s->path(), file) << "the file, not a stand-in in memory";
    EXPECT_EQ(linesWith("read-only"), 0u);
    EXPECT_EQ(linesWith("will not be kept"), 0u);
    EXPECT_EQ(linesWith("wait in memory"), 1u);
    s->raiseInt("LevelComplete", 4);
    s->setString("Language", "Ger");
    EXPECT_EQ(s->getInt("LevelComplete"), 4) << "the game reads what it wrote";
    s->retryPending();
    ASSERT_TRUE(other.exec("CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"));
    ASSERT_TRUE(other.exec("INSERT INTO settings VALUES('LevelComplete', 0, 6)"));
    ASSERT_TRUE(other.release());
    for (int frame = 0; frame < 60 && other.onDisk("Language") == "missing"; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s->retryPending();
    }
    EXPECT_EQ(other.onDisk("Language"), "string Ger");
    EXPECT_EQ(other.onDisk("LevelComplete"), "int 6") << "a raise that waited still compares with the file";
    EXPECT_EQ(s->getInt("LevelComplete"), 6);
    s.reset();
    EXPECT_EQ(linesWith("could not save"), 0u);
}

// At close a waiting change waits a while longer: it lands if the other program
// lets go in time, and is named in one error line if not.
TEST_F(StoreTest, ChangesStillWaitingAtCloseHaveOneMoreTry) {
    for (bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the other program lets go" : "the other program holds on");
        kb::Log::get().clearCaptured();
        std::string key = letsGo ? "saved" : "lost";
        auto s = kb::Store::open(file);
        OtherProgram other(file);
        ASSERT_TRUE(other.lock());
        s->setInt(key, 7);
        s->setInt(key + "2", 8);
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (letsGo) other.release();
        });
        if (letsGo) {
            s.reset();
            holder.join();
        } else {
            holder.join();
            s.reset();
            other.release();
        }
        EXPECT_EQ(other.onDisk(key), letsGo ? "int 7" : "missing");
        EXPECT_EQ(other.onDisk(key + "2"), letsGo ? "int 8" : "missing");
        auto errors = errorLines();
        if (letsGo) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("'lost', 'lost2'"), std::string::npos) << errors[0];
        }
    }
}

}  // namespace

// ---- The real game sharing its data directory ----

namespace {

struct SharedData : test::GameTest {
    std::string file() const { return dataDir + "/settings.sqlite"; }
    // The vehicle reaches the goal holding all three pickups.
    void win() {
        ride::Score::scoreAmount = 3;
        find("Goal")->get<ride::Goal>()->onTriggerEnter2D(*find("Vehicle")->get<kb::Collider2D>());
        ASSERT_TRUE(find("WinPanel")->shown());
    }
};

// level1 is played while another copy of the game wins level2 (build index 4)
// after level1's scene read the progress: level1's win must not bring it back to 3.
TEST_F(SharedData, ProgressAnotherCopyRaisedMeanwhileIsNeverLowered) {
    start("level1");
    runFor(0.1);
    auto otherCopy = kb::Store::open(file());
    otherCopy->raiseInt("LevelComplete", 4);
    win();
    EXPECT_EQ(store().getInt("LevelComplete"), 4);
    EXPECT_EQ(otherCopy->getInt("LevelComplete"), 4);
}

// The game runs on while another program holds the lock, and what it wrote
// lands at the end of the first frame after the lock is let go.
TEST_F(SharedData, AWinWrittenUnderAnotherProgramsLockLandsAtAFrameEnd) {
    start("level1");
    runFor(0.1);
    OtherProgram other(file());
    ASSERT_TRUE(other.lock());
    win();
    EXPECT_EQ(store().getInt("LevelComplete"), 3) << "the game reads what it wrote";
    runFor(0.5);
    EXPECT_EQ(other.onDisk("LevelComplete"), "missing");
    ASSERT_TRUE(other.release());
    runFor(1.0 / 60);
    EXPECT_EQ(other.onDisk("LevelComplete"), "int 3");
    EXPECT_EQ(logLines("tried again each frame").size(), 1u);
}

}  // namespace
