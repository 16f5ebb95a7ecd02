// The desktop game's frame measuring (--stats) and its one picture per shown frame.
#include "backends/sdl/frame_stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/sdl/shown_frame.h"
#include "platform/frame_clock.h"

namespace hs::sdl {
namespace {

constexpr double kBin = 0.05;  // the histogram's resolution

struct PercentileCase {
    const char* what;
    std::vector<double> ms;
    double p, expected, worst;
};

std::vector<double> ramp(int n) {  // 1, 2, ..., n ms
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

std::vector<double> with_stall() {  // 99 quick frames and one far past the histogram
    std::vector<double> v(99, 1.0);
    v.push_back(500);
    return v;
}

TEST(FrameTimes, PercentilesToTheBinAndNeverAboveTheWorst) {
    const PercentileCase cases[] = {
        {"no frames", {}, 0.5, 0, 0},
        {"median of a ramp", ramp(100), 0.5, 50, 100},
        {"99th of a ramp", ramp(100), 0.99, 99, 100},
        {"all of a ramp: the worst itself", ramp(100), 1.0, 100, 100},
        {"one tiny frame: the worst, not its bin's middle", {0.01}, 0.5, 0.01, 0.01},
        {"a stall does not move the 99th", with_stall(), 0.99, 1, 500},
        {"a stall past the histogram counts in its last bin", with_stall(), 1.0, 200, 500},
    };
    for (const PercentileCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameTimes t;
        for (double ms : c.ms) t.add(ms);
        EXPECT_EQ(t.count(), static_cast<long>(c.ms.size()));
        EXPECT_NEAR(t.percentile(c.p), c.expected, kBin);
        EXPECT_LE(t.percentile(c.p), t.worst());
        EXPECT_DOUBLE_EQ(t.worst(), c.worst);
    }
}

TEST(StartTrace, EachStageTakesTheTimeSinceTheOneBefore) {
    StartTrace trace;
    trace.mark("video", 10);
    trace.mark("window", 12.5);
    trace.mark("first frame", 40);
    EXPECT_EQ(trace.text(), "video 10.0, window 2.5, first frame 27.5");
}

TEST(StartTrace, StagesPastTheTableAreDropped) {
    StartTrace trace;
    for (int i = 0; i < 40; ++i) trace.mark("s", i);
    const std::string text = trace.text();
    int stages = 0;
    for (std::size_t at = text.find('s'); at != std::string::npos; at = text.find('s', at + 1)) ++stages;
    EXPECT_EQ(stages, 24);
}

std::string printed(const FrameStats& stats, const FrameClock* clock) {
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buf, &size);
    stats.print(out, clock);
    std::fclose(out);
    std::string text(buf, size);
    std::free(buf);
    return text;
}

TEST(FrameStats, TheCostliestFrameIsReportedWithWhatItDid) {
    FrameStats stats;
    stats.first_shown(321);
    {
        // The scene's name is kept, not referred to: the scene may change before the report.
        std::string scene = "Level7";
        stats.add(5, 16.7, {120, 3, 4, 2, 1, scene});
        scene = "changed";
    }
    stats.add(1, 16.6, {121, 1, 0, 0, 0, "Main"});
    stats.add(4.9, 16.8, {122, 1, 9, 9, 9, "Map_Level"});
    const std::string text = printed(stats, nullptr);
    EXPECT_NE(text.find("frames 3: "), std::string::npos) << text;
    EXPECT_NE(text.find("worst 5.00 ms"), std::string::npos) << text;
    EXPECT_NE(text.find("frames first drawn 321 ms after launch; the worst was frame 120 in Level7: 3 step(s), "
                        "4 sprite rasterisation(s), 2 text(s) laid out, 1 sound(s) added"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("game time"), std::string::npos) << "fixed steps: no clock line";
    EXPECT_NE(stats.json().find("\"frames\": 3,"), std::string::npos) << stats.json();
}

TEST(FrameStats, TheClockLineSaysHowGameTimeFollowedWallTime) {
    FrameStats stats;
    FrameClock clock(0.5, 4);
    clock.advance(1.0);  // two steps
    clock.advance(3.0);  // four steps, one second let go
    const std::string text = printed(stats, &clock);
    EXPECT_NE(text.find("frames game time 3.000 s in 4.000 s of wall time: drift -25.000 %, 1.000 s let go"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("the worst was frame 0 in (no scene)"), std::string::npos) << text;
}

// A shown frame's steps: which of the game's frames draw, and whether it needs its picture after.
struct ShownCase {
    const char* what;
    int expected, ran;
    std::vector<int> drawn;  // the frames (0-based) that drew
    bool picture_after;
};

TEST(ShownFrame, OnlyTheLastFrameDrawsAndAFrameWithoutOneIsDrawnAfter) {
    const ShownCase cases[] = {
        {"one step, as at 60 Hz", 1, 1, {0}, false},
        {"catching up: three steps, one picture", 3, 3, {2}, false},
        {"a replay at four times, two steps", 8, 8, {7}, false},
        {"no frame ran (a card froze the game)", 2, 0, {}, true},
        {"fewer frames than expected (a replay ended)", 4, 2, {}, true},
        {"more frames than expected: each late one draws", 1, 3, {0, 1, 2}, false},
        {"a paused replay: nothing expected, nothing ran", 0, 0, {}, true},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.what);
        ShownFrame shown;
        shown.begin(c.expected);
        std::vector<int> drawn;
        for (int i = 0; i < c.ran; ++i)
            if (shown.draw_now()) {
                drawn.push_back(i);
                shown.drawn();
            }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(shown.needs_picture(), c.picture_after);
    }
}

TEST(ShownFrame, EachShownFrameStartsAfresh) {
    ShownFrame shown;
    shown.begin(1);
    ASSERT_TRUE(shown.draw_now());
    shown.drawn();
    shown.begin(2);
    EXPECT_TRUE(shown.needs_picture()) << "the last frame's picture does not count for this one";
    EXPECT_FALSE(shown.draw_now());
    EXPECT_TRUE(shown.draw_now());
}

}  // namespace
}  // namespace hs::sdl
