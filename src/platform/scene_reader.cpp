/*
 * Turns the JSON text of a scene or template into a tree of objects, in steps that can be cut into
 * slices. parse() fills doc_, and once compact entries are expanded and the shape is checked, the
 * top entries go on stack_. create() pops that stack depth first and leaves a record in pending_
 * for each entry, and read_fields() then walks pending_ to fill components and overrides. Both
 * stack_ and pending_ point into doc_, so doc_ must not change after the shape check. Errors go
 * through fail(), which destroys what was made; success ends in release(), which gives the roots
 * to the caller.
 */
#include "platform/scene_reader.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/json_text.h"
#include "platform/pool.h"
#include "platform/scene_expand.h"
#include "platform/scenes.h"

namespace hs {

namespace {

// Deeper trees than this are a broken file, not a scene.
constexpr int kMaxDepth = 64;
// JSON nesting: objects nested kMaxDepth deep, each with its children list and field values.
constexpr int kMaxJsonDepth = 4 * kMaxDepth;

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// An empty parent gives the bare name, so a root has no leading slash: "" and "Main" give "Main",
// "Main" and "Door" give "Main/Door".
std::string join(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

}  // namespace

SceneReader::SceneReader(Engine& engine, std::string file, Kind kind)
    : engine_(engine), file_(std::move(file)), kind_(kind) {
    // The default source captures this, which stays valid because a reader can be neither copied
    // nor moved.
    source_ = [this](std::string_view name, std::string& why) -> const SceneObject* {
        const Template* t = engine_.pool().find(name);
        if (!t)
            why = "no template named '" + std::string(name) + "'";
        else if (!t->prototype)
            why = "template '" + std::string(name) + "' has no prototype";
        // Null in both failing cases, as a template without a prototype hands on its null pointer;
        // why has been filled by then.
        return t ? t->prototype : nullptr;
    };
}

// After release() the lists are empty, so this destroys nothing that was handed over.
SceneReader::~SceneReader() { discard(); }

// The first error wins: later calls keep its text and just return false. The result is always
// false so that callers can write return fail(...). The objects, stack_ and pending_ are gone
// afterwards, so a caller must not touch a node record or an object once this has run.
bool SceneReader::fail(const std::string& where, const std::string& what) {
    if (failed()) return false;
    error_ = file_ + ": " + (where.empty() ? "" : where + ": ") + what;
    discard();
    return false;
}

// Works through handles, so a root that was already destroyed elsewhere resolves to null and is
// skipped. parsed_ keeps its value: a reader that has parsed a text cannot be used for a second
// one.
void SceneReader::discard() {
    index_.clear();
    for (auto& ref : owned_)
        if (SceneObject* o = ref.get()) engine_.destroy_now(*o);
    owned_.clear();
    roots_.clear();
    pending_.clear();
    stack_.clear();
    next_field_ = 0;
}

// Clearing owned_ without destroying anything is what passes ownership on. Call it on a finished
// reader, when stack_ is already empty.
std::vector<SceneObject*> SceneReader::release() {
    index_.clear();
    owned_.clear();
    pending_.clear();
    next_field_ = 0;
    return std::exchange(roots_, {});
}

// A template is read against its own root, which make_object() puts in roots_ before it reads any
// setting. A scene is read against its list of roots, and the name index is passed on only after
// read_fields() has filled it; during pass 1 that pointer is null.
ReadContext SceneReader::context() const {
    if (kind_ == Kind::Template) return ReadContext{engine_, roots_.empty() ? nullptr : roots_[0], nullptr};
    return ReadContext{engine_, nullptr, &roots_, index_.empty() ? nullptr : &index_};
}

// A second call is an error and also destroys what the reader still holds from the first.
bool SceneReader::parse(std::string_view text) {
    if (parsed_ || failed()) return fail("", "already parsed");
    std::string why;
    if (!parse_json(text, doc_, why, kMaxJsonDepth)) return fail("", "malformed JSON: " + why);
    parsed_ = true;
    // Compact entries become the ordinary ones they stand for before the shape is checked: a
    // scene's a few parts at a time, here and in the first slices of pass 1 (a level's waves
    // are most of its reading), a template's at once.
    if (doc_.is_object()) {
        // A missing list is not reported here: expansion_ stays empty and expand() goes straight
        // to the shape check, which decides whether the list was required.
        auto list = doc_.find(kind_ == Kind::Template ? "children" : "objects");
        if (list != doc_.end()) {
            compact_ = std::make_unique<ExpandContext>(engine_.scenes().folder(), file_);
            expansion_.emplace(expand_scene_entries_in_parts(*list, *compact_, expand_error_));
        }
    }
    return expand(kind_ == Kind::Scene ? kExpandParts : kAll);
}

// Returns true both when the document is ready and when parts are left over for a later call;
// shaped_ tells the two apart.
bool SceneReader::expand(std::size_t parts) {
    if (shaped_) return true;
    if (expansion_) {
        try {
            // The loop breaks before the decrement when the expansion ends, so parts reaches 0
            // only if the budget ran out first. With 12 parts and an end on the fifth step, parts
            // is still 8 and the result is taken below.
            for (; parts > 0; --parts)
                if (expansion_->step()) break;
        } catch (const std::exception& e) {
            return fail("", e.what());
        }
        if (parts == 0) return true;  // more parts in the next slice
        const bool expanded = expansion_->result();
        expansion_.reset();
        compact_.reset();
        if (!expanded) return fail("", expand_error_);
    }
    // Set before the check, whose failure is recorded in error_ instead.
    shaped_ = true;
    return check_document();
}

// Seeds stack_ for pass 1, and does so after the last shape check has passed, so a document of the
// wrong shape never makes an object.
bool SceneReader::check_document() {
    if (kind_ == Kind::Template) {
        if (!check_shape(doc_, 0, "")) return false;
        stack_.push_back({&doc_, nullptr, 0});
        return true;
    }
    if (!doc_.is_object()) return fail("", "a scene file is an object {\"objects\": [...]}");
    for (auto& [key, value] : doc_.items())
        if (key != "objects") return fail("", "unknown key '" + key + "'");
    auto it = doc_.find("objects");
    if (it == doc_.end() || !it->is_array()) return fail("", "\"objects\" must be a list");
    for (const json& node : *it)
        if (!check_shape(node, 0, "")) return false;
    // Pushed in reverse because the stack is popped from its end: entries A, B are stored as B, A,
    // and A is made first.
    for (auto n = it->rbegin(); n != it->rend(); ++n) stack_.push_back({&*n, nullptr, 0});
    return true;
}

// Checks the keys and plain value kinds of an object entry and its children, and counts
// the entries. Values that need reading (transforms, fields) are checked when read.
bool SceneReader::check_shape(const json& node, int depth, const std::string& parent) {
    // Recursive, and ahead of any object creation. Later steps read names, types and lists without
    // testing their kind again, so a key added to the format needs its check here.
    if (!node.is_object()) return fail("", "an object entry must be a JSON object");
    bool instance = node.contains("template");
    // The label falls back from the name to the template name to "(unnamed)". The string tests are
    // needed because the kinds of these values are checked further down.
    std::string label =
        join(parent, node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>()
                     : instance && node["template"].is_string()        ? node["template"].get<std::string>()
                                                                       : "(unnamed)");
    // Top entries have depth 0, so depths 0 to 63 pass and an entry at depth 64 is refused.
    if (depth >= kMaxDepth) return fail(label, "objects nested deeper than " + std::to_string(kMaxDepth));
    for (auto& [key, value] : node.items()) {
        if (!is_one_of(key, {"name", "tag", "layer", "shown", "position", "rotation", "scale", "persistent",
                             "components", "children", "template", "overrides"}))
            return fail(label, "unknown key '" + key + "'");
        if ((key == "name" || key == "tag" || key == "template") && !value.is_string())
            return fail(label, key + ": expected a string");
        if ((key == "shown" || key == "persistent") && !value.is_boolean())
            return fail(label, key + ": expected true or false");
        if ((key == "components" || key == "children") && !value.is_array())
            return fail(label, key + ": expected a list");
    }
    // Two kinds of entry may go unnamed: an instance keeps the name its clone came with, and a
    // template's root takes the stem of the file name.
    if (!instance && !node.contains("name") && !(kind_ == Kind::Template && depth == 0))
        return fail(label, "an object needs a \"name\"");
    if (node.contains("overrides")) {
        const json& ov = node["overrides"];
        if (!instance) return fail(label, "overrides belong to template instances");
        if (!ov.is_object()) return fail(label, "overrides: expected {\"path\": {\"Type\": {...}}}");
        for (auto& [path, types] : ov.items()) {
            if (!types.is_object())
                return fail(label, "overrides '" + path + "': expected {\"Type\": {...}}");
            for (auto& [type, fields] : types.items())
                if (!fields.is_object())
                    return fail(label, "overrides '" + path + "': " + type + ": expected {\"field\": value}");
        }
    }
    if (auto c = node.find("components"); c != node.end())
        for (const json& comp : *c)
            if (!comp.is_object() || !comp.contains("type") || !comp["type"].is_string())
                return fail(label, "components: each needs a \"type\" name");
    // Counts entries of the file, not objects: an instance adds one however many objects its clone
    // holds, which matches the one pending_ record it gets.
    ++object_count_;
    if (auto ch = node.find("children"); ch != node.end())
        for (const json& child : *ch)
            if (!check_shape(child, depth + 1, label)) return false;
    return true;
}

// True means no error, not that the pass is over; created_all() tells that. A call before parse(),
// or after a failure, returns false.
bool SceneReader::create(std::size_t budget) {
    if (failed() || !parsed_) return false;
    if (!shaped_) {
        if (!expand(budget == kAll ? kAll : kExpandParts)) return false;
        if (budget != kAll) return true;  // the objects are made from the next slice on
    }
    try {
        for (; budget > 0 && !stack_.empty(); --budget) {
            // Taken as a copy, because make_object() pushes children onto stack_ and may move its
            // storage.
            Work w = stack_.back();
            stack_.pop_back();
            if (!make_object(w)) return false;
        }
    } catch (const std::exception& e) {
        return fail("", e.what());
    }
    return true;
}

// Makes one object with its settings and empty components, then queues its children. Fields wait
// for pass 2, since a reference may name an object that is not made yet.
bool SceneReader::make_object(const Work& w) {
    const json& n = *w.node;
    auto mode = kind_ == Kind::Scene ? Engine::Mode::Staged : Engine::Mode::Prototype;
    std::string parent_path = w.parent ? w.parent->path() : "";
    SceneObject* obj = nullptr;
    if (auto t = n.find("template"); t != n.end()) {
        std::string why;
        const SceneObject* proto = source_(t->get<std::string>(), why);
        if (!proto) return fail(join(parent_path, n.value("name", t->get<std::string>())), why);
        // The clone brings its own children and components; those listed in the entry are added to
        // them.
        obj = &engine_.pool().clone(*proto, w.parent, static_cast<int>(mode));
        if (auto nm = n.find("name"); nm != n.end()) obj->set_name(nm->get<std::string>());
    } else {
        std::string name =
            n.contains("name") ? n["name"].get<std::string>() : std::filesystem::path(file_).stem().string();
        obj = &engine_.create(name, w.parent, mode);
    }
    // Roots are recorded before settings and components are read, so a failure in those steps
    // finds the new object in owned_ and destroys it.
    if (!w.parent) {
        roots_.push_back(obj);
        owned_.emplace_back(obj);
    }
    pending_.push_back({w.node, obj, {}});
    // The order matters: if apply_settings() fails, pending_ has been emptied, and the short
    // circuit keeps back() from being evaluated.
    if (!apply_settings(n, *obj, !w.parent) || !add_components(n, *obj, pending_.back())) return false;
    // Pushed in reverse on top of the waiting siblings, so children are made in file order and a
    // child's whole subtree comes before the next child.
    if (auto ch = n.find("children"); ch != n.end())
        for (auto c = ch->rbegin(); c != ch->rend(); ++c) stack_.push_back({&*c, obj, w.depth + 1});
    return true;
}

// Name-independent settings of pass 1: tag, layer, shown, transform, survival.
bool SceneReader::apply_settings(const json& n, SceneObject& obj, bool root) {
    // A key that is absent leaves the value that clone() or create() gave the object, so an
    // instance entry needs to list just its differences.
    ReadContext ctx = context();
    // Assigned inside the find() calls below, so that the handlers at the end can name the setting
    // whose value threw.
    std::string key;
    try {
        if (auto v = n.find(key = "tag"); v != n.end()) obj.set_tag(v->get<std::string>());
        if (auto v = n.find(key = "layer"); v != n.end()) {
            // A name takes the next free layer id on first use.
            int layer = v->is_string()           ? engine_.contacts().layer_id(v->get<std::string>())
                        : v->is_number_integer() ? v->get<int>()
                                                 : -1;
            if (v->is_string() && layer < 0)
                return fail(obj.path(), "layer: no free layer for '" + v->get<std::string>() + "'");
            // Also catches values that are neither a string nor an integer, which became -1 above:
            // 2.5 is refused rather than rounded.
            if (layer < 0 || layer >= Contacts::kLayers)
                return fail(obj.path(), "layer: expected a layer name or 0..31");
            obj.set_layer(layer);
        }
        if (auto v = n.find(key = "position"); v != n.end()) {
            Vec3 p;
            read_field(*v, p, ctx);
            obj.set_local_position(p);
        }
        if (auto v = n.find(key = "rotation"); v != n.end()) {
            float r = 0;
            read_field(*v, r, ctx);
            obj.set_local_rotation(r);
        }
        if (auto v = n.find(key = "scale"); v != n.end()) {
            Vec3 s;
            read_field(*v, s, ctx);
            if (v->is_array() && v->size() == 2) s.z = 1;  // a flat scale leaves depth alone
            obj.set_local_scale(s);
        }
        if (auto v = n.find(key = "shown"); v != n.end()) obj.set_shown(v->get<bool>());
        // A false value is accepted anywhere, as the restriction below applies to true alone.
        if (auto v = n.find(key = "persistent"); v != n.end() && v->get<bool>()) {
            if (kind_ != Kind::Scene || !root)
                return fail(obj.path(), "persistent: only a scene's top-level objects survive scene changes");
            engine_.keep_across_scenes(obj);
        }
    } catch (const FieldError& e) {
        return fail(obj.path(), key + ": " + e.what());
    } catch (const json::exception& e) {
        return fail(obj.path(), key + ": " + e.what());
    }
    return true;
}

// Keeps p.components in step with the entry's list, item i for item i; read_object() pairs them by
// index.
bool SceneReader::add_components(const json& n, SceneObject& obj, Pending& p) {
    auto list = n.find("components");
    if (list == n.end()) return true;
    for (const json& entry : *list) {
        const std::string& type_name = entry["type"].get_ref<const std::string&>();
        const TypeInfo* type = TypeRegistry::global().find(type_name);
        if (!type) return fail(obj.path(), "unknown component type '" + type_name + "'");
        p.components.push_back(obj.add(*type));
    }
    return true;
}

// Needs pass 1 complete and otherwise returns false without setting an error. As with create(),
// true may leave work for a later call.
bool SceneReader::read_fields(std::size_t budget) {
    if (failed() || !created_all()) return false;
    // Built once, as the pass starts. A name maps to a list because several roots may share it,
    // and the empty test keeps a repeated call from adding the roots twice.
    if (kind_ == Kind::Scene && next_field_ == 0 && index_.empty())
        for (SceneObject* r : roots_) index_[r->name()].push_back(r);
    try {
        for (; budget > 0 && next_field_ < pending_.size(); --budget)
            if (!read_object(pending_[next_field_++])) return false;
    } catch (const std::exception& e) {
        return fail("", e.what());
    }
    return true;
}

// p lies in pending_, which fail() empties, so nothing here may use it after a false result.
bool SceneReader::read_object(const Pending& p) {
    const json& n = *p.node;
    if (auto list = n.find("components"); list != n.end())
        for (std::size_t i = 0; i < p.components.size(); ++i)
            if (!set_members(*p.components[i], (*list)[i], true, *p.obj)) return false;
    if (auto ov = n.find("overrides"); ov != n.end()) return read_overrides(*ov, *p.obj);
    return true;
}

// Overrides of a template instance: {"Child/Path": {"Type": {"field": value}}}, "" the root.
bool SceneReader::read_overrides(const json& overrides, SceneObject& instance) {
    for (auto& [path, types] : overrides.items()) {
        // All objects exist by now, so a path can also reach children that the instance entry
        // itself added.
        SceneObject* target = instance.find_child(path);
        if (!target) return fail(instance.path(), "overrides: no object at '" + path + "' in the instance");
        for (auto& [type_name, fields] : types.items()) {
            const TypeInfo* type = TypeRegistry::global().find(type_name);
            if (!type) return fail(target->path(), "unknown component type '" + type_name + "'");
            Component* c = target->get(*type);
            // Overrides change components that are there and do not add any.
            if (!c) return fail(target->path(), "overrides: the object has no " + type_name);
            if (!set_members(*c, fields, false, *target)) return false;
        }
    }
    return true;
}

// skip_type is true for entries of "components", where "type" names the component and is no field.
// In overrides the type is the outer key, so a "type" inside is treated as a field.
bool SceneReader::set_members(Component& c, const json& values, bool skip_type, SceneObject& obj) {
    ReadContext ctx = context();
    for (auto& [key, value] : values.items()) {
        if (skip_type && key == "type") continue;
        try {
            set_member(c, key, value, ctx);
        } catch (const FieldError& e) {
            return fail(obj.path(), e.what());
        } catch (const std::exception& e) {
            // Other exceptions carry no field name, so the text gets a Type.key prefix here; a
            // FieldError is reported in its own words.
            return fail(obj.path(), c.type()->name + "." + key + ": " + e.what());
        }
    }
    return true;
}

}  // namespace hs
