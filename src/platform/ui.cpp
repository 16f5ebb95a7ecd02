/*
 * Hit-tests rectangles, runs button clicks, keeps labels current and scrolls content in a
 * viewport. Handlers bound in scene files are checked when read, then found again by name at each
 * click; listeners added in code run after them. A label holds a literal text or a key, and looks
 * the key up again when the text table's revision changes. A scroll view keeps a normalized
 * position plus a stretch past an end; drags, direct sets and the motion in update change these,
 * and apply then moves the content.
 */
#include "platform/ui.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/enum_names.h"
#include "platform/prefs.h"
#include "platform/input.h"
#include "platform/log.h"

namespace hs {

// --- Canvas and rectangles.

void Canvas::on_enable() { engine().input().add_canvas(*this); }
// Mirrors on_enable; without it the input would still list a canvas that is switched off.
void Canvas::on_disable() { engine().input().remove_canvas(*this); }

void Canvas::reflect(TypeBuilder<Canvas>& t) { t.field("sortOrder", &Canvas::sortOrder); }

void UIRect::reflect(TypeBuilder<UIRect>& t) {
    t.field("size", &UIRect::size);
    t.field("pivot", &UIRect::pivot);
}

// Takes the point from canvas space to world space and into the object's own space, so the
// object's position, rotation and scale are all accounted for. Depth is ignored and the edges
// count as inside. A size of 100 by 40 with a pivot of 0.5, 0.5 covers x from -50 to 50 and y from
// -20 to 20.
bool rect_contains(const SceneObject& canvas, const SceneObject& obj, Vec2 size, Vec2 pivot,
                   Vec2 canvas_point) {
    Vec3 scale = obj.world_scale();
    if (scale.x == 0 || scale.y == 0) return false;  // shrunk away: nothing left to touch
    Vec3 local = obj.inverse_transform_point(canvas.transform_point({canvas_point.x, canvas_point.y, 0}));
    float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    return local.x >= x0 && local.x <= x0 + size.x && local.y >= y0 && local.y <= y0 + size.y;
}

// --- Button handlers bound in scene files.

void read_field(const json& j, ButtonHandler& out, const ReadContext& ctx) {
    if (!j.is_object()) throw FieldError("expected {\"target\": ..., \"operation\": ...}");
    auto target = j.find("target");
    if (target == j.end()) throw FieldError("a handler needs a target");
    read_field(*target, out.target, ctx);
    out.component.clear();
    if (auto c = j.find("component"); c != j.end()) read_field(*c, out.component, ctx);
    auto op = j.find("operation");
    if (op == j.end()) throw FieldError("a handler needs an operation");
    read_field(*op, out.operation, ctx);
    // Absent or null args mean an empty list, which suits an operation of arity 0.
    out.args = json::array();
    if (auto a = j.find("args"); a != j.end() && !a->is_null()) {
        if (!a->is_array()) throw FieldError("args: expected a list");
        out.args = *a;
    }

    // Check the call can be made now, so that a wrong name fails at load and not on a click.
    SceneObject& obj = *out.target.get();
    const TypeInfo* type = nullptr;
    if (!out.component.empty()) {
        type = TypeRegistry::global().find(out.component);
        if (!type) throw FieldError("unknown component type '" + out.component + "'");
        if (!obj.get(*type)) throw FieldError("object '" + obj.path() + "' has no " + out.component);
    }
    bool found = false;
    for (auto& c : obj.components()) {
        // Without a component name, call_handler calls the operation on each component that has
        // it, so the argument count must fit all of them and one mismatch refuses the handler.
        if (!c->type() || (type && c->type() != type)) continue;
        if (const OperationInfo* info = c->type()->operation(out.operation)) {
            if (info->arity != out.args.size())
                throw FieldError(c->type()->name + "." + out.operation + " takes " +
                                 std::to_string(info->arity) + " argument(s), got " +
                                 std::to_string(out.args.size()));
            found = true;
        }
    }
    if (!found)
        throw FieldError("object '" + obj.path() + "' has no component with an operation '" + out.operation +
                         "'");
}

json write_field(const ButtonHandler& v) {
    json j = {{"target", write_field(v.target)}, {"operation", v.operation}, {"args", v.args}};
    // Left out when empty, because read_field treats a missing "component" as any component.
    if (!v.component.empty()) j["component"] = v.component;
    return j;
}

void remap_field(ButtonHandler& v, const RemapContext& ctx) { remap_field(v.target, ctx); }

namespace {

void call_handler(const Button& button, const ButtonHandler& h, const ReadContext& ctx) {
    SceneObject* obj = h.target.get();
    if (!obj) {
        HS_WARN("button %s: the target of %s is gone", button.object().path().c_str(), h.operation.c_str());
        return;
    }
    bool called = false;
    // Indexed, with the size read afresh each turn, because an operation may add components to
    // this same object.
    for (std::size_t i = 0; i < obj->components().size(); ++i) {
        Component& c = *obj->components()[i];
        if (!c.type() || (!h.component.empty() && c.type()->name != h.component)) continue;
        const OperationInfo* op = c.type()->operation(h.operation);
        if (!op) continue;
        // Set before the call, so an operation that throws is logged as an error and not also as
        // missing.
        called = true;
        try {
            op->call(c, h.args, ctx);
        } catch (const std::exception& e) {
            HS_ERROR("button %s: %s.%s: %s", button.object().path().c_str(), c.type()->name.c_str(),
                     h.operation.c_str(), e.what());
        }
        // A named component means one call, to the first match; without a name the loop goes on to
        // the others.
        if (!h.component.empty()) break;
    }
    if (!called)
        HS_WARN("button %s: %s has no operation %s", button.object().path().c_str(), obj->path().c_str(),
                h.operation.c_str());
}

}  // namespace

// --- Button.

void Button::add_listener(std::function<void()> fn) {
    // An empty function would throw when click calls it. One added during a click waits in added_
    // and first runs on the next click.
    if (!fn) return;
    (clicking_ ? added_ : listeners_).push_back(std::move(fn));
}

// During a click the current listeners still finish, and the clear happens afterwards. Since
// added_ is emptied right here, a listener added later in the same click survives: clearing and
// then adding one leaves just that one.
void Button::remove_all_listeners() {
    added_.clear();
    if (clicking_)
        clear_after_click_ = true;
    else
        listeners_.clear();
}

void Button::click() {
    if (clicking_) return;  // a handler clicking its own button again
    clicking_ = true;
    ReadContext ctx{engine()};
    for (std::size_t i = 0; i < onClick.size(); ++i) call_handler(*this, onClick[i], ctx);
    // Indexing, not iterators: the list cannot change under us, adds and clears wait.
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]();
    clicking_ = false;
    // Must come before added_ is merged in, or the listeners added during this click would be
    // cleared with the old ones.
    if (clear_after_click_) listeners_.clear();
    clear_after_click_ = false;
    for (auto& fn : added_) listeners_.push_back(std::move(fn));
    added_.clear();
}

