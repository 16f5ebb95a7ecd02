// The keys-and-pads half of Input: the steering touch, the focus among the buttons a press
// could reach, submit and shortcuts.
#include "platform/focus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace hs {

namespace {

Vec2 clamp_screen(Vec2 s) {
    return {std::clamp(s.x, 0.0f, kCanvasWidth), std::clamp(s.y, 0.0f, kCanvasHeight)};
}

bool is_direction(NavKey key) { return key != NavKey::Next && key != NavKey::Previous; }

Vec2 direction_of(NavKey key) {
    switch (key) {
        case NavKey::Up:
            return {0, -1};
        case NavKey::Down:
            return {0, 1};
        case NavKey::Left:
            return {-1, 0};
        default:
            return {1, 0};
    }
}

// The canvas a control lies on: its nearest ancestor (or itself) with a Canvas.
const SceneObject* canvas_of(const SceneObject& obj) {
    for (const SceneObject* o = &obj; o; o = o->parent())
        if (o->get<Canvas>()) return o;
    return nullptr;
}

// Marked buttons shown since the focus last looked, across this thread's engines (each entry answers to its
// own engine's input); an entry leaves when its object is hidden or destroyed. Usually empty.
std::vector<DefaultFocus*>& fresh_defaults() {
    thread_local std::vector<DefaultFocus*> fresh;
    return fresh;
}

// The marker's type is the engine's own, known to every scene file without a game's help.
const TypeInfo& kDefaultFocusType = register_type<DefaultFocus>("DefaultFocus");

bool marked(const Button& b) { return b.object().get<DefaultFocus>() != nullptr; }

// Panels open over panels only a few deep; older openers than this are dropped.
constexpr std::size_t kMaxOpeners = 8;

}  // namespace

void DefaultFocus::on_enable() {
    auto& fresh = fresh_defaults();
    if (std::find(fresh.begin(), fresh.end(), this) == fresh.end()) fresh.push_back(this);
}

void DefaultFocus::on_disable() { std::erase(fresh_defaults(), this); }

void Input::steer(Vec2 d) {
    float len = d.length();
    bool was_held = steer_.x != 0 || steer_.y != 0;
    steer_ = len > 1 ? d * (1 / len) : d;
    if (len > 0) keys_used_ = key_seen_ = true;
    if (len > 0 && !was_held && steering()) show_focus_ = false;  // steering starts: the ring goes
}

// A key acts on the button the ring is on, or would start on, when its turn comes; after a
// touch the first one only brings the ring back, and so does a submit while steering hid it.
void Input::navigate(NavKey key) {
    events_.push_back({Kind::Navigate, keys_used_, {}, key});
    keys_used_ = key_seen_ = true;
}

void Input::submit() {
    events_.push_back({Kind::Submit, keys_used_ && (show_focus_ || !key_seen_), {}});
    keys_used_ = key_seen_ = true;
}

void Input::shortcut(std::string_view name) {
    events_.push_back({Kind::Shortcut, static_cast<int>(shortcuts_.size()), {}});
    shortcuts_.emplace_back(name);
    keys_used_ = key_seen_ = true;
}

bool Input::press_shortcut(std::string_view name) {
    if (!replaying_) refresh_cover();
    if (covered_) return false;
    Button* b = shortcut_button(name);
    if (!b) return false;
    // From outside a frame it is a backend's (the window losing focus); inside, the game's own.
    if (!engine_.in_frame()) tell({HeardInput::Kind::PressShortcut, 0, {}, name});
    b->click();
    return true;
}

bool Input::steering() const {
    const SceneObject* t = steer_target_.get();
    return t && t->active() && engine_.time.time_scale > 0 && !covered_;
}

Button* Input::focused() const {
    if (!keys_used_ || !key_seen_ || !show_focus_) return nullptr;
    Button* b = focus_.get();
    return b && b->object().active() && b->interactable ? b : nullptr;
}

// While a direction is held and steering is on, the steering touch presses on the target
// where it is and then moves at the held speed; it lifts when the keys let go or the game
// pauses. The target hears it as a finger that pressed on it.
void Input::update_steering() {
    Touch* t = find(kSteerId);
    bool held = steer_.x != 0 || steer_.y != 0;
    if (!held || !steering()) {
        if (t) release(*t, false);
        return;
    }
    if (t) {
        move(*t, clamp_screen(t->pointer.screen + steer_ * (kSteerSpeed * engine_.time.unscaled_delta)));
        return;
    }
    if (count_ >= kMaxTouches) return;
    SceneObject* target = steer_target_.get();
    Touch& n = touches_[static_cast<std::size_t>(count_++)];
    n = Touch{};
    Vec2 at = clamp_screen(engine_.camera.world_to_screen(target->position()));
    n.pointer = {kSteerId, at, engine_.camera.screen_to_world(at), true};
    n.press_screen = at;
    n.target = target;
    for (std::size_t i = 0; i < target->components().size() && target->active(); ++i)
        target->components()[i]->on_pointer_down(n.pointer);
}

