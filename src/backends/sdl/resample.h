// Sample conversion for the mixer: a mono 16-bit clip, played at a pitch, becomes 16-bit at
// the device's rate, mono or interleaved stereo. Pitch works the way a record speeds up: higher and
// shorter. Pure code with no SDL, so the tests reach it directly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hs::sdl {

// Pitches are rounded to hundredths, so a chicken's random pitch reuses a converted buffer.
inline int pitch_bucket(float pitch) {
    if (!(pitch > 0.01f)) pitch = 0.01f;
    if (pitch > 8.0f) pitch = 8.0f;
    return static_cast<int>(std::lround(pitch * 100.0f));
}

// Frames the converted clip has: its length in time divided by the pitch.
inline std::size_t converted_frames(std::size_t samples, int src_rate, int dst_rate, float pitch) {
    if (samples == 0 || src_rate <= 0 || dst_rate <= 0 || !(pitch > 0)) return 0;
    double frames = static_cast<double>(samples) * dst_rate / (static_cast<double>(src_rate) * pitch);
    return static_cast<std::size_t>(std::max(1.0, std::round(frames)));
}

// Linear interpolation; a looping clip reads its start after its end, so the seam stays
// smooth when it repeats; a one-shot holds its last sample. Same rate at pitch 1 is an
// exact copy. `out` is resized to channels * frames (channels 1 or 2, each frame's sample
// in every channel).
inline void to_device(std::span<const int16_t> in, int src_rate, int dst_rate, float pitch, bool loop,
                      int channels, std::vector<int16_t>& out) {
    const std::size_t per = channels == 1 ? 1 : 2;
    std::size_t frames = converted_frames(in.size(), src_rate, dst_rate, pitch);
    out.resize(frames * per);
    if (frames == 0) return;
    double step = static_cast<double>(src_rate) * pitch / dst_rate;
    std::size_t n = in.size();
    for (std::size_t i = 0; i < frames; ++i) {
        int16_t v;
        if (step == 1.0) {
            v = in[i < n ? i : n - 1];
        } else {
            double pos = i * step;
            std::size_t a = static_cast<std::size_t>(pos);
            double t = pos - static_cast<double>(a);
            if (a >= n) a = loop ? a % n : n - 1;
            std::size_t b = a + 1 < n ? a + 1 : (loop ? 0 : n - 1);
            double s = in[a] + (in[b] - in[a]) * t;
            v = static_cast<int16_t>(std::lround(std::clamp(s, -32768.0, 32767.0)));
        }
        for (std::size_t c = 0; c < per; ++c) out[per * i + c] = v;
    }
}

inline void to_stereo(std::span<const int16_t> in, int src_rate, int dst_rate, float pitch, bool loop,
                      std::vector<int16_t>& out) {
    to_device(in, src_rate, dst_rate, pitch, loop, 2, out);
}

}  // namespace hs::sdl
