/*
 * Renders sound recipes written as JSON into 16-bit samples and judges them by measurement: peak
 * level, average offset, pitch from zero crossings, and how well a loop's end meets its start.
 * Recipes that should work mostly go through render_ok, while the error tests call render_recipe
 * themselves and look for the file and field in its message. SynthJob is held against
 * render_recipe, which does the same work in one call. Some tests read the shipped recipes under
 * HENSTORM_CONTENT_DIR. The folder test sets the shared log sink and has to clear it again.
 */
#include "platform/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/log.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error of its own.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The average distance between neighbouring samples, used as the yardstick for a loop's join. For
// 0, 10, 4 it is (10 + 6) / 2 = 8. It needs at least two samples, since it divides by one less
// than their number.
double mean_abs_step(const std::vector<int16_t>& s) {
    double sum = 0;
    for (size_t i = 1; i < s.size(); ++i) sum += std::abs(s[i] - s[i - 1]);
    return sum / static_cast<double>(s.size() - 1);
}

// When a loop repeats, its last sample is followed by its first, so this is the step heard at the
// join. The clip must not be empty.
int join_jump(const std::vector<int16_t>& s) { return std::abs(s.front() - s.back()); }

// Frequency of a steady tone between two times, from its rising zero crossings.
double tone_hz(const AudioClipData& c, double from, double to) {
    // Turns the times into sample positions. Nothing clamps them, so the end time must lie within
    // the clip.
    size_t a = static_cast<size_t>(from * c.sample_rate), b = static_cast<size_t>(to * c.sample_rate);
    // Holds the crossings as fractions of a sample, placed on the straight line between two
    // neighbours. With -1 followed by 3, the crossing lies -1 / (-1 - 3) = 0.25 of the way to the
    // second sample. Whole positions would make short measurements too coarse.
    std::vector<double> crossings;
    for (size_t i = a + 1; i < b; ++i)
        if (c.samples[i - 1] < 0 && c.samples[i] >= 0)
            crossings.push_back(i - 1 + c.samples[i - 1] / double(c.samples[i - 1] - c.samples[i]));
    // A single crossing spans no period, and the division below would then be by zero.
    if (crossings.size() < 2) return 0;
    // The crossings enclose one period fewer than their number. Eleven crossings over 1000 samples
    // at 44100 give 10 * 44100 / 1000 = 441 Hz.
    return (crossings.size() - 1) * c.sample_rate / (crossings.back() - crossings.front());
}

// For recipes that are expected to work. A failure is recorded with its error text and an empty
// clip is returned, so the test goes on instead of stopping here. The default rate is the 44100
// that several tests assume when they index samples.
AudioClipData render_ok(const std::string& json_text, int rate = 44100) {
    SynthResult r = render_recipe(json_text, "fixture.json", rate);
    EXPECT_TRUE(r.clip.has_value()) << r.error;
    return r.clip ? *r.clip : AudioClipData{};
}

