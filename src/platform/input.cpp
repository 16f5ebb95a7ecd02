#include "platform/input.h"

#include <algorithm>
#include <cmath>

#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace hs {

Input::Input(Engine& engine) : engine_(engine) {
    events_.reserve(64);
    cover_script_.reserve(4);
    canvases_.reserve(8);
    candidates_.reserve(32);
    shortcuts_.reserve(4);
}

Input::~Input() = default;

namespace {

// Touch points are kept to whole eighths of a reference unit, far finer than a pixel, so that
// a replay stores each in a few bits and plays back the very value the game saw.
Vec2 eighths(Vec2 p) {
    auto q = [](float v) { return std::isfinite(v) ? std::round(std::clamp(v, -1e6f, 1e6f) * 8.0f) / 8.0f : 0.0f; };
    return {q(p.x), q(p.y)};
}

}  // namespace

void Input::touch_down(int id, Vec2 screen) {
    screen = eighths(screen);
    events_.push_back({Kind::Down, id, screen});
    keys_used_ = show_focus_ = false;  // a touch or the mouse: the focus ring goes
}
void Input::touch_move(int id, Vec2 screen) { events_.push_back({Kind::Move, id, eighths(screen)}); }
void Input::touch_up(int id) { events_.push_back({Kind::Up, id, {}}); }
// The back key is a key: it shows the ring on what it opens, but does not bring keys back
// after a touch (a phone's back button comes here too).
void Input::back() {
    events_.push_back({Kind::Back, 0, {}});
    key_seen_ = true;
}
void Input::key_down(Key key) { events_.push_back({Kind::KeyDown, static_cast<int>(key), {}}); }

const Pointer& Input::touch(int i) const {
    static const Pointer none;
    return i >= 0 && i < count_ ? touches_[static_cast<std::size_t>(i)].pointer : none;
}

bool Input::any_touch_down() const {
    for (int i = 0; i < count_; ++i)
        if (touches_[static_cast<std::size_t>(i)].pointer.down) return true;
    return false;
}

void Input::add_canvas(Canvas& canvas) {
    if (std::find(canvases_.begin(), canvases_.end(), &canvas) == canvases_.end())
        canvases_.push_back(&canvas);
}

void Input::remove_canvas(Canvas& canvas) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), &canvas), canvases_.end());
}

Input::Touch* Input::find(int id) {
    for (int i = 0; i < count_; ++i) {
        Touch& t = touches_[static_cast<std::size_t>(i)];
        if (t.pointer.down && t.pointer.id == id) return &t;
    }
    return nullptr;
}

void Input::process() {
    // Touches released last frame leave the list; the others keep their order.
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        if (!touches_[static_cast<std::size_t>(i)].pointer.down) continue;
        if (kept != i) touches_[static_cast<std::size_t>(kept)] = touches_[static_cast<std::size_t>(i)];
        ++kept;
    }
    for (int i = kept; i < count_; ++i) touches_[static_cast<std::size_t>(i)] = Touch{};
    count_ = kept;
    back_pressed_ = false;
    keys_pressed_ = 0;

    // Indexing: a handler run by a click may queue more events, which run in this frame.
    refresh_cover();
    for (std::size_t i = 0; i < events_.size(); ++i) {
        Event e = events_[i];
        if (to_cover(e, i)) continue;
        tell_event(e);
        switch (e.kind) {
            case Kind::Down:
                // A second down for a held id (a lost up): the old press ends without a click.
                if (Touch* t = find(e.id)) release(*t, false);
                press(e.id, e.screen);
                break;
            case Kind::Move:
                if (Touch* t = find(e.id)) move(*t, e.screen);
                break;
            case Kind::Up:
                if (Touch* t = find(e.id)) release(*t, true);
                break;
            case Kind::Back:
                back_pressed_ = true;
                break;
            case Kind::KeyDown:
                keys_pressed_ |= 1u << e.id;
                break;
            case Kind::Navigate:
                move_focus(e.key, e.id != 0);
                break;
            case Kind::Submit:
                do_submit(e.id != 0);
                break;
            case Kind::Shortcut:
                if (Button* b = shortcut_button(shortcuts_[static_cast<std::size_t>(e.id)])) b->click();
                break;
        }
    }
    refresh_cover(events_.size());
    events_.clear();
    shortcuts_.clear();
    cover_script_.clear();
    if (steer_.x != steer_told_.x || steer_.y != steer_told_.y) {
        steer_told_ = steer_;
        tell({HeardInput::Kind::Steer, 0, steer_});
    }
    update_steering();
    keep_focus();
    deliver_drags();
    refresh_pressed();
}

