// Draws what the desktop stand-ins for the phone's services show over the game (the
// simulated adverts, the local boards, notices) into the letterboxed field, after the scene:
// filled rectangles and cached text, nothing allocated while a card counts down.
#pragma once

#include <string_view>

#include "backends/desktop/overlay.h"
#include "backends/sdl/letterbox.h"

struct SDL_Renderer;

namespace hs::sdl {

class TextCache;

class OverlayDrawer {
public:
    OverlayDrawer(SDL_Renderer* renderer, TextCache& text) : renderer_(renderer), text_(text) {}

    // Boards, notice, rewarded: each later part covers the earlier.
    void draw(const desktop::Overlay& overlay, const Letterbox& lb);

private:
    struct Rgba {
        unsigned char r, g, b, a;
    };
    enum class Anchor { Left, Centre, Right };

    void draw_boards(const desktop::Overlay& overlay);
    void draw_notice(const desktop::OverlayCard& notice);
    void draw_rewarded(const desktop::OverlayCard& card, int queued);

    // A rectangle in reference units (1080 x 1920, y down).
    void fill(float x, float y, float w, float h, Rgba c);
    // One text at a reference size, its top at y and x its left, centre or right edge;
    // wrap_ref wraps its lines (0: only at line breaks). Returns its height in reference units.
    float text(std::string_view s, float size_ref, float x, float y, Anchor anchor, Rgba c,
               float wrap_ref = 0, bool bold = false);
    // The height a text would take, for sizing a panel before it is drawn.
    float text_height(std::string_view s, float size_ref, float wrap_ref = 0);

    SDL_Renderer* renderer_;
    TextCache& text_;
    Letterbox lb_;
};

}  // namespace hs::sdl
