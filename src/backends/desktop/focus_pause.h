// Like a phone app sent to the background: when the window loses its focus the game pauses and
// falls silent. A running level pauses through its pause button, so the player comes back to
// the pause panel; elsewhere the game freezes and goes on by itself when the focus is back.
// The sound stays paused while a card freezes the game (card_freeze.h), whatever the focus does.
//
// A card over the game (an advert, the boards) takes every press, so nothing beneath it is
// pressed while it is up: the game freezes instead, and when the focus is back and the card
// has gone, a running level is paused then, so the player still comes back to the pause panel.
#pragma once

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

namespace hs::desktop {

class FocusPause {
public:
    explicit FocusPause(Engine& engine) : engine_(engine) {}

    void lost() {
        if (away_) return;
        away_ = true;
        engine_.audio().pause_all(true);
        panel_paused_ = press_pause();
        if (panel_paused_) {
            HS_DEBUG("the window lost focus: paused on the pause panel");
            return;
        }
        scale_before_ = engine_.time.time_scale;
        engine_.time.time_scale = 0;
        HS_DEBUG(engine_.input().covered() ? "the window lost focus: paused under the card"
                                          : "the window lost focus: paused");
    }

    void gained() {
        if (!away_) return;
        away_ = false;
        engine_.audio().pause_all(card_holds_sound_);
        if (panel_paused_) {
            panel_paused_ = false;
            HS_DEBUG("the window has focus again: the pause panel waits");
            return;
        }
        // Left alone if something else set the time scale meanwhile.
        if (engine_.time.time_scale == 0) engine_.time.time_scale = scale_before_;
        if (press_pause()) {
            HS_DEBUG("the window has focus again: paused on the pause panel");
            return;
        }
        HS_DEBUG(engine_.time.time_scale > 0 ? "the window has focus again: playing"
                                             : "the window has focus again: still paused");
    }

    bool away() const { return away_; }

    // A card freezing the game holds the sound while it is up; it comes back once neither the
    // card nor a lost focus holds it.
    void hold_sound_for_card(bool held) {
        card_holds_sound_ = held;
        engine_.audio().pause_all(away_ || card_holds_sound_);
    }

private:
    // The scene's pause button, pressed as the P key would be, while the game runs and no card
    // covers it.
    bool press_pause() { return engine_.time.time_scale > 0 && engine_.input().press_shortcut("pause"); }

    Engine& engine_;
    bool away_ = false;
    bool panel_paused_ = false;  // the pause went through the scene's pause button
    bool card_holds_sound_ = false;
    float scale_before_ = 1;
};

}  // namespace hs::desktop
