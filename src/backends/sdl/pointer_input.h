// Turns SDL's mouse and finger events into the engine's touches. The mouse
// is touch 0; fingers take 0 when it is free, else the next free id. Positions go through the
// letterbox into UI reference units. A press on a bar is ignored; a drag that leaves the field
// slides along its edge.
#pragma once

#include <array>
#include <cstdint>

#include "backends/sdl/letterbox.h"

union SDL_Event;
struct SDL_Window;

namespace hs {
class Input;
}

namespace hs::sdl {

class PointerInput {
public:
    PointerInput(SDL_Window* window, Input& input) : window_(window), input_(input) {}

    void set_letterbox(const Letterbox& lb) { lb_ = lb; }
    // Handles the event if it is a pointer event; false otherwise.
    bool handle(const SDL_Event& e);
    // Lifts every held touch (the window lost focus with a button down).
    void release_all();
    // Where a press (mouse button or finger down) lands, in reference units; false for any other event.
    bool press_at(const SDL_Event& e, Vec2& out) const;

private:
    Vec2 points_to_drawable(float x, float y) const;
    Vec2 from_points(float x, float y) const {
        return clamp_reference(lb_.to_reference(points_to_drawable(x, y)));
    }
    Vec2 from_normalized(float x, float y) const;
    bool on_field_points(float x, float y) const { return lb_.contains(points_to_drawable(x, y)); }
    int id_for_finger(int64_t finger, bool allocate);

    SDL_Window* window_;
    Input& input_;
    Letterbox lb_;
    bool mouse_down_ = false;
    static constexpr int kSlots = 10;
    std::array<int64_t, kSlots> fingers_{};  // SDL finger per touch id, for ids held by fingers
    std::array<bool, kSlots> held_{};
};

}  // namespace hs::sdl
