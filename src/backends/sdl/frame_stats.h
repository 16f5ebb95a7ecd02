// What the desktop game measures of its frames for --stats: the work each shown frame took and
// the interval between presents (fixed histograms, so measuring allocates nothing), the costliest
// frame and what it did, where the time of every frame over budget went, and where start-up's
// time went.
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

// What the game thread went through in a while, from its own counters (zero where the system
// keeps none).
struct ThreadUsage {
    double cpu_ms = 0;
    long minor_faults = 0, major_faults = 0;  // pages the kernel had to map or read in
    long waits = 0;      // voluntary switches: the thread blocked (a lock, the X server, a file)
    long preempted = 0;  // involuntary ones: it was taken off its core for another thread
    static ThreadUsage now();
    ThreadUsage since(const ThreadUsage& before) const;
};

// Where one shown frame's time went: named stages in milliseconds, in the order they first ran
// (a stage run twice adds up), and the thread's counters over the frame.
struct FrameCost {
    static constexpr int kStages = 16;
    struct Stage {
        const char* name = nullptr;
        double ms = 0;
    };
    std::array<Stage, kStages> stages{};
    int count = 0;
    ThreadUsage usage;
    int from_disk = 0;  // art read back from the disk

    void add(const char* stage, double ms);
    double ms(const char* stage) const;  // 0 for a stage that did not run
    void clear() { *this = FrameCost{}; }
};

// Times the stages of the frame in progress: each lap() is the time since the one before (or
// since start()). Steady clock, allocation-free.
class StageClock {
public:
    void start(FrameCost* cost);
    void lap(const char* stage);
    // The stage clock of the frame being traced, for code far from the loop (the drawing);
    // null when none is.
    static StageClock* current();
    static void set_current(StageClock* clock);

private:
    FrameCost* cost_ = nullptr;
    long long last_ns_ = 0;
};

// Marks the end of a drawing stage on the current stage clock; nothing when no frame is traced.
inline void draw_stage(const char* stage) {
    if (StageClock* clock = StageClock::current()) clock->lap(stage);
}

// What one shown frame did besides its time.
struct FrameWork {
    long frame = 0;  // steps run so far
    int steps = 0, rasterised = 0, texts = 0, clips = 0;
    std::string_view scene;
    const FrameCost* cost = nullptr;  // where its time went, when traced
};

class FrameStats {
public:
    StartTrace& start() { return start_; }
    void first_shown(double at_ms) { first_shown_ms_ = at_ms; }
    bool shown() const { return first_shown_ms_ >= 0; }
    double first_shown_ms() const { return first_shown_ms_; }

    // Frames whose work is over this are listed with where their time went (a 60 Hz frame).
    static constexpr double kBudgetMs = 1000.0 / 60;

    // A shown frame after the first (the first is start-up, measured by the trace).
    void add(double work_ms, double interval_ms, const FrameWork& what);
    long over_budget() const { return over_; }

    const FrameTimes& work() const { return work_; }
    const FrameTimes& interval() const { return interval_; }

    // The "frames ..." lines that scripts read, one for each frame over budget that was kept;
    // the clock's line when the steps followed wall time.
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
    // The first frames over budget, kept whole (a fixed table: nothing is allocated in play).
    struct Slow {
        long frame = 0;
        int steps = 0, rasterised = 0, texts = 0, clips = 0;
        std::array<char, 32> scene{};
        double work_ms = 0;
        FrameCost cost;
    };
    static constexpr int kSlowKept = 64;
    std::array<Slow, kSlowKept> slow_{};
    long over_ = 0;
    static void print_slow(std::FILE* out, const Slow& s);
};

}  // namespace hs::sdl