void Button::reflect(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable);
    t.field("onClick", &Button::onClick);
    t.field("shortcut", &Button::shortcut);
}

// --- Text and images.

namespace {
constexpr EnumName<TextAlign> kTextAligns[] = {
    {"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}};
}  // namespace

void read_field(const json& j, TextAlign& out, const ReadContext&) { read_enum_name(j, out, kTextAligns); }
json write_field(const TextAlign& v) { return write_enum_name(v, kTextAligns); }

void Text::set_text(std::string_view text) {
    // A literal text drops the key; otherwise the next refresh would overwrite it with the table's
    // text.
    key_.clear();
    shown_ = false;
    if (text == text_) return;
    text_.assign(text);
    ++revision_;
}

// Only notes the key; the lookup waits for refresh. Setting an empty key leaves the last text
// standing as a literal.
void Text::set_key(std::string_view key) {
    if (key == key_) return;
    key_.assign(key);
    shown_ = false;
}

void Text::refresh() const {
    if (key_.empty()) return;
    const TextTable& texts = engine().texts();
    // The key is compared as well as the flag because the "key" field in reflect writes key_
    // directly, without set_key resetting shown_.
    if (shown_ && texts.revision() == shown_texts_ && shown_key_ == key_) return;
    const std::string_view text = texts.get(key_);
    // Recorded before the texts are compared, so a text that reads the same in both languages is
    // not looked up again on each call.
    shown_ = true;
    shown_texts_ = texts.revision();
    shown_key_ = key_;
    if (text == text_) return;
    text_.assign(text);
    ++revision_;
}

// Asked for every label every frame: the preference is read again only when the preferences changed.
float Text::drawn_size() const {
    const Preferences& prefs = engine().prefs();
    if (prefs.revision() != size_prefs_) {
        size_prefs_ = prefs.revision();
        large_ = prefs.get_int(kTextSizePrefKey) == 1;
    }
    // Only the choice of large text is cached; a change to fontSize shows at once.
    return large_ ? fontSize * kLargeTextScale : fontSize;
}

void Text::reflect(TypeBuilder<Text>& t) {
    t.field("text", &Text::text_);
    t.property("text", &Text::text, &Text::set_text_value);  // sets by name go through set_text too
    t.field("key", &Text::key_);
    t.property("key", &Text::key, &Text::set_key_value);
    t.field("fontSize", &Text::fontSize);
    t.field("color", &Text::color);
    t.field("align", &Text::align);
}

void Image::reflect(TypeBuilder<Image>& t) {
    t.field("sprite", &Image::sprite);
    t.field("color", &Image::color);
    t.field("fillAmount", &Image::fillAmount);
    t.field("preserveAspect", &Image::preserveAspect);
    t.field("raycastTarget", &Image::raycastTarget);
}

// --- Scroll view.

namespace {
constexpr float kRubber = 0.55f;      // how hard a drag past an end pulls
constexpr float kStopSpeed = 1.0f;    // canvas units per second under which motion ends
constexpr float kStopStretch = 0.5f;  // canvas units under which a spring-back ends
}  // namespace

// Content shorter than the viewport gives 0, not a negative range, which the clamps below rely on:
// 300 in a viewport of 400 cannot scroll.
float ScrollView::scroll_range() const { return std::max(0.0f, contentHeight - viewportSize.y); }

// 1 shows the top end and 0 the bottom. NaN becomes 0, since clamp would let it through and it
// would reach the content's position.
void ScrollView::set_verticalNormalizedPosition(float v) {
    normalized_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    stretch_ = 0;
    velocity_ = 0;
    // Brought up to date so that update does not take this jump for a fast drag and turn it into
    // speed.
    last_offset_ = offset();
    // A drag in progress carries on from here.
    drag_start_offset_ = last_offset_;
    drag_start_y_ = drag_last_y_;
    apply();
}

void ScrollView::set_inertia(bool on) {
    inertia = on;
    if (!on) velocity_ = 0;
}

// Moves to a content offset (0 = top end shown, scroll_range() = bottom end shown). Past
// an end the content follows a drag less and less, or stops hard without elasticity.
void ScrollView::set_offset(float off, bool rubber_band) {
    float range = scroll_range();
    float clamped = std::clamp(off, 0.0f, range);
    // With a range of 600, an offset of 150 gives 0.75. A range of 0 would divide by zero, so the
    // position is then kept.
    if (range > 0) normalized_ = 1 - clamped / range;
    float over = off - clamped;
    stretch_ = 0;
    if (over != 0 && rubber_band && elasticity > 0 && viewportSize.y > 0) {
        float view = viewportSize.y;
        // The stretch grows ever more slowly and stays below the viewport height. In a viewport of
        // 400, dragging 100 past an end stretches by about 48: 100 * 0.55 / 400 + 1 = 1.1375, and
        // (1 - 1 / 1.1375) * 400 = 48.4.
        stretch_ = std::copysign((1 - 1 / (std::abs(over) * kRubber / view + 1)) * view, over);
    }
    apply();
}

void ScrollView::begin_drag(float local_y) {
    dragging_ = true;
    velocity_ = 0;
    drag_start_y_ = drag_last_y_ = local_y;
    // Grabbed while springing back: start from the drag distance that gives this stretch.
    float raw = (1 - normalized_) * scroll_range();
    float view = viewportSize.y;
    if (stretch_ != 0 && view > 0) {
        // Inverts the formula of set_offset: a stretch of 48.4 in a viewport of 400 gives back a
        // drag of about 100, so the content does not jump when grabbed. The cap at 0.99 keeps the
        // divisor away from zero.
        float frac = std::min(std::abs(stretch_) / view, 0.99f);
        raw += std::copysign((1 / (1 - frac) - 1) * view / kRubber, stretch_);
    }
    drag_start_offset_ = raw;
    last_offset_ = offset();
}

void ScrollView::drag_to(float local_y) {
    if (!dragging_) return;
    drag_last_y_ = local_y;
    // Measured from the start of the drag and not added up step by step, so moving the pointer
    // back retraces the same stretch.
    set_offset(drag_start_offset_ + (local_y - drag_start_y_), true);
}

void ScrollView::end_drag() {
    if (!dragging_) return;
    dragging_ = false;
    // A move in this same frame counts towards the speed the content carries on with.
    float dt = engine().time.unscaled_delta;
    // Skipped if nothing moved since the last update, which has already counted this motion.
    // Moving 8 units in 0.016 s is 500 units per second; blended at 0.16 into a speed of 0, that
    // gives 80.
    if (dt > 0 && offset() != last_offset_)
        velocity_ = lerp(velocity_, (offset() - last_offset_) / dt, dt * 10);
    last_offset_ = offset();
    // A stretched view springs back in update, so it carries no speed of its own.
    if (!inertia || stretch_ != 0) velocity_ = 0;
}

void ScrollView::on_enable() {
    dragging_ = false;
    velocity_ = 0;
    stretch_ = 0;
    last_offset_ = offset();
    apply();
}

// Ends the drag, so drag_to does nothing until the next begin_drag. The content is not moved here;
// on_enable places it again.
void ScrollView::on_disable() {
    dragging_ = false;
    velocity_ = 0;
    stretch_ = 0;
}

void ScrollView::update() {
    // Unscaled time, so scrolling does not follow the game's time scale.
    float dt = engine().time.unscaled_delta;
    if (dt > 0) {
        if (dragging_) {
            velocity_ = lerp(velocity_, (offset() - last_offset_) / dt, dt * 10);
        } else if (stretch_ != 0) {
            // Exponential decay, independent of the frame rate: with an elasticity of 0.1 and a
            // frame of 0.016 s, exp(-0.64) leaves about 53% of the stretch. Without elasticity it
            // snaps back.
            stretch_ = elasticity > 0 ? stretch_ * std::exp(-dt * 4 / elasticity) : 0.0f;
            if (std::abs(stretch_) < kStopStretch) stretch_ = 0;
        } else if (velocity_ != 0) {
            // decelerationRate is the share of speed left after one second: at 0.135, a speed of
            // 1000 falls to 135, whatever the frame rate.
            velocity_ = inertia ? velocity_ * std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt) : 0.0f;
            if (std::abs(velocity_) < kStopSpeed) velocity_ = 0;
            float range = scroll_range();
            float next = offset() + velocity_ * dt;
            if (next <= 0 || next >= range) velocity_ = 0;  // the motion ends at an end
            set_offset(std::clamp(next, 0.0f, range), false);
        }
    }
    // Recorded after the motion, so the next frame's difference holds just what happened in
    // between. Applying each frame also picks up changes to contentHeight or viewportSize.
    last_offset_ = offset();
    apply();
}

// Places the content for the current offset; its pivot (from its rectangle, else its centre)
// sits at its local origin.
void ScrollView::apply() {
    SceneObject* c = content.get();
    if (!c) return;
    float pivot_y = 0.5f;
    if (auto* r = c->get<UIRect>()) pivot_y = r->pivot.y;
    // With a viewport of 400 and content of 1000, offset 0 puts the centre at -300 and the top
    // edge at 200, the viewport's top. Offset 600 puts the centre at 300 and the bottom edge at
    // -200.
    float centre = (viewportSize.y - contentHeight) / 2 + offset();
    Vec3 p = c->local_position();
    p.y = centre + (pivot_y - 0.5f) * contentHeight;
    c->set_local_position(p);
}

void ScrollView::reflect(TypeBuilder<ScrollView>& t) {
    t.field("content", &ScrollView::content);
    t.field("viewportSize", &ScrollView::viewportSize);
    t.field("contentHeight", &ScrollView::contentHeight);
    t.field("inertia", &ScrollView::inertia);
    t.field("decelerationRate", &ScrollView::decelerationRate);
    t.field("elasticity", &ScrollView::elasticity);
    t.property("verticalNormalizedPosition", &ScrollView::verticalNormalizedPosition,
               &ScrollView::set_verticalNormalizedPosition);
    // Shares its name with the field above; a set through the property runs set_inertia, which
    // also stops motion in progress.
    t.property("inertia", &ScrollView::get_inertia, &ScrollView::set_inertia);
}

void register_ui_types() {
    register_type<Canvas>("Canvas");
    register_type<UIRect>("UIRect");
    register_type<Button>("Button");
    register_type<Text>("Text");
    register_type<Image>("Image");
    register_type<ScrollView>("ScrollView");
}

}  // namespace hs
