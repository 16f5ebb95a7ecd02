// One shown frame may run several steps of the game (a machine that fell behind catches up),
// and each of the game's frames has its drawing point. Only the last picture is ever shown, so
// only the last frame expected draws; when it draws nothing (a card froze the game, a paused or
// ended replay) the shown frame is drawn once after its steps.
#pragma once

namespace hs::sdl {

class ShownFrame {
public:
    // A new shown frame that expects to run `frames` of the game's frames.
    void begin(int frames) {
        left_ = frames;
        drawn_ = false;
    }
    // At a game frame's drawing point: whether to draw it. The last expected frame draws, and
    // any beyond the count (a guess too low costs a picture, never shows a stale one).
    bool draw_now() { return --left_ <= 0; }
    void drawn() { drawn_ = true; }
    // After the steps: true when no frame drew, so the frame still needs its picture.
    bool needs_picture() const { return !drawn_; }

private:
    int left_ = 0;
    bool drawn_ = false;
};

}  // namespace hs::sdl
