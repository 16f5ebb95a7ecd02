// Screen capture on the desktop: the frame just drawn (before it is presented) read back
// from the renderer and written as a PNG. Run at the end of a frame, after the draw step.
#pragma once

#include <string>

#include "platform/services.h"

struct SDL_Renderer;

namespace hs::sdl {

class RendererCapture : public ScreenCapture {
public:
    explicit RendererCapture(SDL_Renderer* renderer) : renderer_(renderer) {}
    bool capture_png(const std::string& path) override;

private:
    SDL_Renderer* renderer_;
};

// Distinct colours of a PNG file and its size; -1 when it cannot be read. For the smoke
// test's check that a capture shows something.
int count_png_colours(const std::string& path, int* width = nullptr, int* height = nullptr);

}  // namespace hs::sdl
