// The desktop game's frame measuring (--stats) and its one picture per shown frame.
#include "backends/sdl/frame_stats.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "backends/sdl/shown_frame.h"
#include "platform/frame_clock.h"

namespace hs::sdl {
namespace {

// Percentiles are read back from bins, so they are compared with this much slack: the median of 1
// to 100 ms may come back as 49.95 or 50.05 and still pass.
constexpr double kBin = 0.05;  // the histogram's resolution

// p is a fraction from 0 to 1, not a percentage. expected is matched within kBin, while worst must
// match exactly, because the largest frame is not rounded to a bin.
struct PercentileCase {
    const char* what;
    std::vector<double> ms;
    double p, expected, worst;
};

// With n = 100 the expected values can be read off directly: 99 of the 100 frames take 99 ms or
// less, so p = 0.99 gives 99.
std::vector<double> ramp(int n) {  // 1, 2, ..., n ms
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

// Exactly 99 of the 100 frames take 1 ms, so p = 0.99 is still reached by the quick ones and only
// p = 1.0 gets to the stall. There the percentile stops at 200, where the histogram ends, while
// worst() still says 500.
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
        // The tolerance above would hide an overshoot: for the single 0.01 ms frame, a bin middle
        // of 0.025 is only 0.015 off and would pass. This check makes the percentile stop at the
        // worst frame.
        EXPECT_LE(t.percentile(c.p), t.worst());
        EXPECT_DOUBLE_EQ(t.worst(), c.worst);
    }
}

TEST(StartTrace, EachStageTakesTheTimeSinceTheOneBefore) {
    StartTrace trace;
    trace.mark("video", 10);
    trace.mark("window", 12.5);
    trace.mark("first frame", 40);
    // Marks are given as running times and printed as differences: 12.5 - 10 = 2.5 and 40 - 12.5 =
    // 27.5. The first stage counts from zero.
    EXPECT_EQ(trace.text(), "video 10.0, window 2.5, first frame 27.5");
}

TEST(StartTrace, StagesPastTheTableAreDropped) {
    StartTrace trace;
    for (int i = 0; i < 40; ++i) trace.mark("s", i);
    const std::string text = trace.text();
    int stages = 0;
    // The stage name is the only "s" in the text, as the times carry no unit, so counting that
    // letter counts the stages. Adding a unit such as ms to the output would break this count.
    for (std::size_t at = text.find('s'); at != std::string::npos; at = text.find('s', at + 1)) ++stages;
    EXPECT_EQ(stages, 24);
}

// Catches the report in memory so that tests can search it. A null clock leaves out the line on
// game time.
std::string printed(const FrameStats& stats, const FrameClock* clock) {
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buf, &size);
    stats.print(out, clock);
    // The stream has to be closed before buf and size are read, as they are only brought up to
    // date by a flush or close. The buffer then belongs to the caller, hence the free below.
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
        // The braces hold frame number, steps, sprites rasterised, texts laid out, sounds added
        // and scene, in that order; the expected report below names them the same way.
        stats.add(5, 16.7, {120, 3, 4, 2, 1, scene});
        scene = "changed";
    }
    stats.add(1, 16.6, {121, 1, 0, 0, 0, "Main"});
    // More sprites, texts and sounds than frame 120 and a larger second figure, but 4.9 ms is less
    // than 5: the worst frame is picked by the first argument alone.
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
    // Steps of 0.5 s, at most 4 for each advance. The second advance is worth six steps, so it
    // runs four (2 s) and drops 1 s. In all 3 s of game time pass in 4 s of wall time, and (3 - 4)
    // / 4 is the -25 % expected below.
    FrameClock clock(0.5, 4);
    clock.advance(1.0);  // two steps
    clock.advance(3.0);  // four steps, one second let go
    const std::string text = printed(stats, &clock);
    EXPECT_NE(text.find("frames game time 3.000 s in 4.000 s of wall time: drift -25.000 %, 1.000 s let go"),
              std::string::npos)
        << text;
    // No frame was added, so the report falls back to frame 0 and a placeholder for the scene.
    EXPECT_NE(text.find("the worst was frame 0 in (no scene)"), std::string::npos) << text;
}

