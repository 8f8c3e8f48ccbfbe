// The best run of a level: its time and its replay as one record.
//
// Sections: names; keeping a best run; finding it; tidying at the start.
#include "ride/best_run.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/core/log.h"

namespace ride {

namespace {

namespace fs = std::filesystem;

// The stored best time's rule: a best time under this counts as none.
constexpr float kNoBestBelow = 1.0f;

const std::string kBest = ".best.";
const std::string kReplay = ".replay";
const std::string kPart = ".new";

// ---- Names ----

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A name that stays inside the replays folder (the store's text could say anything).
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string replaysDir(const std::string& dataDir) { return dataDir + "/replays"; }

// The one name a best replay had before the store named it.
std::string oldBestName(const std::string& level) { return level + ".best.replay"; }

// LEVEL.best.TAG.replay: its level and tag (false for any other name).
bool taggedBest(const std::string& name, std::string& level, std::string& tag) {
    if (!endsWith(name, kReplay)) return false;
    const std::string stem = name.substr(0, name.size() - kReplay.size());
    const size_t at = stem.rfind(kBest);
    if (at == std::string::npos || at == 0) return false;
    level = stem.substr(0, at);
    tag = stem.substr(at + kBest.size());
    return !tag.empty();
}

// Whether another copy of the game may still be writing or keeping the file of
// this tag (this process, at its start, is keeping none).
bool writerAtWork(const std::string& tag) {
    if (tag.rfind(std::to_string(::getpid()) + "-", 0) == 0) return false;
    return kb::tagWriterRunning(tag);
}

// A best replay that no best time names any more goes; a damaged one is kept
// aside instead (LEVEL.best.replay.damaged, then .damaged.2 and so on). True
// when it was removed.
bool retire(const std::string& dir, const std::string& name, const std::string& level) {
    const std::string path = dir + "/" + name;
    kb::ReplayData old;
    std::string why;
    std::error_code ec;
    if (kb::loadReplay(path, old, why) || why == "no such file") return fs::remove(path, ec);
    const std::string base = dir + "/" + oldBestName(level);
    std::string aside = base + ".damaged";
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) aside = base + ".damaged." + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec) kb::logError("replay " + path + " (" + why + ") could not be kept aside: " + ec.message());
    else kb::logInfo("replay " + path + " kept aside as " + aside + " (" + why + ")");
    return false;
}

}  // namespace

std::string bestTimeKey(const std::string& level) { return "Time" + level; }
std::string bestReplayKey(const std::string& level) { return "BestReplay" + level; }

// ---- Keeping a best run ----

bool keepBestRun(kb::Store& store, const std::string& dataDir, const std::string& level, float time,
                 const kb::ReplayData* run) {
    const bool files = !dataDir.empty() && plainName(level);
    const std::string dir = replaysDir(dataDir);
    // The replay first, whole and on the disk, under a name no other file has:
    // until the store names it, it is nobody's best.
    std::string name;
    if (run && files) {
        std::string why;
        for (int tries = 0; tries < 3 && name.empty(); ++tries) {
            const std::string candidate = level + kBest + kb::fileTag() + kReplay;
            if (kb::saveNewReplay(dir + "/" + candidate, *run, why)) name = candidate;
        }
        if (name.empty()) kb::logError("best replay not kept: " + why);
    }
    // Then the time and the replay's name together.
    std::string given;
    const bool stored = store.lowerFloatWith(bestTimeKey(level), time, kNoBestBelow, bestReplayKey(level), name, &given);
    if (!files) return stored;
    // Then what no best time names any more. While the change waits on another
    // program's lock nothing is known for sure: the next start tidies up.
    const bool known = !store.waiting();
    std::error_code ec;
    if (!stored && known && !name.empty()) fs::remove(dir + "/" + name, ec);
    if (stored && plainName(given) && given != name) retire(dir, given, level);
    const std::string old = oldBestName(level);
    if (stored && known && name != old && fs::exists(fs::symlink_status(dir + "/" + old, ec))) retire(dir, old, level);
    return stored;
}

// ---- Finding it ----

std::string bestReplayFile(const kb::Store& store, const std::string& dataDir, const std::string& level) {
    if (dataDir.empty() || !plainName(level)) return "";
    const float best = store.getFloat(bestTimeKey(level));
    if (!(best >= kNoBestBelow)) return "";
    const std::string dir = replaysDir(dataDir);
    if (store.has(bestReplayKey(level))) {
        const std::string name = store.getString(bestReplayKey(level));
        return plainName(name) ? dir + "/" + name : "";
    }
    // A data directory from before: the one best replay, when it is the best time's run.
    const std::string old = dir + "/" + oldBestName(level);
    kb::ReplayData data;
    std::string why;
    if (!kb::loadReplay(old, data, why)) return why == "no such file" ? "" : old;  // the reader says what is wrong
    return data.outcome == kb::ReplayData::Won && data.runTime == best ? old : "";
}

// ---- Tidying at the start ----

void tidyReplays(const kb::Store& store, const std::string& dataDir) {
    if (dataDir.empty()) return;
    const std::string dir = replaysDir(dataDir);
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        std::string level, tag;
        if (endsWith(name, kPart)) {
            // A file half written (FILE.TAG.new; one without a tag is from an older game).
            const std::string stem = name.substr(0, name.size() - kPart.size());
            const size_t dot = stem.rfind('.');
            if (dot != std::string::npos && writerAtWork(stem.substr(dot + 1))) continue;
        } else if (taggedBest(name, level, tag)) {
            // Its writer is looked at before the store: once it has gone, all it
            // committed is in the store.
            if (writerAtWork(tag) || store.getString(bestReplayKey(level)) == name) continue;
        } else if (endsWith(name, ".best.replay")) {
            // The best replay of a data directory from before, since replaced.
            level = name.substr(0, name.size() - std::string(".best.replay").size());
            const std::string key = bestReplayKey(level);
            if (level.empty() || !store.has(key) || store.getString(key) == name) continue;
            removed += retire(dir, name, level);
            continue;
        } else {
            continue;
        }
        if (fs::remove(path, ec)) ++removed;
    }
    if (removed > 0)
        kb::logInfo(kb::cat("replays: removed ", removed, " file", removed == 1 ? "" : "s",
                            " that a copy of the game stopped half-way left behind"));
}

}  // namespace ride
