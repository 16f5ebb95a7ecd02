// Screen capture on the desktop: the frame just drawn (before it is presented) read back
// from the renderer and written as a PNG. Run at the end of a frame, after the draw step.
#pragma once

#include <functional>
#include <string>

#include "platform/services.h"

struct SDL_Renderer;

namespace hs::sdl {

class RendererCapture : public ScreenCapture {
public:
    explicit RendererCapture(SDL_Renderer* renderer) : renderer_(renderer) {}
    bool capture_png(const std::string& path) override;
    // Run before the pixels are read: draws the frame if it has not been drawn (a frame whose
    // picture would not have been shown).
    void draw_first(std::function<void()> draw) { draw_first_ = std::move(draw); }

private:
    SDL_Renderer* renderer_;
    std::function<void()> draw_first_;
};

// Distinct colours of a PNG file and its size; -1 when it cannot be read. For the smoke
// test's check that a capture shows something.
int count_png_colours(const std::string& path, int* width = nullptr, int* height = nullptr);

}  // namespace hs::sdl