// Once keys are in use and nothing is steered, some reachable button holds the focus: the one
// it was on while it stays reachable; when a panel closes, the button that was focused when it
// opened; else the screen's marked button or the first in reading order (a panel that opened
// over it takes the focus). Looked for again a little later when there is none.
void Input::keep_focus() {
    // A marked button shown since the last frame is looked at once: it takes the focus if a
    // press could reach it now.
    Button* appeared = nullptr;
    auto& fresh = fresh_defaults();
    for (std::size_t i = 0; i < fresh.size();) {
        if (&fresh[i]->engine().input() != this) {
            ++i;
            continue;
        }
        if (!appeared) appeared = fresh[i]->object().get<Button>();
        fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!keys_used_ || !key_seen_ || steering()) return;
    show_focus_ = true;
    bool kept = focus_.get() && reachable(*focus_.get(), nullptr);
    if (!kept) {
        Button* lost = focus_.get();
        focus_ = {};
        if (lost) {
            if (return_to_opener()) return;  // a panel closed: back to the button that opened it
            remember_opener(*lost);          // a panel opened over it or in its place
        }
    }
    if (appeared && reachable(*appeared, nullptr)) {
        set_focus(appeared);
        return;
    }
    if (kept) return;
    if (engine_.time.unscaled_time < focus_retry_at_) return;
    if (return_to_opener()) return;  // a panel that fades out uncovers its opener late
    focus_first();
    if (!focus_) focus_retry_at_ = engine_.time.unscaled_time + 0.25;
}

// The focus left a button that is still there to press: covered by a panel that opened over
// it, or hidden by the panel it just opened (a settings page that takes the menu's place).
void Input::remember_opener(Button& b) {
    if (!b.interactable || (!b.object().active() && pressed_.get() != &b)) return;
    if (!openers_.empty() && openers_.back().get() == &b) return;
    if (openers_.size() >= kMaxOpeners) openers_.erase(openers_.begin());  // oldest, long forgotten
    openers_.push_back(&b);
}

// The latest remembered opener a press could reach again takes the focus, and the ones above
// it, whose panels have closed too, are forgotten. One still covered or hidden waits (its
// panel is still open); a destroyed one is dropped.
bool Input::return_to_opener() {
    std::erase_if(openers_, [](const Ref<Button>& r) { return r.get() == nullptr; });
    for (std::size_t i = openers_.size(); i-- > 0;) {
        Button* b = openers_[i].get();
        if (!reachable(*b, nullptr)) continue;
        openers_.erase(openers_.begin() + static_cast<std::ptrdiff_t>(i), openers_.end());
        set_focus(b);
        return true;
    }
    return false;
}

// The centre of a control's rectangle on the screen.
Vec2 Input::centre_of(const Button& b) const {
    const SceneObject& obj = b.object();
    const SceneObject* canvas = canvas_of(obj);
    if (!canvas) return {};
    const UIRect* rect = obj.get<UIRect>();
    Vec2 size = rect ? rect->size : Vec2{0, 0};
    Vec2 pivot = rect ? rect->pivot : Vec2{0.5f, 0.5f};
    Vec3 local{(0.5f - pivot.x) * size.x, (0.5f - pivot.y) * size.y, 0};
    Vec3 c = canvas->inverse_transform_point(obj.transform_point(local));
    return canvas_to_screen({c.x, c.y});
}

// Shown, interactable, and what a press at its centre would hit (not under a panel, not
// scrolled out of its view).
bool Input::reachable(const Button& b, Vec2* centre) const {
    const SceneObject& obj = b.object();
    if (!obj.active() || !b.interactable) return false;
    const SceneObject* canvas = canvas_of(obj);
    if (!canvas || !canvas->active()) return false;
    Vec2 s = centre_of(b);
    if (hit_test(s).control != &b) return false;
    if (centre) *centre = s;
    return true;
}

void Input::collect_candidates() {
    candidates_.clear();
    for (Canvas* c : canvases_)
        if (c->object().active()) collect_walk(c->object(), c->object(), nullptr);
}

// Buttons a press reaches, and those a scroll view holds out of sight while the view itself
// is not covered (the focus scrolls them into view).
void Input::collect_walk(const SceneObject& canvas, const SceneObject& obj, ScrollView* scroll) {
    if (&obj != &canvas && obj.get<Canvas>()) return;  // a nested canvas is walked on its own
    if (ScrollView* view = obj.get<ScrollView>()) scroll = view;
    if (Button* b = obj.get<Button>()) {
        Vec2 centre;
        if (reachable(*b, &centre)) {
            candidates_.push_back({b, centre, true});
        } else if (scroll && b->interactable) {
            Vec2 at = centre_of(*b);
            Vec3 local = scroll->object().inverse_transform_point(b->object().position());
            bool outside = std::fabs(local.y) > scroll->viewportSize.y / 2;
            Vec3 v = canvas.inverse_transform_point(scroll->object().position());
            if (outside && hit_test(canvas_to_screen({v.x, v.y})).scroll == scroll)
                candidates_.push_back({b, at, false});
        }
    }
    for (auto* ch : obj.children())
        if (ch->active()) collect_walk(canvas, *ch, scroll);
}

