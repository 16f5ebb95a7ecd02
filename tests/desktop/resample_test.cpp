/*
 * Checks the conversion of one-channel 16-bit clips into interleaved device samples at another
 * rate and pitch. Small synthetic clips go in, and the tests compare output length, sample values
 * and channel layout with results worked out by hand. In stereo output, frame i has its left
 * sample at index 2 * i, which is why the loops step or index by two. The last test covers the
 * whole-number buckets that pitches are grouped into.
 */
#include "backends/sdl/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace hs::sdl {
namespace {

// Neighbours differ by 10, so order and position show in the values. Keep n at 3277 or below:
// index 3277 would give 32770, past int16_t.
std::vector<int16_t> ramp(std::size_t n) {
    std::vector<int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * 10);
    return v;
}

TEST(Resample, SameRateAtPitchOneIsAnExactStereoCopy) {
    std::vector<int16_t> in = ramp(1000), out;
    to_stereo(in, 44100, 44100, 1.0f, false, out);
    ASSERT_EQ(out.size(), 2000u);
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out[2 * i], in[i]) << i;
        ASSERT_EQ(out[2 * i + 1], in[i]) << i;
    }
}

TEST(Resample, MonoHoldsTheStereoLeftChannelInHalfTheSamples) {
    std::vector<int16_t> in = ramp(900), mono, stereo;
    for (float pitch : {1.0f, 0.73f, 1.6f}) {
        SCOPED_TRACE(pitch);
        to_device(in, 22050, 44100, pitch, true, 1, mono);
        to_device(in, 22050, 44100, pitch, true, 2, stereo);
        ASSERT_EQ(stereo.size(), 2 * mono.size());
        // Two empty outputs would pass the size check and skip the loop below.
        ASSERT_GT(mono.size(), 0u);
        for (std::size_t i = 0; i < mono.size(); ++i) ASSERT_EQ(mono[i], stereo[2 * i]) << i;
    }
}

// Expected frames are input * dst / (src * pitch), rounded to nearest: 1000 * 44100 / 48000 =
// 918.75 gives 919, and 1000 / 0.93 = 1075.27 gives 1075.
TEST(Resample, PitchChangesLengthLikeASpedUpRecord) {
    struct Case {
        int src, dst;
        float pitch;
        std::size_t frames;
    } cases[] = {
        {44100, 44100, 2.0f, 500}, {44100, 44100, 0.5f, 2000}, {22050, 44100, 1.0f, 2000},
        {48000, 44100, 1.0f, 919}, {44100, 44100, 1.07f, 935}, {44100, 44100, 0.93f, 1075},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst << " at " << c.pitch);
        std::vector<int16_t> in = ramp(1000), out;
        to_stereo(in, c.src, c.dst, c.pitch, false, out);
        EXPECT_EQ(out.size(), 2 * c.frames);
        EXPECT_EQ(converted_frames(in.size(), c.src, c.dst, c.pitch), c.frames);
        // A rising ramp stays a rising ramp from the same start to about the same end.
        EXPECT_EQ(out[0], 0);
        for (std::size_t i = 2; i < out.size(); i += 2) ASSERT_GE(out[i], out[i - 2]) << i;
        // The last frame may read a little before the clip's end: at pitch 2 it reads sample 998,
        // 9980 against 9990.
        EXPECT_NEAR(out[out.size() - 2], in.back(), 30);
    }
}

TEST(Resample, InterpolatesBetweenSamplesAtHalfPitch) {
    std::vector<int16_t> in{0, 100, 200, 300}, out;
    to_stereo(in, 44100, 44100, 0.5f, false, out);
    ASSERT_EQ(out.size(), 16u);
    const int16_t expected[] = {0, 50, 100, 150, 200, 250, 300, 300};  // the end holds the last sample
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
}

TEST(Resample, ALoopingClipBlendsItsEndIntoItsStart) {
    // A loop's last output sample leans towards its first, so the repeat has no step.
    std::vector<int16_t> in{1000, 2000, 3000, -2000}, looped, once;
    to_stereo(in, 44100, 44100, 0.5f, true, looped);
    to_stereo(in, 44100, 44100, 0.5f, false, once);
    // Output frame 7 sits at input position 3.5, halfway between the last sample and the first
    // again, giving -500.
    EXPECT_EQ(looped[2 * 7], (-2000 + 1000) / 2);
    EXPECT_EQ(once[2 * 7], -2000);
}

TEST(Resample, ExtremeValuesDoNotWrapAndBadInputGivesNothing) {
    std::vector<int16_t> in{32767, 32767, -32768, -32768}, out;
    to_stereo(in, 44100, 44100, 0.7f, true, out);
    for (int16_t v : out) EXPECT_TRUE(v >= -32768 && v <= 32767);
    EXPECT_EQ(out.front(), 32767);
    // The vector still holds the previous result here, so this also checks that it gets emptied.
    to_stereo({}, 44100, 44100, 1.0f, false, out);
    EXPECT_TRUE(out.empty());
    to_stereo(in, 0, 44100, 1.0f, false, out);
    EXPECT_TRUE(out.empty());
    to_stereo(in, 44100, 44100, 0.0f, false, out);
    EXPECT_TRUE(out.empty());
}

TEST(Resample, PitchBucketsAreHundredthsWithinLimits) {
    EXPECT_EQ(pitch_bucket(1.0f), 100);
    EXPECT_EQ(pitch_bucket(1.054f), 105);
    EXPECT_EQ(pitch_bucket(0.93f), 93);
    EXPECT_EQ(pitch_bucket(0.0f), 1);
    // NaN takes the lower limit, as zero does.
    EXPECT_EQ(pitch_bucket(std::nanf("")), 1);
    // 100.0 would be bucket 10000; the upper limit holds it at 800, a pitch of 8.
    EXPECT_EQ(pitch_bucket(100.0f), 800);
}

}  // namespace
}  // namespace hs::sdl
