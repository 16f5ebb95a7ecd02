// Touches, drags and the back key. Backends push raw events between frames in screen
// coordinates (UI reference units 1080 x 1920, origin top left, y down; the mouse is touch
// id 0); process(), at frame step 2, applies them in order. A press goes to the topmost
// UI control under it (ui.h), else to the object whose trigger shape is under it:
// on_pointer_down once, on_drag every frame while held, on_pointer_up on release. Clicks
// do not depend on the time scale.
#pragma once

#include <array>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace hs {

class Engine;
class Canvas;
class Button;
class ScrollView;
class Component;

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
    // Frame step 2: applies the queued events, then delivers drags and press states.
    void process();

    // --- Game side. touch(i) lists the touches held, oldest first, and for one frame the
    // ones released in it (down false); touch(i) out of range is a released, id -1 pointer.
    int touch_count() const { return count_; }
    const Pointer& touch(int i) const;
    bool any_touch_down() const;
    // True during the frame after a back press.
    bool back_pressed() const { return back_pressed_; }
    // True during the frame after the key went down.
    bool key_pressed(Key key) const { return (keys_pressed_ >> static_cast<int>(key)) & 1u; }

    // The topmost control (Button, ScrollView, or Image that takes touches) under a screen
    // point, or nullptr; what a press there would hit.
    Component* control_at(Vec2 screen) const;

    // Shown canvases, kept by Canvas itself.
    void add_canvas(Canvas& canvas);
    void remove_canvas(Canvas& canvas);

private:
    enum class Kind { Down, Move, Up, Back, KeyDown };
    struct Event {
        Kind kind;
        int id;
        Vec2 screen;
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

    Engine& engine_;
    std::vector<Event> events_;
    std::array<Touch, kMaxTouches> touches_{};
    int count_ = 0;
    bool back_pressed_ = false;
    unsigned keys_pressed_ = 0;  // one bit per Key
    std::vector<Canvas*> canvases_;
};

}  // namespace hs
