// The window's events for the boards card's name row (overlay_name.h). A tap on the row, or
// Enter once Tab or an arrow key put the focus on it, starts typing with the system's text
// input, so an input method (Chinese, say) composes into it; Enter keeps the name, Escape
// cancels, Backspace deletes a whole character. In the browser on a touch-only page, where
// the system's text input raises no keyboard, the page's own prompt asks for the name instead.
//
// The app gives it every event before the game's input: what it takes, the game never sees.
#pragma once

#include "backends/desktop/overlay.h"
#include "backends/desktop/overlay_draw.h"

union SDL_Event;

namespace hs::sdl {
class PointerInput;
}

namespace hs::desktop {

class NameTyping {
public:
    NameTyping(Overlay& overlay, const OverlayDrawer& drawer, const sdl::PointerInput& pointer);
    // True when the event went to the name row.
    bool handle(const SDL_Event& e);

private:
    void start();
    void stop();
    bool typing_event(const SDL_Event& e);

    Overlay& overlay_;
    const OverlayDrawer& drawer_;
    const sdl::PointerInput& pointer_;
    bool text_input_ = false;  // SDL's text input is on for the row
    bool prompt_due_ = false;  // the page's prompt opens once the tap on the row ends
};

}  // namespace hs::desktop
