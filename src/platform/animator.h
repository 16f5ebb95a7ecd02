// Animator: a small state machine read from content/animators/NAME.json. Bool and
// trigger parameters pick the state; the state's clip moves the object (offsets from
// where it stood when the clip began) and tints its SpriteRenderer. See docs/animators.md.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace hs {

template <class T>
class TypeBuilder;
class SpriteRenderer;

// A controller file, checked and resolved to indices. Shared by every animator using it.
struct AnimatorController {
    enum class Channel : uint8_t { PosX, PosY, PosZ, Rotation, ScaleX, ScaleY, TintR, TintG, TintB, TintA, Flash };
    // Which part of the object a clip touches.
    enum Group : uint8_t { kPosition = 1, kRotation = 2, kScale = 4, kTint = 8, kFlash = 16 };

    struct Track {
        Channel channel;
        std::vector<std::pair<float, float>> keys;  // (time, value), times ascending
    };
    struct Event {
        float time;
        std::string operation;  // called on the object's components that have it
    };
    struct Clip {
        std::string name;
        float length = 0;
        bool loop = false;
        uint8_t groups = 0;
        std::vector<Track> tracks;
        std::vector<Event> events;
    };
    struct State {
        std::string name;
        int clip = -1;  // -1: no clip
    };
    struct Condition {
        int parameter;
        bool value;
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = 0;
        bool exit = false;  // only once the state's clip has reached its end
        std::vector<Condition> when;
    };
    struct Parameter {
        std::string name;
        bool trigger = false;
    };

    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Clip> clips;
    std::vector<Transition> transitions;
    int default_state = 0;

    int parameter(std::string_view name) const;
    int state(std::string_view name) const;
};

// Checks a controller document; on failure returns nullptr and says why in `error`.
std::shared_ptr<const AnimatorController> parse_animator_controller(const nlohmann::json& doc,
                                                                    std::string& error);

class Animator : public Component {
public:
    std::string controller;  // content/animators/<controller>.json

    // A trigger stays raised until a transition consumes it. Raising a bool sets it true;
    // setting a trigger to false lowers it (the game mixes the two words).
    void set_bool(std::string_view name, bool value);
    bool get_bool(std::string_view name) const;
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    bool has_parameter(std::string_view name) const;
    // A parameter by its place in the controller, for a caller that raises it often: the
    // place is looked up once (-1 when there is no such parameter, which set_trigger skips).
    int parameter_index(std::string_view name) const { return find_parameter(name); }
    void set_bool(int index, bool value);
    void set_trigger(int index) { set_bool(index, true); }
    // The current state's name; empty without a usable controller.
    const std::string& current_state() const;
    // Scaled seconds spent in the current state.
    double state_time() const { return rt_.time; }
    bool has_controller() const { return rt_.ctl != nullptr; }

    void awake() override;
    void update() override;
    void on_disable() override;

    static void reflect(TypeBuilder<Animator>& t);

private:
    // Runtime state; copying a component (pool reuse) leaves it alone, awake resets it.
    struct Runtime {
        std::shared_ptr<const AnimatorController> ctl;
        std::string loaded;  // the controller name `ctl` was looked up for
        bool looked_up = false;
        Ref<SpriteRenderer> sprite;
        std::vector<uint8_t> values;  // one per parameter
        int state = -1;
        double time = 0;
        mutable bool warned = false;  // unknown parameter reported
        // What the current clip has written, to compose with anyone else moving the object.
        uint8_t applied = 0;
        Vec3 pos_base, pos_offset, pos_written;
        float rot_base = 0, rot_offset = 0, rot_written = 0;
        Vec3 scale_base, scale_factor{1, 1, 1}, scale_written;
        Color tint_base, tint, tint_written;

        Runtime() = default;
        Runtime(const Runtime&) : Runtime() {}
        Runtime& operator=(const Runtime&) { return *this; }
    };

    int find_parameter(std::string_view name) const;
    void reset();
    int pick_transition();
    void apply_pose(const AnimatorController::Clip* clip, double t);
    void restore(uint8_t groups);
    void fire_events(const AnimatorController::Clip& clip, double from, double to);

    // Operations for the driver and scene events (by value: the registry hands temporaries).
    void op_set_bool(std::string name, bool value) { set_bool(name, value); }
    bool op_get_bool(std::string name) { return get_bool(name); }
    void op_set_trigger(std::string name) { set_trigger(name); }
    void op_reset_trigger(std::string name) { reset_trigger(name); }
    bool op_has_parameter(std::string name) { return has_parameter(name); }
    std::string op_current_state() { return current_state(); }

    Runtime rt_;
};

}  // namespace hs
