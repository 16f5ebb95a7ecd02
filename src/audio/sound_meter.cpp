/*
 * Measures single clips and renders a test mix whose level and clipping can be read as numbers.
 * measure_clip fills a ClipMeter and clicks judges its edge figures. A MixBus first collects
 * sources through loop and one_shot, then mix renders them into a plain sum and a saturated
 * output, which the read-outs use. Sources hold pointers to the callers' samples, so those vectors
 * must stay alive and in place until mix has run.
 */
#include "audio/sound_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hs {

namespace {

constexpr std::size_t kSlopeSpan = 32;  // samples each side of an edge read for its usual slope

// Mean absolute step between neighbours in samples [from, to).
double mean_step(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
    to = std::min(to, s.size());
    // Fewer than two samples have no step between them. Otherwise n samples give n - 1 steps: 0,
    // 10, 5 has steps 10 and 5, mean 7.5.
    if (to < from + 2) return 0;
    double sum = 0;
    for (std::size_t i = from + 1; i < to; ++i) sum += std::abs(s[i] - s[i - 1]);
    return sum / static_cast<double>(to - from - 1);
}

}  // namespace

double to_dbfs(double level) {
    // Zero is caught first because its logarithm is minus infinity. A level of 32767 gives 0 dBFS,
    // a tenth of that gives -20.
    return level <= 0 ? -120 : std::max(-120.0, 20 * std::log10(level / kFullScale));
}

