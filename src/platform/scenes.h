// Scenes: loads scene files from content/scenes/ by name (any letter case) and object
// templates from content/templates/. A scene change happens at step 1 of a frame: the old
// scene is cleared (persistent objects stay) and the new one's objects go live together.
// A load that fails leaves nothing behind and the current scene goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hs {

class Engine;
class SceneObject;
class SceneReader;

// An asynchronous load: progress rises from 0 while the scene is read and built, is exactly
// kBuilt (0.9f) when it is built and held back by allow_activation == false, and 1 once live.
struct AsyncLoad {
    static constexpr float kBuilt = 0.9f;  // compare as a float: 0.9f is not the double 0.9
    float progress() const { return progress_; }
    bool allow_activation = true;
    bool done() const { return done_; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    const std::string& scene() const { return scene_; }

private:
    friend class Scenes;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    std::string error_;
    std::string scene_;
};

// Objects read from text but not yet live (tests, fuzzing): make them live with
// Engine::activate_staged or remove them with Engine::destroy_now.
struct StagedScene {
    std::vector<SceneObject*> roots;
    std::string error;
    bool ok() const { return error.empty(); }
};

class Scenes {
public:
    explicit Scenes(Engine& engine);
    ~Scenes();
    Scenes(const Scenes&) = delete;
    Scenes& operator=(const Scenes&) = delete;

    // The content folder holding scenes/ and templates/; default engine.config().content_dir.
    void set_folder(std::string content_dir);
    const std::string& folder() const { return folder_; }

    // Reads every template once (later calls return the first result). A template may name
    // others in its fields and contain instances of others; file order does not matter.
    // False when any failed; each failure is logged, and a failed template spawns empty.
    bool load_templates();

    // A scene's own spelling for a name in any letter case; "" when there is none.
    std::string resolve(std::string_view name) const;
    // Every scene file's name, sorted.
    std::vector<std::string> names() const;

    // Changes scene at the next frame's step 1. An unknown name is an error at once.
    void load(std::string_view name);
    // Reads and builds the scene over the next frames (in apply_pending), then activates it
    // at step 1 once allow_activation is set. A later load or load_async replaces a pending
    // one. The reference stays valid until a load_async started after this one finished.
    AsyncLoad& load_async(std::string_view name);
    // Loads at once (tools, tests; never from inside a component hook). False with the error.
    bool load_now(std::string_view name, std::string* error = nullptr);
    // Frame step 1: a requested change, or the next slice of an asynchronous load.
    void apply_pending();

    const std::string& current() const { return current_; }  // "" before the first scene
    // An asynchronous load is being read, built or prepared.
    bool loading() const { return job_ != nullptr; }
    const std::string& last_error() const { return last_error_; }
    // How many errors were reported so far (a notice shows each new one).
    int error_count() const { return error_count_; }

    // Called every frame once an asynchronous load is built, with the new scene's roots (not
    // live yet), until it returns true: the backend prepares what the scene will show (art at
    // its drawn size, fonts) while the loading screen goes on. Activation waits for it, at
    // most kMaxWarmFrames frames.
    std::function<bool(const std::vector<SceneObject*>& roots)> warm_up;
    static constexpr int kMaxWarmFrames = 300;

    // Called on every scene change after the old scene is cleared and just before the new
    // one's objects go live, with the new scene's name (a replay starts or resumes here).
    std::function<void(const std::string& scene)> before_activation;

    // Objects per frame that an asynchronous load creates (and reads) per slice.
    void set_objects_per_frame(std::size_t n) { per_frame_ = n > 0 ? n : 1; }

    // Reads a scene file by name (any letter case) into staged objects that are never made
    // live: the backend looks at what the scene will show before it is needed. Remove them
    // with Engine::destroy_now.
    StagedScene stage(std::string_view name);

    // Reads a scene from JSON text (tests, fuzzing): builds staged objects, returns roots or
    // an error. Uses the templates loaded so far.
    StagedScene read_text(std::string_view text, std::string_view file = "(text)");

private:
    struct Job;
    std::unique_ptr<SceneReader> make_reader(std::string file, bool scene);
    std::string display(std::string_view sub, std::string_view name) const;
    std::string file_of(std::string_view sub, std::string_view name) const;
    std::vector<std::string> list(std::string_view sub) const;
    // Reads the named scene (its own spelling) fully; nullptr with last_error_ set.
    std::unique_ptr<SceneReader> read_scene(const std::string& name);
    void switch_to(SceneReader& reader, const std::string& name);
    void advance(Job& job);
    void fail_job(std::string error);
    void cancel_job(const std::string& why);
    void report(const std::string& error);

    Engine& engine_;
    std::string folder_;
    std::string current_;
    std::string last_error_;
    int error_count_ = 0;
    std::string pending_;  // a scene asked for with load()
    std::unique_ptr<Job> job_;
    std::vector<std::unique_ptr<AsyncLoad>> loads_;
    std::set<std::string, std::less<>> failed_templates_;
    bool templates_read_ = false;
    bool templates_ok_ = true;
    std::size_t per_frame_ = 64;
};

}  // namespace hs