// The screen's marked button, else the first in reading order of those in sight, else of all.
void Input::focus_first() {
    collect_candidates();
    auto first =
        std::min_element(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
            if (bool ma = marked(*a.button), mb = marked(*b.button); ma != mb) return ma;
            if (a.in_view != b.in_view) return a.in_view;
            return a.centre.y != b.centre.y ? a.centre.y < b.centre.y : a.centre.x < b.centre.x;
        });
    set_focus(first == candidates_.end() ? nullptr : first->button);
}

// A focused button inside a scroll view is scrolled into sight, with a little room around it.
void Input::set_focus(Button* b) {
    focus_ = b;
    if (!b) return;
    ScrollView* view = nullptr;
    for (const SceneObject* o = b->object().parent(); o && !view; o = o->parent())
        view = o->get<ScrollView>();
    float range = view ? view->scroll_range() : 0;
    if (range <= 0) return;
    const UIRect* rect = b->object().get<UIRect>();
    float half = (rect ? rect->size.y : 0) / 2 + 40;
    float y = view->object().inverse_transform_point(b->object().position()).y;
    float room = view->viewportSize.y / 2 - half;
    float shift = y > room ? y - room : y < -room ? y + room : 0;  // + : the content moves down
    if (shift == 0) return;
    view->set_verticalNormalizedPosition(view->verticalNormalizedPosition() + shift / range);
}

// Directions go to the nearest reachable button that way, favouring ones in line; Next and
// Previous go through them in reading order (rows top to bottom, left to right), round.
void Input::move_focus(NavKey key, bool acting) {
    if (is_direction(key) && steering()) return;  // the held direction steers the craft instead
    show_focus_ = true;
    collect_candidates();
    Button* current = focus_.get();
    auto cur = std::find_if(candidates_.begin(), candidates_.end(),
                            [current](const Candidate& c) { return c.button == current; });
    if (cur == candidates_.end()) {
        if (!return_to_opener()) focus_first();
        if (!acting || !focus_) return;
        current = focus_.get();  // the key moves on from where the ring starts
        cur = std::find_if(candidates_.begin(), candidates_.end(),
                           [current](const Candidate& c) { return c.button == current; });
        if (cur == candidates_.end()) return;
    } else if (!acting) {
        return;  // the ring comes back where the focus was
    }
    if (!is_direction(key)) {
        std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
            return a.centre.y != b.centre.y ? a.centre.y < b.centre.y : a.centre.x < b.centre.x;
        });
        auto at = std::find_if(candidates_.begin(), candidates_.end(),
                               [current](const Candidate& c) { return c.button == current; });
        auto n = static_cast<std::ptrdiff_t>(candidates_.size());
        auto i = at - candidates_.begin() + (key == NavKey::Next ? 1 : n - 1);
        set_focus(candidates_[static_cast<std::size_t>(i % n)].button);
        return;
    }
    Vec2 d = direction_of(key), from = cur->centre;
    Button* best = nullptr;
    float best_score = 0;
    for (const Candidate& c : candidates_) {
        Vec2 v = c.centre - from;
        float along = v.x * d.x + v.y * d.y;
        if (along < 1) continue;  // not that way
        float across = std::fabs(v.x * d.y - v.y * d.x);
        float score = along + 2 * across;
        if (!best || score < best_score) {
            best = c.button;
            best_score = score;
        }
    }
    if (best) set_focus(best);
}

void Input::do_submit(bool acting) {
    if (steering() && !show_focus_) acting = false;  // in play, the ring comes back first
    Button* b = focus_.get();
    if (acting && !(b && reachable(*b, nullptr))) {
        if (!return_to_opener()) focus_first();
        b = focus_.get();
    }
    if (acting && b && reachable(*b, nullptr)) {
        show_focus_ = true;
        pressed_ = b;
        b->click();
        return;
    }
    show_focus_ = true;
    if (!b || !reachable(*b, nullptr)) focus_first();
}

// The reachable button that names the shortcut; of several, the one on the canvas on top.
Button* Input::shortcut_button(std::string_view name) {
    if (name.empty()) return nullptr;
    collect_candidates();
    Button* best = nullptr;
    int best_order = 0;
    for (const Candidate& c : candidates_) {
        if (c.button->shortcut != name) continue;
        const SceneObject* canvas = canvas_of(c.button->object());
        int order = canvas ? canvas->get<Canvas>()->sortOrder : 0;
        if (!best || order >= best_order) {
            best = c.button;
            best_order = order;
        }
    }
    return best;
}

}  // namespace hs
