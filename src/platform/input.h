// Touches, drags and the back key. Backends push raw events between frames in screen
// coordinates (UI reference units 1080 x 1920, origin top left, y down; the mouse is touch
// id 0); process(), at frame step 2, applies them in order. A press goes to the topmost
// UI control under it (ui.h), else to the object whose trigger shape is under it:
// on_pointer_down once, on_drag every frame while held, on_pointer_up on release. Clicks
// do not depend on the time scale.
//
// Keys and game pads come in through the same path. A held direction steers: it drags the
// steer target (the craft) with a touch of its own, as a finger would, while the game runs.
// Otherwise directions move a focus among the buttons a press could reach; submit clicks the
// focused one, and a shortcut clicks the shown button that names it ("pause", "rocket").
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace hs {

class Engine;
class Canvas;
class Button;
class ScrollView;
class Component;

// Something shown over the whole game that takes every touch and key while it is up (a
// full-screen card, say). While covering() is true the game gets nothing: a press goes to
// press(), the back key and submit go to dismiss(), other keys and shortcuts are dropped,
// held touches end without a click and a held direction lets go.
class InputCover {
public:
    virtual ~InputCover() = default;
    virtual bool covering() const = 0;
    virtual void press(Vec2 screen) = 0;
    virtual void dismiss() = 0;
};

// Focus moves: the four directions, and Tab's reading order.
enum class NavKey { Up, Down, Left, Right, Next, Previous };

// One input event as the input layer applied it to the game (a replay records these).
struct HeardInput {
    enum class Kind : uint8_t {
        Down, Move, Up, Back, Key, Steer, Navigate, Submit, Shortcut,
        PressShortcut,  // a shortcut pressed at once, from outside a frame
        Message,        // a host message, queued for the frame's step 2
        Cover,          // the cover went up (id bit 0) or down; bit 1: outside a frame
        Click,          // a tool clicked the button at path `text` (the headless driver)
        Tool,           // a tool's switch `text` turned on (id 1) or off (level validation's)
    };
    HeardInput(Kind k, int i = 0, Vec2 v = {}, std::string_view t = {}, std::string_view o = {},
               std::string_view m = {})
        : kind(k), id(i), value(v), text(t), object(o), method(m) {}
    Kind kind;
    int id;                                 // touch id, key, NavKey, cover state
    Vec2 value;                             // screen point, steering direction
    std::string_view text, object, method;  // shortcut name, path or message text; a message's receiver
};

// Hears the input the game gets, in the order it gets it (a replay's recorder). Events
// queued by backends are heard as step 2 applies them, without those a cover took; a
// shortcut pressed at once, a host message and a tool's click are heard when they come.
class InputListener {
public:
    virtual ~InputListener() = default;
    virtual void heard(const HeardInput& event) = 0;
};

struct Pointer {
    int id = -1;
    Vec2 screen;  // UI reference units, y down
    Vec3 world;   // through the engine's camera, z 0
    bool down = false;
};

class Input {
public:
    static constexpr int kMaxTouches = 10;
    // How far (reference units) a press inside a scroll view moves before it scrolls
    // instead of pressing the button under it.
    static constexpr float kDragThreshold = 12.0f;
    // The steering touch's id, and how fast it moves at full tilt (reference units per
    // second: across the screen in about two thirds of a second, a quick finger).
    static constexpr int kSteerId = 100;
    static constexpr float kSteerSpeed = 1600.0f;

    explicit Input(Engine& engine);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // --- Backend side: raw events, queued until the next process().
    void touch_down(int id, Vec2 screen);
    void touch_move(int id, Vec2 screen);
    void touch_up(int id);
    void back();
    // The keyboard keys the game reads itself (desktop builds; phones have none).
    enum class Key { Space };
    void key_down(Key key);
    // Keys and pads. steer() sets the held direction (screen axes, x right, y down; longer
    // than 1 is cut to 1, {0, 0} lets go); the others are queued like touches.
    void steer(Vec2 direction);
    void navigate(NavKey key);
    void submit();
    void shortcut(std::string_view name);
    // Clicks the shown button whose shortcut is `name` at once (outside a frame, e.g. when
    // the window loses focus); false when no such button can be pressed now, as while a
    // cover is up: it takes every press.
    bool press_shortcut(std::string_view name);
    // Frame step 2: applies the queued events, then delivers drags and press states.
    void process();
    // After the frame's updates and sequences: the focus follows the panels they opened or
    // closed, so the ring drawn is on the button the next key acts on.
    void settle_focus() { keep_focus(); }

    // Who hears the input (nullptr: nobody). Not owned.
    void set_listener(InputListener* listener) { listener_ = listener; }
    InputListener* listener() const { return listener_; }
    void tell(const HeardInput& e) {
        if (listener_) listener_->heard(e);
    }
    // A tool's click on a button it names by path, heard like input.
    void click(Button& button, std::string_view path);
    // The held steering direction, as steer() last set it.
    Vec2 steer_direction() const { return steer_; }
    // Replaying: the cover is whatever cover_script() says, and no cover is asked. The script
    // holds, for the next process(), the cover's state before the n-th queued event (n equal
    // to the count: after the last); set_cover_now() changes it at once, outside a frame.
    void set_replaying(bool on);
    bool replaying() const { return replaying_; }
    void cover_script(uint32_t before_event, bool covered) { cover_script_.push_back({before_event, covered}); }
    void set_cover_now(bool covered);

    // --- Game side. touch(i) lists the touches held, oldest first, and for one frame the
    // ones released in it (down false); touch(i) out of range is a released, id -1 pointer.
    int touch_count() const { return count_; }
    const Pointer& touch(int i) const;
    bool any_touch_down() const;
    // True during the frame after a back press.
    bool back_pressed() const { return back_pressed_; }
    // The same, but only for the first handler that asks: one press goes back one step, so a
    // panel that the press closes does not show what lies under it to a second handler.
    bool take_back() {
        bool b = back_pressed_;
        back_pressed_ = false;
        return b;
    }
    // True during the frame after the key went down.
    bool key_pressed(Key key) const { return (keys_pressed_ >> static_cast<int>(key)) & 1u; }

    // The object a held direction drags (it gets on_pointer_down, on_drag, on_pointer_up
    // like a touch on its trigger shape); nullptr for none. Steering runs while it is shown
    // and the game runs (time scale above 0); directions move the focus otherwise.
    void set_steer_target(SceneObject* target) { steer_target_ = ObjectRef(target); }
    const SceneObject* steer_target() const { return steer_target_.get(); }
    bool steering() const;
    // The button to draw the focus ring on: set once keys or a pad are in use and while they
    // are not steering; nullptr otherwise (a touch hides it).
    Button* focused() const;

    // The topmost control (Button, ScrollView, or Image that takes touches) under a screen
    // point, or nullptr; what a press there would hit.
    Component* control_at(Vec2 screen) const;

    // What covers the game while it says so; held weakly, so a cover that is gone covers
    // nothing. nullptr: none.
    void set_cover(std::weak_ptr<InputCover> cover) { cover_ = std::move(cover); }
    // True while the cover takes the input (as of the last process()).
    bool covered() const { return covered_; }

    // Shown canvases, kept by Canvas itself.
    void add_canvas(Canvas& canvas);
    void remove_canvas(Canvas& canvas);

private:
    enum class Kind { Down, Move, Up, Back, KeyDown, Navigate, Submit, Shortcut };
    struct Event {
        Kind kind;
        int id;  // a touch's id; a shortcut's name index; for a key, 1 when keys were in use
        Vec2 screen;
        NavKey key = NavKey::Next;
    };
    // A button a press could reach now, or once its scroll view brings it into view, at its
    // rectangle's centre (screen units).
    struct Candidate {
        Button* button;
        Vec2 centre;
        bool in_view;
    };
    // A held (or just released) touch and what its press went to.
    struct Touch {
        Pointer pointer;
        Vec2 press_screen;
        Ref<Button> button;      // pressed on this button
        Ref<ScrollView> scroll;  // pressed inside this scroll view's viewport
        ObjectRef canvas;        // the canvas of button and scroll
        ObjectRef target;        // pressed on this object's trigger shape
        bool scrolling = false;  // the scroll view has the drag
    };
    struct Hit {
        Component* control = nullptr;
        ScrollView* scroll = nullptr;         // the innermost scroll view around the point
        const SceneObject* canvas = nullptr;  // the canvas they lie on
    };

    Touch* find(int id);
    void press(int id, Vec2 screen);
    void move(Touch& t, Vec2 screen);
    void release(Touch& t, bool may_click);
    void start_scrolling(Touch& t);
    void deliver_drags();
    void refresh_pressed();
    Hit hit_test(Vec2 screen) const;
    void hit_walk(const SceneObject& canvas, const SceneObject& obj, Vec2 point, Hit& hit,
                  ScrollView* scroll) const;
    float scroll_local_y(const Touch& t, const ScrollView& view) const;

    // Keys and pads (focus.cpp).
    void update_steering();
    void keep_focus();
    void collect_candidates();
    void collect_walk(const SceneObject& canvas, const SceneObject& obj, ScrollView* scroll);
    bool reachable(const Button& b, Vec2* centre) const;
    Vec2 centre_of(const Button& b) const;
    void set_focus(Button* b);
    // acting: the key was to act when it came (navigate(), submit()); otherwise it only brings
    // the ring back.
    void move_focus(NavKey key, bool acting);
    void focus_first();
    void remember_opener(Button& b);
    bool return_to_opener();
    void do_submit(bool acting);
    Button* shortcut_button(std::string_view name);

    // Hands one event to the cover when it covers; true when it took it.
    bool to_cover(const Event& e, std::size_t index);
    // Asks the cover (or the replay's script, before the index-th event) whether it is up.
    void refresh_cover(std::size_t index = 0);
    void cover_changed(bool was);
    void tell_event(const Event& e);

    struct CoverStep {
        uint32_t before_event;
        bool covered;
    };

    Engine& engine_;
    InputListener* listener_ = nullptr;
    bool replaying_ = false;
    std::vector<CoverStep> cover_script_;
    Vec2 steer_told_;  // the steering direction the listener last heard
    std::weak_ptr<InputCover> cover_;
    bool covered_ = false;
    std::vector<Event> events_;
    std::array<Touch, kMaxTouches> touches_{};
    int count_ = 0;
    bool back_pressed_ = false;
    unsigned keys_pressed_ = 0;  // one bit per Key
    std::vector<Canvas*> canvases_;

    ObjectRef steer_target_;
    Vec2 steer_;
    // Keys or a pad are the way in: from launch until the first touch, and again after a key
    // once a touch has been used. While they are, the focus is kept and a key acts on it.
    bool keys_used_ = true;
    bool key_seen_ = false;        // some key or pad press has come: only then is a ring drawn
    bool show_focus_ = false;      // the focus ring is wanted (not hidden by steering)
    double focus_retry_at_ = 0;    // unscaled time at which to look again for a button to focus
    Ref<Button> focus_;
    Ref<Button> pressed_;                      // the button submit last clicked
    std::vector<Ref<Button>> openers_;         // buttons that opened the panels now open, the last on top
    std::vector<Candidate> candidates_;        // scratch, reused
    std::vector<std::string> shortcuts_;       // names of queued shortcut events, in order
};

}  // namespace hs
