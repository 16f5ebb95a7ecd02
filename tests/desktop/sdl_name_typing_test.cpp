// The boards card's name row driven by the window's own events, as the app hands them over
// before the game's input: a tap on the row starts typing, text and an input method's
// composition reach it, Backspace deletes whole characters, Enter keeps, Escape cancels, and
// Tab then Enter starts it without a pointer. Drawn on a software renderer to place the row.
#include "backends/desktop/overlay_name_input.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backends/desktop/overlay.h"
#include "backends/desktop/overlay_draw.h"
#include "backends/headless/headless.h"
#include "backends/sdl/letterbox.h"
#include "backends/sdl/pointer_input.h"
#include "backends/sdl/text.h"
#include "platform/engine.h"

namespace hs::desktop {
namespace {

// Sends hand-made SDL events through the typing's handle and checks its answer: true when the
// event was taken for the name, false when it is left to the card or the advert over it. The
// fixture draws the overlay into an in-memory surface, and that draw settles the row's area, so a
// draw has to come before a tap at the row is built. One Overlay is shared: the events change its
// name row and the drawer reads it. An accepted name leaves through the row's keep callback and
// lands in kept.
constexpr int kW = 360, kH = 640;

SDL_Event key(SDL_Keycode sym) {
    // Zeroed, so the event carries no modifier keys, just the key symbol set below.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event text_input(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copying one byte less than the buffer leaves the last zero of the cleared event in place, so
    // even an overlong string stays terminated.
    std::strncpy(e.text.text, s, sizeof e.text.text - 1);
    return e;
}

SDL_Event composing(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, s, sizeof e.edit.text - 1);
    return e;
}

class NameTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        std::string error;
        font = sdl::find_font_file(&error);  // without one the card draws no text: the row is still placed
        if (!font.empty()) {
            ASSERT_EQ(TTF_Init(), 0);
        }
        text = std::make_unique<sdl::TextCache>(renderer, font);
        drawer = std::make_unique<OverlayDrawer>(renderer, *text);
        engine = headless::make_engine();
        // Built on the engine's input, so the engine has to exist before it and go after it.
        pointer = std::make_unique<sdl::PointerInput>(nullptr, engine->input());
        // The same letterbox serves the pointer, the drawing and tap(), so a reference point means
        // one place to all three.
        pointer->set_letterbox(lb);
        overlay.name_row.name = "Ann";
        // Records each name handed over, so a test can tell one call from two or from none.
        overlay.name_row.keep = [this](const std::string& n) { kept.push_back(n); };
        overlay.boards.show("排行榜", "", 0, 5);
        overlay.update(0);
        typing = std::make_unique<NameTyping>(overlay, *drawer, *pointer);
        // Without this first draw tap_row() would have no area to aim at.
        draw();
    }
    void TearDown() override {
        // Taken down in the reverse of the order of building: the typing was given the drawer and
        // the pointer, the drawer the text cache, and the cache the renderer. TTF_Quit comes last,
        // under the same condition as TTF_Init.
        typing.reset();
        pointer.reset();
        engine.reset();
        drawer.reset();
        text.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        if (!font.empty()) TTF_Quit();
    }
    void draw() { drawer->draw(overlay, lb); }
    // A finger down at a point in reference units.
    SDL_Event tap(float x, float y) const {
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        // SDL gives finger positions as fractions of the window, so the reference point goes to
        // pixels first and is then divided by the window's size. With a scale of 1/3 and no left
        // margin, x = 540 becomes pixel 180 and then 0.5.
        e.tfinger.x = (lb.view.x + x * lb.scale) / kW;
        e.tfinger.y = (lb.view.y + y * lb.scale) / kH;
        return e;
    }
    SDL_Event tap_row() const {
        OverlayDrawer::Area a = drawer->name_row();
        return tap(a.x + a.w / 2, a.y + a.h / 2);
    }
    bool send(const SDL_Event& e) {
        bool taken = typing->handle(e);
        // Redrawn after each event, so the next tap_row() aims at the row as it now stands.
        draw();
        return taken;
    }

    sdl::Letterbox lb = sdl::fit_letterbox(kW, kH);
    std::string font;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<sdl::TextCache> text;
    std::unique_ptr<OverlayDrawer> drawer;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<sdl::PointerInput> pointer;
    Overlay overlay;
    std::unique_ptr<NameTyping> typing;
    std::vector<std::string> kept;
};

TEST_F(NameTypingTest, ATapOnTheRowTypesAndEnterKeepsTheName) {
    OverlayDrawer::Area a = drawer->name_row();
    ASSERT_GT(a.w, 0) << "the boards card draws its name row";
    EXPECT_TRUE(send(tap_row()));
    ASSERT_TRUE(overlay.name_row.entry.editing());
    EXPECT_TRUE(SDL_IsTextInputActive());
    // Typing starts from the present name, so three deletions empty "Ann".
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(send(key(SDLK_BACKSPACE)));
    EXPECT_TRUE(send(text_input("小")));
    EXPECT_TRUE(send(composing("ji")));
    EXPECT_TRUE(send(key(SDLK_RETURN))) << "Enter while composing is the input method's";
    EXPECT_TRUE(overlay.name_row.entry.editing());
    // An empty composition ends it, which gives the later Enter back to the row.
    EXPECT_TRUE(send(composing("")));
    EXPECT_TRUE(send(text_input("鸡🐔")));
    // The last character takes four bytes in UTF-8; deleting a single byte would leave a broken
    // string instead of the two characters expected below.
    EXPECT_TRUE(send(key(SDLK_BACKSPACE)));
    EXPECT_EQ(overlay.name_row.entry.text(), "小鸡");
    EXPECT_TRUE(send(key(SDLK_RETURN)));
    EXPECT_FALSE(overlay.name_row.entry.editing());
    EXPECT_FALSE(SDL_IsTextInputActive());
    // One entry exactly: the Enter pressed during the composition handed nothing over.
    EXPECT_EQ(kept, std::vector<std::string>{"小鸡"});
    EXPECT_EQ(overlay.name_row.name, "小鸡");
    EXPECT_FALSE(send(key(SDLK_RETURN))) << "once kept, Enter is the card's again";
}