TEST(FrameCost, StagesAddUpByNameInTheOrderTheyFirstRan) {
    FrameCost cost;
    // Names compare by text: a stage marked from two places is one stage.
    const std::string again = "step";
    cost.add("step", 1.5);
    cost.add("sprites", 2);
    cost.add(again.c_str(), 0.5);
    ASSERT_EQ(cost.count, 2);
    EXPECT_STREQ(cost.stages[0].name, "step");
    EXPECT_DOUBLE_EQ(cost.ms("step"), 2.0);
    EXPECT_DOUBLE_EQ(cost.ms("sprites"), 2.0);
    EXPECT_DOUBLE_EQ(cost.ms("present"), 0) << "a stage that did not run";
    // i = 0, 2, 4 go to "even" and 1, 3 to "odd", which gives the 3 and 2 checked below. The table
    // now holds four stages.
    for (int i = 0; i < 5; ++i) cost.add(i % 2 ? "odd" : "even", 1);
    std::vector<std::string> more;
    // All names are built before the first is added, so a growing vector cannot move a string
    // whose c_str() was already handed over. With four places taken, kStages more names cannot all
    // fit: the last is dropped and reads 0, while the stages already there keep their times.
    for (int i = 0; i < FrameCost::kStages; ++i) more.push_back("stage " + std::to_string(i));
    for (const std::string& name : more) cost.add(name.c_str(), 1);
    EXPECT_EQ(cost.count, FrameCost::kStages) << "stages past the table are dropped";
    EXPECT_DOUBLE_EQ(cost.ms("odd"), 2);
    EXPECT_DOUBLE_EQ(cost.ms("even"), 3);
    EXPECT_DOUBLE_EQ(cost.ms(more.back().c_str()), 0);
}

TEST(StageClock, EachLapGoesToTheFrameBeingTracedAndNoneBeforeOne) {
    StageClock clock;
    clock.lap("before any frame");  // no frame: nothing is kept, nothing breaks
    FrameCost cost;
    clock.start(&cost);
    clock.lap("first");
    clock.lap("second");
    clock.lap("first");
    ASSERT_EQ(cost.count, 2);
    EXPECT_STREQ(cost.stages[0].name, "first");
    EXPECT_STREQ(cost.stages[1].name, "second");
    // Two laps may follow each other too quickly for the timer to tell apart, so zero is a valid
    // result.
    EXPECT_GE(cost.ms("first"), 0);
    EXPECT_GE(cost.ms("second"), 0);

    // The drawing marks its stages on the current clock, and on none when no frame is traced.
    FrameCost drawn;
    // From here laps go to drawn instead of cost. Starting a clock does not make it the current
    // one, so the first draw_stage finds none and adds nothing.
    clock.start(&drawn);
    draw_stage("sprites");
    EXPECT_EQ(drawn.count, 0) << "no current clock";
    StageClock::set_current(&clock);
    draw_stage("sprites");
    // The current clock is shared state that outlives this test, and clock is a local: leaving it
    // set would keep a dangling pointer for later drawing.
    StageClock::set_current(nullptr);
    EXPECT_EQ(drawn.count, 1);
    EXPECT_STREQ(drawn.stages[0].name, "sprites");
}

TEST(ThreadUsage, CountsThePagesAFreshLargeBlockFaultsIn) {
    // A large block is mapped anew, so each of its pages faults when first written: the fault
    // count a freed and re-made texture shows in a slow frame.
    constexpr std::size_t kBytes = 8u << 20;
    const long page = sysconf(_SC_PAGESIZE);
    void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    // Taken after the mapping and just before the write, so the difference covers little more than
    // the memset. With 4 KiB pages the 8 MiB block has 2048 of them, and the upper limit below is
    // 4096.
    const ThreadUsage before = ThreadUsage::now();
    std::memset(block, 1, kBytes);
    const ThreadUsage used = ThreadUsage::now().since(before);
    munmap(block, kBytes);
    // Huge pages, where the kernel gives them, fault in fewer and larger pieces; a sanitizer's
    // shadow memory adds its own pages (an eighth more under ASan).
    EXPECT_GE(used.minor_faults, 1);
    EXPECT_LE(used.minor_faults, 2 * static_cast<long>(kBytes / page));
    EXPECT_GT(used.cpu_ms, 0);
    EXPECT_GE(used.preempted, 0);
    EXPECT_GE(used.waits, 0);
}

