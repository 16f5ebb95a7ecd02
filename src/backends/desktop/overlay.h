// What the desktop stand-ins for the phone's services show over the game: the simulated
// adverts, the local leaderboards and short notices. The services fill it on their rare
// events and count the cards down once a frame; the renderer only reads it (nothing here
// allocates while a card counts down).
//
// A card over the whole field (rewarded, boards) is opaque and modal: while
// one is up the engine's input goes to the overlay, not the game (Overlay is the input's
// cover), and the app runs no frame of the game at all (card_freeze.h); the cards count down
// on the host's clock, which goes on meanwhile. A tap or the back key closes the boards; the
// rewarded advert cannot be skipped, it plays to its end and then pays. The boards card's name
// row (overlay_name.h) holds it open while the player types a name.
//
// How to draw it, over the letterboxed 1080 x 1920 field, after the game's own canvases and
// in this order (the later covers the earlier):
//   boards        while shown: the whole field dark, a panel in the middle headed `title`,
//                 one line of text per entry of `board_lines`, the name row and its
//                 message, the seconds left and how to close it (boards.closes_in) at its
//                 foot (how to keep or cancel a name while one is typed).
//   notice        while shown: a dark strip near the top of the field, `title` in bold and
//                 `detail` (a file path, say) below it in small type.
//   rewarded      while shown: the whole field dark, a card with `title`, `detail` (what
//                 the reward is for, 免费金币 say), a large countdown (advert.reward_in, in
//                 ceil(seconds_left)) and a bar filled to progress(); when `rewarded_queued`
//                 > 0, how many wait (advert.queued) in a corner.
// The cards' texts are the player's language at the moment a card is shown (texts()); the
// countdowns are looked up as they are drawn.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "backends/desktop/overlay_name.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/text_table.h"

namespace hs::desktop {

// Real seconds as the host counts them: the engine's unscaled clock while the game runs, and
// on by itself while a card freezes the game (no frame of the game runs then, so the engine's
// clocks stand still; see card_freeze.h).
class HostClock {
public:
    HostClock() = default;
    explicit HostClock(const Clock& game) : game_(&game) {}
    double now() const { return (game_ ? game_->unscaled_time : 0.0) + frozen_; }
    // Real time that passed while the game was frozen.
    void pass_frozen(double seconds) { frozen_ += seconds; }

private:
    const Clock* game_ = nullptr;
    double frozen_ = 0;
};

// A card shown for a number of real seconds, on the host's clock.
struct OverlayCard {
    bool shown = false;
    std::string title;
    std::string detail;
    double length = 0;        // seconds it is shown for
    double seconds_left = 0;  // counts down to 0, then the card hides
    double ends_at = 0;       // on the host's clock

    void show(std::string title_text, std::string detail_text, double now, double seconds) {
        shown = true;
        title = std::move(title_text);
        detail = std::move(detail_text);
        length = seconds;
        ends_at = now + seconds;
        seconds_left = seconds;
    }
    void hide() {
        shown = false;
        seconds_left = 0;
    }
    // Counts down; hides the card once its time is over.
    void update(double now) {
        if (!shown) return;
        seconds_left = std::max(0.0, ends_at - now);
        if (now >= ends_at) hide();
    }
    // 0 when it appears, 1 when its time is over.
    double progress() const { return length > 0 ? std::clamp(1 - seconds_left / length, 0.0, 1.0) : 1; }
};

struct Overlay : InputCover {
    Overlay() = default;
    explicit Overlay(const Clock& game, const TextTable* player_texts = nullptr)
        : clock(game), texts_(player_texts) {}

    // The player's texts the cards are written in; an overlay made without them shows each
    // text's key, as a table that lacks a key does.
    const TextTable& texts() const {
        static const TextTable kNone;
        return texts_ ? *texts_ : kNone;
    }

    HostClock clock;           // what the cards count down on
    OverlayCard rewarded;      // the stand-in host's advert before it pays a reward
    int rewarded_queued = 0;   // rewarded requests waiting behind the one on show
    OverlayCard boards;        // the local leaderboards
    std::vector<std::string> board_lines;
    NameRow name_row;    // the player's display name, on the boards card
    OverlayCard notice;  // a shared screenshot, a sign-in, a refused request

    void update(double now) {
        rewarded.update(now);
        // The boards stay up while their name row is in use; opening them starts it afresh.
        if (boards.shown && !boards_were_shown_) name_row.opened();
        if (boards.shown && name_row.busy()) boards.ends_at = now + boards.length;
        boards.update(now);
        if (!boards.shown) {
            name_row.cancel();
            name_row.focused = false;
        }
        boards_were_shown_ = boards.shown;
        notice.update(now);
    }

    // The cards that cover the field; the notice leaves the game playable.
    bool covering() const override { return rewarded.shown || boards.shown; }
    // A tap anywhere, or the back key, closes the card on top, unless that is the rewarded
    // advert (it plays to its end, when the host pays).
    void press(Vec2) override { close_top(); }
    void dismiss() override { close_top(); }

private:
    void close_top() {
        if (!rewarded.shown) boards.hide();
    }

    const TextTable* texts_ = nullptr;
    bool boards_were_shown_ = false;
};

}  // namespace hs::desktop
