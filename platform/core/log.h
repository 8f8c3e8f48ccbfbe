// The game's log: information and error lines, each stamped with unscaled time.
// Lines read "T LEVEL MESSAGE" (T in seconds with three decimals) and go to
// standard output and to knobby.log in the data directory.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

enum class LogLevel { Info, Error };

// Joins any streamable values into one string: cat("count ", 3) == "count 3".
template <class... Args>
std::string cat(const Args&... args) {
    std::ostringstream s;
    (s << ... << args);
    return s.str();
}

class Log {
public:
    static Log& get();

    // Writes one line at the given level.
    void write(LogLevel level, std::string_view message);
    // Opens (truncating) the log file; lines written before this go to stdout only.
    bool openFile(const std::string& path);
    void closeFile();
    // Unscaled time used for the stamp; the engine sets it once per frame.
    void setClock(double unscaledSeconds) { clock_ = unscaledSeconds; }
    void setEcho(bool toStdout) { echo_ = toStdout; }

    // Keeps every line in memory as well (tests read them back).
    void setCapture(bool on) { capture_ = on; if (!on) captured_.clear(); }
    const std::vector<std::string>& captured() const { return captured_; }
    void clearCaptured() { captured_.clear(); }

private:
    double clock_ = 0;
    bool echo_ = true;
    bool capture_ = false;
    std::FILE* file_ = nullptr;
    std::vector<std::string> captured_;
};

inline void logInfo(std::string_view m) { Log::get().write(LogLevel::Info, m); }
inline void logError(std::string_view m) { Log::get().write(LogLevel::Error, m); }

}  // namespace kb
