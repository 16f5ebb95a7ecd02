// The one seedable random source (PCG32), identical on every platform.
#pragma once

#include <cstdint>

namespace hs {

class Random {
public:
    explicit Random(uint64_t seed = 0x853c49e6748fea9bULL) { reseed(seed); }
    void reseed(uint64_t seed) {
        state_ = 0;
        next_u32();
        state_ += seed;
        next_u32();
    }
    uint32_t next_u32() {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
    }
    // Uniform over [min, max): min included, max excluded. Returns min when max <= min.
    int range(int min, int max) {
        if (max <= min) return min;
        uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
        uint32_t limit = UINT32_MAX - UINT32_MAX % span;  // rejection keeps it unbiased
        uint32_t r;
        do r = next_u32(); while (r >= limit);
        return static_cast<int>(min + static_cast<int64_t>(r % span));
    }
    // Uniform over [min, max], both ends included.
    float range(float min, float max) {
        double u = next_u32() / 4294967295.0;
        return static_cast<float>(min + (static_cast<double>(max) - min) * u);
    }
    float value() { return range(0.0f, 1.0f); }

    // The whole state, to resume the stream exactly where it was (replays).
    uint64_t state() const { return state_; }
    void set_state(uint64_t state) { state_ = state; }

private:
    uint64_t state_ = 0;
};

}  // namespace hs
