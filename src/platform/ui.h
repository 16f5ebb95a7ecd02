// Screen controls: canvases, rectangles, buttons, labels, images and a vertical scroll
// view. UI positions are canvas reference units (1080 x 1920) with the origin at the
// canvas centre, x right, y up; the canvas object's local space is that space. Input
// (input.h) routes touches to these controls; the renderer draws them as plain data.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

class Input;

constexpr float kCanvasWidth = 1080.0f;
constexpr float kCanvasHeight = 1920.0f;

// Screen (UI reference units, origin top left, y down) to canvas space and back.
constexpr Vec2 screen_to_canvas(Vec2 s) { return {s.x - kCanvasWidth / 2, kCanvasHeight / 2 - s.y}; }
constexpr Vec2 canvas_to_screen(Vec2 c) { return {c.x + kCanvasWidth / 2, kCanvasHeight / 2 - c.y}; }

// The root of a UI tree. Shown canvases take touches; a higher sortOrder lies on top.
class Canvas : public Component {
public:
    int sortOrder = 0;

    void on_enable() override;
    void on_disable() override;

    static void reflect(TypeBuilder<Canvas>& t);
};

// A control's rectangle: size in canvas units, pivot 0..1 within it at the object's origin.
class UIRect : public Component {
public:
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};

    static void reflect(TypeBuilder<UIRect>& t);
};

// Whether a point of the canvas lies inside a rectangle of `size` with `pivot` placed at
// `obj`'s origin, through the object's world transform (position, rotation, scale).
bool rect_contains(const SceneObject& canvas, const SceneObject& obj, Vec2 size, Vec2 pivot,
                   Vec2 canvas_point);

// A handler bound in a scene file: {"target": "Object/Path", "component": "TypeName",
// "operation": "OnClick_Play", "args": [...]}. The component may be left out: then every
// component of the target with that operation is called.
struct ButtonHandler {
    ObjectRef target;
    std::string component;
    std::string operation;
    json args = json::array();
};
void read_field(const json& j, ButtonHandler& out, const ReadContext& ctx);
json write_field(const ButtonHandler& v);
void remap_field(ButtonHandler& v, const RemapContext& ctx);

class Button : public Component {
public:
    bool interactable = true;
    std::vector<ButtonHandler> onClick;
    // A key or pad button that presses this one while it is shown ("pause", "rocket"; see
    // Input::shortcut); empty for none.
    std::string shortcut;

    // Runtime listeners, called after the scene-bound handlers. Adding or clearing from
    // inside a click takes effect once that click is over.
    void add_listener(std::function<void()> fn);
    void remove_all_listeners();
    std::size_t listener_count() const { return listeners_.size() + added_.size(); }

    // Invokes the handlers; touches and the driver check shown and interactable first.
    void click();
    // Held down by a touch that started on it and is over it now (for drawing).
    bool pressed() const { return pressed_ && interactable; }

    void on_disable() override { pressed_ = false; }

    static void reflect(TypeBuilder<Button>& t);

private:
    friend class Input;
    std::vector<std::function<void()>> listeners_;
    std::vector<std::function<void()>> added_;  // added during a click
    bool clicking_ = false;
    bool clear_after_click_ = false;
    bool pressed_ = false;
};

enum class TextAlign { Left, Center, Right };
void read_field(const json& j, TextAlign& out, const ReadContext&);
json write_field(const TextAlign& v);

// The preference for large text: at 1 every label is drawn kLargeTextScale times its size.
inline constexpr std::string_view kTextSizePrefKey = "TextSize";
inline constexpr float kLargeTextScale = 1.2f;

// A label. With a key it shows that key's text in the player's language (engine().texts()) and
// looks it up again when the language changes; a text set by code replaces the key, since the
// code owns that label from then on.
class Text : public Component {
public:
    float fontSize = 48;
    Color color;
    TextAlign align = TextAlign::Center;

    const std::string& text() const {
        refresh();
        return text_;
    }
    // The size the label is drawn at: fontSize, larger while large text is on. Read as it is
    // drawn, so a switch shows at once.
    float drawn_size() const;
    // Copies into the label's own buffer, which keeps its size: a counter rewritten every
    // frame allocates nothing once its longest text has been shown. Drops the key.
    void set_text(std::string_view text);
    // Goes up whenever the text changes, so renderers can cache what they laid out.
    uint32_t revision() const {
        refresh();
        return revision_;
    }