// Looks again whether the cover is up; the moment it comes up, the touches held on the game
// end without a click (the steering touch lets go in update_steering).
void Input::refresh_cover(std::size_t index) {
    bool was = covered_;
    if (replaying_) {
        for (const CoverStep& step : cover_script_)
            if (step.before_event == index) covered_ = step.covered;
    } else {
        std::shared_ptr<InputCover> cover = cover_.lock();
        covered_ = cover && cover->covering();
    }
    cover_changed(was);
}

void Input::cover_changed(bool was) {
    if (covered_ == was) return;
    tell({HeardInput::Kind::Cover, (covered_ ? 1 : 0) | (engine_.in_frame() ? 0 : 2)});
    if (!covered_) return;
    for (int i = 0; i < count_; ++i)
        if (touches_[static_cast<std::size_t>(i)].pointer.down) release(touches_[static_cast<std::size_t>(i)], false);
}

void Input::set_replaying(bool on) {
    replaying_ = on;
    cover_script_.clear();
    bool was = covered_;
    covered_ = false;
    cover_changed(was);
}

void Input::set_cover_now(bool covered) {
    bool was = covered_;
    covered_ = covered;
    cover_changed(was);
}

bool Input::to_cover(const Event& e, std::size_t index) {
    refresh_cover(index);
    if (!covered_) return false;
    if (std::shared_ptr<InputCover> cover = cover_.lock(); cover && !replaying_) {
        if (e.kind == Kind::Down) cover->press(e.screen);
        if (e.kind == Kind::Back || e.kind == Kind::Submit) cover->dismiss();
    }
    return true;
}

void Input::tell_event(const Event& e) {
    if (!listener_) return;
    using K = HeardInput::Kind;
    switch (e.kind) {
        case Kind::Down: tell({K::Down, e.id, e.screen}); break;
        case Kind::Move: tell({K::Move, e.id, e.screen}); break;
        case Kind::Up: tell({K::Up, e.id, {}}); break;
        case Kind::Back: tell({K::Back}); break;
        case Kind::KeyDown: tell({K::Key, e.id, {}}); break;
        case Kind::Navigate: tell({K::Navigate, static_cast<int>(e.key), {}}); break;
        case Kind::Submit: tell({K::Submit}); break;
        case Kind::Shortcut: tell({K::Shortcut, 0, {}, shortcuts_[static_cast<std::size_t>(e.id)]}); break;
    }
}

void Input::click(Button& button, std::string_view path) {
    tell({HeardInput::Kind::Click, 0, {}, path});
    button.click();
}

void Input::press(int id, Vec2 screen) {
    if (count_ >= kMaxTouches) return;
    Touch& t = touches_[static_cast<std::size_t>(count_++)];
    t = Touch{};
    t.pointer = {id, screen, engine_.camera.screen_to_world(screen), true};
    t.press_screen = screen;

    Hit hit = hit_test(screen);
    if (hit.control) {
        // The UI takes the press; a button that is not interactable just swallows it.
        if (auto* b = dynamic_cast<Button*>(hit.control); b && b->interactable) t.button = b;
        if (hit.scroll && !hit.scroll->dragging()) {
            t.scroll = hit.scroll;
            hit.scroll->stop_motion();
        }
        t.canvas = ObjectRef(const_cast<SceneObject*>(hit.canvas));
        return;
    }
    SceneObject* obj = engine_.contacts().pick(t.pointer.world);
    if (!obj) return;
    t.target = obj;
    for (std::size_t i = 0; i < obj->components().size() && obj->active(); ++i)
        obj->components()[i]->on_pointer_down(t.pointer);
}

void Input::move(Touch& t, Vec2 screen) {
    t.pointer.screen = screen;
    t.pointer.world = engine_.camera.screen_to_world(screen);
    if (t.scrolling) {
        ScrollView* view = t.scroll.get();
        if (view && view->object().active() && t.canvas) {
            view->drag_to(scroll_local_y(t, *view));
        } else {
            t.scroll = {};
            t.scrolling = false;
        }
        return;
    }
    if (t.scroll && (screen - t.press_screen).length() >= kDragThreshold) start_scrolling(t);
}

// The press turns into a scroll: the button under it no longer clicks.
void Input::start_scrolling(Touch& t) {
    ScrollView* view = t.scroll.get();
    if (!view || !view->object().active() || view->dragging() || !t.canvas) {
        t.scroll = {};
        return;
    }
    if (Button* b = t.button.get()) b->pressed_ = false;
    t.button = {};
    t.scrolling = true;
    view->begin_drag(scroll_local_y(t, *view));
}

