#include "platform/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace hs {

int FrameClock::advance(double interval) {
    interval = std::max(interval, 0.0);
    wall_ += interval;
    owed_ += interval;
    int steps = static_cast<int>(std::floor(owed_ / step_ + 0.5));
    if (steps > max_steps_) {
        steps = max_steps_;
        // Behind by more than the frame may run: what is left past half a step goes.
        const double behind = owed_ - steps * step_;
        if (behind > step_ / 2) {
            let_go_ += behind;
            owed_ = steps * step_;
        }
    }
    owed_ -= steps * step_;
    steps_ += steps;
    return steps;
}

double FrameClock::wait(double now) {
    if (!paced_ || now > deadline_ + step_) {
        paced_ = true;
        deadline_ = now;
    } else {
        deadline_ += step_;
    }
    return std::max(deadline_ - now, 0.0);
}

}  // namespace hs
