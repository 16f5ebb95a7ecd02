/*
 * Keeps a tree of scene objects: where each sits, whether it is active and which components it
 * owns. Placement is stored relative to the parent, and world values are worked out along the
 * parent chain on each call. Showing, hiding and reparenting end in one recomputation, which first
 * flips the flags of the subtree and then has the engine run the hooks. The engine's root list and
 * per-tag counts of active objects are kept in step here.
 */
#include "platform/scene_object.h"

#include <cmath>

#include "platform/det_math.h"
#include "platform/engine.h"
#include "platform/registry.h"

namespace hs {

SceneObject::~SceneObject() = default;

void SceneObject::set_tag(std::string_view tag) {
    uint16_t id = engine_->tag_id(tag);
    if (id == tag_id_) return;
    // Only active objects are counted, so the count leaves the old tag while tag_id_ still holds
    // it, then joins the new one.
    if (active_) --engine_->active_by_tag_[tag_id_];
    tag_.assign(tag);
    tag_id_ = id;
    if (active_) ++engine_->active_by_tag_[tag_id_];
}

void SceneObject::set_shown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    refresh_active();
}

// Recomputes the active state from the shown switches up the tree. The whole subtree
// changes state first, then the hooks run top down, so a creation hook sees its children
// already active (a hook may hide what it likes; an object hidden before its turn never
// hears of the change).
void SceneObject::refresh_active() {
    if (wants_active() == active_) return;
    set_active_tree(!active_);
    notify_tree();
}

// The parent's flag already sums up the switches above it, so looking one level up is enough.
bool SceneObject::wants_active() const {
    return alive_ && in_scene_ && shown_ && !prototype_ && (!parent_ || parent_->active_);
}

void SceneObject::set_active_tree(bool on) {
    active_ = on;
    engine_->active_by_tag_[tag_id_] += on ? 1 : -1;
    // An opposite change still waiting cancels out: if a parent's hook hides a child whose Enable
    // is pending, the child goes to None and neither hook runs for it.
    if (on) pending_ = pending_ == Pending::Disable ? Pending::None : Pending::Enable;
    else pending_ = pending_ == Pending::Enable ? Pending::None : Pending::Disable;
    for (auto* c : children_)
        if (c->wants_active() != c->active_) c->set_active_tree(on);
}

void SceneObject::notify_tree() {
    Pending p = pending_;
    // Cleared before the hook runs, so a hook that re-enters this walk does not repeat it.
    pending_ = Pending::None;
    if (p == Pending::Enable) engine_->activate_object(*this);
    else if (p == Pending::Disable) engine_->deactivate_object(*this);
    // By index, since a hook may add children and so reallocate the vector.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->notify_tree();
}

void SceneObject::bump_generation_recursive() {
    ++generation_;
    for (auto* c : children_) c->bump_generation_recursive();
}

// Scales, then turns about z, then moves: (1, 0) with scale 2, 90 degrees and position (5, 0)
// becomes (2, 0), (0, 2) and finally (5, 2).
static Vec3 apply_trs(Vec3 p, Vec3 pos, float rot_deg, Vec3 scale) {
    float x = p.x * scale.x, y = p.y * scale.y;
    if (rot_deg != 0) {
        float c = det::cos(rot_deg * kDeg2Rad), s = det::sin(rot_deg * kDeg2Rad);
        float rx = c * x - s * y, ry = s * x + c * y;
        x = rx;
        y = ry;
    }
    return {x + pos.x, y + pos.y, p.z * scale.z + pos.z};
}

// Undoes apply_trs in reverse order. An axis with scale 0 cannot be undone and yields 0.
static Vec3 invert_trs(Vec3 p, Vec3 pos, float rot_deg, Vec3 scale) {
    float x = p.x - pos.x, y = p.y - pos.y;
    if (rot_deg != 0) {
        float c = det::cos(-rot_deg * kDeg2Rad), s = det::sin(-rot_deg * kDeg2Rad);
        float rx = c * x - s * y, ry = s * x + c * y;
        x = rx;
        y = ry;
    }
    auto div = [](float v, float s) { return s != 0 ? v / s : 0.0f; };
    return {div(x, scale.x), div(y, scale.y), div(p.z - pos.z, scale.z)};
}

