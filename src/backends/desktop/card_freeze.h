// On a phone a full-screen advert is the host's own activity over the game's: while it shows,
// the game's player is paused (no frame runs, no time passes, no input reaches it, its sound
// is still) and the game carries on where it was when the advert closes. The desktop's cards
// that cover the field (the adverts, the boards) do the same: while one is up, a step runs only
// the host (its clock on real time, the card's countdown and the reward after it, the taps and
// back key that close a card, the downloads) and none of the game's frame, so neither the
// game's time nor its unscaled time moves, and nothing in the scene moves or is hit.
#pragma once

#include "backends/desktop/focus_pause.h"
#include "backends/desktop/overlay.h"
#include "platform/engine.h"

namespace hs::desktop {

class CardFreeze {
public:
    // Made once the desktop services are in place; with other services every step is the
    // game's own.
    CardFreeze(Engine& engine, FocusPause& focus);

    // One fixed step of `dt` real seconds: the game's frame, or while a card covers the game,
    // the host's alone. True when the game's frame ran (and so drew).
    bool step(float dt);

    bool frozen() const { return frozen_; }

private:
    void set_frozen(bool frozen);

    Engine& engine_;
    FocusPause& focus_;
    Overlay* overlay_;  // nullptr: the services are not the desktop's
    bool frozen_ = false;
};

}  // namespace hs::desktop
