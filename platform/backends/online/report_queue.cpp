/*
 * Keeps the waiting reports in a list in memory and mirrors that list to a JSON file, which is
 * rewritten whole after a change. The constructor fills the list from the file; adding appends and
 * removing erases, so the file keeps the order in which reports were added. save() turns the list
 * into text and hands it to writeFileAtomically, which works through a temporary file beside the
 * real one. A failed write is logged and the list in memory stands. Nothing here locks, so calls
 * must not overlap between threads.
 */
#include "platform/backends/online/report_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "platform/core/app.h"
#include "platform/core/log.h"

namespace kb {

std::string randomHexId() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // One draw gives 32 bits, read as eight digits from the low end: 0x1234abcd becomes
        // "dcba4321". Four draws make the 32 digits.
        uint32_t v = rd();
        for (int k = 0; k < 8; ++k, v >>= 4) out += kHex[v & 15];
    }
    return out;
}

bool writeFileAtomically(const std::string& path, const std::string& text, unsigned mode, std::string& why) {
    const std::string tmp = path + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        why = cat("cannot write ", tmp, ": ", std::strerror(errno));
        return false;
    }
    ::fchmod(fd, static_cast<mode_t>(mode));
    size_t at = 0;
    while (at < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted; a call
        // interrupted by a signal is simply repeated.
        ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = cat("cannot write ", tmp, ": ", std::strerror(errno));
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        at += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the real name on an
    // empty or partial file.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || std::rename(tmp.c_str(), path.c_str()) != 0) {
        why = cat("cannot keep ", path, ": ", std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself survives a crash once the directory is synced.
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    // (the browser copies its data directory out after each write)
    noteDataWritten();
    return true;
}

ReportQueue::ReportQueue(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    try {
        const auto j = nlohmann::json::parse(ss.str());
        for (const auto& r : j.at("reports")) {
            QueuedReport q{r.at("id").get<std::string>(), r.value("board", std::string()), r.value("ms", int64_t{0}),
                           r.value("player", std::string()), r.value("achievement", std::string()), r.value("steps", 0)};
            // Exactly one kind must hold. A board with 61500 ms and no achievement passes; a
            // report with both kinds, or neither, throws, and that one entry condemns the whole
            // file.
            const bool score = !q.board.empty() && q.ms > 0, achievement = !q.achievement.empty() && q.steps >= 0;
            if (q.id.empty() || score == achievement) throw std::runtime_error("a report that is neither a time nor an achievement");
            items_.push_back(std::move(q));
        }
    } catch (const std::exception& e) {
        // Drops the entries read before the bad one too; they remain in the file set aside.
        items_.clear();
        const std::string aside = cat(path_, ".corrupt-", static_cast<long long>(std::time(nullptr)));
        std::rename(path_.c_str(), aside.c_str());
        logError(cat(path_, ":1: damaged report queue (", e.what(), "); kept aside as ", aside));
    }
}

// board must not be empty and ms must be above 0, since the constructor refuses a stored report
// without them.
std::string ReportQueue::add(const std::string& board, int64_t ms, const std::string& player) {
    QueuedReport q{randomHexId(), board, ms, player, "", 0};
    items_.push_back(q);
    save();
    return q.id;
}

std::string ReportQueue::addAchievement(const std::string& achievement, int steps, const std::string& player) {
    QueuedReport q{randomHexId(), "", 0, player, achievement, steps};
    items_.push_back(q);
    save();
    return q.id;
}

// An unknown id changes nothing and does not write the file.
void ReportQueue::remove(const std::string& id) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->id == id) {
            items_.erase(it);
            save();
            return;
        }
}

bool ReportQueue::save() {
    if (path_.empty()) return true;  // no data directory: kept in memory only
    nlohmann::json reports = nlohmann::json::array();
    for (const auto& q : items_) {
        if (q.achievement.empty()) reports.push_back({{"id", q.id}, {"board", q.board}, {"ms", q.ms}, {"player", q.player}});
        else reports.push_back({{"id", q.id}, {"achievement", q.achievement}, {"steps", q.steps}, {"player", q.player}});
    }
    std::string why;
    if (writeFileAtomically(path_, nlohmann::json{{"reports", reports}}.dump(1) + "\n", 0600, why)) return true;
    logError("games: report queue not kept: " + why);
    return false;
}

}  // namespace kb
