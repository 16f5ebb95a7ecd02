// Turns SDL's keyboard and game controller events into the engine's keys-and-pads input.
// Arrows and WASD, a pad's d-pad and left stick steer (held) and move the focus (pressed);
// Tab and Shift+Tab go through the buttons; Enter, Space and A press the focused one;
// Escape and B are the back key; P and Start press the "pause" shortcut, R and Y the
// "rocket" one. Controllers are opened as they are plugged in and closed when pulled out.
#pragma once

#include <SDL.h>

#include <array>

#include "platform/math.h"

namespace hs {
class Input;
}

namespace hs::sdl {

// Held directions as bits.
enum DirBit : unsigned { kDirUp = 1, kDirDown = 2, kDirLeft = 4, kDirRight = 8 };

class KeyPadInput {
public:
    static constexpr int kMaxPads = 4;
    // Stick travel (0..1) under which it counts as centred, and over which it moves the focus.
    static constexpr float kDeadZone = 0.2f;
    static constexpr float kNavTilt = 0.6f;

    explicit KeyPadInput(Input& input) : input_(input) {}
    ~KeyPadInput();
    KeyPadInput(const KeyPadInput&) = delete;
    KeyPadInput& operator=(const KeyPadInput&) = delete;

    // Handles the event if it is a key or controller event of ours; false otherwise.
    bool handle(const SDL_Event& e);
    // Lets go of everything held (the window lost focus).
    void release_all();
    // How many controllers are open.
    int pads() const;

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        unsigned dpad = 0;       // held d-pad directions
        Vec2 stick;              // left stick, -1..1, y down
        unsigned stick_nav = 0;  // the direction the stick last moved the focus in, 0 none
    };

    bool key_down(const SDL_KeyboardEvent& k);
    bool key_up(const SDL_KeyboardEvent& k);
    void add_pad(int device_index);
    void remove_pad(SDL_JoystickID id);
    Pad* pad(SDL_JoystickID id);
    void pad_button(Pad& p, Uint8 button, bool down);
    void pad_axis(Pad& p, Uint8 axis, Sint16 value);
    void update_steer();

    Input& input_;
    unsigned keys_ = 0;  // held direction keys
    std::array<Pad, kMaxPads> pads_{};
    Vec2 steer_;
};

// A direction key's bit (arrows and WASD), or 0.
unsigned direction_of_key(SDL_Keycode key);

}  // namespace hs::sdl
