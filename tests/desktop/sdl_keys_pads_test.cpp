// The desktop's keys and game controllers into the engine's input: SDL events made up here
// (and a virtual controller plugged in through SDL) drive steering, the focus, submit, the back
// key and the shortcuts of a headless engine.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/sdl/key_pad_input.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace hs::sdl {
namespace {

// Input reaches a KeyPadInput in two ways: the key tests hand a filled-in SDL_Event straight to
// handle(), while the controller test changes a virtual joystick and lets pump() pass on what SDL
// queued. Either way it ends in the Input of a headless engine, which acts on it when frames()
// runs the engine in fixed steps. Results are then read from the fixture's clicks and craft_at,
// the focused button and the touch count. So a test sends its events first, runs at least one
// frame, and only then checks what they did.
constexpr float kStep = 1.0f / 60;

// Steering arrives as a drag, so the pointer's screen position stands for the craft's; the object
// itself is not moved here. The pointer must be set before the first drag, as on_drag writes
// through it unchecked.
struct Follow : Component {
    Vec2* at = nullptr;
    void on_drag(const Pointer& p) override { *at = p.screen; }
};

class KeysPadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No window has the focus in this test, and SDL by default drops joystick events for an
        // application in the background.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        register_ui_types();
        register_type<Follow>("KeysPadsTestFollow");
        engine = headless::make_engine();
        keys = std::make_unique<KeyPadInput>(engine->input());
        SceneObject& canvas = engine->create("Canvas");
        canvas.add<Canvas>();
        // Canvas y points up, so moving the focus down goes Top, Pause, Rocket. Top has an empty
        // shortcut, so it is reached through the focus.
        for (auto [name, y, shortcut] : {std::tuple{"Top", 300.0f, ""}, std::tuple{"Pause", 0.0f, "pause"},
                                         std::tuple{"Rocket", -300.0f, "rocket"}}) {
            SceneObject& o = engine->create(name, &canvas);
            o.set_local_position({0, y, 0});
            o.add<UIRect>()->size = {300, 120};
            Button& b = *o.add<Button>();
            b.shortcut = shortcut;
            // The name is copied into the listener, which outlives this pass of the loop.
            b.add_listener([this, n = std::string(name)] { clicks.push_back(n); });
        }
        craft = &engine->create("Craft");
        craft->add<Follow>()->at = &craft_at;
        start = engine->camera.world_to_screen(craft->position());
    }
    void TearDown() override {
        // The keys were built on the engine's input, so they go before it.
        keys.reset();
        engine.reset();
    }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    void key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        bool taken = keys->handle(e);
        // Only a press has to be reported as taken; the result for a release is not checked.
        if (down) {
            EXPECT_TRUE(taken) << SDL_GetKeyName(sym);
        }
    }
    // Press and release both arrive before the one frame that handles them.
    void tap(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        key(sym, true, mod);
        key(sym, false, mod);
        frames();
    }
    std::string focused() {
        Button* b = engine->input().focused();
        return b ? b->object().name() : "";
    }
    // Every SDL event waiting, through the keys and pads.
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) keys->handle(e);
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<KeyPadInput> keys;
    SceneObject* craft = nullptr;
    Vec2 craft_at, start;
    std::vector<std::string> clicks;
};

TEST_F(KeysPadsTest, ArrowsAndWasdSteerWhileHeld) {
    engine->input().set_steer_target(craft);
    struct Case {
        SDL_Keycode a, b;  // held together
        Vec2 way;
    };
    // One over the square root of two: two keys at right angles steer no faster than one. Screen y
    // grows downwards, so W gives the negative y.
    const float d = 0.70710678f;
    for (Case c : {Case{SDLK_RIGHT, SDLK_UNKNOWN, {1, 0}}, Case{SDLK_a, SDLK_UNKNOWN, {-1, 0}},
                   Case{SDLK_w, SDLK_d, {d, -d}}, Case{SDLK_DOWN, SDLK_UP, {0, 0}}}) {
        SCOPED_TRACE(SDL_GetKeyName(c.a));
        key(c.a, true);
        if (c.b != SDLK_UNKNOWN) key(c.b, true);
        frames();  // the press lands where the craft is
        Vec2 from = craft_at;
        frames(6);
        Vec2 moved = craft_at - from;
        // Six steps of 1/60 s make a tenth of kSteerSpeed along a single axis; opposite keys
        // cancel to no movement at all.
        EXPECT_NEAR(moved.x, c.way.x * 6 * Input::kSteerSpeed * kStep, 0.01f);
        EXPECT_NEAR(moved.y, c.way.y * 6 * Input::kSteerSpeed * kStep, 0.01f);
        key(c.a, false);
        if (c.b != SDLK_UNKNOWN) key(c.b, false);
        frames(2);
        EXPECT_EQ(engine->input().touch_count(), 0) << "let go with the keys";
    }
}