TEST_F(NameTypingTest, EscapeCancelsAndATapElsewhereDoesToo) {
    ASSERT_TRUE(send(tap_row()));
    // Goes after "Ann" in the entry; the name itself stays as it was until Enter.
    EXPECT_TRUE(send(text_input("Bob")));
    EXPECT_TRUE(send(key(SDLK_ESCAPE)));
    EXPECT_FALSE(overlay.name_row.entry.editing());
    EXPECT_EQ(overlay.name_row.name, "Ann");
    EXPECT_FALSE(send(key(SDLK_ESCAPE))) << "the next Escape closes the card, as before";

    ASSERT_TRUE(send(tap_row()));
    EXPECT_TRUE(send(tap(540, 40))) << "a tap off the row while typing only ends the typing";
    EXPECT_FALSE(overlay.name_row.entry.editing());
    EXPECT_FALSE(send(tap(540, 40))) << "and a tap off the row after is the card's: it closes";
    EXPECT_TRUE(kept.empty());
}

TEST_F(NameTypingTest, ARefusedNameShowsWhyAndTypingGoesOn) {
    ASSERT_TRUE(send(tap_row()));
    // A control character, which makes the entry "Ann" plus a tab and has it refused on Enter.
    send(text_input("\t"));
    EXPECT_TRUE(send(key(SDLK_RETURN)));
    EXPECT_EQ(overlay.name_row.message_key, "boards.name_control");
    EXPECT_TRUE(overlay.name_row.entry.editing());
    EXPECT_TRUE(kept.empty());
    // Takes the tab off again, so the second Enter finds plain "Ann" and keeps it, though it
    // equals the old name.
    send(key(SDLK_BACKSPACE));
    send(key(SDLK_RETURN));
    EXPECT_EQ(kept, std::vector<std::string>{"Ann"});
}

TEST_F(NameTypingTest, TabFocusesTheRowAndEnterStartsTyping) {
    EXPECT_FALSE(send(key(SDLK_RETURN))) << "without the focus, Enter is the card's";
    EXPECT_TRUE(send(key(SDLK_TAB)));
    EXPECT_TRUE(overlay.name_row.focused);
    EXPECT_TRUE(send(key(SDLK_RETURN)));
    EXPECT_TRUE(overlay.name_row.entry.editing());
    EXPECT_EQ(overlay.name_row.entry.text(), "Ann");
}

TEST_F(NameTypingTest, AnAdvertOverTheCardPausesTheTypingAndItTakesUpAgain) {
    ASSERT_TRUE(send(tap_row()));
    // No event has told the typing of the advert; it finds out while handling the next one, and
    // turns SDL's text input off then.
    overlay.rewarded.show("免费金币", "", 0, 3);
    EXPECT_FALSE(send(text_input("x"))) << "the advert's, not the row's";
    EXPECT_FALSE(SDL_IsTextInputActive());
    overlay.rewarded.hide();
    // No second tap is needed: this event both resumes the typing and is entered. "Anny" shows
    // that the entry outlived the pause and that the "x" did not reach it.
    EXPECT_TRUE(send(text_input("y")));
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(overlay.name_row.entry.text(), "Anny");
}

TEST_F(NameTypingTest, NothingIsTakenWhileTheBoardsAreDown) {
    // Built while the row is on screen, so the same spot is tried once the boards are gone.
    const SDL_Event row = tap_row();
    overlay.boards.hide();
    overlay.update(1);
    EXPECT_FALSE(send(row));
    EXPECT_FALSE(send(key(SDLK_TAB)));
    EXPECT_FALSE(send(text_input("x")));
    EXPECT_FALSE(overlay.name_row.entry.editing());
}

// A board line as long as English makes it (a long title, a seven-digit score, a world rank) is
// drawn smaller to stay on the card: nothing lands in the black margin beside it.
TEST_F(NameTypingTest, ALongBoardLineStaysOnTheCard) {
    if (font.empty()) GTEST_SKIP() << "no font: the card draws no text";
    for (const char* line : {"Endless Score   1234567   World #12345", "关卡分数   1234567   世界第12345名"}) {
        overlay.board_lines = {line, "Levels Reached   32"};
        draw();
        // The card spans 120 to 960 reference units across; the margins beside it stay black.
        const int card_right = static_cast<int>(lb.view.x + 960 * lb.scale) + 1;
        // One pixel of slack on either side allows for rounding. At a scale of 1/3 with no left
        // margin the bounds are 321 and 39.
        const int card_left = static_cast<int>(lb.view.x + 120 * lb.scale) - 1;
        int lit = 0;
        // The pitch counts bytes, hence the division by 4 for 32-bit pixels; the mask leaves out
        // alpha, so opaque black counts as unlit.
        const auto* px = static_cast<const Uint32*>(surface->pixels);
        for (int y = lb.view.y; y < lb.view.y + lb.view.h; ++y)
            for (int x = lb.view.x; x < lb.view.x + lb.view.w; ++x)
                if ((x > card_right || x < card_left) && (px[y * (surface->pitch / 4) + x] & 0xFFFFFF) != 0) ++lit;
        EXPECT_EQ(lit, 0) << line;
    }
}

}  // namespace
}  // namespace hs::desktop
