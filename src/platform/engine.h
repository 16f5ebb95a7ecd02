// Engine: the live scene's objects, the clock, the random source, the scheduler and the
// subsystems (pool, contacts, input, scenes, preferences, audio, services). One frame
// runs the steps in the order docs/architecture.md gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/random.h"
#include "platform/scene_object.h"
#include "platform/string_map.h"
#include "platform/task.h"
#include "platform/text_table.h"

namespace hs {

class Pool;
class Contacts;
class Input;
class Scenes;
class Preferences;
class Audio;
struct Services;

struct Clock {
    double time = 0;            // game seconds: sum of scaled frame times
    double unscaled_time = 0;   // real seconds since start
    float delta = 0;            // scaled frame time
    float unscaled_delta = 0;
    float time_scale = 1;       // 0 freezes every scaled clock, move and wait
    uint64_t frame = 0;
};

// Orthographic camera: the play field's screen (UI reference units, 1080 x 1920, y down,
// origin top left) against world units (x right, y up).
struct Camera {
    Vec3 position{0, 0, -10};
    float half_height = 6.0f;
    float screen_width = 1080, screen_height = 1920;
    // Where the drawn world is pushed this frame (screen shake), in world units. Only drawing
    // sees it: touches, contacts and the game's positions do not.
    Vec2 shake;
    Vec3 screen_to_world(Vec2 screen) const;
    Vec2 world_to_screen(Vec3 world) const;
    float half_width() const { return half_height * screen_width / screen_height; }
};

struct EngineConfig {
    std::string content_dir;  // where scenes/, templates/, art/, sounds/ live
    std::string prefs_path;   // SQLite file; empty for memory only
    std::string data_dir;     // the user's data folder (screenshots, local boards); may be empty
    uint64_t seed = 1;
};

class Engine {
public:
    Engine(EngineConfig config, std::unique_ptr<Audio> audio, std::unique_ptr<Services> services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineConfig& config() const { return config_; }

    // --- Objects.
    enum class Mode { Live, Staged, Prototype };
    // Creates an object, shown, under parent (or at the root). A live object under an
    // active parent is active at once; components added to it awake at once.
    SceneObject& create(std::string_view name, SceneObject* parent = nullptr, Mode mode = Mode::Live);
    // Destroys the object and its children at the end of the frame.
    void destroy(SceneObject& obj);
    // Destroys at once (scene teardown, tools); never call from inside a hook of obj.
    void destroy_now(SceneObject& obj);
    // Marks a root object to survive scene changes.
    void keep_across_scenes(SceneObject& obj);

    // Look-ups find active (shown) live objects only. find() takes a name or a path "A/B".
    SceneObject* find(std::string_view name_or_path) const;
    SceneObject* find_with_tag(std::string_view tag) const;
    void find_all_with_tag(std::string_view tag, std::vector<SceneObject*>& out) const;
    bool any_with_tag(std::string_view tag) const;
    // The same by the tag's id (tag_id), for a check that runs every frame.
    bool any_with_tag(uint16_t tag) const { return tag < active_by_tag_.size() && active_by_tag_[tag] > 0; }
    // Any live object by path, shown or hidden (tools, the driver, scene references).
    SceneObject* find_path(std::string_view path) const;
    template <class T> T* find_component() const;  // first on an active object
    const std::vector<SceneObject*>& roots() const { return roots_; }
    // Every live object (pool copies included), for drawing and dumps.
    template <class F> void for_each_live(F&& f) const;
    uint16_t tag_id(std::string_view tag);
    const std::string& tag_name(uint16_t id) const { return tags_[id]; }

    // Makes staged objects live: marks them part of the scene, then runs awake and
    // on_enable of every active component, ordered by their types' activation order.
    void activate_staged(const std::vector<SceneObject*>& staged_roots);
    // Destroys every live object not marked to survive, at once, and every sequence of it.
    void clear_scene();

    // --- Time and chance.
    Clock time;
    Random random;
    // The effects' own chance (particles, shake, sparks), apart from the game's, so that how a
    // level looks never changes how it plays.
    Random effects_random;
    Scheduler scheduler;
    Camera camera;

    // --- Subsystems.
    Pool& pool() { return *pool_; }
    Contacts& contacts() { return *contacts_; }
    Input& input() { return *input_; }
    Scenes& scenes() { return *scenes_; }
    Preferences& prefs() { return *prefs_; }
    // The player's texts by key (content/strings/), in the language the "Language" preference
    // names (Chinese when it names none: the headless driver and tests start in Chinese).
    // Read when first asked for, so an engine that shows no text (a verifier, a test's) reads none.
    TextTable& texts();
    // Switches the texts' language and stores it in the preferences.
    void set_language(Language language);
    Audio& audio() { return *audio_; }
    Services& services() { return *services_; }

    // Delivers text to the named operation of every component of the named active object
    // (the host application's message facility); queued and run in the next frame's step 2.
    void send_message(std::string_view object_name, std::string_view method, std::string_view text);

    // --- The frame. `draw` runs at step 7 (the backend's renderer; absent headless).
    void frame(float unscaled_dt);
    std::function<void()> draw;
    // True while frame() runs: input heard then comes from the game itself, not a backend.
    bool in_frame() const { return in_frame_; }
    // True until the frame's host messages are delivered: one sent now arrives in this frame.
    bool messages_due_this_frame() const { return in_frame_ && !messages_delivered_; }
    bool quit_requested() const { return quit_; }
    void request_quit() { quit_ = true; }

    // Counters for benchmarks and tests.
    std::size_t live_object_count() const { return live_count_; }
    std::size_t object_capacity() const { return slots_.size(); }

private:
    friend class SceneObject;
    friend class Pool;
    void activate_object(SceneObject& obj);
    void deactivate_object(SceneObject& obj);
    void awake_component(Component& c);
    void enable_component(Component& c);
    void on_component_added(SceneObject& obj, Component& c);
    void release(SceneObject& obj);
    void run_starts();
    void run_updates();
    void run_destroys();
    void deliver_messages();
    void unlink_root(SceneObject& obj);

    EngineConfig config_;
    std::vector<std::unique_ptr<SceneObject>> slots_;
    std::vector<uint32_t> free_slots_;
    std::vector<SceneObject*> roots_;
    std::vector<Component*> components_;       // update order: order of first activation
    std::vector<Component*> pending_start_;
    std::vector<SceneObject*> pending_destroy_;
    std::vector<std::string> tags_{""};
    StringMap<uint16_t> tag_ids_;
    std::vector<uint32_t> active_by_tag_{0};  // active live objects per tag id
    struct Message { std::string object, method, text; };
    std::vector<Message> messages_;
    std::size_t live_count_ = 0;
    bool components_dirty_ = false;
    bool quit_ = false;
    bool in_frame_ = false;
    bool messages_delivered_ = false;

    std::unique_ptr<Pool> pool_;
    std::unique_ptr<Contacts> contacts_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Scenes> scenes_;
    std::unique_ptr<Preferences> prefs_;
    TextTable texts_;
    bool texts_read_ = false;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Services> services_;
};

inline Engine& Component::engine() const { return owner_->engine(); }

template <class T>
T* Engine::find_component() const {
    for (auto& s : slots_)
        if (s->alive_ && s->in_scene_ && s->active_)
            if (auto* t = s->template get<T>()) return t;
    return nullptr;
}

template <class F>
void Engine::for_each_live(F&& f) const {
    for (auto& s : slots_)
        if (s->alive_ && s->in_scene_) f(*s);
}

}  // namespace hs