TEST(SynthContent, EveryRecipeRendersToItsLengthAudibleUnclippedAndSeamless) {
    const fs::path dir = fs::path(HENSTORM_CONTENT_DIR) / "sounds";
    std::set<std::string> names;
    // Goes over the folder itself and not a list, so a newly added recipe is checked without a
    // change here.
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = read_text(entry.path());
        // No rate is passed, so the default applies; the length check below counts on that being
        // 44100.
        SynthResult r = render_recipe(text, entry.path().filename().string());
        ASSERT_TRUE(r.clip) << r.error;
        const AudioClipData& c = *r.clip;
        // The recipe is parsed a second time by the test, so the expected length comes from the
        // text and not from the renderer being tested.
        const nlohmann::json j = nlohmann::json::parse(text);
        EXPECT_EQ(c.name, entry.path().stem().string()) << "a recipe file is named after its clip";
        EXPECT_EQ(c.samples.size(), static_cast<size_t>(std::llround(j.at("length").get<double>() * 44100)));
        // The gun, tally and music channels repeat their clips; everything else plays once.
        const bool gun = c.name.rfind("gun_style", 0) == 0;
        EXPECT_EQ(c.loop, gun || c.name == "timecount" || c.name.rfind("music_", 0) == 0);
        if (gun) {
            EXPECT_LE(c.length, 0.15) << "rapid fire would blur";
        }
        int peak = 0;
        double sum = 0, squares = 0;
        // Samples are widened before use: the absolute value of -32768 does not fit 16 bits, and
        // the sum of squares would soon outgrow an int.
        for (int16_t s : c.samples) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            sum += s;
            squares += double(s) * s;
        }
        // 32767 is the highest 16-bit sample, so a peak below it shows that no sample was pushed
        // against the limit.
        EXPECT_LT(peak, 32767) << "clipped";
        EXPECT_GT(peak, 3000) << "barely audible";
        if (c.loop) {
            // The step from the last sample to the first may be at most four average steps, so the
            // join is about as smooth as the rest of the wave. A larger jump would click on each
            // repeat.
            EXPECT_LE(join_jump(c.samples), 4 * mean_abs_step(c.samples))
                << "the loop's end does not join its start";
            const double n = static_cast<double>(c.samples.size());
            // The average sample must stay under 5% of the RMS level. At an RMS of 4000, for
            // example, it may be off zero by less than 200.
            EXPECT_LT(std::abs(sum / n), 0.05 * std::sqrt(squares / n)) << "DC offset";
        } else {
            // 64 is about 0.2% of full scale, low enough that stopping there makes no click.
            EXPECT_LE(std::abs(c.samples.back()), 64) << "a one-shot ends at silence";
        }
        // Collected so that the list after the loop can show which needed clips have no recipe.
        names.insert(c.name);
    }
    // Every clip the sound and music managers are given in the scenes.
    for (const char* needed :
         {"click_button", "victory",    "defeat",        "rocket",        "drop_boom",     "boss_die",
          "timecount",    "take_item",  "gun_style1",    "gun_style2",    "gun_style3",    "stone_destroy",
          "bonus_health", "gun_style4", "chicken_die_1", "chicken_die_2", "chicken_die_3", "player_die_1",
          "player_die_2", "music_main", "music_map",     "music_level_1", "music_level_2", "music_boss"})
        EXPECT_TRUE(names.count(needed)) << "missing recipe " << needed;
}

// Rendered a slice at a time (the browser, over frames), every shipped recipe gives exactly
// the samples of one pass, whatever the slice: a note is mixed whole, in the same order, and
// each pass over the mix goes on where it stopped.
TEST(SynthContent, SlicedRenderingGivesTheSamplesOfOnePass) {
    int recipes = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(HENSTORM_CONTENT_DIR) / "sounds")) {
        if (entry.path().extension() != ".json") continue;
        const std::string text = read_text(entry.path());
        const std::string file = entry.path().filename().string();
        // The reference for the three sliced renderings below. They must use the same rate, or the
        // samples could not be compared one by one.
        const SynthResult whole = render_recipe(text, file, 22050);
        ASSERT_TRUE(whole.clip) << whole.error;
        // The slices are many orders of magnitude apart, so the work is cut in very different
        // places while the result must stay the same.
        for (double slice : {1.0, 5000.0, 1e9}) {
            SynthJob job(text, file, 22050);
            // Starts at 1 because the call that returns true is a step too, and the loop's body
            // does not count it.
            int steps = 1;
            while (!job.step(slice)) ++steps;
            EXPECT_TRUE(job.done());
            const SynthResult sliced = job.take();
            ASSERT_TRUE(sliced.clip) << file << ": " << sliced.error;
            EXPECT_EQ(sliced.clip->samples, whole.clip->samples) << file << " in slices of " << slice;
            EXPECT_EQ(sliced.clip->name, whole.clip->name);
            EXPECT_EQ(sliced.clip->loop, whole.clip->loop);
            // A clip of seconds is cut into many slices, the mix's passes included.
            if (slice == 5000.0 && whole.clip->samples.size() > 100000) {
                // 100000 samples at 22050 are about 4.5 s of sound. A job that did nearly all its
                // work in one step would still give the right samples, but it would block the
                // frame it ran in.
                EXPECT_GT(steps, 20) << file;
            }
        }
        ++recipes;
    }
    // Without this, an empty folder would pass, as the loop would have nothing to compare.
    EXPECT_GT(recipes, 5);
}

