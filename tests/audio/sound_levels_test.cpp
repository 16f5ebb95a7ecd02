// The game's sounds by the numbers: every recipe meets silence at its edges, loops without a
// seam click or DC, sits at a level near its kind, and a busy wave mixed at the game's channel
// volumes stays under full scale. The meters themselves are checked on small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "audio/sound_meter.h"
#include "backends/sdl/mixer_audio.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

const std::vector<AudioClipData>& content_clips() {
    static const std::vector<AudioClipData> clips =
        render_folder((fs::path(HENSTORM_CONTENT_DIR) / "sounds").string());
    return clips;
}

std::map<std::string, ClipMeter> content_meters() {
    std::map<std::string, ClipMeter> m;
    for (const AudioClipData& c : content_clips()) m[c.name] = measure_clip(c.samples, c.sample_rate, c.loop);
    return m;
}

// The volume (0..128) a manager's template gives one of its AudioSource children.
int template_volume(const char* file, const char* child) {
    std::ifstream in(fs::path(HENSTORM_CONTENT_DIR) / "templates" / file);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json j = nlohmann::json::parse(text.str());
    for (const auto& c : j.at("children"))
        if (c.at("name") == child)
            return static_cast<int>(std::lround(c.at("components")[0].at("volume").get<double>() * 128));
    ADD_FAILURE() << "no " << child << " in " << file;
    return 128;
}

TEST(SoundLevels, EveryRecipeMeetsSilenceLoopsCleanlyAndCarriesNoDc) {
    ASSERT_GE(content_clips().size(), 24u);
    for (const AudioClipData& c : content_clips()) {
        SCOPED_TRACE(c.name);
        const ClipMeter m = measure_clip(c.samples, c.sample_rate, c.loop);
        EXPECT_EQ(m.clipped, 0);
        EXPECT_LE(m.peak_dbfs, -1.0) << "no headroom left";
        EXPECT_FALSE(clicks(m)) << (c.loop ? "the seam" : "an edge") << " jumps " << m.edge_jump << ", "
                                << m.edge_ratio << " times the nearby slope";
        if (c.loop) {
            EXPECT_LT(std::abs(m.dc), 0.0005) << "a loop with a DC offset";
        } else {
            EXPECT_EQ(m.first, 0) << "a one-shot starts at silence";
            EXPECT_EQ(m.last, 0) << "a one-shot ends at silence";
            EXPECT_LT(std::abs(m.dc), 0.01);
        }
    }
}

TEST(SoundLevels, CuesOfOneKindMatchAndNoneStandsFarFromTheRest) {
    const auto m = content_meters();
    // The variants the game picks between at random, and the gun styles the player swaps between,
    // sound equally loud at their height.
    const std::vector<std::vector<std::string>> kinds = {
        {"chicken_die_1", "chicken_die_2", "chicken_die_3"},
        {"gun_style1", "gun_style2", "gun_style3", "gun_style4"},
        {"player_die_1", "player_die_2"},
        {"music_main", "music_map", "music_level_1", "music_level_2", "music_boss"},
    };
    for (const auto& kind : kinds) {
        double lo = 0, hi = -120;
        for (const std::string& name : kind) {
            ASSERT_TRUE(m.count(name)) << name;
            lo = std::min(lo, m.at(name).loud_dbfs);
            hi = std::max(hi, m.at(name).loud_dbfs);
        }
        EXPECT_LE(hi - lo, 2.5) << kind.front() << " and its kind differ by " << hi - lo << " dB";
    }
    // Every clip at its height between a quiet tick and a boss's fall.
    for (const auto& [name, meter] : m) {
        EXPECT_GE(meter.loud_dbfs, -20.0) << name << " is far quieter than the rest";
        EXPECT_LE(meter.loud_dbfs, -7.0) << name << " is far louder than the rest";
    }
}

