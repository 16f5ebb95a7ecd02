// Draws what the desktop stand-ins for the phone's services show over the game (the
// simulated adverts, the local boards, notices) into the letterboxed field, after the scene:
// filled rectangles and cached text, nothing allocated while a card counts down.
#pragma once

#include <string>
#include <string_view>

#include "platform/math.h"
#include "platform/text_table.h"

#include "backends/desktop/overlay.h"
#include "backends/sdl/letterbox.h"

struct SDL_Renderer;

namespace hs::sdl {
class TextCache;
}

namespace hs::desktop {

class OverlayDrawer {
public:
    OverlayDrawer(SDL_Renderer* renderer, sdl::TextCache& text) : renderer_(renderer), text_(text) {}

    // Boards, notice, rewarded: each later part covers the earlier.
    void draw(const Overlay& overlay, const sdl::Letterbox& lb);

    // The controls while a replay is watched: a title line at the top, a progress line and four
    // buttons at the bottom (pause, speed, restart, back).
    struct WatchBar {
        const TextTable& texts;  // the buttons' labels
        std::string_view title;
        float progress = 0;
        bool paused = false, ended = false;
        int speed = 1;
    };
    enum class WatchButton { None, Pause, Speed, Restart, Back };
    void draw_watch_bar(const WatchBar& bar, const sdl::Letterbox& lb);
    // The button under a point in reference units.
    static WatchButton watch_button_at(Vec2 ref);
    // Whether a point in reference units is on the boards card's name row as last drawn.
    bool on_name_row(Vec2 ref) const;
    // The name row as last drawn, in reference units (all 0 while the boards are not up).
    struct Area {
        float x = 0, y = 0, w = 0, h = 0;
    };
    Area name_row() const { return name_row_; }

private:
    struct Rgba {
        unsigned char r, g, b, a;
    };
    enum class Anchor { Left, Centre, Right };

    void draw_boards(const Overlay& overlay);
    void draw_name_row(const NameRow& row, float x, float y, float w, float h);
    void draw_notice(const OverlayCard& notice);
    void draw_rewarded(const OverlayCard& card, int queued, const TextTable& texts);

    // A rectangle in reference units (1080 x 1920, y down).
    void fill(float x, float y, float w, float h, Rgba c);
    // One text at a reference size, its top at y and x its left, centre or right edge;
    // wrap_ref wraps its lines (0: only at line breaks). Returns its height in reference units.
    float text(std::string_view s, float size_ref, float x, float y, Anchor anchor, Rgba c,
               float wrap_ref = 0, bool bold = false);
    // The height a text would take, for sizing a panel before it is drawn.
    float text_height(std::string_view s, float size_ref, float wrap_ref = 0);
    // The width of one unwrapped line.
    float text_width(std::string_view s, float size_ref);

    SDL_Renderer* renderer_;
    sdl::TextCache& text_;
    sdl::Letterbox lb_;
    std::string line_;  // a countdown's line, rewritten each frame into the same storage
    Area name_row_;
};

}  // namespace hs::desktop
