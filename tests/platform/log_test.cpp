// The log's levels: per-event detail (Debug) reaches stderr only when verbose, and every line
// is one line.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hs {
namespace {

TEST(Log, DebugLinesAreShownOnlyWhenVerbose) {
    struct Case {
        bool verbose;
        LogLevel level;
        bool shown;
    } cases[] = {
        {false, LogLevel::Debug, false}, {false, LogLevel::Info, true}, {false, LogLevel::Warn, true},
        {false, LogLevel::Error, true},  {true, LogLevel::Debug, true},  {true, LogLevel::Info, true},
    };
    for (const Case& c : cases) {
        set_log_verbose(c.verbose);
        EXPECT_EQ(log_shown(c.level), c.shown) << c.verbose << " " << static_cast<int>(c.level);
    }
    // The verbose setting outlives this test, so it is put back to false for whatever runs next in
    // the process.
    set_log_verbose(false);
}

TEST(Log, ALineBreakInTheTextStaysOnOneLine) {
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    HS_DEBUG("shared %s with \"%s\"", "a.png", "太精彩了！\n快来\r\n下载");
    // The sink holds `lines` by reference, so it is removed before the ASSERT below can return
    // early and leave it pointing at a dead vector.
    set_log_sink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // The lone \n and the \r\n pair each come out as one backslash and an n.
    EXPECT_EQ(lines[0], "shared a.png with \"太精彩了！\\n快来\\n下载\"");
}

}  // namespace
}  // namespace hs
