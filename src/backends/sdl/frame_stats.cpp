/*
 * Gathers frame timings and prints them as text lines or JSON. While a frame is traced, laps of
 * the current stage clock add named times to its cost record; the frame's total then goes into the
 * work and interval histograms. A frame over budget also has its cost copied into a fixed table,
 * until that is full. Stage names are held as bare pointers throughout, so they must outlive the
 * records, as string literals do.
 */
#include "backends/sdl/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <time.h>
#endif

#include "platform/frame_clock.h"

namespace hs::sdl {

// 1.02 ms falls in bin 20. The clamp keeps negative and overlong times inside the table, while
// worst_ keeps the exact figure.
void FrameTimes::add(double ms) {
    int bin = std::clamp(static_cast<int>(ms / kBin), 0, kBins - 1);
    ++bins_[bin];
    ++count_;
    worst_ = std::max(worst_, ms);
}

double FrameTimes::percentile(double p) const {
    // Rounded up to a whole frame: the median of 5 frames needs 3, so the scan stops at the bin
    // holding the third shortest.
    long need = static_cast<long>(std::ceil(count_ * p)), seen = 0;
    for (int i = 0; i < kBins; ++i)
        if ((seen += bins_[i]) >= need && need > 0) return std::min((i + 0.5) * kBin, worst_);
    return 0;
}

void StartTrace::mark(const char* stage, double at_ms) {
    // Marks past the table's end are dropped.
    if (count_ < kStages) stages_[count_++] = {stage, at_ms};
}

std::string StartTrace::text() const {
    std::string out;
    double before = 0;
    char buf[64];
    for (int i = 0; i < count_; ++i) {
        // Stages are stored as moments and printed as differences; the first is measured from 0,
        // the launch. A long name is cut to fit buf.
        std::snprintf(buf, sizeof buf, "%s%s %.1f", i ? ", " : "", stages_[i].name, stages_[i].at - before);
        out += buf;
        before = stages_[i].at;
    }
    return out;
}

// Both sources count the calling thread alone, so two readings can be compared only if the same
// thread took them.
ThreadUsage ThreadUsage::now() {
    ThreadUsage u;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    u.cpu_ms = t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    rusage r{};
    if (getrusage(RUSAGE_THREAD, &r) == 0) {
        u.minor_faults = r.ru_minflt;
        u.major_faults = r.ru_majflt;
        u.waits = r.ru_nvcsw;
        u.preempted = r.ru_nivcsw;
    }
#endif
    return u;
}

ThreadUsage ThreadUsage::since(const ThreadUsage& b) const {
    return {cpu_ms - b.cpu_ms, minor_faults - b.minor_faults, major_faults - b.major_faults, waits - b.waits,
            preempted - b.preempted};
}

void FrameCost::add(const char* stage, double ms) {
    // Names are compared by their text, since equal literals may have different addresses.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(stages[i].name, stage) == 0) {
            stages[i].ms += ms;
            return;
        }
    // With the table full a new stage is not recorded, and its time shows up in the printed
    // "rest".
    if (count < kStages) stages[count++] = {stage, ms};
}

double FrameCost::ms(const char* stage) const {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(stages[i].name, stage) == 0) return stages[i].ms;
    return 0;
}

namespace {
long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
StageClock* g_current = nullptr;  // the game thread's traced frame; drawing runs there alone
}  // namespace

// A null cost is allowed: laps then move the time on and record nothing. The cost is borrowed and
// must outlive the laps.
void StageClock::start(FrameCost* cost) {
    cost_ = cost;
    last_ns_ = steady_ns();
}

void StageClock::lap(const char* stage) {
    // One reading ends this stage and starts the next, so no time is lost between them.
    const long long t = steady_ns();
    if (cost_) cost_->add(stage, (t - last_ns_) / 1e6);
    last_ns_ = t;
}

StageClock* StageClock::current() { return g_current; }
// The clock is not owned: set null before it goes away, or draw_stage() would use a dead pointer.
void StageClock::set_current(StageClock* clock) { g_current = clock; }

