// The one way every screen changes scene: remember the target, then go through the loading
// screen, which loads it behind its progress bar.
#pragma once

#include <string_view>

#include "platform/engine.h"

namespace hs {

// Stores scene under "scenesname" and asks for "Loading". The change takes effect at the next
// frame's first step, so the rest of the calling handler still runs (some store "GOLD" after it).
void hand_off(Engine& engine, std::string_view scene);

}  // namespace hs
