#include "backends/sdl/frame_timer.h"

#include <chrono>
#include <thread>

namespace hs::sdl {

void FrameTimer::pace() {
    if (!paced_) return;
    // Frames on fixed deadlines a step apart, so the clock steps once a frame.
    const double wait = clock_.wait(static_cast<double>(now()) / freq_);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

}  // namespace hs::sdl
