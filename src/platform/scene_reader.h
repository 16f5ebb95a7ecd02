// Reads one scene file or object template into objects that are not yet live: a scene's
// objects are staged, a template's are a prototype. Two passes, so references may point
// forward: pass 1 makes every object and component, pass 2 reads every field. Both passes
// can run in slices (the asynchronous load spreads them over frames). An error names the
// file, the object path and the field; the reader then destroys everything it made.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/registry.h"
#include "platform/scene_expand.h"

namespace hs {

class Engine;
class SceneObject;

class SceneReader {
public:
    enum class Kind { Scene, Template };
    // The prototype to copy for a template instance; nullptr with the reason in `why`.
    using PrototypeSource = std::function<const SceneObject*(std::string_view name, std::string& why)>;
    static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

    // `file` is how messages name the source ("content/scenes/Level1.json").
    SceneReader(Engine& engine, std::string file, Kind kind);
    ~SceneReader();  // destroys whatever it made and did not hand over
    SceneReader(const SceneReader&) = delete;
    SceneReader& operator=(const SceneReader&) = delete;

    // Where template instances come from; by default the pool's registered templates.
    void set_prototype_source(PrototypeSource source) { source_ = std::move(source); }

    // Parses the text and checks its shape. A scene is {"objects": [...]}, a template one object.
    // A scene with many compact parts (a level's wave groups) is expanded, and its shape
    // checked, a few parts here and then a few per call of create() with a budget.
    bool parse(std::string_view text);
    // Pass 1: makes up to `budget` more objects. False on an error.
    bool create(std::size_t budget = kAll);
    // Pass 2, once pass 1 is complete: reads the fields of up to `budget` more objects.
    bool read_fields(std::size_t budget = kAll);
    // Parse and both passes at once.
    bool build(std::string_view text) { return parse(text) && create() && read_fields(); }

    bool created_all() const { return parsed_ && shaped_ && stack_.empty(); }
    // A scene's compact entries are still being expanded (the first slices of pass 1): the
    // object counts are not known yet.
    bool expanding() const { return parsed_ && !shaped_ && !failed(); }
    bool finished() const { return created_all() && next_field_ == pending_.size(); }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& file() const { return file_; }

    // Progress counters: object entries in the file, entries made, entries whose fields are read.
    std::size_t object_count() const { return object_count_; }
    std::size_t created_count() const { return pending_.size(); }
    std::size_t read_count() const { return next_field_; }

    // The top-level objects made so far (one for a template).
    const std::vector<SceneObject*>& roots() const { return roots_; }
    // Hands the roots over to the caller, who makes them live or destroys them.
    std::vector<SceneObject*> release();
    // Destroys everything made so far.
    void discard();

private:
    struct Work {
        const json* node;
        SceneObject* parent;
        int depth;
    };
    struct Pending {
        const json* node;
        SceneObject* obj;
        std::vector<Component*> components;  // in the order of the node's "components"
    };

    bool expand(std::size_t parts);
    bool check_document();
    bool check_shape(const json& node, int depth, const std::string& parent);
    bool make_object(const Work& w);
    bool add_components(const json& node, SceneObject& obj, Pending& p);
    bool apply_settings(const json& node, SceneObject& obj, bool root);
    bool read_object(const Pending& p);
    bool read_overrides(const json& overrides, SceneObject& instance);
    bool set_members(Component& c, const json& values, bool skip_type, SceneObject& obj);
    ReadContext context() const;
    bool fail(const std::string& where, const std::string& what);

    Engine& engine_;
    std::string file_;
    Kind kind_;
    PrototypeSource source_;
    // Compact entries expanded per slice of pass 1; a wave group or an entry is a part.
    static constexpr std::size_t kExpandParts = 12;

    json doc_;
    bool parsed_ = false;
    bool shaped_ = false;  // compact entries expanded and the shape checked
    std::unique_ptr<ExpandContext> compact_;
    std::optional<Steps<bool>> expansion_;
    std::string expand_error_;
    std::size_t object_count_ = 0;
    std::vector<Work> stack_;
    std::vector<Pending> pending_;
    std::size_t next_field_ = 0;
    std::vector<SceneObject*> roots_;
    std::vector<ObjectRef> owned_;  // roots_ as handles, for safe destruction
    RootIndex index_;                // roots_ by name, made once every object exists
    std::string error_;
};

}  // namespace hs