TEST(SoundLevels, ABusyWaveAtTheGameVolumesStaysUnderFullScale) {
    MixLevels levels;
    levels.music = template_volume("MusicManager.json", "MusicBG");
    levels.gun = template_volume("SoundManager.json", "SoundGun");
    levels.effects = template_volume("SoundManager.json", "SoundGame");
    levels.level = sdl::MixerAudio::kMixLevel;
    levels.max_layered = sdl::MixerAudio::kMaxLayered;
    levels.fade_s = sdl::MixerAudio::kLayerFadeMs / 1000.0;
    for (const char* gun : {"gun_style1", "gun_style2", "gun_style3", "gun_style4"}) {
        SCOPED_TRACE(gun);
        const MixBus bus = busy_wave(content_clips(), gun, levels);
        EXPECT_EQ(bus.clipped(), 0);
        EXPECT_LT(bus.unclipped_peak_dbfs(), -0.5);
        // Still heard: the mix is not bought with silence.
        EXPECT_GT(measure_clip(bus.out(), 44100, false).rms_dbfs, -26.0);
    }
    // Without the layering limit and the mix level the same wave saturates: the rules matter.
    const MixLevels raw{levels.music, levels.gun, levels.effects};
    EXPECT_GT(busy_wave(content_clips(), "gun_style1", raw).clipped(), 0);
}

std::vector<int16_t> sine(int n, double cycles, double amplitude, double offset = 0) {
    std::vector<int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(
            std::lround(offset + amplitude * std::sin(6.283185307179586 * cycles * i / n)));
    return s;
}

TEST(SoundMeter, FindsClicksAtEdgesAndSeamsButNotInSmoothSound) {
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        bool loop, click;
    };
    const int n = 4410;
    std::vector<int16_t> cut = sine(n, 10.25, 10000);  // ends a quarter cycle early: at its crest
    const Case cases[] = {
        {"whole cycles loop smoothly", sine(n, 10, 10000), true, false},
        {"a loop cut at its crest jumps at the seam", cut, true, true},
        {"a one-shot ending at its crest clicks", cut, false, true},
        {"a one-shot from and to silence", sine(n, 10, 10000), false, false},
        {"a tiny step is below hearing", sine(n, 10.25, 40), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clicks(measure_clip(c.samples, 44100, c.loop)), c.click);
    }
}

TEST(SoundMeter, ReadsPeakRmsAndDcOfASine) {
    const ClipMeter m = measure_clip(sine(44100, 100, 16384, 1638), 44100, true);
    EXPECT_NEAR(m.peak_dbfs, 20 * std::log10((16384 + 1638) / kFullScale), 0.05);
    // A sine's RMS is its peak over the square root of two; the offset adds to it in power.
    EXPECT_NEAR(m.rms_dbfs,
                10 * std::log10((16384.0 * 16384 / 2 + 1638.0 * 1638) / (kFullScale * kFullScale)), 0.05);
    EXPECT_NEAR(m.dc, 1638 / kFullScale, 1e-4);
    EXPECT_DOUBLE_EQ(m.seconds, 1.0);
}

TEST(MixBus, SaturatesLikeTheDeviceAndFadesTheOldestPastTheLayeringLimit) {
    const std::vector<int16_t> flat(4410, 12000);  // 0.1 s at a steady level
    {
        MixBus bus(44100, 0.2);
        for (int k = 0; k < 3; ++k) bus.one_shot(flat, 0, 128);
        bus.mix();
        EXPECT_EQ(bus.out()[100], 32767);
        EXPECT_GT(bus.unclipped_peak_dbfs(), 0.5);
        EXPECT_EQ(bus.clipped(), 4410);
    }
    {
        // Two at a time: the third start fades the first out over 10 ms.
        const std::vector<int16_t> part(4410, 10000);
        MixBus bus(44100, 0.2, 1, 2, 0.01);
        bus.one_shot(part, 0, 128);
        bus.one_shot(part, 0.02, 128);
        bus.one_shot(part, 0.04, 128);
        bus.mix();
        EXPECT_EQ(bus.out()[static_cast<std::size_t>(0.03 * 44100)], 20000);
        EXPECT_EQ(bus.out()[static_cast<std::size_t>(0.055 * 44100)], 20000) << "the first has faded out";
        EXPECT_GT(bus.out()[static_cast<std::size_t>(0.045 * 44100)], 20000) << "and faded, not cut";
        EXPECT_EQ(bus.clipped(), 0);
    }
    {
        // Volume and mix level scale as the device does: 12000 × 64 / 128 at level 0.5 → volume 32.
        MixBus bus(44100, 0.2, 0.5f);
        bus.loop(flat, 64);
        bus.mix();
        EXPECT_EQ(bus.out()[5000], 12000 * 32 / 128) << "a loop repeats to the end";
    }
}

}  // namespace
}  // namespace hs
