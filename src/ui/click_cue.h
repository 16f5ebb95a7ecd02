// The click cue every screen handler plays: Sound_ClickButton, skipped without a sound manager.
#pragma once

#include "audio/sound_manager.h"

namespace hs {

inline void click_cue() {
    if (SoundManager::Sound) SoundManager::Sound->Sound_ClickButton();
}

}  // namespace hs
