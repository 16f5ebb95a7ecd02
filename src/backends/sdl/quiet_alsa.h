// ALSA prints its own errors to stderr (a screenful of "ALSA lib ..." lines when there is no
// sound card), before SDL reports the failure in one line that the game logs itself.
#pragma once

namespace hs::sdl {

// Sends ALSA's error lines nowhere, when ALSA is there to be loaded; call before sound starts.
void quiet_alsa();

}  // namespace hs::sdl
