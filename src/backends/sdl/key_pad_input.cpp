/*
 * Keeps three kinds of held state, a bit mask for the direction keys and a d-pad mask and stick
 * position for each open pad, and folds them into one steering vector. An event enters through
 * handle(), changes the held state of its own device, and update_steer() then rebuilds the sum
 * from scratch, so one device letting go leaves the others' share intact. Focus moves and button
 * actions bypass that sum and go to the input object at once, on the press.
 */
#include "backends/sdl/key_pad_input.h"

#include <cmath>

#include "platform/input.h"
#include "platform/log.h"

namespace hs::sdl {

namespace {

// Opposite directions cancel to zero. A diagonal comes out about 1.41 long, and update_steer()
// cuts it back.
Vec2 vector_of(unsigned bits) {
    Vec2 v;
    if (bits & kDirUp) v.y -= 1;
    if (bits & kDirDown) v.y += 1;
    if (bits & kDirLeft) v.x -= 1;
    if (bits & kDirRight) v.x += 1;
    return v;
}

// Expects exactly one direction bit; anything that is not up, down or left becomes Right, so
// callers test for 0 first.
NavKey nav_of(unsigned bit) {
    switch (bit) {
        case kDirUp:
            return NavKey::Up;
        case kDirDown:
            return NavKey::Down;
        case kDirLeft:
            return NavKey::Left;
        default:
            return NavKey::Right;
    }
}

unsigned dpad_bit(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return kDirUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return kDirDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return kDirLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return kDirRight;
        default:
            return 0;
    }
}

// The stick past its dead zone, rescaled so that just outside it is a slow drift.
Vec2 shaped(Vec2 raw) {
    // The division by len below is safe from zero because a centred stick returns first. A tilt of
    // 0.6 gives (0.6 - 0.2) / 0.8 = 0.5 of full steering in the same direction; a corner reading
    // longer than 1 gives exactly full.
    float len = raw.length();
    if (len <= KeyPadInput::kDeadZone) return {};
    float k = (std::min(len, 1.0f) - KeyPadInput::kDeadZone) / (1 - KeyPadInput::kDeadZone) / len;
    return raw * k;
}

}  // namespace

unsigned direction_of_key(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
        case SDLK_w:
            return kDirUp;
        case SDLK_DOWN:
        case SDLK_s:
            return kDirDown;
        case SDLK_LEFT:
        case SDLK_a:
            return kDirLeft;
        case SDLK_RIGHT:
        case SDLK_d:
            return kDirRight;
        default:
            return 0;
    }
}

KeyPadInput::~KeyPadInput() {
    for (Pad& p : pads_)
        if (p.controller) SDL_GameControllerClose(p.controller);
}

int KeyPadInput::pads() const {
    int n = 0;
    for (const Pad& p : pads_) n += p.controller != nullptr;
    return n;
}

// Controller events count as handled even when they come from a pad that has no slot here.
bool KeyPadInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            return key_down(e.key);
        case SDL_KEYUP:
            return key_up(e.key);
        case SDL_CONTROLLERDEVICEADDED:
            add_pad(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            remove_pad(e.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (Pad* p = pad(e.cbutton.which))
                pad_button(*p, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (Pad* p = pad(e.caxis.which)) pad_axis(*p, e.caxis.axis, e.caxis.value);
            return true;
        default:
            return false;
    }
}

bool KeyPadInput::key_down(const SDL_KeyboardEvent& k) {
    SDL_Keycode key = k.keysym.sym;
    // Held directions steer; each press (and the key's repeat) moves the focus.
    if (unsigned bit = direction_of_key(key)) {
        // A repeat leaves the held bits alone, since the first press set them, but still moves the
        // focus below.
        if (!k.repeat) {
            keys_ |= bit;
            update_steer();
        }
        input_.navigate(nav_of(bit));
        return true;
    }
    switch (key) {
        case SDLK_TAB:
            input_.navigate(k.keysym.mod & KMOD_SHIFT ? NavKey::Previous : NavKey::Next);
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (!k.repeat) input_.submit();
            return true;
        case SDLK_SPACE:
            if (!k.repeat) {
                input_.submit();
                input_.key_down(Input::Key::Space);  // also the host's custom-reward key
            }
            return true;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            if (!k.repeat) input_.back();
            return true;
        case SDLK_p:
            if (!k.repeat) input_.shortcut("pause");
            return true;
        case SDLK_r:
            if (!k.repeat) input_.shortcut("rocket");
            return true;
        default:
            return false;
    }
}

// Only direction keys have a held state here, so the release of any other key is reported as not
// handled.
bool KeyPadInput::key_up(const SDL_KeyboardEvent& k) {
    unsigned bit = direction_of_key(k.keysym.sym);
    if (!bit) return false;
    keys_ &= ~bit;
    update_steer();
    return true;
}

void KeyPadInput::add_pad(int device_index) {
    // The added event carries a device index, while all later events carry an instance id. The id
    // is what the slots are matched by.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (pad(id)) return;  // already open (announced twice at start-up)
    for (Pad& p : pads_) {
        if (p.controller) continue;
        // A failed open leaves the slot's controller null, so the slot stays free for the next
        // pad.
        p = Pad{};
        p.controller = SDL_GameControllerOpen(device_index);
        if (!p.controller) {
            HS_WARN("cannot open the game controller %d: %s", device_index, SDL_GetError());
            return;
        }
        p.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p.controller));
        const char* name = SDL_GameControllerName(p.controller);
        HS_INFO("game controller plugged in: %s", name ? name : "(no name)");
        return;
    }
    HS_WARN("more than %d game controllers: the new one is not used", kMaxPads);
}

