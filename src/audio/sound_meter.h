// Level meters for rendered clips and for the mix the sound device makes of them: the figures a
// sound engineer reads off a meter, so clipping, clicks, DC and level mismatches show as numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/synth.h"

namespace hs {

// Full scale of a 16-bit sample; a sample at or beyond it is clipped.
constexpr double kFullScale = 32767.0;

double to_dbfs(double level);  // a level in samples (0..32767) as dBFS; -120 for silence

struct ClipMeter {
    double seconds = 0;
    double peak_dbfs = -120;  // loudest sample
    double rms_dbfs = -120;   // over the whole clip
    double loud_dbfs = -120;  // loudest 50 ms window: how loud the clip sounds at its height
    double dc = 0;            // mean sample as a fraction of full scale
    int first = 0, last = 0;  // the edge samples; a one-shot's edges meet silence
    // The largest jump at an edge (one-shot: silence to first sample, last sample to silence;
    // loop: last sample back to first) against the usual step of the signal near that edge.
    // Above kClickRatio, and above kClickFloor in size, it is heard as a click.
    double edge_jump = 0;
    double edge_ratio = 0;
    int clipped = 0;  // samples at or beyond full scale
};

constexpr double kClickRatio = 4;   // an edge jump this many times the nearby slope clicks
constexpr double kClickFloor = 64;  // jumps smaller than this (-54 dBFS) are below hearing in play

ClipMeter measure_clip(const std::vector<int16_t>& samples, int rate, bool loop);
bool clicks(const ClipMeter& m);

// A mono bus that sums clips the way the device's mixer does: each source scaled by its volume
// (0..128) times the mix level, added with saturation. One-shots on the effects channel layer up
// to a limit; past it the oldest fades out, as the desktop mixer does.
class MixBus {
public:
    MixBus(int rate, double seconds, float level = 1, int max_layered = 1000, double fade_s = 0);
    // A looping clip from the start to the end of the bus (the music, the gun).
    void loop(const std::vector<int16_t>& samples, int volume);
    // A one-shot on the effects channel at `at` seconds.
    void one_shot(const std::vector<int16_t>& samples, double at, int volume);
    // Mixes everything added; the figures below read the result.
    void mix();
    const std::vector<int16_t>& out() const { return out_; }
    // The sum before saturation: its peak shows how far past full scale the mix would go.
    double unclipped_peak_dbfs() const;
    int clipped() const;  // samples of the output held at full scale

private:
    struct Source {
        const std::vector<int16_t>* samples;
        std::size_t start, until;  // the sample it starts at, and where its fade-out begins
        int volume;
        bool loop;
    };
    int rate_;
    float level_;
    int max_layered_;
    double fade_s_;
    std::vector<Source> sources_;
    std::vector<int32_t> sum_;
    std::vector<int16_t> out_;
};

// The channel volumes the game plays at (0..128), and the device's mix rules.
struct MixLevels {
    int music = 128, gun = 128, effects = 128;
    float level = 1;
    int max_layered = 1000;
    double fade_s = 0;
};

// A busy wave: the level music, `gun` looping, chickens falling ten a second with a burst of
// three together each second, an egg bomb and a pick-up; `seconds` long. Clips it cannot find
// are left out.
MixBus busy_wave(const std::vector<AudioClipData>& clips, const std::string& gun, const MixLevels& levels,
                 double seconds = 4);

}  // namespace hs
