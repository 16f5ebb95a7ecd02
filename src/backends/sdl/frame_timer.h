// The desktop loop's timing on SDL's counter: the steps each shown frame runs (the frame clock
// turns the wall time since the last frame into fixed steps), the sleep to the next frame where
// the renderer does not wait for the display, and the times the frame statistics take.
#pragma once

#include <SDL.h>

#include "platform/frame_clock.h"

namespace hs::sdl {

class FrameTimer {
public:
    FrameTimer(double step, int max_steps) : clock_(step, max_steps) {}

    // Counting starts now (before the first frame).
    void start() { last_ = last_present_ = now(); }
    // A renderer that does not wait for vsync is paced here, to frames a step apart.
    void set_paced(bool paced) { paced_ = paced; }
    bool paced() const { return paced_; }

    // The steps of the frame starting now: exactly one when `one` (the first frame, fixed
    // steps), else what the clock owes for the time since the last frame.
    int steps(bool one) {
        const Uint64 t = now();
        const double dt = seconds(t - last_);
        last_ = t;
        return one ? 1 : clock_.advance(dt);
    }
    // After the present: sleeps to the next frame's deadline when paced.
    void pace();
    // The frame has been shown: milliseconds since the last was. After the first frame the
    // clock counts from here (start-up is not play).
    double shown(bool first) {
        const Uint64 t = now();
        const double interval = ms(t - last_present_);
        last_present_ = t;
        if (first) last_ = t;
        return interval;
    }

    Uint64 now() const { return SDL_GetPerformanceCounter(); }
    double ms(Uint64 ticks) const { return static_cast<double>(ticks) * 1000.0 / freq_; }
    const FrameClock& clock() const { return clock_; }

private:
    double seconds(Uint64 ticks) const { return static_cast<double>(ticks) / freq_; }

    FrameClock clock_;
    const double freq_ = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last_ = 0, last_present_ = 0;
    bool paced_ = false;
};

}  // namespace hs::sdl
