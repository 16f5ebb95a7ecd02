// The desktop stand-ins' logs: each line goes, stamped with the local date and time, to a
// plain text file in the data folder, so a player or a tester can see afterwards what the game
// asked of the phone's services, and to the game's log (stderr): events at the debug level
// (shown with --verbose), errors always.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace hs::desktop {

// Local wall-clock time as "2024-05-01 12:00:00.123".
inline std::string local_timestamp(
    std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// A number of seconds as a person writes it: "3", "0.25".
inline std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

class ServiceLog {
public:
    // `topic` opens each stderr line ("host", "adverts"); `path` may be empty for stderr only.
    ServiceLog(std::string topic, std::string path) : topic_(std::move(topic)), path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    void info(std::string_view line) { write(LogLevel::Debug, line); }
    void error(std::string_view line) { write(LogLevel::Error, line); }

private:
    // The file is opened for each line: these are rare events, and a line is on disk at once.
    void write(LogLevel level, std::string_view line) {
        ::hs::log(level, "%s: %.*s", topic_.c_str(), static_cast<int>(line.size()), line.data());
        if (path_.empty()) return;
        std::ofstream out(path_, std::ios::app);
        if (out) {
            out << local_timestamp() << (level == LogLevel::Error ? "  error: " : "  ");
            for (char c : line) {  // one line each: a line break in the text is written as \n
                if (c == '\n')
                    out << "\\n";
                else
                    out << c;
            }
            out << '\n';
        } else if (!warned_) {
            warned_ = true;
            HS_WARN("%s: cannot write the log file %s", topic_.c_str(), path_.c_str());
        }
    }

    std::string topic_, path_;
    bool warned_ = false;
};

}  // namespace hs::desktop
