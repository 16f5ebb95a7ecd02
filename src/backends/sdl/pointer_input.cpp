/*
 * Presses claim a slot in held_, and later moves and lifts do nothing unless an earlier press
 * claimed one. Mouse positions start as window points and finger positions as fractions of the
 * window; both become drawable pixels, then reference units clamped to the field. The letterbox
 * has to be set before events arrive, since the bar test and both conversions read it.
 */
#include "backends/sdl/pointer_input.h"

#include <SDL.h>

#include "platform/input.h"

namespace hs::sdl {

// SDL gives the window size in points, which differ from drawable pixels on a high-density
// display.
Vec2 PointerInput::points_to_drawable(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    return points_to_pixels({x, y}, ww, wh, lb_.drawable_w, lb_.drawable_h);
}

Vec2 PointerInput::from_normalized(float x, float y) const {
    return clamp_reference(lb_.to_reference(normalized_to_pixels({x, y}, lb_.drawable_w, lb_.drawable_h)));
}

// held_ is tested with the finger because a lifted slot keeps its old finger value. Returns -1 for
// an unknown finger, or when all ten slots are taken.
int PointerInput::id_for_finger(int64_t finger, bool allocate) {
    for (int i = 0; i < kSlots; ++i)
        if (held_[i] && fingers_[i] == finger) return i;
    if (!allocate) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!held_[i]) {
            held_[i] = true;
            fingers_[i] = finger;
            return i;
        }
    }
    return -1;
}

bool PointerInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Touch screens also send mouse events made up from fingers; the finger events count.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || held_[0])
                return true;
            // Tested before the slot is claimed, so the drag and release after a press on a bar
            // are ignored too.
            if (!on_field_points(static_cast<float>(e.button.x), static_cast<float>(e.button.y))) return true;
            held_[0] = mouse_down_ = true;
            // Marks the slot as the mouse's, so a lookup for finger 0 does not match it.
            fingers_[0] = -1;
            // Keeps motion and the release coming while the pointer is outside the window.
            SDL_CaptureMouse(SDL_TRUE);
            input_.touch_down(0, from_points(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_MOUSEMOTION:
            // Asks mouse_down_, not held_[0], because a finger may be the one holding touch 0.
            if (e.motion.which != SDL_TOUCH_MOUSEID && mouse_down_)
                input_.touch_move(
                    0, from_points(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouse_down_)
                return true;
            // Moved first, so the touch ends where the button was released.
            input_.touch_move(0, from_points(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            input_.touch_up(0);
            held_[0] = mouse_down_ = false;
            SDL_CaptureMouse(SDL_FALSE);
            return true;
        case SDL_FINGERDOWN: {
            if (!lb_.contains(
                    normalized_to_pixels({e.tfinger.x, e.tfinger.y}, lb_.drawable_w, lb_.drawable_h)))
                return true;
            int id = id_for_finger(e.tfinger.fingerId, true);
            if (id >= 0) input_.touch_down(id, from_normalized(e.tfinger.x, e.tfinger.y));
            return true;
        }
        case SDL_FINGERMOTION: {
            int id = id_for_finger(e.tfinger.fingerId, false);
            if (id >= 0) input_.touch_move(id, from_normalized(e.tfinger.x, e.tfinger.y));
            return true;
        }
        case SDL_FINGERUP: {
            int id = id_for_finger(e.tfinger.fingerId, false);
            if (id >= 0) {
                input_.touch_move(id, from_normalized(e.tfinger.x, e.tfinger.y));
                input_.touch_up(id);
                held_[id] = false;
            }
            return true;
        }
        default:
            return false;
    }
}

// Touches lift at their last reported position. A release event that arrives afterwards finds
// nothing held and is ignored.
void PointerInput::release_all() {
    for (int i = 0; i < kSlots; ++i) {
        if (held_[i]) input_.touch_up(i);
        held_[i] = false;
    }
    if (mouse_down_) SDL_CaptureMouse(SDL_FALSE);
    mouse_down_ = false;
}

// Changes no touch state and does not test for the bars: a press there still returns true, with
// its position clamped to the field. out is left alone on false.
bool PointerInput::press_at(const SDL_Event& e, Vec2& out) const {
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
        out = from_points(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        return true;
    }
    if (e.type == SDL_FINGERDOWN) {
        out = from_normalized(e.tfinger.x, e.tfinger.y);
        return true;
    }
    return false;
}

}  // namespace hs::sdl
