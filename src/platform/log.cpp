/*
 * Formats a message, flattens it to one line and passes it to the sink if one is set, otherwise to
 * stderr. The sink and the verbose flag are shared by all callers.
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
bool verbose = false;
}  // namespace

void set_log_sink(LogSink s) { sink() = std::move(s); }
void set_log_verbose(bool v) { verbose = v; }
bool log_shown(LogLevel level) { return level != LogLevel::Debug || verbose; }

// One line each: a line break inside the text (a share's message) is written as "\n".
void log(LogLevel level, const char* fmt, ...) {
    if (!sink() && !log_shown(level)) return;
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    // Twice the buffer covers a text of nothing but line breaks: 1023 of them become 2046 bytes
    // plus the terminator.
    char line[2 * sizeof buf];
    std::size_t n = 0;
    for (const char* c = buf; *c; ++c) {
        if (*c == '\n') {
            line[n++] = '\\';
            line[n++] = 'n';
        } else if (*c != '\r') {
            line[n++] = *c;
        }
    }
    line[n] = '\0';
    if (sink()) {
        sink()(level, line);
        return;
    }
    // Indexed by level, so the order must match LogLevel.
    static const char* names[] = {"debug", "info", "warn", "error"};
    std::fprintf(stderr, "[henstorm %s] %s\n", names[static_cast<int>(level)], line);
}

}  // namespace hs