// The figures besides the stages and page faults are fixed, and differ where they could be mixed
// up: 2 times preempted against 1 wait. The exact text expected of the report relies on them.
FrameCost cost_of(std::initializer_list<std::pair<const char*, double>> stages, long faults) {
    FrameCost c;
    for (auto& [name, ms] : stages) c.add(name, ms);
    c.usage.minor_faults = faults;
    c.usage.cpu_ms = 19.5;
    c.usage.preempted = 2;
    c.usage.waits = 1;
    c.from_disk = 1;
    return c;
}

TEST(FrameStats, EveryFrameOverBudgetIsListedWithWhereItsTimeWent) {
    FrameStats stats;
    // The stages add up to 18 ms of the 20 ms given to add, so the report must show the missing
    // 2.00 as "the rest".
    const FrameCost slow = cost_of({{"step", 1.0}, {"next scene's art", 14.0}, {"present", 3.0}}, 4096);
    {
        std::string scene = "Loading";
        stats.add(20, 16.7, {53, 1, 2, 1, 0, scene, &slow});
        scene = "changed";  // the name is kept, not referred to
    }
    const FrameCost quick = cost_of({{"step", 1.0}}, 0);
    stats.add(16.6, 16.7, {54, 1, 0, 0, 0, "Level4", &quick});  // within budget: not listed
    // 30 is below the 33 passed beside it and the frame is still listed: the limit is the fixed
    // 16.7 ms of work. Without a cost, all 30 ms count as the rest.
    stats.add(30, 33, {90, 2, 0, 0, 0, "Level4", nullptr});     // untraced: listed, no stages
    EXPECT_EQ(stats.over_budget(), 2);
    const std::string text = printed(stats, nullptr);
    EXPECT_NE(text.find("frames over 16.7 ms of work: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("frames over 16.7 ms: frame 53 in Loading, 1 step(s), work 20.00 ms: step 1.00, next "
                        "scene's art 14.00, present 3.00, the rest 2.00; CPU 19.50 ms, 4096 page fault(s) (0 read "
                        "from the disk), blocked 1 time(s), taken off its core 2 time(s); 2 rasterised, 1 text(s) "
                        "laid out, 1 art read back from the disk, 0 sound(s) added\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("frames over 16.7 ms: frame 90 in Level4, 2 step(s), work 30.00 ms: the rest 30.00;"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("frame 54 "), std::string::npos) << text;
}

TEST(FrameStats, OnlyTheFirstSlowFramesAreKeptButAllAreCounted) {
    FrameStats stats;
    const FrameCost cost = cost_of({{"step", 20}}, 0);
    const std::string long_name(40, 'x');  // longer than the table keeps: cut, not overrun
    // i doubles as the frame number, so keeping the first 64 means that frame 63 is the last one
    // listed and 64 the first one left out.
    for (long i = 0; i < 100; ++i) stats.add(20, 20, {i, 1, 0, 0, 0, long_name, &cost});
    EXPECT_EQ(stats.over_budget(), 100);
    const std::string text = printed(stats, nullptr);
    EXPECT_NE(text.find("frames over 16.7 ms of work: 100 (the first ones below)"), std::string::npos) << text;
    int listed = 0;
    // The search text includes ": frame" so that the heading, which reads "ms of work:", is not
    // counted as a listed frame.
    for (std::size_t at = text.find("frames over 16.7 ms: frame"); at != std::string::npos;
         at = text.find("frames over 16.7 ms: frame", at + 1))
        ++listed;
    EXPECT_EQ(listed, 64);
    // The comma right after the 31st x proves the cut: a longer name would have another x there.
    EXPECT_NE(text.find("frame 63 in " + std::string(31, 'x') + ", "), std::string::npos) << text;
    EXPECT_EQ(text.find("frame 64 in"), std::string::npos) << text;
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
        // draw_now() counts its calls, so it is asked once for each frame that runs. It turns true
        // at the expected call and stays true after it: with 3 expected, calls 0 and 1 say no and
        // call 2 draws. drawn() is what settles needs_picture(), so a loop that ends early leaves
        // the picture still owed.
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
    // begin() has to reset the call count as well as the drawn mark. If the count carried over
    // from the first frame, the first draw_now() below would already say yes.
    shown.begin(2);
    EXPECT_TRUE(shown.needs_picture()) << "the last frame's picture does not count for this one";
    EXPECT_FALSE(shown.draw_now());
    EXPECT_TRUE(shown.draw_now());
}

}  // namespace
}  // namespace hs::sdl