void FrameStats::add(double work_ms, double interval_ms, const FrameWork& what) {
    // Must come before work_.add(), which raises the worst to this frame's time. On a tie the
    // earlier frame stays.
    if (work_ms > work_.worst())
        worst_ = {what.frame, what.steps, what.rasterised, what.texts, what.clips, std::string(what.scene)};
    work_.add(work_ms);
    interval_.add(interval_ms);
    if (work_ms <= kBudgetMs) return;
    // over_ goes on counting past the table, so it is both the next free slot and the full total.
    if (over_ < kSlowKept) {
        Slow& s = slow_[over_];
        s.frame = what.frame;
        s.steps = what.steps;
        s.rasterised = what.rasterised;
        s.texts = what.texts;
        s.clips = what.clips;
        // A string_view need not end in a zero, so at most 31 characters are copied and the
        // terminator is added by hand.
        const std::size_t n = std::min(what.scene.size(), s.scene.size() - 1);
        std::memcpy(s.scene.data(), what.scene.data(), n);
        s.scene[n] = '\0';
        s.work_ms = work_ms;
        // Copied whole, so the caller may clear its record for the next frame.
        s.cost = what.cost ? *what.cost : FrameCost{};
    }
    ++over_;
}

// "frames over 16.7 ms: frame 812 in Level4, 1 step(s), work 21.3 ms: step 0.4, sprites 3.1, ...
// (the rest 0.2); CPU 20.9 ms, 2048 page fault(s), ..."
void FrameStats::print_slow(std::FILE* out, const Slow& s) {
    std::fprintf(out, "frames over %.1f ms: frame %ld in %s, %d step(s), work %.2f ms:", kBudgetMs, s.frame,
                 s.scene[0] ? s.scene.data() : "(no scene)", s.steps, s.work_ms);
    double staged = 0;
    for (int i = 0; i < s.cost.count; ++i) {
        std::fprintf(out, "%s %s %.2f", i ? "," : "", s.cost.stages[i].name, s.cost.stages[i].ms);
        staged += s.cost.stages[i].ms;
    }
    // The rest is work no stage claimed, held at 0 if the stages add up to more. Disk reads are
    // part of the page fault total, not extra to it.
    const ThreadUsage& u = s.cost.usage;
    std::fprintf(out,
                 "%s the rest %.2f; CPU %.2f ms, %ld page fault(s) (%ld read from the disk), blocked %ld time(s), "
                 "taken off its core %ld time(s); %d rasterised, %d text(s) laid out, %d art read back from the "
                 "disk, %d sound(s) added\n",
                 s.cost.count ? "," : "", std::max(0.0, s.work_ms - staged), u.cpu_ms, u.minor_faults + u.major_faults,
                 u.major_faults, u.waits, u.preempted, s.rasterised, s.texts, s.cost.from_disk, s.clips);
}

void FrameStats::print(std::FILE* out, const FrameClock* clock) const {
    std::fprintf(out,
                 "frames %ld: work per frame median %.2f ms, 99%% %.2f ms, worst %.2f ms; "
                 "frame interval median %.2f ms, worst %.2f ms\n",
                 work_.count(), work_.percentile(0.5), work_.percentile(0.99), work_.worst(),
                 interval_.percentile(0.5), interval_.worst());
    // The same "frames" line prefix: scripts read these lines.
    std::fprintf(out,
                 "frames first drawn %.0f ms after launch; the worst was frame %ld in %s: %d step(s), "
                 "%d sprite rasterisation(s), %d text(s) laid out, %d sound(s) added\n",
                 first_shown_ms_, worst_.frame, worst_.scene.empty() ? "(no scene)" : worst_.scene.c_str(),
                 worst_.steps, worst_.rasterised, worst_.texts, worst_.clips);
    std::fprintf(out, "frames start-up, ms per stage: %s\n", start_.text().c_str());
    std::fprintf(out, "frames over %.1f ms of work: %ld%s\n", kBudgetMs, over_,
                 over_ > kSlowKept ? " (the first ones below)" : "");
    // With 70 frames over budget the line above says 70 and 64 are listed.
    for (long i = 0; i < std::min<long>(over_, kSlowKept); ++i) print_slow(out, slow_[i]);
    if (clock)
        std::fprintf(out,
                     "frames game time %.3f s in %.3f s of wall time: drift %+.3f %%, %.3f s let go after stalls\n",
                     clock->game_time(), clock->wall_time(), clock->drift() * 100, clock->let_go());
}

// Only numbers go in, so nothing needs escaping; the scene name is left to print().
std::string FrameStats::json() const {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"frames\": %ld, \"work_median\": %.3f, \"work_99\": %.3f, \"work_worst\": %.3f, "
                  "\"interval_median\": %.3f, \"interval_worst\": %.3f}",
                  work_.count(), work_.percentile(0.5), work_.percentile(0.99), work_.worst(),
                  interval_.percentile(0.5), interval_.worst());
    return buf;
}

}  // namespace hs::sdl
