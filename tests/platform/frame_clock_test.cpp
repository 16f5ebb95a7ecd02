// The game loop's clock over display intervals: game time keeps to wall time on any rate,
// a display near 60 Hz steps once a frame however unevenly it shows them, stalls are let go,
// and the pacing wait keeps frames a step apart.
#include "platform/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/random.h"

namespace hs {
namespace {

constexpr double kStep = 1.0 / 60;

// A minute of frames whose intervals `next` gives; the steps each frame ran.
std::vector<int> run_minute(FrameClock& clock, const std::function<double(long)>& next) {
    std::vector<int> steps;
    for (long i = 0; clock.wall_time() < 60.0; ++i) steps.push_back(clock.advance(next(i)));
    return steps;
}

TEST(FrameClock, GameTimeKeepsToWallTimeOnAnyDisplayRate) {
    struct Case {
        std::string name;
        std::function<double(long)> interval;
        bool one_step_a_frame;  // every frame runs exactly one step
    };
    Random jitter(7);
    // A display that waits for vsync shows frame k at k / 60 s give or take the moment the
    // loop gets there: its intervals are uneven, their errors do not add up.
    double late = 0;
    auto anchored = [&](long) {
        const double was = late;
        late = jitter.range(-0.004f, 0.004f);
        return kStep + late - was;
    };
    const std::vector<Case> cases = {
        {"60 Hz", [](long) { return kStep; }, true},
        {"16.7 ms", [](long) { return 0.0167; }, false},
        {"59.94 Hz", [](long) { return 1 / 59.94; }, false},
        {"software window, 15.3 ms", [](long) { return 0.0153; }, false},
        {"8.3 ms", [](long) { return 0.0083; }, false},
        {"144 Hz", [](long) { return 1 / 144.0; }, false},
        {"30 Hz", [](long) { return 1 / 30.0; }, false},
        {"60 Hz, each frame up to 4 ms early or late", anchored, true},
        {"60 Hz, long and short in turn", [](long i) { return i % 2 ? kStep - 0.003 : kStep + 0.003; }, true},
        {"uneven, 5 to 30 ms", [&](long) { return static_cast<double>(jitter.range(0.005f, 0.030f)); }, false},
    };
    for (const Case& c : cases) {
        FrameClock clock;
        std::vector<int> steps = run_minute(clock, c.interval);
        // Within half a step of wall time, whatever the rate: far inside 0.5 % over a minute.
        EXPECT_LE(std::abs(clock.game_time() - clock.wall_time()), kStep / 2 + 1e-9) << c.name;
        EXPECT_LT(std::abs(clock.drift()), 0.0002) << c.name;
        EXPECT_EQ(clock.let_go(), 0) << c.name;
        if (c.one_step_a_frame) {
            for (std::size_t i = 0; i < steps.size(); ++i) ASSERT_EQ(steps[i], 1) << c.name << ", frame " << i;
        }
    }
}

// The fault this replaces: intervals near 1/60 s were taken as exactly one step, so a window
// showing every 15.3 ms ran a minute of play as 65 s of game time.
TEST(FrameClock, AFasterDisplayRepeatsAFrameNowAndThenInsteadOfRunningFast) {
    FrameClock clock;
    std::vector<int> steps = run_minute(clock, [](long) { return 0.0153; });
    long none = 0, one = 0;
    for (int s : steps) (s == 0 ? none : one) += 1;
    EXPECT_EQ(none + one, static_cast<long>(steps.size()));  // never two steps in one frame
    EXPECT_NEAR(static_cast<double>(one) / static_cast<double>(steps.size()), 0.0153 / kStep, 0.001);
    EXPECT_NEAR(clock.game_time(), 60.0, kStep);
}

// 120 Hz: a step on every other frame, never two frames in a row that both step.
TEST(FrameClock, A120HzDisplayStepsEveryOtherFrame) {
    FrameClock clock;
    std::vector<int> steps = run_minute(clock, [](long) { return 0.0083; });
    for (std::size_t i = 1; i < steps.size(); ++i) {
        ASSERT_LE(steps[i], 1) << "frame " << i;
        ASSERT_LE(steps[i] + steps[i - 1], 1) << "frame " << i;
    }
}

TEST(FrameClock, AStallRunsAtMostTheLimitAndLetsTheRestGo) {
    FrameClock clock(kStep, 4);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(clock.advance(kStep), 1);
    EXPECT_EQ(clock.advance(2.0), 4);  // a two-second stall
    EXPECT_NEAR(clock.let_go(), 2.0 - 4 * kStep, 1e-9);
    // The next frames are on time again: one step each, nothing owed from the stall.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(clock.advance(kStep), 1) << "frame " << i;
    EXPECT_NEAR(clock.game_time() + clock.let_go(), clock.wall_time(), 1e-9);
    EXPECT_NEAR(clock.drift(), -clock.let_go() / clock.wall_time(), 1e-9);  // and shows as drift
    // A frame a little late (two steps' worth, within the limit) is paid in full.
    EXPECT_EQ(clock.advance(2 * kStep), 2);
}

TEST(FrameClock, NoTimeNoSteps) {
    FrameClock clock;
    EXPECT_EQ(clock.advance(0), 0);
    EXPECT_EQ(clock.advance(-1), 0);  // a clock that went back counts as no time
    EXPECT_EQ(clock.drift(), 0);
}

// The wait before showing a frame, with a sleep that oversleeps by up to a millisecond and
// frames whose work takes 2 to 12 ms: shown frames come a step apart on average, and the
// clock then steps once a frame.
TEST(FrameClock, PacingKeepsFramesAStepApart) {
    FrameClock clock;
    Random rnd(3);
    double now = 0, last_shown = 0;
    long frames = 0, single = 0;
    for (int i = 0; i < 3600; ++i) {
        now += rnd.range(0.002f, 0.012f);  // the frame's work
        const double wait = clock.wait(now);
        if (wait > 0) now += wait + rnd.range(0.0f, 0.001f);
        if (i > 0) {
            ++frames;
            single += clock.advance(now - last_shown) == 1;
        }
        last_shown = now;
    }
    EXPECT_NEAR(now / 3600, kStep, 0.0002);
    EXPECT_EQ(single, frames);
    // A frame that misses its deadline by far starts the count afresh rather than racing.
    now += 0.5;
    EXPECT_EQ(clock.wait(now), 0);
    EXPECT_NEAR(clock.wait(now + 0.001), kStep - 0.001, 1e-9);
}

}  // namespace
}  // namespace hs