// The errors of a sliced rendering are those of one pass: at once for what the recipe's text
// shows, and for the work a recipe would take, before any is done.
TEST(Synth, SlicedRenderingReportsTheSameErrors) {
    // Valid JSON that asks for 40 * 300 = 12000 s of voices, which has to be refused for the
    // amount of work alone.
    std::string held = R"({"name": "t", "length": 300, "voices": [)";  // 40 voices held for 300 s
    for (int i = 0; i < 40; ++i)
        held += std::string(i ? "," : "") + R"({"wave": "sine", "freq": 440, "duration": 300})";
    held += "]}";
    // Broken JSON, a misspelt waveform, a nearly motionless tone and too much work. The tone
    // covers 0.001 * 0.05 = 0.00005 of a cycle, so it hardly leaves zero. No outcome is written
    // down here: whatever one pass says of a recipe, the sliced job must say too.
    for (const std::string& text :
         {std::string(R"({"name": "t", "length": 0.1, )"),
          std::string(R"({"name": "t", "length": 0.1, "voices": [{"wave": "sqare", "freq": 1, "duration": 1}]})"),
          std::string(R"({"name": "t", "length": 0.1, "voices": [{"wave": "sine", "freq": 0.001, "duration": 0.05,
                          "gain": 0.0001}]})"),
          held}) {
        const SynthResult whole = render_recipe(text, "fixture.json", 8000);
        SynthJob job(text, "fixture.json", 8000);
        // The limit on steps keeps a job that never finishes from hanging the test.
        int steps = 0;
        while (!job.step(100) && steps < 100000) ++steps;
        const SynthResult sliced = job.take();
        // Both the presence of a clip and the error text must agree. Only the first 60 characters
        // of the recipe are printed, since the last one is thousands long.
        EXPECT_EQ(sliced.clip.has_value(), whole.clip.has_value()) << text.substr(0, 60);
        EXPECT_EQ(sliced.error, whole.error) << text.substr(0, 60);
    }
}

TEST(Synth, LengthIsHonouredExactlyAtAnyRate) {
    // The expected count is the length times the rate, rounded to a whole sample: 0.0333 * 22050 =
    // 734.265 gives 734, and 1.00001 * 48000 = 48000.48 gives 48000.
    struct Case {
        double length;
        int rate;
        size_t samples;
    } cases[] = {{0.1, 44100, 4410}, {0.0333, 22050, 734}, {1.00001, 48000, 48000}, {0.25, 8000, 2000}};
    for (const Case& k : cases) {
        // The voice lasts 2 s, longer than each of the clips, so the length field and not the
        // voice decides where the clip ends.
        nlohmann::json voice = {{"wave", "saw"}, {"freq", 300}, {"duration", 2.0}};
        nlohmann::json j = {{"name", "t"}, {"length", k.length}, {"voices", nlohmann::json::array({voice})}};
        AudioClipData c = render_ok(j.dump(), k.rate);
        EXPECT_EQ(c.samples.size(), k.samples) << k.length << " s at " << k.rate;
        EXPECT_EQ(c.sample_rate, k.rate);
    }
}

TEST(Synth, NotesAndSlidesPlayAtTheirPitch) {
    struct Case {
        // A piece of JSON pasted into the recipe as it stands, which is why the note names carry
        // their own quotes and 1000 does not.
        const char* freq;
        // Equal temperament with A4 at 440. C5 is three semitones higher: 440 * 2^(3/12) = 523.25.
        double hz;
    } cases[] = {
        {"\"A4\"", 440.0}, {"\"C5\"", 523.25}, {"\"F#3\"", 185.0}, {"\"Bb2\"", 116.54}, {"1000", 1000.0}};
    for (const Case& k : cases) {
        AudioClipData c =
            render_ok(std::string(R"({"name": "t", "length": 1, "voices": [{"wave": "sine", "freq": )") +
                      k.freq + R"(, "duration": 1}]})");
        // Measured away from the clip's start and end, where the level may still be changing. The
        // tolerance of 0.5% is far smaller than a semitone, which is about 6%, so a neighbouring
        // note cannot pass.
        EXPECT_NEAR(tone_hz(c, 0.2, 0.8), k.hz, k.hz * 0.005) << k.freq;
    }
    // An octave slide over the first half, then held.
    AudioClipData slide = render_ok(R"({"name": "t", "length": 1, "voices": [{"wave": "sine", "freq": 440,
        "freq_end": 880, "slide_time": 0.5, "duration": 1}]})");
    // The slide ends at 0.5 s, so this window sees the held tone alone.
    EXPECT_NEAR(tone_hz(slide, 0.6, 0.9), 880, 5);
    // The first 0.1 s is a fifth of the slide, so the pitch has to be still near 440. A jump
    // straight to 880 would pass the check above but not this one.
    EXPECT_LT(tone_hz(slide, 0.0, 0.1), 500);
}