Vec3 SceneObject::transform_point(Vec3 p) const {
    for (const SceneObject* o = this; o; o = o->parent_)
        p = apply_trs(p, o->local_position_, o->local_rotation_, o->local_scale_);
    return p;
}

Vec3 SceneObject::inverse_transform_point(Vec3 world) const {
    Vec3 p = parent_ ? parent_->inverse_transform_point(world) : world;
    return invert_trs(p, local_position_, local_rotation_, local_scale_);
}

Vec3 SceneObject::position() const {
    return parent_ ? parent_->transform_point(local_position_) : local_position_;
}

void SceneObject::set_position(Vec3 p) {
    local_position_ = parent_ ? parent_->inverse_transform_point(p) : p;
}

float SceneObject::rotation() const {
    float r = 0;
    for (const SceneObject* o = this; o; o = o->parent_) r += o->local_rotation_;
    return r;
}

void SceneObject::set_rotation(float degrees) {
    local_rotation_ = degrees - (parent_ ? parent_->rotation() : 0.0f);
}

Vec3 SceneObject::world_scale() const {
    Vec3 s{1, 1, 1};
    for (const SceneObject* o = this; o; o = o->parent_)
        s = {s.x * o->local_scale_.x, s.y * o->local_scale_.y, s.z * o->local_scale_.z};
    return s;
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world) {
    // A parent from the object's own subtree would close a loop, and the walks up parent_ would
    // never end.
    if (parent == parent_ || parent == this || (parent && parent->is_descendant_of(this))) return;
    Vec3 wpos = position();
    float wrot = rotation();
    Vec3 wscale = world_scale();
    if (parent_) {
        auto& sib = parent_->children_;
        for (std::size_t i = 0; i < sib.size(); ++i)
            if (sib[i] == this) { sib.erase(sib.begin() + static_cast<std::ptrdiff_t>(i)); break; }
    } else if (in_scene_) {
        engine_->unlink_root(*this);
    }
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
    } else if (in_scene_) {
        engine_->roots_.push_back(this);
    }
    // The setters now work against the new parent. World scale 6 under a parent of scale 2 is
    // stored as 3; under scale 0 the world value is stored unchanged.
    if (keep_world) {
        set_position(wpos);
        set_rotation(wrot);
        Vec3 ps = parent_ ? parent_->world_scale() : Vec3{1, 1, 1};
        auto div = [](float v, float s) { return s != 0 ? v / s : v; };
        local_scale_ = {div(wscale.x, ps.x), div(wscale.y, ps.y), div(wscale.z, ps.z)};
    }
    // Last, so that hooks find the object in its new place.
    refresh_active();
}

SceneObject* SceneObject::child(int i) const {
    return i >= 0 && i < child_count() ? children_[static_cast<std::size_t>(i)] : nullptr;
}

// Empty parts are skipped, so a//b equals a/b and an empty path gives the object itself. Of
// siblings sharing a name only the first is searched.
SceneObject* SceneObject::find_child(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const SceneObject* next = nullptr;
        for (auto* c : at->children_)
            if (c->name_ == part) { next = c; break; }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<SceneObject*>(at);
}

bool SceneObject::is_descendant_of(const SceneObject* ancestor) const {
    for (const SceneObject* o = parent_; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

std::string SceneObject::path() const {
    std::string p = name_;
    for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

Component* SceneObject::get(const TypeInfo& type) const {
    for (auto& c : components_)
        if (c->type_ == &type) return c.get();
    return nullptr;
}

Component* SceneObject::add(const TypeInfo& type) {
    auto c = type.create();
    c->owner_ = this;
    c->type_ = &type;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // Told last, when owner, type and list entry are set, so get already finds the component.
    engine_->on_component_added(*this, *raw);
    return raw;
}

}  // namespace hs