void KeyPadInput::remove_pad(SDL_JoystickID id) {
    Pad* p = pad(id);
    if (!p) return;
    HS_INFO("game controller pulled out");
    // The slot is cleared only after the close, as it holds the handle.
    SDL_GameControllerClose(p->controller);
    *p = Pad{};
    update_steer();  // what it held lets go
}

KeyPadInput::Pad* KeyPadInput::pad(SDL_JoystickID id) {
    for (Pad& p : pads_)
        if (p.controller && p.id == id) return &p;
    return nullptr;
}

void KeyPadInput::pad_button(Pad& p, Uint8 button, bool down) {
    // The d-pad needs both press and release because it is held for steering; the other buttons
    // act on the press alone.
    if (unsigned bit = dpad_bit(button)) {
        if (down) {
            p.dpad |= bit;
            input_.navigate(nav_of(bit));
        } else {
            p.dpad &= ~bit;
        }
        update_steer();
        return;
    }
    if (!down) return;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            input_.submit();
            break;
        case SDL_CONTROLLER_BUTTON_B:
            input_.back();
            break;
        case SDL_CONTROLLER_BUTTON_START:
            input_.shortcut("pause");
            break;
        case SDL_CONTROLLER_BUTTON_Y:
            input_.shortcut("rocket");
            break;
        default:
            break;
    }
}

// The left stick steers in proportion to its tilt; tilted far one way it moves the focus
// once, and again only after it has come back towards the centre.
void KeyPadInput::pad_axis(Pad& p, Uint8 axis, Sint16 value) {
    // The raw range is lopsided: -32768 / 32767 falls just below -1, so it is clamped.
    float v = std::max(-1.0f, value / 32767.0f);
    if (axis == SDL_CONTROLLER_AXIS_LEFTX)
        p.stick.x = v;
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
        p.stick.y = v;
    else
        return;
    // Each event brings one axis, so the direction is judged from the new value and the other
    // axis's last one. The longer axis wins, and a tie goes to left or right.
    unsigned way = 0;
    if (std::fabs(p.stick.x) >= kNavTilt && std::fabs(p.stick.x) >= std::fabs(p.stick.y))
        way = p.stick.x < 0 ? kDirLeft : kDirRight;
    else if (std::fabs(p.stick.y) >= kNavTilt)
        way = p.stick.y < 0 ? kDirUp : kDirDown;
    if (way && way != p.stick_nav) input_.navigate(nav_of(way));
    // Between 0.3 and 0.6 the last direction is remembered, so jitter around the threshold does
    // not move the focus twice. Going 0.7, 0.5, 0.7 to the right moves it once; dropping below 0.3
    // in between makes it two. Swinging straight from right to up counts as a new direction and
    // moves it at once.
    if (way || p.stick.length() < kNavTilt / 2) p.stick_nav = way;
    update_steer();
}

// Keys, d-pads and sticks add up to one direction, at most full tilt.
void KeyPadInput::update_steer() {
    Vec2 d = vector_of(keys_);
    for (const Pad& p : pads_) {
        if (!p.controller) continue;
        d = d + vector_of(p.dpad) + shaped(p.stick);
    }
    // Up and right together give (1, -1), scaled to about (0.71, -0.71). Shorter sums stay as they
    // are, which keeps a slight stick tilt slow.
    float len = d.length();
    if (len > 1) d = d * (1 / len);
    // An unchanged sum is not sent again, so steer() hears only of changes.
    if (d.x == steer_.x && d.y == steer_.y) return;
    steer_ = d;
    input_.steer(d);
}

// Pads stay open; only what they hold is forgotten. Clearing everything before the single update
// sends one change to zero, with no steps between.
void KeyPadInput::release_all() {
    keys_ = 0;
    for (Pad& p : pads_) {
        p.dpad = 0;
        p.stick = {};
        p.stick_nav = 0;
    }
    update_steer();
}

}  // namespace hs::sdl