TEST(Synth, PatternStepsFollowTheTempo) {
    // 120 bpm, 4 steps a beat: a step is 0.125 s. Hits on steps 0 and 6; a tied note from step 8 to 11.
    AudioClipData c = render_ok(R"({"name": "t", "length": 2, "loop": true, "tempo": 120,
        "instruments": {
            "hit": {"wave": "sine", "freq": 1000, "env": {"decay": 0.02, "sustain": 0, "release": 0}},
            "tone": {"wave": "sine", "env": {"attack": 0.001, "sustain": 1, "release": 0.002}}},
        "patterns": {"p": {"hit": "x . . . . . x .", "tone": ". . . . . . . . A4 - - - . . . ."}},
        "sequence": ["p"]})");
    // Takes the peak of the 10 ms that follow t. That is over four periods at 440 Hz and ten at
    // 1000 Hz, so a sounding note shows a crest wherever the window falls. The window must end
    // within the 2 s clip.
    auto loud = [&](double t) {
        int peak = 0;
        for (size_t i = size_t(t * 44100); i < size_t((t + 0.01) * 44100); ++i)
            peak = std::max(peak, std::abs(int(c.samples[i])));
        return peak > 1000;
    };
    EXPECT_TRUE(loud(0.0));
    // 0.3 s lies at 0.3 / 0.125 = 2.4 steps, well after the hit on step 0 has decayed and before
    // the one on step 6.
    EXPECT_FALSE(loud(0.3));
    EXPECT_TRUE(loud(0.75));  // step 6 (the 8-step drum line repeats: also step 14 at 1.75 s)
    EXPECT_TRUE(loud(1.75));
    EXPECT_TRUE(loud(1.01));  // the tied note sounds through steps 8..11
    EXPECT_TRUE(loud(1.45));
    // Step 12 begins at 1.5 s and the release takes 2 ms, so the note is over by 1.52 s. The next
    // drum hit comes at 1.75 s.
    EXPECT_FALSE(loud(1.52));
    // The repeated drum line also hits on step 8, at 1.0 s, with a decay of 20 ms. Starting at
    // 1.05 s leaves the tied A4 alone in the window.
    EXPECT_NEAR(tone_hz(c, 1.05, 1.45), 440, 3);
}

TEST(Synth, LoopTakesItsTailBackIntoItsStart) {
    // A note that rings past the end: a loop carries it into its start, a one-shot fades out.
    const std::string loop = R"({"name": "t", "length": 0.5, "loop": true, "voices": [{"wave": "sine",
        "freq": 441, "start": 0.3, "duration": 0.4, "env": {"attack": 0.01, "release": 0.05}}]})";
    AudioClipData looped = render_ok(loop);
    std::string once_text = loop;
    // The recipe contains "true" once, so this turns off looping and changes nothing else; any
    // difference between the clips comes from that.
    once_text.replace(once_text.find("true"), 4, "false");
    AudioClipData once = render_ok(once_text);
    ASSERT_EQ(looped.samples.size(), once.samples.size());
    // The note starts at 0.3 s, so 0.2 s of it has played when the 0.5 s loop wraps. Sample 100 is
    // one period of 441 Hz further on: 441 * 0.2 + 1 = 89.2 cycles. A sine begun at phase zero is
    // at sin 72° there, about 0.95, so the check lands near a crest and not on a crossing.
    EXPECT_GT(std::abs(looped.samples[100]), 1000) << "the ringing note continues at the loop's start";
    // Without the loop nothing wraps round, and the note itself does not begin before 0.3 s.
    EXPECT_EQ(once.samples[100], 0);
    EXPECT_LE(join_jump(looped.samples), 2 * mean_abs_step(looped.samples));
    // The note is still sounding when the one-shot ends, so the final zero comes from the fade and
    // not from the note's own release.
    EXPECT_EQ(once.samples.back(), 0);
}

