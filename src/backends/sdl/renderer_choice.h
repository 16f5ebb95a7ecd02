// Which SDL renderer draws the game. Without a graphics device, OpenGL is a software
// rasteriser (Mesa's llvmpipe): about 60 MiB of shader compiler in memory and several cores of
// shader threads for what SDL's own software renderer blits on one core. So the game draws
// with the software renderer when the machine has no GPU device, and with the GPU otherwise.
#pragma once

#include <string>

namespace hs::sdl {

// True when a GPU device node exists (/dev/dri/renderD*, /dev/dri/card*, /dev/nvidia0) under
// `dev` (normally "/dev").
bool has_gpu_device(const std::string& dev = "/dev");

}  // namespace hs::sdl
