#include "backends/sdl/frame_stats.h"

#include <algorithm>
#include <cmath>

#include "platform/frame_clock.h"

namespace hs::sdl {

void FrameTimes::add(double ms) {
    int bin = std::clamp(static_cast<int>(ms / kBin), 0, kBins - 1);
    ++bins_[bin];
    ++count_;
    worst_ = std::max(worst_, ms);
}

double FrameTimes::percentile(double p) const {
    long need = static_cast<long>(std::ceil(count_ * p)), seen = 0;
    for (int i = 0; i < kBins; ++i)
        if ((seen += bins_[i]) >= need && need > 0) return std::min((i + 0.5) * kBin, worst_);
    return 0;
}

void StartTrace::mark(const char* stage, double at_ms) {
    if (count_ < kStages) stages_[count_++] = {stage, at_ms};
}

std::string StartTrace::text() const {
    std::string out;
    double before = 0;
    char buf[64];
    for (int i = 0; i < count_; ++i) {
        std::snprintf(buf, sizeof buf, "%s%s %.1f", i ? ", " : "", stages_[i].name, stages_[i].at - before);
        out += buf;
        before = stages_[i].at;
    }
    return out;
}

void FrameStats::add(double work_ms, double interval_ms, const FrameWork& what) {
    if (work_ms > work_.worst())
        worst_ = {what.frame, what.steps, what.rasterised, what.texts, what.clips, std::string(what.scene)};
    work_.add(work_ms);
    interval_.add(interval_ms);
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
    if (clock)
        std::fprintf(out,
                     "frames game time %.3f s in %.3f s of wall time: drift %+.3f %%, %.3f s let go after stalls\n",
                     clock->game_time(), clock->wall_time(), clock->drift() * 100, clock->let_go());
}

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
