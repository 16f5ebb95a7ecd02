// What the desktop game measures of its frames for --stats: the work each shown frame took and
// the interval between presents (fixed histograms, so measuring allocates nothing), the costliest
// frame and what it did, and where start-up's time went.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace hs {
class FrameClock;
}

namespace hs::sdl {

// Times in milliseconds in 0.05 ms bins up to 200 ms; a longer time counts in the last bin and
// as the worst.
class FrameTimes {
public:
    void add(double ms);
    // The time at or below which a fraction `p` of the frames fell, to the bin's middle (never
    // above the worst); 0 before any frame.
    double percentile(double p) const;
    double worst() const { return worst_; }
    long count() const { return count_; }

private:
    static constexpr double kBin = 0.05;
    static constexpr int kBins = 4000;
    std::array<long, kBins> bins_{};
    long count_ = 0;
    double worst_ = 0;
};

// Start-up's stages: the moment after each, in milliseconds since launch; a fixed table.
class StartTrace {
public:
    void mark(const char* stage, double at_ms);
    // "stage 12.0, next 3.5, ...": the time each stage took after the one before.
    std::string text() const;

private:
    static constexpr int kStages = 24;
    struct Stage {
        const char* name;
        double at;
    };
    std::array<Stage, kStages> stages_{};
    int count_ = 0;
};

// What one shown frame did besides its time.
struct FrameWork {
    long frame = 0;  // steps run so far
    int steps = 0, rasterised = 0, texts = 0, clips = 0;
    std::string_view scene;
};

class FrameStats {
public:
    StartTrace& start() { return start_; }
    void first_shown(double at_ms) { first_shown_ms_ = at_ms; }
    bool shown() const { return first_shown_ms_ >= 0; }
    double first_shown_ms() const { return first_shown_ms_; }

    // A shown frame after the first (the first is start-up, measured by the trace).
    void add(double work_ms, double interval_ms, const FrameWork& what);

    const FrameTimes& work() const { return work_; }
    const FrameTimes& interval() const { return interval_; }

    // The "frames ..." lines that scripts read; the clock's line when the steps followed wall time.
    void print(std::FILE* out, const FrameClock* clock) const;
    // The same figures for the browser page's probe.
    std::string json() const;

private:
    FrameTimes work_, interval_;
    StartTrace start_;
    double first_shown_ms_ = -1;
    struct Worst {
        long frame = 0;
        int steps = 0, rasterised = 0, texts = 0, clips = 0;
        std::string scene;
    } worst_;
};

}  // namespace hs::sdl
