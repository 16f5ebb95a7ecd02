// Sparse logging to stderr (the desktop's device log). Tests can capture lines.
#pragma once

#include <functional>
#include <string>

namespace hs {

enum class LogLevel { Info, Warn, Error };

void log(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
#define HS_INFO(...) ::hs::log(::hs::LogLevel::Info, __VA_ARGS__)
#define HS_WARN(...) ::hs::log(::hs::LogLevel::Warn, __VA_ARGS__)
#define HS_ERROR(...) ::hs::log(::hs::LogLevel::Error, __VA_ARGS__)

// Replaces the sink (stderr by default); pass nullptr to restore it.
using LogSink = std::function<void(LogLevel, const std::string&)>;
void set_log_sink(LogSink sink);

}  // namespace hs