TEST(Synth, PeakIsTheMasterGainAndNeverClips) {
    // Eight loud square layers in phase would sum far past full scale.
    nlohmann::json voices = nlohmann::json::array();
    // Eight layers at gain 4 add up to 8 * 4 = 32 times the level of a single one.
    for (int i = 0; i < 8; ++i)
        voices.push_back({{"wave", "square"}, {"freq", 220}, {"gain", 4}, {"duration", 0.2}});
    for (double gain : {1.0, 0.5}) {
        nlohmann::json j = {{"name", "t"}, {"length", 0.2}, {"gain", gain}, {"voices", voices}};
        AudioClipData c = render_ok(j.dump());
        int peak = 0;
        for (int16_t s : c.samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_LT(peak, 32767);
        // The loudest sample is set by the recipe's gain, not by how much the voices add up to:
        // 0.97 * 32767 is about 31784 at gain 1 and half that, 15892, at 0.5. The margin of 2
        // leaves room for rounding.
        EXPECT_NEAR(peak, gain * 0.97 * 32767, 2) << gain;
    }
}

TEST(Synth, SameRecipeRendersTheSameSamplesAndTheSeedPicksTheNoise) {
    // Noise is combined with a slide, a vibrato and an arpeggio, so state left over in any of them
    // from an earlier rendering would show as a difference.
    const std::string recipe = R"({"name": "t", "length": 0.3, "seed": 7, "voices": [
        {"wave": "noise", "duration": 0.2, "lowpass": 3000},
        {"wave": "square", "duty": 0.3, "freq": "E5", "freq_end": "E4", "duration": 0.2,
         "vibrato": {"rate": 20, "depth": 1}, "arp": {"steps": [0, 7], "rate": 30}}]})";
    // Two renderings in the same process must match, so the noise has to start again from the
    // recipe's seed each time.
    AudioClipData a = render_ok(recipe), b = render_ok(recipe);
    EXPECT_EQ(a.samples, b.samples);
    std::string other = recipe;
    // 9 is the length of the replaced text, quotes and space included. The seed is all that
    // changes, so a difference has to come from the noise.
    other.replace(other.find("\"seed\": 7"), 9, "\"seed\": 8");
    EXPECT_NE(render_ok(other).samples, a.samples);
}

