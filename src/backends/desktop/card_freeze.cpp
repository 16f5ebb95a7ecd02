/*
 * Runs one fixed step as either a whole game frame or a host-only step, asking the overlay afresh
 * each time and touching the sound hold only when the answer changes.
 */
#include "backends/desktop/card_freeze.h"

#include "backends/desktop/desktop_services.h"
#include "platform/input.h"
#include "platform/log.h"

namespace hs::desktop {

CardFreeze::CardFreeze(Engine& engine, FocusPause& focus)
    : engine_(engine), focus_(focus), overlay_(desktop_overlay(engine.services())) {}

bool CardFreeze::step(float dt) {
    if (!overlay_ || !overlay_->covering()) {
        // Thaws before the frame runs, so this same step already plays with the sound hold lifted.
        if (frozen_) set_frozen(false);
        engine_.frame(dt);
        return true;
    }
    if (!frozen_) set_frozen(true);
    overlay_->clock.pass_frozen(dt);
    engine_.input().process();  // a tap or the back key goes to the card, nothing to the game
    tick_desktop_services(engine_.services());
    return false;
}

void CardFreeze::set_frozen(bool frozen) {
    frozen_ = frozen;
    focus_.hold_sound_for_card(frozen);
    if (frozen)
        HS_DEBUG("a card covers the game: frozen until it goes");
    else
        HS_DEBUG("the card has gone: the game goes on");
}

}  // namespace hs::desktop