void Input::release(Touch& t, bool may_click) {
    t.pointer.down = false;
    if (ScrollView* view = t.scroll.get(); view && t.scrolling) view->end_drag();
    if (Button* b = t.button.get()) {
        b->pressed_ = false;
        // A click: released over the same shown, interactable button, still the topmost.
        if (may_click && b->object().active() && b->interactable && hit_test(t.pointer.screen).control == b)
            b->click();
    }
    if (SceneObject* o = t.target.get(); o && o->active())
        for (std::size_t i = 0; i < o->components().size() && o->active(); ++i)
            o->components()[i]->on_pointer_up(t.pointer);
    t.button = {};
    t.scroll = {};
    t.canvas = {};
    t.target = {};
    t.scrolling = false;
}

// Every frame while held, moved or not, the pressed object hears of the touch.
void Input::deliver_drags() {
    for (int i = 0; i < count_; ++i) {
        Touch& t = touches_[static_cast<std::size_t>(i)];
        if (!t.pointer.down) continue;
        t.pointer.world = engine_.camera.screen_to_world(t.pointer.screen);  // the camera may move
        SceneObject* o = t.target.get();
        if (!o) continue;
        if (!o->active()) {
            t.target = {};  // hidden or destroyed: its drag is over for good
            continue;
        }
        for (std::size_t k = 0; k < o->components().size() && o->active(); ++k)
            o->components()[k]->on_drag(t.pointer);
    }
}

void Input::refresh_pressed() {
    for (int i = 0; i < count_; ++i)
        if (Button* b = touches_[static_cast<std::size_t>(i)].button.get()) b->pressed_ = false;
    for (int i = 0; i < count_; ++i) {
        Touch& t = touches_[static_cast<std::size_t>(i)];
        Button* b = t.button.get();
        if (!b || !t.pointer.down) continue;
        if (!b->object().active()) {
            t.button = {};
            continue;
        }
        if (b->interactable && hit_test(t.pointer.screen).control == b) b->pressed_ = true;
    }
}

Component* Input::control_at(Vec2 screen) const { return hit_test(screen).control; }

// The topmost control: canvases by sortOrder (the later of equals on top), and within one
// the last in drawing order (children over their parent, later siblings over earlier).
Input::Hit Input::hit_test(Vec2 screen) const {
    Vec2 p = screen_to_canvas(screen);
    Hit best;
    int best_order = 0;
    for (Canvas* c : canvases_) {
        const SceneObject& co = c->object();
        if (!co.active()) continue;
        Hit h;
        h.canvas = &co;
        hit_walk(co, co, p, h, nullptr);
        if (h.control && (!best.control || c->sortOrder >= best_order)) {
            best = h;
            best_order = c->sortOrder;
        }
    }
    return best;
}

void Input::hit_walk(const SceneObject& canvas, const SceneObject& obj, Vec2 p, Hit& hit,
                     ScrollView* scroll) const {
    UIRect* rect = nullptr;
    Button* button = nullptr;
    Image* image = nullptr;
    ScrollView* view = nullptr;
    for (auto& c : obj.components()) {
        Component* k = c.get();
        if (&obj != &canvas && dynamic_cast<Canvas*>(k)) return;  // a nested canvas is walked on its own
        if (!rect) rect = dynamic_cast<UIRect*>(k);
        if (!button) button = dynamic_cast<Button*>(k);
        if (!image) image = dynamic_cast<Image*>(k);
        if (!view) view = dynamic_cast<ScrollView*>(k);
    }
    if (view) {
        // The viewport masks its children: outside it nothing of the view takes touches.
        if (!rect_contains(canvas, obj, view->viewportSize, {0.5f, 0.5f}, p)) return;
        hit.control = view;
        hit.scroll = scroll = view;
    }
    bool takes_touches = button || (image && image->raycastTarget);
    if (rect && takes_touches && rect_contains(canvas, obj, rect->size, rect->pivot, p)) {
        hit.control = button ? static_cast<Component*>(button) : image;
        hit.scroll = scroll;
    }
    for (auto* ch : obj.children())
        if (ch->active()) hit_walk(canvas, *ch, p, hit, scroll);
}

float Input::scroll_local_y(const Touch& t, const ScrollView& view) const {
    Vec2 p = screen_to_canvas(t.pointer.screen);
    return view.object().inverse_transform_point(t.canvas->transform_point({p.x, p.y, 0})).y;
}

}  // namespace hs