TEST(Synth, MalformedRecipesNameTheFileAndField) {
    struct Case {
        const char* what;
        const char* json;
        // Text that must appear in the error. Voices and sequence entries count from 0, as in
        // voices[0], while steps in a pattern count from 1: the tie that opens "- C4" is step 1,
        // and X9 in "C4 X9" is step 2.
        const char* field;
    } cases[] = {
        {"bad JSON", R"({"name": "t", "length": 0.1, )", "not valid JSON"},
        {"not an object", R"([1, 2])", "(recipe)"},
        {"unknown waveform",
         R"({"name": "t", "length": 0.1, "voices": [{"wave": "sqare", "freq": 1, "duration": 1}]})",
         "voices[0].wave"},
        {"negative length",
         R"({"name": "t", "length": -1, "voices": [{"wave": "sine", "freq": 9, "duration": 1}]})", "length"},
        {"missing length", R"({"name": "t", "voices": [{"wave": "sine", "freq": 9, "duration": 1}]})",
         "length"},
        {"number as text",
         R"({"name": "t", "length": 1, "voices": [{"wave": "square", "duty": "half", "freq": 9,
         "duration": 1}]})",
         "voices[0].duty"},
        {"misspelt field", R"({"name": "t", "length": 1, "voices": [{"wave": "sine", "freq": 9, "duration": 1,
         "env": {"atack": 0.1}}]})",
         "voices[0].env.atack"},
        {"unknown note",
         R"({"name": "t", "length": 1, "voices": [{"wave": "sine", "freq": "H4", "duration": 1}]})",
         "voices[0].freq"},
        {"tone without pitch", R"({"name": "t", "length": 1, "voices": [{"wave": "saw", "duration": 1}]})",
         "voices[0].freq"},
        {"plays nothing", R"({"name": "t", "length": 1})", "voices"},
        {"tie with no note",
         R"({"name": "t", "length": 1, "tempo": 120, "instruments": {"lead": {"wave": "sine"}},
         "patterns": {"p": {"lead": "- C4"}}, "sequence": ["p"]})",
         "patterns.p.lead: step 1"},
        {"bad note in a pattern",
         R"({"name": "t", "length": 1, "tempo": 120, "instruments": {"lead": {"wave": "sine"}},
         "patterns": {"p": {"lead": "C4 X9"}}, "sequence": ["p"]})",
         "patterns.p.lead: step 2"},
        {"unknown instrument",
         R"({"name": "t", "length": 1, "tempo": 120, "instruments": {"lead": {"wave": "sine"}},
         "patterns": {"p": {"bass": "C4"}}, "sequence": ["p"]})",
         "patterns.p.bass"},
        {"unknown pattern",
         R"({"name": "t", "length": 1, "tempo": 120, "instruments": {"lead": {"wave": "sine"}},
         "patterns": {"p": {"lead": "C4"}}, "sequence": ["p", "q"]})",
         "sequence[1]"},
        {"lines that do not fit",
         R"({"name": "t", "length": 1, "tempo": 120, "instruments": {"a": {"wave": "sine"}},
         "patterns": {"p": {"a": "C4 . .", "a.2": "C4 . . . ."}}, "sequence": ["p"]})",
         "patterns.p.a"},
        {"loop shorter than its music", R"({"name": "t", "length": 1, "loop": true, "tempo": 120,
         "instruments": {"a": {"wave": "sine"}}, "patterns": {"p": {"a": "C4 . . . . . . . . . ."}},
         "sequence": ["p"]})",
         "length"},
    };
    // The last two rows are about lengths. Lines of 3 and 5 steps cannot repeat evenly into each
    // other, unlike the 8 steps against 16 in the tempo test. The loop of 1 s has room for 8 steps
    // of 0.125 s, and its pattern has more.
    for (const Case& k : cases) {
        SynthResult r = render_recipe(k.json, "broken_recipe.json");
        EXPECT_FALSE(r.clip) << k.what;
        EXPECT_NE(r.error.find("broken_recipe.json"), std::string::npos) << k.what << ": " << r.error;
        EXPECT_NE(r.error.find(k.field), std::string::npos) << k.what << ": " << r.error;
    }
}

