// Meters every sound recipe and the mix of a busy wave, since nobody can always listen:
//   build/henstorm-sound-meter [content] [wav_dir]
// Prints per clip: length, peak, RMS and loudest-50-ms level in dBFS, DC offset, the edge samples
// and the worst edge jump against the nearby slope (loops: the seam), flagging clips that clip or
// click. Then mixes a busy wave as the device sums it, with the channel volumes the sound and music
// managers' templates give, and prints how far the sum goes and how many samples saturate.
// With a wav_dir (a temp folder, never the repository) the clips and the mixes are written there.
#include "audio/sound_meter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "backends/sdl/mixer_audio.h"
#include "platform/synth.h"
#include "wav_file.h"

namespace {

using hs::tools::write_wav;

using hs::AudioClipData;


// The volume (0..128 as the mixer takes it) of a child AudioSource in a manager's template.
int template_volume(const std::string& content, const char* file, const char* child) {
    std::ifstream in(content + "/templates/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const auto j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_object() && j.contains("children"))
        for (const auto& c : j["children"])
            if (c.value("name", "") == child)
                for (const auto& comp : c["components"])
                    if (comp.value("type", "") == "AudioSource")
                        return static_cast<int>(std::lround(comp.value("volume", 1.0) * 128));
    std::fprintf(stderr, "no volume for %s in %s, taking full\n", child, file);
    return 128;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string content = argc > 1 ? argv[1] : "content";
    const std::string wav_dir = argc > 2 ? argv[2] : "";
    const int rate = 44100;
    if (!wav_dir.empty()) std::filesystem::create_directories(wav_dir);

    std::map<std::string, AudioClipData> clips;
    for (auto& c : hs::render_folder(content + "/sounds", rate)) clips[c.name] = std::move(c);

    int faults = 0;
    std::printf("%-14s %6s %7s %7s %7s %8s %6s %6s %7s %s\n", "clip", "len s", "peak", "rms", "loud", "dc",
                "first", "last", "edge", "");
    for (const auto& [name, c] : clips) {
        const hs::ClipMeter m = hs::measure_clip(c.samples, c.sample_rate, c.loop);
        const bool click = hs::clicks(m);
        faults += click || m.clipped > 0;
        std::printf("%-14s %6.3f %7.1f %7.1f %7.1f %8.5f %6d %6d %7.1f %s%s%s\n", name.c_str(), m.seconds,
                    m.peak_dbfs, m.rms_dbfs, m.loud_dbfs, m.dc, m.first, m.last, m.edge_ratio,
                    c.loop ? "loop" : "", click ? " CLICK" : "", m.clipped ? " CLIPS" : "");
        if (!wav_dir.empty()) write_wav(wav_dir + "/" + name + ".wav", c.samples, rate);
    }

    // A busy wave as the desktop mixer sums it, at the managers' channel volumes.
    hs::MixLevels levels;
    levels.music = template_volume(content, "MusicManager.json", "MusicBG");
    levels.gun = template_volume(content, "SoundManager.json", "SoundGun");
    levels.effects = template_volume(content, "SoundManager.json", "SoundGame");
    levels.level = hs::sdl::MixerAudio::kMixLevel;
    levels.max_layered = hs::sdl::MixerAudio::kMaxLayered;
    levels.fade_s = hs::sdl::MixerAudio::kLayerFadeMs / 1000.0;
    std::printf("\nvolumes: music %d, gun %d, effects %d (of 128), mix level %.2f, at most %d one-shots\n",
                levels.music, levels.gun, levels.effects, levels.level, levels.max_layered);
    std::vector<AudioClipData> all;
    for (const auto& [name, c] : clips) all.push_back(c);
    for (int style = 1; style <= 4; ++style) {
        const std::string gun = "gun_style" + std::to_string(style);
        const hs::MixBus bus = hs::busy_wave(all, gun, levels);
        const hs::ClipMeter m = hs::measure_clip(bus.out(), rate, false);
        const int clipped = bus.clipped();
        faults += clipped > 0;
        std::printf(
            "busy wave, %s: sum peaks at %+.1f dBFS, rms %.1f, loudest 50 ms %.1f, %d samples saturate\n",
            gun.c_str(), bus.unclipped_peak_dbfs(), m.rms_dbfs, m.loud_dbfs, clipped);
        if (!wav_dir.empty()) write_wav(wav_dir + "/mix_busy_" + gun + ".wav", bus.out(), rate);
    }
    return faults ? 1 : 0;
}
