// Sparse logging to stderr (the desktop's device log). A normal run logs its start-up,
// warnings and errors, one line each; per-event detail (the host bridge's traffic, adverts,
// screen views, shares) is Debug, written only when verbose (the game's --verbose). Tests can
// capture every line, Debug included, through a sink.
#pragma once

#include <functional>
#include <string>

namespace hs {

enum class LogLevel { Debug, Info, Warn, Error };

void log(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
#define HS_DEBUG(...) ::hs::log(::hs::LogLevel::Debug, __VA_ARGS__)
#define HS_INFO(...) ::hs::log(::hs::LogLevel::Info, __VA_ARGS__)
#define HS_WARN(...) ::hs::log(::hs::LogLevel::Warn, __VA_ARGS__)
#define HS_ERROR(...) ::hs::log(::hs::LogLevel::Error, __VA_ARGS__)

// Debug lines reach stderr only while verbose (off by default).
void set_log_verbose(bool verbose);
// Whether a line of this level reaches stderr now.
bool log_shown(LogLevel level);

// Replaces the sink (stderr by default); pass nullptr to restore it. A sink gets every line.
using LogSink = std::function<void(LogLevel, const std::string&)>;
void set_log_sink(LogSink sink);

}  // namespace hs