ClipMeter measure_clip(const std::vector<int16_t>& s, int rate, bool loop) {
    ClipMeter m;
    // An empty clip or a rate of zero or less returns the defaults, which read as silence.
    if (s.empty() || rate <= 0) return m;
    const std::size_t n = s.size();
    m.seconds = static_cast<double>(n) / rate;
    int peak = 0;
    double sum = 0, squares = 0;
    for (int16_t v : s) {
        const int a = std::abs(static_cast<int>(v));
        peak = std::max(peak, a);
        m.clipped += a >= 32767;
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    m.peak_dbfs = to_dbfs(peak);
    m.rms_dbfs = to_dbfs(std::sqrt(squares / static_cast<double>(n)));
    m.dc = sum / static_cast<double>(n) / kFullScale;

    // Loudest 50 ms window, stepped by 10 ms.
    const std::size_t win = std::max<std::size_t>(1, static_cast<std::size_t>(0.05 * rate));
    // At 1000 Hz the window is 50 samples and the hop 10. The minimum of 1 keeps the loop below
    // moving at very low rates.
    const std::size_t hop = std::max<std::size_t>(1, win / 5);
    double best = 0;
    for (std::size_t a = 0; a < n; a += hop) {
        const std::size_t b = std::min(n, a + win);
        double sq = 0;
        for (std::size_t i = a; i < b; ++i) sq += static_cast<double>(s[i]) * s[i];
        // Divides by the full window even when the clip ends inside it, so a 10 ms clip reads
        // about 7 dB below its own RMS.
        best = std::max(best, sq / static_cast<double>(win));
        // Later windows would hold only part of this one's samples and could not be louder.
        if (b == n) break;
    }
    m.loud_dbfs = to_dbfs(std::sqrt(best));

    m.first = s.front();
    m.last = s.back();
    if (loop) {
        m.edge_jump = std::abs(m.last - m.first);
        const double slope =
            (mean_step(s, n > kSlopeSpan ? n - kSlopeSpan : 0, n) + mean_step(s, 0, kSlopeSpan)) / 2;
        // The floor of 1 avoids dividing by zero on a flat signal. With last 500, first 100 and a
        // usual step of 50, the jump is 400 and the ratio 8, which counts as a click.
        m.edge_ratio = m.edge_jump / std::max(slope, 1.0);
    } else {
        const double start = std::abs(m.first) / std::max(mean_step(s, 0, kSlopeSpan), 1.0);
        const double end =
            std::abs(m.last) / std::max(mean_step(s, n > kSlopeSpan ? n - kSlopeSpan : 0, n), 1.0);
        m.edge_jump = std::max(std::abs(m.first), std::abs(m.last));
        m.edge_ratio = std::max(start, end);
    }
    return m;
}

// Both tests must pass: a jump of 3000 where the usual step is 1000 has ratio 3 and is no click.
bool clicks(const ClipMeter& m) { return m.edge_jump > kClickFloor && m.edge_ratio > kClickRatio; }

// out_ takes its size from sum_, so sum_ must stay declared before out_ in the class.
MixBus::MixBus(int rate, double seconds, float level, int max_layered, double fade_s)
    : rate_(rate),
      level_(level),
      max_layered_(max_layered),
      fade_s_(fade_s),
      sum_(static_cast<std::size_t>(std::max(0.0, seconds) * rate), 0),
      out_(sum_.size(), 0) {}

void MixBus::loop(const std::vector<int16_t>& samples, int volume) {
    sources_.push_back({&samples, 0, sum_.size(), volume, true});
}

void MixBus::one_shot(const std::vector<int16_t>& samples, double at, int volume) {
    const auto start = static_cast<std::size_t>(std::max(0.0, at) * rate_);
    // The one-shots still sounding (and not fading) at `start`; past the limit the oldest fades.
    Source* oldest = nullptr;
    int layered = 0;
    for (Source& s : sources_) {
        // Skips loops, shots that start later, shots already fading and shots that have ended.
        // Because later starts are not counted, calls must come in time order for the limit to
        // hold.
        if (s.loop || s.start > start || s.until <= start || s.start + s.samples->size() <= start) continue;
        ++layered;
        if (!oldest || s.start < oldest->start) oldest = &s;
    }
    // With a limit of 2 and shots from 0.0 and 0.1 s still sounding, one at 0.2 s makes the first
    // fade from 0.2 s. This must precede the push_back, which may move the sources and leave
    // `oldest` dangling.
    if (layered >= max_layered_ && oldest) oldest->until = start;
    sources_.push_back({&samples, start, sum_.size(), volume, false});
}

void MixBus::mix() {
    // Clearing both buffers lets mix run again without adding to the earlier result.
    std::fill(sum_.begin(), sum_.end(), 0);
    std::fill(out_.begin(), out_.end(), 0);
    const auto fade = static_cast<std::size_t>(fade_s_ * rate_);
    for (const Source& src : sources_) {
        // The device's channel volume: the channel's own times the mix level, in 0..128.
        const int volume = static_cast<int>(std::lround(src.volume * level_));
        const std::vector<int16_t>& s = *src.samples;
        for (std::size_t i = src.start, k = 0; i < out_.size(); ++i, ++k) {
            if (k == s.size()) {
                if (!src.loop) break;
                k = 0;
            }
            int v = s[k] * volume / 128;  // as the device's mixer scales it
            if (i >= src.until) {
                if (i >= src.until + fade) break;
                // Linear fade: with a fade of 100 samples, the one 25 past `until` keeps 75% of
                // its value.
                v = static_cast<int>(
                    v * (1.0 - static_cast<double>(i - src.until) / std::max<std::size_t>(fade, 1)));
            }
            sum_[i] += v;
            // Saturates after each source, so order matters: 30000, 10000 and -10000 end at 22767
            // here but at 30000 in sum_.
            out_[i] = static_cast<int16_t>(std::clamp(out_[i] + v, -32768, 32767));
        }
    }
}

int MixBus::clipped() const {
    return static_cast<int>(
        std::count_if(out_.begin(), out_.end(), [](int16_t v) { return v >= 32767 || v <= -32767; }));
}

double MixBus::unclipped_peak_dbfs() const {
    int32_t peak = 0;
    // May exceed full scale: a sum of 65534 reads about +6 dBFS.
    for (int32_t v : sum_) peak = std::max(peak, std::abs(v));
    return to_dbfs(peak);
}

MixBus busy_wave(const std::vector<AudioClipData>& clips, const std::string& gun, const MixLevels& levels,
                 double seconds) {
    MixBus bus(44100, seconds, levels.level, levels.max_layered, levels.fade_s);
    auto find = [&](const std::string& name) -> const std::vector<int16_t>* {
        for (const AudioClipData& c : clips)
            if (c.name == name) return &c.samples;
        return nullptr;
    };
    if (auto* s = find("music_level_1")) bus.loop(*s, levels.music);
    if (auto* s = find(gun)) bus.loop(*s, levels.gun);
    const std::vector<int16_t>* deaths[] = {find("chicken_die_1"), find("chicken_die_2"),
                                            find("chicken_die_3")};
    auto shot = [&](const std::vector<int16_t>* s, double at) {
        if (s) bus.one_shot(*s, at, levels.effects);
    };
    // In time order, as the game would ask for them.
    for (int k = 0; k < static_cast<int>(seconds * 10); ++k) {
        const double at = 0.1 * k;
        shot(deaths[k % 3], at);
        // At 0.5 s this adds cries at 0.512, 0.524 and 0.536 s, all before the next regular one,
        // which keeps the calls in time order.
        if (k % 10 == 5)
            for (int b = 0; b < 3; ++b) shot(deaths[(k + b) % 3], at + 0.012 * (b + 1));
        // The bomb falls at 1.33 s and the pick-up at 2.23 s, so a shorter run leaves them out.
        if (k == 13) shot(find("drop_boom"), at + 0.03);
        if (k == 22) shot(find("take_item"), at + 0.03);
    }
    bus.mix();
    return bus;
}

}  // namespace hs