TEST(Synth, NoFieldValueOrTruncationCrashesTheParser) {
    // Every field of a recipe that uses every feature, set in turn to each wrong kind of value.
    const nlohmann::json recipe = nlohmann::json::parse(R"({"name": "t", "length": 0.3, "loop": true,
        "gain": 0.7, "seed": 3, "echo": {"delay": 0.05, "feedback": 0.4}, "tempo": 400, "steps_per_beat": 4,
        "voices": [{"wave": "square", "duty": 0.3, "freq": "C5", "freq_end": 200, "slide_time": 0.05,
            "vibrato": {"rate": 9, "depth": 1, "delay": 0.01}, "arp": {"steps": [0, 7], "rate": 30},
            "env": {"attack": 0.01, "decay": 0.02, "sustain": 0.5, "release": 0.05}, "gain": 0.8,
            "lowpass": 4000, "lowpass_end": 500, "highpass": 100, "echo": 0.3, "start": 0.01, "duration": 0.1}],
        "instruments": {"kick": {"gate": 0.5, "layers": [{"wave": "sine", "freq": 150, "slide": -24},
                                                         {"wave": "noise", "fixed": true, "transpose": 3}]}},
        "patterns": {"p": {"kick": "x - . C2+G2", "kick.2": ". x"}}, "sequence": [["p", "p"], "p"]})");
    // The untouched recipe must render. Otherwise the changed ones below would all fail for the
    // same reason and show nothing about their own field.
    SynthResult base = render_recipe(recipe.dump(), "fuzz.json");
    ASSERT_TRUE(base.clip) << base.error;
    // Some of these are valid for some fields, such as 0 for a start time, so the loop does not
    // expect each one to fail.
    const nlohmann::json wrong[] = {
        -1, 0, 1e9, "C4", nullptr, true, nlohmann::json::array(), nlohmann::json::object()};
    int errors = 0;
    // flatten turns the recipe into pairs of a path and a single value, for example
    // /voices/0/env/attack, so each value in it is reached however deeply it is nested.
    const nlohmann::json leaves = recipe.flatten();
    for (const auto& [path, value] : leaves.items()) {
        for (const nlohmann::json& w : wrong) {
            // A fresh copy each time, so that one field is wrong and the rest of the recipe is
            // sound.
            nlohmann::json j = recipe;
            j[nlohmann::json::json_pointer(path)] = w;
            SynthResult r = render_recipe(j.dump(), "fuzz.json");
            // Exactly one of the two must be there, a clip or an error. A failure without a
            // message and a clip with one are both caught.
            EXPECT_NE(r.clip.has_value(), !r.error.empty()) << path << " = " << w.dump();
            if (!r.clip) {
                errors++;
                EXPECT_EQ(r.error.rfind("fuzz.json: ", 0), 0u) << r.error;
            }
        }
    }
    // A parser that quietly accepted everything would pass the checks in the loop, so a fair
    // number of the changes must be refused.
    EXPECT_GT(errors, 100);
    // Every prefix of a real recipe.
    const std::string text = read_text(fs::path(HENSTORM_CONTENT_DIR) / "sounds" / "gun_style1.json");
    // The cut stops at the last closing brace at the latest, and the brace itself is left out, so
    // no prefix is complete JSON and none may render. Cutting every seven characters falls inside
    // keys, strings and numbers alike.
    for (size_t cut = 0; cut <= text.rfind('}'); cut += 7) {
        SynthResult r = render_recipe(text.substr(0, cut), "cut.json");
        EXPECT_FALSE(r.clip);
        EXPECT_NE(r.error.find("cut.json"), std::string::npos);
    }
}