TEST_F(KeysPadsTest, KeysMoveTheFocusPressItAndTriggerShortcuts) {
    tap(SDLK_UP);  // nothing above: the ring shows where the focus starts
    EXPECT_EQ(focused(), "Top");
    tap(SDLK_s);
    EXPECT_EQ(focused(), "Pause");
    tap(SDLK_TAB);
    EXPECT_EQ(focused(), "Rocket");
    tap(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_EQ(focused(), "Pause");
    tap(SDLK_RETURN);
    tap(SDLK_r);
    tap(SDLK_p);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Pause", "Rocket", "Pause"}));
    key(SDLK_ESCAPE, true);
    frames();
    EXPECT_TRUE(engine->input().back_pressed());

    SDL_Event other{};
    other.type = SDL_KEYDOWN;
    other.key.keysym.sym = SDLK_F11;
    EXPECT_FALSE(keys->handle(other)) << "F11 is the window's";
}

// Enter and Space both press the focused button; only Space is also the host's custom-reward
// key, so confirming a menu with Enter pays no coins.
TEST_F(KeysPadsTest, EnterPressesTheFocusWithoutTheRewardKey) {
    struct Case {
        SDL_Keycode sym;
        bool reward_key;
    };
    for (Case c : {Case{SDLK_RETURN, false}, Case{SDLK_KP_ENTER, false}, Case{SDLK_SPACE, true}}) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        clicks.clear();
        tap(SDLK_UP);
        std::string ring = focused();
        key(c.sym, true);
        frames();
        EXPECT_EQ(engine->input().key_pressed(Input::Key::Space), c.reward_key);
        key(c.sym, false);
        frames();
        EXPECT_EQ(clicks, std::vector<std::string>{ring});
    }
}

// A virtual controller plugged in while running: opened on the event, its buttons and stick
// work, and pulling it out lets go of what it held.
TEST_F(KeysPadsTest, AControllerPluggedInSteersNavigatesAndLetsGoWhenPulledOut) {
    pump();
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    SDL_JoystickUpdate();
    pump();
    ASSERT_EQ(keys->pads(), 1);
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(stick, nullptr);
    auto button = [&](SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(stick, b, 1);
        SDL_JoystickUpdate();
        pump();
        SDL_JoystickSetVirtualButton(stick, b, 0);
        SDL_JoystickUpdate();
        pump();
        frames();
    };

    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the first press moves on from Top
    EXPECT_EQ(focused(), "Pause");
    button(SDL_CONTROLLER_BUTTON_A);
    button(SDL_CONTROLLER_BUTTON_Y);
    button(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Pause", "Rocket", "Pause"}));
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickUpdate();
    pump();
    frames();
    EXPECT_TRUE(engine->input().back_pressed());

    // Half tilt to the left steers at half speed; a tilt inside the dead zone does nothing.
    engine->input().set_steer_target(craft);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -(KeyPadInput::kDeadZone * 32767) / 2);
    SDL_JoystickUpdate();
    pump();
    frames(3);
    EXPECT_EQ(engine->input().touch_count(), 0);
    const float half = KeyPadInput::kDeadZone + (1 - KeyPadInput::kDeadZone) / 2;
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(-half * 32767));
    SDL_JoystickUpdate();
    pump();
    frames();
    Vec2 from = craft_at;
    frames(6);
    EXPECT_NEAR(craft_at.x - from.x, -0.5f * 6 * Input::kSteerSpeed * kStep, 1.0f);

    SDL_JoystickDetachVirtual(index);
    SDL_JoystickUpdate();
    pump();
    frames(2);
    EXPECT_EQ(keys->pads(), 0);
    EXPECT_EQ(engine->input().touch_count(), 0) << "the stick let go when pulled out";
}

}  // namespace
}  // namespace hs::sdl
