// The settings store: typed values, defaults, persistence across runs and
// crashes, and keeping a damaged file instead of losing it.
#include "platform/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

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
    auto e = s->entries();
    ASSERT_EQ(e.size(), std::size(want));
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].key, want[i].key);
        EXPECT_EQ(e[i].type, want[i].type) << e[i].key;
        EXPECT_EQ(e[i].value, want[i].value) << e[i].key;
    }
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

}  // namespace
