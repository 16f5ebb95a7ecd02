/*
 * Lays out the cards and the replay bar in reference units (1080 x 1920) and turns them into
 * window pixels only at the last step, in fill and text. Both read the letterbox in lb_, so draw
 * and draw_watch_bar store it before anything else. The boards and the notice measure their
 * wrapped texts first, size the panel from that, then draw the same texts over it. The boards also
 * leave the name row's rectangle in name_row_, which on_name_row tests presses against until the
 * next draw.
 */
#include "backends/desktop/overlay_draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "backends/sdl/text.h"

namespace hs::desktop {

using namespace sdl;  // drawn with the SDL backend's text and letterbox

namespace {

constexpr float kW = kReferenceWidth, kH = kReferenceHeight;
constexpr float kBoardLine = 44, kBoardLineLeast = 28;  // a board line's text size, and its smallest

// Whole seconds left on a card, as the countdowns show them.
int whole_seconds(double seconds_left) { return static_cast<int>(std::ceil(std::max(0.0, seconds_left))); }

}  // namespace

// Rounds both edges rather than the width, so two rectangles that share an edge in reference units
// also meet in pixels. At scale 0.5 with the view at 0, x 3 and w 3 give edges 2 and 3, and a
// neighbour starting at 6 begins at 3. A separately rounded width would be 2 and overlap it.
void OverlayDrawer::fill(float x, float y, float w, float h, Rgba c) {
    int x0 = static_cast<int>(std::lround(lb_.view.x + x * lb_.scale));
    int y0 = static_cast<int>(std::lround(lb_.view.y + y * lb_.scale));
    int x1 = static_cast<int>(std::lround(lb_.view.x + (x + w) * lb_.scale));
    int y1 = static_cast<int>(std::lround(lb_.view.y + (y + h) * lb_.scale));
    SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    // An opaque fill is a plain fill: blending at full alpha costs a pass for nothing.
    SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer_, &r);
    // Blending is left on whichever mode the fill used, for whatever draws with the renderer next.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

float OverlayDrawer::text_height(std::string_view s, float size_ref, float wrap_ref) {
    int px = static_cast<int>(std::lround(size_ref * lb_.scale));
    int wrap = static_cast<int>(std::lround(wrap_ref * lb_.scale));
    // Same pixel size, wrap and centre alignment as text() uses for Anchor::Centre, so a panel is
    // sized from the very rendering it will hold.
    TextCache::Rendered r = text_.get(s, px, wrap, 1);
    return r.texture ? r.h / lb_.scale : 0;
}

float OverlayDrawer::text_width(std::string_view s, float size_ref) {
    if (s.empty()) return 0;
    int px = static_cast<int>(std::lround(size_ref * lb_.scale));
    // Unwrapped and left-aligned, as text() asks for a left-anchored line. The rendering is in
    // window pixels, hence the division back to reference units.
    TextCache::Rendered r = text_.get(s, px, 0, 0);
    return r.texture ? r.w / lb_.scale : 0;
}

float OverlayDrawer::text(std::string_view s, float size_ref, float x, float y, Anchor anchor, Rgba c,
                          float wrap_ref, bool bold) {
    int px = static_cast<int>(std::lround(size_ref * lb_.scale));
    // Text under 3 pixels is skipped and reports no height, so a caller that adds the result to
    // its position does not advance for it.
    if (px < 3) return 0;
    int wrap = static_cast<int>(std::lround(wrap_ref * lb_.scale));
    int align = anchor == Anchor::Left ? 0 : anchor == Anchor::Right ? 2 : 1;
    TextCache::Rendered r = text_.get(s, px, wrap, align);
    if (!r.texture) return 0;
    // x goes through the scale, but r.w is already in pixels and is taken off as it is: x 540 at
    // scale 0.5 with the view at 0 is pixel 270, and a centred text 200 pixels wide starts at 170.
    float left = lb_.view.x + x * lb_.scale;
    if (anchor == Anchor::Centre) left -= r.w / 2.0f;
    if (anchor == Anchor::Right) left -= r.w;
    int top = static_cast<int>(std::lround(lb_.view.y + y * lb_.scale));
    SDL_Rect dst{static_cast<int>(std::lround(left)), top, r.w, r.h};
    // Colour and alpha stay set on a texture, and the same one may be drawn again in another
    // colour, so both are set before each copy.
    SDL_SetTextureColorMod(r.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(r.texture, c.a);
    SDL_RenderCopy(renderer_, r.texture, nullptr, &dst);
    if (bold) {  // the one font has no bold face: the same text again, a little to the right
        // The shift grows with the size, 3 pixels at 84, and is at least 1 because the integer
        // division gives 0 below 28.
        dst.x += std::max(1, px / 28);
        SDL_RenderCopy(renderer_, r.texture, nullptr, &dst);
    }
    return r.h / lb_.scale;
}

void OverlayDrawer::draw(const Overlay& overlay, const Letterbox& lb) {
    lb_ = lb;
    SDL_Rect view{lb_.view.x, lb_.view.y, lb_.view.w, lb_.view.h};
    // Keeps everything inside the field, off the letterbox's bars.
    SDL_RenderSetClipRect(renderer_, &view);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Cleared every frame and set again only by draw_boards, so once the boards are gone the width
    // is 0 and on_name_row answers false.
    name_row_ = {};
    if (overlay.boards.shown) draw_boards(overlay);
    if (overlay.notice.shown) draw_notice(overlay.notice);
    if (overlay.rewarded.shown) draw_rewarded(overlay.rewarded, overlay.rewarded_queued, overlay.texts());
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void OverlayDrawer::draw_boards(const Overlay& overlay) {
    constexpr float kX = 120, kWide = kW - 2 * kX, kPad = 48, kLine = 60, kMaxTall = 1500;
    constexpr float kRowGap = 24, kRowTall = 100, kMessage = 56;
    const OverlayCard& card = overlay.boards;
    const NameRow& row = overlay.name_row;
    // Must use the size and wrap the title is drawn with below, or the panel's height would not
    // match its contents.
    float head = text_height(card.title, 64, kWide - 2 * kPad);
    float foot = 64;
    float name_part = kRowGap + kRowTall + (row.message_key.empty() ? 0 : kMessage);
    // As many lines as fit the panel's largest height; the rest are left off.
    int fit = static_cast<int>((kMaxTall - 2 * kPad - head - 24 - name_part - foot) / kLine);
    // With a heading 80 high and no message, 1112 units remain, which is 18 lines; a message takes
    // 56 of them and leaves 17. The inner max keeps the clamp's upper bound from falling below 0
    // when a very tall heading leaves no room, since std::clamp needs its bounds in order.
    int lines = std::clamp(static_cast<int>(overlay.board_lines.size()), 0, std::max(fit, 0));
    float tall = 2 * kPad + head + 24 + lines * kLine + name_part + foot;
    float y = (kH - tall) / 2;
    fill(0, 0, kW, kH, {0, 0, 0, 255});  // the boards cover the game: nothing reads through
    fill(kX, y, kWide, tall, {18, 16, 34, 255});
    fill(kX, y, kWide, 6, {250, 196, 60, 255});
    float at = y + kPad;
    at += text(card.title, 64, kW / 2, at, Anchor::Centre, {255, 255, 255, 255}, kWide - 2 * kPad, true) + 24;
    for (int i = 0; i < lines; ++i, at += kLine) {
        // A long line (a long title, a big score and a world rank) is drawn smaller to stay on the card.
        const std::string& line = overlay.board_lines[i];
        const float room = kWide - 2 * kPad, wide = text_width(line, kBoardLine);
        const float size = wide > room ? std::max(kBoardLineLeast, kBoardLine * room / wide) : kBoardLine;
        text(line, size, kX + kPad, at + (kBoardLine - size) / 2, Anchor::Left, {226, 226, 236, 255});
    }
    draw_name_row(row, kX + kPad, at + kRowGap, kWide - 2 * kPad, kRowTall);
    at += kRowGap + kRowTall;
    if (!row.message_key.empty())
        text(row.say(row.message_key), 40, kX + kPad, at + 10, Anchor::Left, {255, 120, 110, 255}, kWide - 2 * kPad);
    // While the row is in use Overlay::update keeps pushing the card's end on, so a countdown
    // would stand still; the foot shows a hint for the row instead.
    if (row.entry.editing() || row.focused) {
        text(row.say(row.entry.editing() ? "boards.name_typing" : "boards.name_focused"), 36, kW / 2,
             y + tall - kPad - 36, Anchor::Centre, {170, 170, 190, 255});
        return;
    }
    overlay.texts().format_into(line_, "boards.closes_in", {{"seconds", whole_seconds(card.seconds_left)}});
    text(line_, 36, kW / 2, y + tall - kPad - 36, Anchor::Centre, {170, 170, 190, 255});
}

// The name row: a label, then the kept name (or the hint), or while typing the text, the input
// method's composition underlined and a caret.
void OverlayDrawer::draw_name_row(const NameRow& row, float x, float y, float w, float h) {
    // The area for presses is the row itself, without the 4-unit highlight around it.
    name_row_ = {x, y, w, h};
    const bool lit = row.entry.editing() || row.focused;
    // Drawn before the row's face, which covers all but a 4-unit frame.
    if (lit) fill(x - 4, y - 4, w + 8, h + 8, {250, 196, 60, 255});
    fill(x, y, w, h, row.entry.editing() ? Rgba{44, 40, 78, 255} : Rgba{32, 30, 58, 255});
    constexpr float kSize = 44, kInset = 24;
    const float top = y + (h - kSize * 1.25f) / 2;
    float label_w = 0;
    {
        const std::string_view label = row.say("boards.name_label");
        text(label, kSize, x + kInset, top, Anchor::Left, {170, 170, 190, 255});
        label_w = text_width(label, kSize) + 28;
    }
    float left = x + kInset + label_w;
    if (!row.entry.editing()) {
        if (row.name.empty())
            text(row.say("boards.name_hint"), kSize, left, top, Anchor::Left, {250, 210, 110, 255});
        else
            text(row.name, kSize, left, top, Anchor::Left, {255, 255, 255, 255});
        return;
    }
    // A text wider than the row slides left so its end and the caret stay in sight; nothing
    // is drawn past the row's edges.
    const std::string& typed = row.entry.text();
    const std::string& composing = row.entry.composition();
    const float typed_w = text_width(typed, kSize), composing_w = text_width(composing, kSize);
    // Room between the label and the row's right inset, less 10 units for the caret. If it is 486
    // and the typed and composed texts take 536 together, everything moves left by 50; a shorter
    // text does not move.
    const float room = x + w - kInset - 10 - left;
    left -= std::max(0.0f, typed_w + composing_w - room);
    // Starts where the label ends, so text that slid left is cut there instead of running over the
    // label.
    SDL_Rect clip{static_cast<int>(std::lround(lb_.view.x + (x + kInset + label_w) * lb_.scale)),
                  static_cast<int>(std::lround(lb_.view.y + y * lb_.scale)),
                  static_cast<int>(std::lround((w - 2 * kInset - label_w + 12) * lb_.scale)),
                  static_cast<int>(std::lround(h * lb_.scale))};
    SDL_RenderSetClipRect(renderer_, &clip);
    text(typed, kSize, left, top, Anchor::Left, {255, 255, 255, 255});
    left += typed_w;
    if (!composing.empty()) {
        text(composing, kSize, left, top, Anchor::Left, {250, 210, 110, 255});
        fill(left, top + kSize * 1.2f, composing_w, 4, {250, 210, 110, 255});
        left += composing_w;
    }
    fill(left + 2, top, 4, kSize * 1.2f, {255, 255, 255, 255});  // the caret
    SDL_Rect view{lb_.view.x, lb_.view.y, lb_.view.w, lb_.view.h};
    // Back to the field's clip rather than none, because draw may still have the notice and the
    // advert to draw.
    SDL_RenderSetClipRect(renderer_, &view);
}

bool OverlayDrawer::on_name_row(Vec2 ref) const {
    // A width of 0 means no row was drawn. The right and bottom edges are outside.
    return name_row_.w > 0 && ref.x >= name_row_.x && ref.x < name_row_.x + name_row_.w && ref.y >= name_row_.y &&
           ref.y < name_row_.y + name_row_.h;
}

void OverlayDrawer::draw_notice(const OverlayCard& notice) {
    constexpr float kX = 40, kWide = kW - 2 * kX, kPad = 28, kTop = 170;
    float title_h = text_height(notice.title, 52, kWide - 2 * kPad);
    // The 10 is the gap above the detail, counted only when there is one, and matches the offset
    // it is drawn at.
    float detail_h = notice.detail.empty() ? 0 : text_height(notice.detail, 32, kWide - 2 * kPad) + 10;
    fill(kX, kTop, kWide, 2 * kPad + title_h + detail_h, {14, 12, 28, 255});
    float at = kTop + kPad;
    at += text(notice.title, 52, kW / 2, at, Anchor::Centre, {255, 255, 255, 255}, kWide - 2 * kPad, true);
    if (!notice.detail.empty())
        text(notice.detail, 32, kW / 2, at + 10, Anchor::Centre, {200, 200, 215, 255}, kWide - 2 * kPad);
}

void OverlayDrawer::draw_rewarded(const OverlayCard& card, int queued, const TextTable& texts) {
    constexpr float kX = 110, kWide = kW - 2 * kX, kY = 560, kTall = 800, kBarX = kX + 80;
    constexpr float kBarW = kWide - 160, kBarY = kY + kTall - 140, kBarH = 44;
    fill(0, 0, kW, kH, {0, 0, 0, 255});
    fill(kX, kY, kWide, kTall, {30, 26, 60, 255});
    fill(kX, kY, kWide, 8, {250, 196, 60, 255});
    float at = kY + 70;
    // Moves on by the title's real height, so a wrapped title pushes the detail down; the
    // countdown and bar keep fixed places.
    at += text(card.title, 72, kW / 2, at, Anchor::Centre, {255, 255, 255, 255}, kWide - 80, true) + 16;
    text(card.detail, 52, kW / 2, at, Anchor::Centre, {250, 210, 110, 255}, kWide - 80);
    texts.format_into(line_, "advert.reward_in", {{"seconds", whole_seconds(card.seconds_left)}});
    text(line_, 80, kW / 2, kY + 380, Anchor::Centre, {255, 255, 255, 255}, kWide - 80, true);
    fill(kBarX, kBarY, kBarW, kBarH, {70, 64, 110, 255});
    // progress() stays within 0 to 1, so the bar cannot outgrow its 700-unit track: with 5 of 20
    // seconds left it is 0.75, or 525 units.
    fill(kBarX, kBarY, kBarW * static_cast<float>(card.progress()), kBarH, {250, 196, 60, 255});
    if (queued > 0) {
        texts.format_into(line_, "advert.queued", {{"count", queued}});
        text(line_, 40, kX + kWide - 30, kY + 24, Anchor::Right, {200, 200, 220, 255});
    }
}

namespace {

// The watching bar's buttons across the bottom of the field, in reference units.
constexpr float kBarTop = 1730, kButtonY = 1760, kButtonW = 240, kButtonH = 140, kButtonGap = 24;
// Centres four buttons on 540: two buttons and one and a half gaps lie left of it, giving left
// edges 24, 288, 552 and 816, with 24 units free at both sides.
float button_x(int i) { return 540 - 2 * kButtonW - 1.5f * kButtonGap + i * (kButtonW + kButtonGap); }

}  // namespace

// Takes 20 units above and below the buttons too, and splits each gap between its neighbours: the
// first button answers from x 12 up to 276, where the second begins.
OverlayDrawer::WatchButton OverlayDrawer::watch_button_at(Vec2 p) {
    if (p.y < kButtonY - 20 || p.y > kButtonY + kButtonH + 20) return WatchButton::None;
    for (int i = 0; i < 4; ++i)
        if (p.x >= button_x(i) - kButtonGap / 2 && p.x < button_x(i) + kButtonW + kButtonGap / 2)
            return static_cast<WatchButton>(i + 1);
    return WatchButton::None;
}

void OverlayDrawer::draw_watch_bar(const WatchBar& bar, const Letterbox& lb) {
    lb_ = lb;
    const Rgba shade{6, 8, 24, 200}, face{40, 60, 130, 235}, lit{250, 200, 70, 255}, white{255, 255, 255, 255};
    // The title: what is playing, and that it is a replay.
    fill(190, 122, 700, 72, shade);  // under the heads-up counters, over the field
    text(bar.title, 40, 540, 134, Anchor::Centre, white);
    fill(0, kBarTop - 30, 1080, 1920 - kBarTop + 30, shade);
    fill(60, kBarTop - 8, 960, 12, Rgba{90, 100, 140, 255});
    fill(60, kBarTop - 8, 960 * std::clamp(bar.progress, 0.0f, 1.0f), 12, lit);
    // Indexed by the speed itself, hence the blanks at 0 and 3; the clamp below keeps the index
    // within 1 to 4.
    static const char* kSpeeds[] = {"", "×1", "×2", "", "×4"};
    // The order must follow WatchButton after None, since watch_button_at turns a button's
    // position into that enum. An ended replay shows its own label even if it is also paused.
    const std::string_view labels[4] = {bar.texts.get(bar.ended    ? "watch.ended"
                                                      : bar.paused ? "watch.resume"
                                                                   : "watch.pause"),
                                        kSpeeds[std::clamp(bar.speed, 1, 4)], bar.texts.get("watch.again"),
                                        bar.texts.get("common.back")};
    for (int i = 0; i < 4; ++i) {
        fill(button_x(i), kButtonY, kButtonW, kButtonH, face);
        text(labels[i], 58, button_x(i) + kButtonW / 2, kButtonY + 36, Anchor::Centre, i == 1 ? lit : white, 0, true);
    }
}

}  // namespace hs::desktop
