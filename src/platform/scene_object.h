// SceneObject: a named, tagged node with a transform, children and components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace hs {

class Engine;
struct Template;

class SceneObject {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    Engine& engine() const { return *engine_; }
    uint32_t generation() const { return generation_; }
    ObjectRef ref() { return ObjectRef(this); }

    const std::string& name() const { return name_; }
    void set_name(std::string_view name) { name_.assign(name); }
    const std::string& tag() const { return tag_; }
    uint16_t tag_id() const { return tag_id_; }
    void set_tag(std::string_view tag);
    int layer() const { return layer_; }
    void set_layer(int layer) { layer_ = layer; }

    // Shown state: shown_self() is this object's own switch, active() is true when it and
    // every ancestor are shown (what ticks, look-ups and contacts go by).
    bool shown_self() const { return shown_; }
    bool active() const { return active_; }
    void set_shown(bool shown);
    void show() { set_shown(true); }
    void hide() { set_shown(false); }

    // Transform, local to the parent.
    Vec3 local_position() const { return local_position_; }
    void set_local_position(Vec3 p) { local_position_ = p; }
    float local_rotation() const { return local_rotation_; }  // degrees about z
    void set_local_rotation(float degrees) { local_rotation_ = degrees; }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(Vec3 s) { local_scale_ = s; }

    // Transform in world space.
    Vec3 position() const;
    void set_position(Vec3 p);
    float rotation() const;
    void set_rotation(float degrees);
    Vec3 world_scale() const;
    Vec3 transform_point(Vec3 local) const;
    Vec3 inverse_transform_point(Vec3 world) const;

    SceneObject* parent() const { return parent_; }
    // Asks the cache for the fields a pass over many objects reads (switches, layer,
    // transform, parent) ahead of reading them.
    void prefetch_transform() const {
        __builtin_prefetch(&layer_);
        __builtin_prefetch(&parent_);
    }
    // Re-parents this object; with keep_world it keeps its world position, rotation and scale.
    void set_parent(SceneObject* parent, bool keep_world = true);
    const std::vector<SceneObject*>& children() const { return children_; }
    int child_count() const { return static_cast<int>(children_.size()); }
    SceneObject* child(int i) const;
    // Finds a descendant by a path of names joined by '/', shown or not.
    SceneObject* find_child(std::string_view path) const;
    bool is_descendant_of(const SceneObject* ancestor) const;
    // The names from the root joined by '/'.
    std::string path() const;

    template <class T> T* get() const;
    template <class T> T* get_in_children(bool include_hidden = false) const;
    template <class T> T* add();
    Component* get(const TypeInfo& type) const;
    Component* add(const TypeInfo& type);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // The template this object was spawned from (nullptr for scene objects).
    const Template* from_template() const { return template_; }
    bool is_prototype() const { return prototype_; }
    bool persistent() const { return persistent_; }
    bool destroy_pending() const { return destroy_pending_; }

private:
    friend class Engine;
    friend class Pool;
    SceneObject(Engine* engine, uint32_t slot) : engine_(engine), slot_(slot) {}
    enum class Pending : uint8_t { None, Enable, Disable };
    void refresh_active();
    bool wants_active() const;
    void set_active_tree(bool on);
    void notify_tree();
    void bump_generation_recursive();

    Engine* engine_;
    uint32_t slot_;
    uint32_t generation_ = 1;
    std::string name_;
    std::string tag_;
    uint16_t tag_id_ = 0;
    int layer_ = 0;
    bool shown_ = true;
    bool active_ = false;
    bool in_scene_ = false;  // part of the live scene (not a prototype or a load in progress)
    bool prototype_ = false;
    bool persistent_ = false;
    bool destroy_pending_ = false;
    bool alive_ = false;
    bool in_pool_ = false;  // recycled and waiting in its template's free list
    Pending pending_ = Pending::None;  // hooks still to run after an activation change
    Vec3 local_position_;
    float local_rotation_ = 0;
    Vec3 local_scale_{1, 1, 1};
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    const Template* template_ = nullptr;
};

inline ObjectRef::ObjectRef(SceneObject* obj) : obj_(obj), gen_(obj ? obj->generation() : 0) {}
inline SceneObject* ObjectRef::get() const {
    return obj_ && obj_->generation() == gen_ ? obj_ : nullptr;
}
template <class T>
Ref<T>::Ref(T* c) : comp_(c), object_(c ? &c->object() : nullptr) {}

template <class T>
T* SceneObject::get() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
T* SceneObject::get_in_children(bool include_hidden) const {
    if (!include_hidden && !active_ && in_scene_) return nullptr;
    if (auto* t = get<T>()) return t;
    for (auto* ch : children_)
        if (include_hidden || ch->active_)
            if (auto* t = ch->get_in_children<T>(include_hidden)) return t;
    return nullptr;
}

// Shows or hides what a handle names, and nothing when it names nothing: scene fields that a
// scene may leave empty.
inline void set_shown(const ObjectRef& o, bool shown) {
    if (SceneObject* obj = o.get()) obj->set_shown(shown);
}
template <class T>
void set_shown(const Ref<T>& r, bool shown) {
    if (r) r->object().set_shown(shown);
}

}  // namespace hs
