// The game loop's clock: how many fixed steps of game time each shown frame runs, so that game
// time follows wall time whatever the display's rate, and when to show the next frame where
// nothing waits for the display.
#pragma once

namespace hs {

class FrameClock {
public:
    // Steps of `step` seconds, at most `max_steps` in one shown frame.
    explicit FrameClock(double step = 1.0 / 60, int max_steps = 4) : step_(step), max_steps_(max_steps) {}

    // A frame shown `interval` seconds after the last one: the steps to run before drawing it.
    // Real time is owed and paid in whole steps rounded to the nearest, so game time stays
    // within half a step of wall time, and a display near the step's rate, however unevenly
    // it shows frames, steps once a frame. Past `max_steps` (a stall, a slow machine) the rest
    // of the time is let go rather than raced through later.
    int advance(double interval);

    // Seconds of waiting still to go at `now` (seconds, any origin) before showing a frame, so
    // that frames come one step apart. The deadlines are fixed, so a wait that oversleeps a
    // little shortens the next; a frame more than a step late starts the count afresh.
    double wait(double now);

    double step() const { return step_; }
    double game_time() const { return steps_ * step_; }  // seconds of steps run
    double wall_time() const { return wall_; }          // seconds of intervals given
    double let_go() const { return let_go_; }           // seconds dropped past max_steps
    // Game time against wall time, as a fraction (0.01: game time ran 1 % fast); 0 before
    // any time has passed.
    double drift() const { return wall_ > 0 ? game_time() / wall_ - 1 : 0; }

private:
    double step_;
    int max_steps_;
    double owed_ = 0;
    long steps_ = 0;
    double wall_ = 0;
    double let_go_ = 0;
    double deadline_ = 0;
    bool paced_ = false;
};

}  // namespace hs
