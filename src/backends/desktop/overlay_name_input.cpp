#include "backends/desktop/overlay_name_input.h"

#include <SDL.h>

#include "backends/sdl/pointer_input.h"
#ifdef __EMSCRIPTEN__
#include "backends/web/name_prompt.h"
#endif

namespace hs::desktop {

NameTyping::NameTyping(Overlay& overlay, const OverlayDrawer& drawer, const sdl::PointerInput& pointer)
    : overlay_(overlay), drawer_(drawer), pointer_(pointer) {
    // SDL starts with text input on; it stays off (no input method over the game) until the
    // row wants it.
    SDL_StopTextInput();
}

void NameTyping::start() {
    NameRow& row = overlay_.name_row;
#ifdef __EMSCRIPTEN__
    // The prompt opens when the finger lifts: the touch ends before the page is blocked.
    if (web::touch_only_page()) {
        prompt_due_ = true;
        return;
    }
#endif
    row.start_typing();
    SDL_StartTextInput();
    text_input_ = true;
}

void NameTyping::stop() {
    if (text_input_) SDL_StopTextInput();
    text_input_ = false;
}

bool NameTyping::handle(const SDL_Event& e) {
    NameRow& row = overlay_.name_row;
    if (!overlay_.boards.shown || overlay_.rewarded.shown) {
        stop();
        prompt_due_ = false;
        return false;
    }
    if (row.entry.editing()) return typing_event(e);
    stop();
#ifdef __EMSCRIPTEN__
    if (prompt_due_ && (e.type == SDL_FINGERUP || e.type == SDL_MOUSEBUTTONUP)) {
        prompt_due_ = false;
        std::string typed;
        if (web::prompt_name(row.say("boards.name_prompt"), row.name, typed)) row.submit(typed);
        return true;
    }
#endif
    Vec2 at;
    if (pointer_.press_at(e, at)) {
        if (!drawer_.on_name_row(at)) return false;  // the card's own tap: it closes
        start();
        return true;
    }
    if (e.type != SDL_KEYDOWN) return false;
    switch (e.key.keysym.sym) {
        case SDLK_TAB: case SDLK_UP: case SDLK_DOWN:
            row.focused = !row.focused;
            return true;
        case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_SPACE:
            if (!row.focused) return false;
            start();
            return true;
        default:
            return false;
    }
}

// While typing, every key and text event is the row's; a tap elsewhere cancels.
bool NameTyping::typing_event(const SDL_Event& e) {
    NameRow& row = overlay_.name_row;
    if (!text_input_) {  // an advert covered the card meanwhile: the typing takes up again
        SDL_StartTextInput();
        text_input_ = true;
    }
    Vec2 at;
    if (pointer_.press_at(e, at)) {
        if (!drawer_.on_name_row(at)) {
            row.cancel();
            stop();
        }
        return true;
    }
    switch (e.type) {
        case SDL_TEXTINPUT:
            row.entry.type(e.text.text);
            return true;
        case SDL_TEXTEDITING:
            row.entry.compose(e.edit.text);
            return true;
        case SDL_KEYDOWN:
            // While the input method composes, its own keys (Enter, Backspace) are its business.
            if (!row.entry.composition().empty()) return true;
            switch (e.key.keysym.sym) {
                case SDLK_RETURN: case SDLK_KP_ENTER:
                    if (row.commit()) stop();
                    break;
                case SDLK_ESCAPE: case SDLK_AC_BACK:
                    row.cancel();
                    stop();
                    break;
                case SDLK_BACKSPACE:
                    row.entry.backspace();
                    break;
                default:
                    break;
            }
            return true;
        case SDL_KEYUP:
            return true;
        default:
            return false;
    }
}

}  // namespace hs::desktop
