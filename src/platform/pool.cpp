/*
 * Builds copies of object trees and hands recycled ones out again. Both spawn() and clone() work
 * in two passes: the tree is first built or reset and each source object is recorded with its copy
 * in pairs_, then remap() runs the field remappers over that list. The list is shared scratch, so
 * it must be cleared and refilled before each remap(). recycle() puts copies on their template's
 * free list, from which spawn() takes the newest first.
 */
#include "platform/pool.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"

namespace hs {

Pool::Pool(Engine& engine) : engine_(engine) {}
Pool::~Pool() = default;

Template& Pool::add_template(std::string name, std::string file) {
    // Each template has its own allocation, so the returned reference and the template_ pointers
    // held by copies stay valid when the vector grows.
    templates_.push_back(std::make_unique<Template>());
    Template& t = *templates_.back();
    t.name = std::move(name);
    t.file = std::move(file);
    return t;
}

const Template* Pool::find(std::string_view name) const {
    // When two templates share a name, the one added first is found.
    for (auto& t : templates_)
        if (t->name == name) return t.get();
    return nullptr;
}

SceneObject& Pool::clone_tree(const SceneObject& src, SceneObject* parent, int mode) {
    SceneObject& dst = engine_.create(src.name_, parent, static_cast<Engine::Mode>(mode));
    // Hidden while it is filled in, so that no hook sees a half-made copy.
    bool shown = src.shown_;
    dst.shown_ = false;
    dst.refresh_active();
    dst.set_tag(src.tag_);
    dst.layer_ = src.layer_;
    dst.local_position_ = src.local_position_;
    dst.local_rotation_ = src.local_rotation_;
    dst.local_scale_ = src.local_scale_;
    for (auto& c : src.components_) {
        // Components are added in source order, which same_shape() and reset_from() rely on when
        // they match them by index.
        Component* copy = dst.add(*c->type_);
        if (c->type_->copy) c->type_->copy(*copy, *c);
    }
    pairs_.emplace_back(const_cast<SceneObject*>(&src), &dst);
    for (auto* ch : src.children_) clone_tree(*ch, &dst, mode);
    dst.shown_ = shown;  // the caller shows the root; children keep the template's switch
    return dst;
}

SceneObject& Pool::clone(const SceneObject& source, SceneObject* parent, int mode) {
    pairs_.clear();
    SceneObject& root = clone_tree(source, parent, mode);
    bool shown = root.shown_;
    root.shown_ = false;
    // Remapping waits until the whole tree is copied, since a field may refer to an object that is
    // copied later. Children are refreshed while the root is still hidden, and the root comes
    // last.
    remap(root);
    for (auto& [from, to] : pairs_)
        if (to != &root) to->refresh_active();
    root.shown_ = shown;
    root.refresh_active();
    return root;
}

void Pool::remap(SceneObject& copy) {
    RemapContext ctx{&pairs_};
    // Works from pairs_ alone, so the caller must have filled it for this copy. Fields without a
    // remap function keep the value they were copied with.
    for (auto& [from, to] : pairs_) {
        (void)from;
        for (auto& c : to->components_)
            for (auto& f : c->type_->fields)
                if (f.remap) f.remap(*c, ctx);
    }
    (void)copy;
}

// Compares component types and child counts by position, not names or values. reset_from() and
// collect_pairs() index both trees in parallel and need this to hold.
bool Pool::same_shape(const SceneObject& a, const SceneObject& b) const {
    if (a.components_.size() != b.components_.size() || a.children_.size() != b.children_.size()) return false;
    for (std::size_t i = 0; i < a.components_.size(); ++i)
        if (a.components_[i]->type_ != b.components_[i]->type_) return false;
    for (std::size_t i = 0; i < a.children_.size(); ++i)
        if (!same_shape(*a.children_[i], *b.children_[i])) return false;
    return true;
}

void Pool::collect_pairs(const SceneObject& proto, SceneObject& copy) {
    pairs_.emplace_back(const_cast<SceneObject*>(&proto), &copy);
    for (std::size_t i = 0; i < proto.children_.size(); ++i) collect_pairs(*proto.children_[i], *copy.children_[i]);
}

// Gives a recycled copy its template's state again: fields, switches, transforms, and
// creation hooks that will run again when it is shown.
void Pool::reset_from(SceneObject& copy, const SceneObject& proto) {
    copy.name_ = proto.name_;
    copy.set_tag(proto.tag_);
    copy.layer_ = proto.layer_;
    copy.local_position_ = proto.local_position_;
    copy.local_rotation_ = proto.local_rotation_;
    copy.local_scale_ = proto.local_scale_;
    for (std::size_t i = 0; i < proto.components_.size(); ++i) {
        Component& dst = *copy.components_[i];
        const Component& src = *proto.components_[i];
        if (src.type_->copy) src.type_->copy(dst, src);
        dst.awoken_ = false;
        dst.started_ = false;
    }
    for (std::size_t i = 0; i < proto.children_.size(); ++i) {
        SceneObject& ch = *copy.children_[i];
        reset_from(ch, *proto.children_[i]);
        // Only children get their switch back here; the root's is left to spawn(), which shows it.
        ch.shown_ = proto.children_[i]->shown_;
    }
}

SceneObject& Pool::spawn(const Template& tmpl_c, Vec3 position, float rotation) {
    auto& tmpl = const_cast<Template&>(tmpl_c);
    SceneObject* obj = nullptr;
    // Entries whose object is gone or no longer marked as pooled are dropped until a usable one
    // turns up.
    while (!tmpl.free.empty() && !obj) {
        SceneObject* o = tmpl.free.back().get();
        tmpl.free.pop_back();
        if (o && o->in_pool_) obj = o;
    }
    if (obj && !same_shape(*obj, *tmpl.prototype)) {
        // Game code changed the copy's tree; a new copy is the only faithful reset.
        engine_.destroy_now(*obj);
        obj = nullptr;
    }
    if (obj) {
        obj->in_pool_ = false;
        // The reset must come before remap(), because copying the fields again overwrites what an
        // earlier remap set.
        reset_from(*obj, *tmpl.prototype);
        pairs_.clear();
        collect_pairs(*tmpl.prototype, *obj);
        remap(*obj);
    } else {
        pairs_.clear();
        obj = &clone_tree(*tmpl.prototype, nullptr, static_cast<int>(Engine::Mode::Live));
        remap(*obj);
        obj->template_ = &tmpl;
        // With room for 4 and a fifth copy made, the reserve below asks for max(5, 8) = 8, so
        // capacity at least doubles each time it grows.
        ++tmpl.spawned;
        // Room in the free list for every copy, so that recycling never grows it mid-play.
        if (tmpl.free.capacity() < tmpl.spawned)
            tmpl.free.reserve(std::max(tmpl.spawned, 2 * tmpl.free.capacity()));
        // Children were filled in hidden under a hidden root; settle their state.
        obj->shown_ = false;
        for (auto* ch : obj->children_) ch->refresh_active();
    }
    ++tmpl.live;
    // Position and rotation are set before show(), so that hooks run by showing the object find it
    // in place.
    obj->local_position_ = position;
    obj->local_rotation_ = rotation;
    obj->show();
    return *obj;
}

void Pool::recycle(SceneObject& obj) {
    if (!obj.alive_ || obj.in_pool_) return;
    // Objects without a template, and prototypes themselves, are destroyed rather than put on a
    // free list.
    if (!obj.template_ || obj.prototype_) {
        engine_.destroy(obj);
        return;
    }
    auto& tmpl = const_cast<Template&>(*obj.template_);
    obj.hide();
    obj.set_parent(nullptr, false);
    obj.bump_generation_recursive();
    obj.in_pool_ = true;
    // forget_scene_copies() may have zeroed the count while this copy was still out; the test
    // stops the unsigned value from wrapping.
    if (tmpl.live > 0) --tmpl.live;
    tmpl.free.emplace_back(&obj);
}

void Pool::forget_scene_copies() {
    for (auto& t : templates_) {
        // Clearing keeps the vector's capacity, and spawned is left as it was, so the room
        // reserved earlier serves the next scene.
        t->free.clear();
        t->live = 0;
    }
}

}  // namespace hs
