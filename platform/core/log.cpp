/*
 * Sends each line, stamped with the time last set, to standard output, an open file and memory, as
 * far as each is switched on. Both streams are flushed per line, so a crash of the program loses
 * none already written.
 */
#include "platform/core/log.h"

#include <cstdio>

namespace kb {

Log& Log::get() {
    static Log log;
    return log;
}

bool Log::openFile(const std::string& path) {
    closeFile();
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Log::closeFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void Log::write(LogLevel level, std::string_view message) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f %s ", clock_, level == LogLevel::Info ? "info" : "error");
    if (echo_) {
        std::fputs(stamp, stdout);
        std::fwrite(message.data(), 1, message.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (file_) {
        std::fputs(stamp, file_);
        // Written by length, since a string_view need not end in a null.
        std::fwrite(message.data(), 1, message.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
    if (capture_) captured_.push_back(std::string(stamp) + std::string(message));
}

}  // namespace kb
