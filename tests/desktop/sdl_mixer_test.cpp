// The mixer while its sounds are still rendering: every clip is named at once, a single play
// asked for before its clip is ready is skipped (not played late), and a loop asked for then
// (the music) starts by itself once the clip arrives, streamed from its cache file when long.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "backends/sdl/mixer_audio.h"

namespace hs::sdl {
namespace {

namespace fs = std::filesystem;

TEST(MixerWhileRendering, SkipsSinglePlaysAndStartsLoopsWhenTheirClipArrives) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // timing as with a device, no sound
    const fs::path root = fs::temp_directory_path() / ("hs_mixer_test_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sounds");
    std::ofstream(root / "sounds" / "click.json")
        << R"({"name": "click", "length": 0.2, "voices": [{"wave": "sine", "freq": 880, "duration": 0.1}]})";
    // Longer than the streaming threshold: it plays from its file in the cache.
    std::ofstream(root / "sounds" / "song.json")
        << R"({"name": "song", "length": 9, "loop": true, "voices": [{"wave": "sine", "freq": 220, "duration": 8}]})";

    for (int launch = 0; launch < 2; ++launch) {  // rendered, then read back from the cache
        SCOPED_TRACE(launch);
        MixerAudio audio;
        audio.load_folder_async((root / "sounds").string(), (root / "cache").string());
        const int click = audio.clip_id("click"), song = audio.clip_id("song");
        ASSERT_GE(click, 0);
        ASSERT_GE(song, 0);
        const int music = audio.open_channel("music"), fx = audio.open_channel("fx");
        // Nothing is ready before the first poll: not the clips, not the device.
        audio.play(music, song, true);
        audio.play(fx, click, false);
        EXPECT_FALSE(audio.is_playing(music));
        for (int i = 0; i < 500 && !audio.loaded(); ++i) {
            audio.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        audio.poll();
        ASSERT_TRUE(audio.loaded());
        EXPECT_TRUE(audio.is_playing(music));  // started when it arrived
        EXPECT_FALSE(audio.is_playing(fx));    // skipped, not played late
        EXPECT_EQ(audio.streamed(), 1);
        EXPECT_EQ(audio.rendered(), launch == 0 ? 2 : 0);
        audio.play(fx, click, false);
        EXPECT_TRUE(audio.is_playing(fx));
        audio.stop(music);
        EXPECT_FALSE(audio.is_playing(music));
        audio.play(music, song, true);  // ready now: at once
        EXPECT_TRUE(audio.is_playing(music));
    }
    fs::remove_all(root);
}

TEST(MixerLayering, AChannelLayersAFewOneShotsAndFadesTheOldestForANewOne) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path root = fs::temp_directory_path() / ("hs_mixer_layers_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sounds");
    std::ofstream(root / "sounds" / "fall.json")
        << R"({"name": "fall", "length": 1, "voices": [{"wave": "sine", "freq": 440, "duration": 0.9}]})";
    {
        MixerAudio audio;
        audio.load_folder_async((root / "sounds").string(), (root / "cache").string());
        const int fall = audio.clip_id("fall");
        const int fx = audio.open_channel("fx"), other = audio.open_channel("other");
        for (int i = 0; i < 500 && !audio.loaded(); ++i) {
            audio.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        audio.poll();
        ASSERT_TRUE(audio.loaded());
        for (int k = 1; k <= MixerAudio::kMaxLayered + 2; ++k) {
            audio.play_one_shot(fx, fall);
            EXPECT_EQ(audio.layered(fx), std::min(k, MixerAudio::kMaxLayered)) << k;
        }
        audio.play_one_shot(other, fall);  // the limit is per channel
        EXPECT_EQ(audio.layered(other), 1);
        EXPECT_EQ(audio.layered(fx), MixerAudio::kMaxLayered);

        // A loop replaced or stopped mid-way fades out rather than stepping to silence. Fades
        // started earlier may end at any moment, so each step counts only the mixer channels
        // that were sounding, not fading, just before it.
        const int gun = audio.open_channel("gun");
        auto steady = [] {
            std::vector<int> slots;
            for (int i = 0; i < Mix_AllocateChannels(-1); ++i)
                if (Mix_Playing(i) && Mix_FadingChannel(i) == MIX_NO_FADING) slots.push_back(i);
            return slots;
        };
        auto now_fading = [](const std::vector<int>& slots) {
            int n = 0;
            for (int i : slots) n += Mix_FadingChannel(i) == MIX_FADING_OUT;
            return n;
        };
        audio.play(gun, fall, true);
        std::vector<int> was = steady();
        audio.play(gun, fall, true);
        EXPECT_EQ(now_fading(was), 1) << "the replaced loop";
        EXPECT_TRUE(audio.is_playing(gun));
        was = steady();
        audio.stop(gun);
        EXPECT_FALSE(audio.is_playing(gun));
        EXPECT_EQ(now_fading(was), 1) << "the stopped loop";
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace hs::sdl
