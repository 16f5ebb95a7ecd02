// The window's size and full-screen switch, kept between launches in a small JSON file of
// the data folder. No SDL in here, so the tests reach it directly.
#pragma once

#include <string>

namespace hs::sdl {

// Below this the labels stop being readable; the window cannot be made smaller.
constexpr int kMinWindowWidth = 360;
constexpr int kMinWindowHeight = 640;

struct WindowState {
    int width = 540, height = 960;  // the windowed size in points, also while in full screen
    bool fullscreen = false;
    bool operator==(const WindowState&) const = default;
};

// The size raised to the minimum and cut to a sane maximum.
WindowState clamp_window(WindowState s);

// The state stored at `path`; `fallback` when there is none. A damaged file gives the
// fallback with a warning, and what it holds that is usable (a good size, a good switch).
WindowState read_window_state(const std::string& path, const WindowState& fallback);
// Writes it through a temporary file, so a crash leaves the old file whole; false on failure.
bool write_window_state(const std::string& path, const WindowState& state);

}  // namespace hs::sdl