    // The text table's key this label shows ("menu.start"); empty for a label whose text is
    // its own. An unknown key shows as itself (logged once by the table).
    const std::string& key() const { return key_; }
    void set_key(std::string_view key);

    static void reflect(TypeBuilder<Text>& t);

private:
    // Sets by name (scene files, the driver) go through set_text too, except that an empty text
    // leaves a key in place: a file may give a keyed label an empty text.
    void set_text_value(std::string text) {
        if (text.empty() && !key_.empty()) return;
        set_text(text);
    }
    void set_key_value(std::string key) { set_key(key); }
    // With a key: takes the table's text when the key or the language changed since the last
    // look. A string compare and an integer compare when nothing did.
    void refresh() const;
    mutable std::string text_;  // UTF-8
    mutable uint32_t revision_ = 0;
    std::string key_;
    mutable std::string shown_key_;      // the key text_ was taken for
    mutable unsigned shown_texts_ = 0;   // the texts' revision it was taken at
    mutable bool shown_ = false;         // whether text_ was taken from a key at all
    mutable unsigned size_prefs_ = ~0u;  // the preferences' revision large_ was read at
    mutable bool large_ = false;
};

class Image : public Component {
public:
    std::string sprite;
    Color color;           // tint
    float fillAmount = 1;  // 0..1, the part drawn (health bars)
    bool preserveAspect = false;
    bool raycastTarget = false;  // takes touches, so that what lies under it gets none

    float fill() const { return std::clamp(fillAmount, 0.0f, 1.0f); }

    static void reflect(TypeBuilder<Image>& t);
};

// A vertical scroll view. Its viewport is a viewportSize rectangle centred on its object,
// and hides from touches whatever of its children lies outside it. The content object
// (a child of the view, or of a child at the view's centre) is moved along y: at 1 its top
// meets the viewport's top, at 0 its bottom meets the viewport's bottom. Dragging inside
// the viewport scrolls; on release the motion carries on and slows down when inertia is on.
// Motion runs on unscaled time, so menus scroll while the game is paused.
class ScrollView : public Component {
public:
    ObjectRef content;
    Vec2 viewportSize{kCanvasWidth, kCanvasHeight};
    float contentHeight = 0;
    bool inertia = true;
    float decelerationRate = 0.135f;  // fraction of the speed kept per second
    float elasticity = 0.1f;          // seconds to spring back from a drag past an end; 0: hard stop

    // 0 = bottom, 1 = top; the setter clamps, moves the content at once and stops any motion.
    float verticalNormalizedPosition() const { return normalized_; }
    void set_verticalNormalizedPosition(float v);
    bool get_inertia() const { return inertia; }
    void set_inertia(bool on);

    bool dragging() const { return dragging_; }
    // A finger coming down on the view catches the content where it is.
    void stop_motion() { velocity_ = 0; }
    float velocity() const { return velocity_; }  // canvas units per second, + moves content up
    // How far the content can move: contentHeight above the viewport's height, or 0.
    float scroll_range() const;

    // The drag, in the view's local y (Input feeds these).
    void begin_drag(float local_y);
    void drag_to(float local_y);
    void end_drag();

    void on_enable() override;
    void on_disable() override;
    void update() override;

    static void reflect(TypeBuilder<ScrollView>& t);

private:
    float offset() const { return (1 - normalized_) * scroll_range() + stretch_; }
    void set_offset(float offset, bool rubber_band);
    void apply();

    float normalized_ = 1;
    float stretch_ = 0;  // beyond an end (drag, spring-back): <0 past the top, >0 past the bottom
    float velocity_ = 0;
    float last_offset_ = 0;  // at the previous update, for the drag's speed
    float drag_start_offset_ = 0, drag_start_y_ = 0, drag_last_y_ = 0;
    bool dragging_ = false;
};

// Registers Canvas, UIRect, Button, Text, Image and ScrollView (idempotent).
void register_ui_types();

}  // namespace hs