// Recipes that would crash, overflow the stack or take minutes and gigabytes to render are
// refused up front with an error naming the file and the field.
TEST(Synth, HostileRecipesAreRefusedWithAClearError) {
    // Left open after the patterns so that each case can add its own sequence. A step lasts 60 /
    // 400 / 16 = 0.009375 s, and the pattern holds four chords of three, 12 notes in all.
    const std::string head = R"({"name": "t", "length": 1, "tempo": 400, "steps_per_beat": 16,
        "instruments": {"a": {"wave": "square"}}, "patterns": {"p": {"a": "C4+E4+G4 C4+E4+G4 C4+E4+G4 C4+E4+G4"}},)";
    // 2 s a pattern: the 151st entry would run past 300 s.
    std::string many = R"({"name": "t", "length": 1, "tempo": 120, "steps_per_beat": 1,
        "instruments": {"a": {"wave": "square"}}, "patterns": {"p": {"a": "C4 . . ."}}, "sequence": [)";
    // 150 entries of 2 s fill the 300 s exactly, so the first one too many is the 151st. Entries
    // count from 0, which makes it sequence[150] in the message.
    for (int i = 0; i < 2000; ++i) many += std::string(i ? "," : "") + "\"p\"";
    many += "]}";
    // The inner list plays its patterns at the same time, so the music stays short however many
    // there are. The number of notes is what gives it away: 5000 * 12 = 60000, over the 50000
    // allowed.
    std::string together = head + R"( "sequence": [[)";
    for (int i = 0; i < 5000; ++i) together += std::string(i ? "," : "") + "\"p\"";
    together += "]]}";
    // The brackets balance, so this is valid JSON and the recipe reader has to refuse the depth
    // itself.
    std::string deep = head + R"( "sequence": )" + std::string(5000, '[') + "\"p\"" + std::string(5000, ']') + "}";
    std::string held = R"({"name": "t", "length": 300, "voices": [)";  // 40 voices held for 300 s
    // 40 voices of 300 s make the 12000 s that the expected message names, although the clip is no
    // longer than 300 s.
    for (int i = 0; i < 40; ++i)
        held += std::string(i ? "," : "") + R"({"wave": "sine", "freq": 440, "duration": 300})";
    held += "]}";
    struct Case {
        const char* what;
        // Held as a std::string because several of these texts are put together above at run time.
        std::string json;
        const char* says;
    } cases[] = {
        {"a number beyond a double", R"({"name": "t", "length": 1, "gain": 1e400, "voices": []})", "gain"},
        {"a sequence nested deeply", deep, "nested deeper than 16"},
        {"a long sequence", many, "sequence[150]: the sequence runs longer than 300 s"},
        {"a chord of thousands", together, "more than 50000 notes"},
        {"a chord on one line", R"({"name": "t", "length": 1, "tempo": 120, "instruments": {"a": {"wave": "sine"}},
            "patterns": {"p": {"a": "C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4"}}, "sequence": ["p"]})",
         "more than 16 notes in a chord"},
        {"hours of voices to render", held, "voices: 12000 s of voices to render"},
    };
    for (const Case& k : cases) {
        SynthResult r = render_recipe(k.json, "hostile.json");
        EXPECT_FALSE(r.clip) << k.what;
        // The message is cut to 300 characters in the output, in case an error quotes a long part
        // of the recipe.
        EXPECT_EQ(r.error.rfind("hostile.json: ", 0), 0u) << k.what << ": " << r.error.substr(0, 300);
        EXPECT_NE(r.error.find(k.says), std::string::npos) << k.what << ": " << r.error.substr(0, 300);
    }
    // Just inside the limits still renders.
    std::string chord = R"({"name": "t", "length": 0.5, "tempo": 120, "instruments": {"a": {"wave": "sine"}},
        "patterns": {"p": {"a": "C4+E4+G4+C5+E5+G5+C3+E3+G3+C2+E2+G2+C6+E6+G6+B4"}}, "sequence": ["p"]})";
    // This chord has sixteen notes, the most that the message above allows, so the limit must not
    // refuse it.
    EXPECT_TRUE(render_recipe(chord, "chord.json").clip);
}

TEST(Synth, FolderRendersRecipesByNameAndSkipsBrokenOnes) {
    const fs::path dir = fs::path(testing::TempDir()) / "synth_folder_test";
    // The folder has a fixed name, so files left by an interrupted run are cleared away before
    // they can be counted.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream closes within the call, so each file is complete before the folder is read.
    auto write = [&](const char* file, const std::string& text) { std::ofstream(dir / file) << text; };
    write(
        "b_tone.json",
        R"({"name": "second", "length": 0.05, "voices": [{"wave": "sine", "freq": 500, "duration": 0.04}]})");
    write("a_tone.json",
          R"({"name": "first", "length": 0.05, "voices": [{"wave": "saw", "freq": 500, "duration": 0.04}]})");
    write("c_broken.json",
          R"({"name": "broken", "length": 0.05, "voices": [{"wave": "hum", "duration": 0.04}]})");
    write("notes.txt", "not a recipe");
    std::vector<std::string> warnings;
    // Only warnings are kept, because a broken recipe in a folder is skipped with a warning and
    // does not stop the others.
    set_log_sink([&](LogLevel level, const std::string& line) {
        if (level == LogLevel::Warn) warnings.push_back(line);
    });
    auto clips = render_folder(dir.string(), 22050);
    // The sink refers to a local variable, so it is removed before anything can leave the test.
    // The ASSERT below returns early when it fails, and must come after this line.
    set_log_sink(nullptr);
    ASSERT_EQ(clips.size(), 2u);
    // The clips follow the order of the file names, a_tone before b_tone, although b_tone was
    // written first.
    EXPECT_EQ(clips[0].name, "first");
    EXPECT_EQ(clips[1].name, "second");
    // 0.05 * 22050 = 1102.5, and the half sample is rounded up.
    EXPECT_EQ(clips[0].samples.size(), 1103u);
    // One warning for the one broken recipe. The text file is passed over without a word because
    // it is not a recipe at all.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("c_broken.json"), std::string::npos);
    EXPECT_NE(warnings[0].find("voices[0].wave"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs
