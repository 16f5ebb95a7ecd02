// Rendering sounds off the game's thread with a cache keyed by the recipe: a second run reads
// everything back, a changed recipe renders again and retires its old file, a damaged or
// unwritable cache falls back to rendering, and long clips come back to be streamed.
#include "platform/audio_render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace hs {
namespace {

namespace fs = std::filesystem;

// Drives the render queue and its cache with tiny recipes built as JSON text. The fixture gives
// each test a temporary root holding three recipe files, and run() sends that folder through a
// fresh queue and returns the results by clip name. Nothing is kept in memory between runs, so
// calling run() twice on one cache folder shows what the files alone carry over, and tests edit
// recipes or cache files between the calls. The last two tests need no queue: they check the cache
// key and the WAV reader and writer directly.
std::string blip(const std::string& name, double length, double freq) {
    return R"({"name": ")" + name + R"(", "length": )" + std::to_string(length) +
           R"(, "voices": [{"wave": "square", "freq": )" + std::to_string(freq) + R"(, "duration": 0.02}]})";
}

class AudioRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture don't share a cache;
        // leftovers of an earlier run are removed before the recipes are written.
        root = fs::temp_directory_path() /
               ("hs_audio_render_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "sounds");
        write("a_click.json", blip("click", 0.05, 880));
        write("b_boom.json", blip("boom", 0.1, 110));
        write("c_song.json", blip("song", 1.0, 440));
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& file, const std::string& text) {
        std::ofstream(root / "sounds" / file, std::ios::binary) << text;
    }
    // Everything the queue makes, by clip name, through its workers.
    std::map<std::string, AudioRenderQueue::Finished> run(const fs::path& cache, double stream = 0) {
        // At 8000 Hz the expected sizes are easy to work out: 0.1 s is 800 samples and 1.0 s is
        // 8000.
        AudioRenderQueue q((root / "sounds").string(), cache.string(), 8000);
        // The streaming threshold is set before the workers start; the default of 0 has clips come
        // back whole.
        q.set_stream_seconds(stream);
        q.start(2);
        std::map<std::string, AudioRenderQueue::Finished> out;
        std::vector<AudioRenderQueue::Finished> batch;
        // Gives up after 2000 rounds of 5 ms, at least 10 s of waiting, so a queue that never
        // finishes fails the check below instead of looping forever.
        for (int i = 0; i < 2000 && !q.done(); ++i) {
            q.take_finished(batch);
            for (auto& f : batch) out[q.recipes()[f.index].name] = std::move(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(q.done());
        return out;
    }
    std::vector<std::string> cache_files() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(root / "cache")) names.push_back(e.path().filename().string());
        // Directory order is unspecified; without the sort, two listings of the same files could
        // compare unequal.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path root;
};

TEST_F(AudioRenderTest, SecondRunReadsEveryClipBackAndAChangedRecipeRendersAgain) {
    auto first = run(root / "cache");
    ASSERT_EQ(first.size(), 3u);
    for (auto& [name, f] : first) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(f.rendered);
        EXPECT_TRUE(f.cached);
        EXPECT_TRUE(f.error.empty());
    }
    EXPECT_EQ(first["boom"].clip.samples.size(), 800u);  // 0.1 s at 8 kHz
    EXPECT_EQ(cache_files().size(), 3u);

    auto second = run(root / "cache");
    for (auto& [name, f] : second) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(f.rendered);
        // Comparing samples, and not just the rendered flag, shows that the trip through the file
        // loses nothing.
        EXPECT_EQ(f.clip.samples, first[name].clip.samples);
        EXPECT_EQ(f.clip.name, name);
    }

    const auto before = cache_files();
    // Only the frequency changes, so the new clip has the same length and the difference has to be
    // noticed from the recipe's text.
    write("b_boom.json", blip("boom", 0.1, 220));
    auto third = run(root / "cache");
    EXPECT_TRUE(third["boom"].rendered);
    EXPECT_FALSE(third["click"].rendered);
    EXPECT_NE(third["boom"].clip.samples, first["boom"].clip.samples);
    const auto after = cache_files();
    ASSERT_EQ(after.size(), 3u);  // the old file of the changed recipe is gone
    // The count alone would also hold if the new clip had overwritten the old file under the same
    // name; the names must differ too.
    EXPECT_NE(after, before);
}

TEST_F(AudioRenderTest, LongClipsComeBackToBeStreamedFromTheirFile) {
    // With a threshold of 0.5 s, the 1.0 s song is streamed, while the click at 0.05 s stays in
    // memory.
    auto first = run(root / "cache", 0.5);
    ASSERT_TRUE(first["song"].cached);
    EXPECT_TRUE(first["song"].clip.samples.empty());
    EXPECT_FALSE(first["click"].clip.samples.empty());  // short: held whole
    // The file holds the clip: the same samples as rendering it whole.
    auto whole = run(root / "other", 0);
    // The reference clip was made with a separate cache folder, so it was rendered afresh and not
    // read back from the file under test.
    AudioClipData from_file;
    bool found = false;
    // Cache files start with the recipe file's stem and a dash, so the prefix finds the song
    // without knowing the rest of the name. found stays false if no file matches or the read
    // fails.
    for (auto& e : fs::directory_iterator(root / "cache"))
        if (e.path().filename().string().rfind("c_song-", 0) == 0) found = read_wav(e.path().string(), from_file);
    ASSERT_TRUE(found);
    EXPECT_EQ(from_file.samples, whole["song"].clip.samples);
    EXPECT_EQ(from_file.sample_rate, 8000);
    // A second run streams it too, without rendering.
    auto second = run(root / "cache", 0.5);
    EXPECT_FALSE(second["song"].rendered);
    EXPECT_TRUE(second["song"].clip.samples.empty());
}

TEST_F(AudioRenderTest, DamagedOrUnwritableCacheFallsBackToRendering) {
    run(root / "cache");
    // Cuts the file to 100 bytes, far too few for 800 samples, while its name still matches the
    // unchanged recipe.
    for (auto& e : fs::directory_iterator(root / "cache"))
        if (e.path().filename().string().rfind("b_boom-", 0) == 0) fs::resize_file(e.path(), 100);
    auto again = run(root / "cache");
    EXPECT_TRUE(again["boom"].rendered);
    EXPECT_EQ(again["boom"].clip.samples.size(), 800u);
    EXPECT_FALSE(again["click"].rendered);

    // A file where the folder should be: every clip renders, and long ones are kept whole.
    std::ofstream(root / "blocked") << "x";
    // The song is over the 0.5 s threshold, but with no cache file to stream from, its 8000
    // samples have to come back in memory.
    auto blocked = run(root / "blocked", 0.5);
    ASSERT_EQ(blocked.size(), 3u);
    EXPECT_FALSE(blocked["song"].cached);
    EXPECT_EQ(blocked["song"].clip.samples.size(), 8000u);
}

TEST_F(AudioRenderTest, ABrokenRecipeIsReportedAndTheOthersStillRender) {
    write("d_bad.json", R"({"name": "bad", "length": 0.1, "voices": [{"wave": "kazoo"}]})");
    auto out = run(root / "cache");
    // The broken recipe still yields a finished entry, which carries the error in place of a
    // usable clip.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FALSE(out["bad"].error.empty());
    EXPECT_NE(out["bad"].error.find("d_bad.json"), std::string::npos) << out["bad"].error;
    EXPECT_TRUE(out["click"].error.empty());
}

// Without threads (the browser) the clips are rendered on the caller's thread a slice a call:
// shortest first, a hurried one ahead of its turn, a long one over several calls, each clip
// exactly once and as a worker would have made it, and the queue is done with the last.
TEST_F(AudioRenderTest, ClipsComeASliceACallOnTheCallersThread) {
    // A clip with more voice samples than one slice holds.
    std::string long_song = R"({"name": "song", "length": 6.0, "voices": [)";
    for (int i = 0; i < 6; ++i)
        long_song += std::string(i ? "," : "") + R"({"wave": "square", "freq": 440, "start": )" + std::to_string(i) +
                     R"(, "duration": 0.9})";
    long_song += "]}";
    write("c_song.json", long_song);
    const std::map<std::string, AudioRenderQueue::Finished> by_workers = run(fs::path(), 0);  // no cache

    AudioRenderQueue q((root / "sounds").string(), "", 8000);
    std::size_t song = 0;
    for (std::size_t i = 0; i < q.recipes().size(); ++i)
        if (q.recipes()[i].name == "song") song = i;
    q.hurry(song);
    std::vector<std::string> order;
    std::vector<AudioRenderQueue::Finished> out;
    int calls = 0, song_calls = 0;
    while (calls < 1000 && q.finish_next(out)) {
        ++calls;
        ASSERT_LE(out.size(), order.size() + 1) << "at most one more clip each call";
        if (order.empty()) ++song_calls;  // until and with the call that finished the song
        if (out.size() > order.size()) order.push_back(q.recipes()[out.back().index].name);
        EXPECT_FALSE(q.done() && order.size() < 3);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"song", "click", "boom"}));
    EXPECT_GE(song_calls, 2) << "the long clip took one call";
    EXPECT_TRUE(q.done());
    EXPECT_FALSE(q.finish_next(out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].clip.samples.size(), 400u);  // the click: 0.05 s at 8 kHz
    for (const auto& f : out) {
        const std::string& name = q.recipes()[f.index].name;
        EXPECT_TRUE(f.rendered && f.error.empty()) << name;
        EXPECT_EQ(f.clip.samples, by_workers.at(name).clip.samples) << name;
    }
}

TEST(AudioRenderKey, DependsOnTheRecipeTextAndTheRate) {
    const std::string a = blip("x", 0.1, 440);
    EXPECT_EQ(recipe_key(a, 44100), recipe_key(a, 44100));
    EXPECT_NE(recipe_key(a, 44100), recipe_key(a, 48000));
    // A change of 1 in a single number of the recipe is enough to give another key.
    EXPECT_NE(recipe_key(a, 44100), recipe_key(blip("x", 0.1, 441), 44100));
}

TEST(AudioRenderWav, ReadsOnlyWhatItWrote) {
    const fs::path dir = fs::temp_directory_path() / "hs_wav_test";
    fs::create_directories(dir);
    AudioClipData clip;
    clip.sample_rate = 22050;
    // Five samples of both signs, close to the 16-bit limits, would show up a lost sign or a
    // clipped value.
    clip.samples = {0, 1000, -1000, 32000, -32000};
    const std::string good = (dir / "good.wav").string();
    ASSERT_TRUE(write_wav(good, clip));
    AudioClipData back;
    ASSERT_TRUE(read_wav(good, back));
    EXPECT_EQ(back.samples, clip.samples);
    EXPECT_EQ(back.sample_rate, 22050);

    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Each case spoils one thing in a good file. The offsets are those of the plain 44-byte WAV
    // header: 0 is the RIFF tag, 22 the channel count, 34 the bits per sample and 40 the data
    // size. A data size of 3 can't hold whole 16-bit samples.
    struct Case {
        const char* what;
        std::size_t at;
        char value;
        bool truncate;
    } cases[] = {{"not RIFF", 0, 'X', false}, {"stereo", 22, 2, false},   {"8-bit", 34, 8, false},
                 {"cut short", 0, 0, true},   {"odd data size", 40, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping two bytes removes one 16-bit sample: the header still promises 10 bytes of
        // data, but 8 are left.
        std::string b = c.truncate ? bytes.substr(0, bytes.size() - 2) : bytes;
        if (!c.truncate) b[c.at] = c.value;
        const std::string path = (dir / "bad.wav").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
        AudioClipData out;
        EXPECT_FALSE(read_wav(path, out));
        // A failed read must not leave half a clip behind; out is new for each case, so samples
        // found here could come from this read alone.
        EXPECT_TRUE(out.samples.empty());
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs
