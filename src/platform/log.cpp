/*
 * Formats a log line into a fixed buffer and passes it to the installed sink, or to stderr when
 * none is set.
 */
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

namespace hs {

namespace {
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

void set_log_sink(LogSink s) { sink() = std::move(s); }

void log(LogLevel level, const char* fmt, ...) {
    // vsnprintf cuts longer text to 1023 characters plus the terminator.
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (sink()) {
        sink()(level, buf);
        return;
    }
    static const char* names[] = {"info", "warn", "error"};
    std::fprintf(stderr, "[henstorm %s] %s\n", names[static_cast<int>(level)], buf);
}

}  // namespace hs
