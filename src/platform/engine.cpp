/*
 * Owns the scene's objects in reusable slots and drives them through one ordered frame. create()
 * fills a slot, activation awakes components and queues them for start, and release() empties the
 * slot again, raising its generation so that old references fail. Per-frame work runs over
 * component lists in which a released entry becomes null; run_destroys() closes the gaps at the
 * end of the frame. Hooks may create, hide or destroy objects while a list is being walked, so
 * loops use indices, handles or swapped-out batches. The clock moves first in frame(), and queued
 * destruction comes after updates and drawing.
 */
#include "platform/engine.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/contacts.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/platform_types.h"
#include "platform/pool.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/scenes.h"
#include "platform/services.h"

namespace hs {

// Maps the screen to -1..1 on both axes, flips y, then scales by the half extents. With the
// default camera half_width is 6 * 1080 / 1920 = 3.375, so screen (0, 0) gives world (-3.375, 6)
// and the centre (540, 960) gives the camera's own x and y. The result lies at z = 0, not at the
// camera's depth.
Vec3 Camera::screen_to_world(Vec2 s) const {
    float hw = half_width();
    return {position.x + (s.x / screen_width * 2 - 1) * hw, position.y + (1 - s.y / screen_height * 2) * half_height,
            0};
}

// Inverse of screen_to_world for x and y; z is ignored and shake is not added. With the default
// camera, world x = 3.375 becomes (1 + 1) * 0.5 * 1080 = 1080, the right edge.
Vec2 Camera::world_to_screen(Vec3 w) const {
    float hw = half_width();
    return {((w.x - position.x) / hw + 1) * 0.5f * screen_width,
            (1 - (w.y - position.y) / half_height) * 0.5f * screen_height};
}

// The sequence is tied to this component: hiding or destroying its owner stops it through
// scheduler.stop.
void Component::start_sequence(Task task) { engine().scheduler.start(*this, std::move(task)); }
void Component::stop_sequences() { engine().scheduler.stop(*this); }

Engine::Engine(EngineConfig config, std::unique_ptr<Audio> audio, std::unique_ptr<Services> services)
    : config_(std::move(config)), audio_(std::move(audio)), services_(std::move(services)) {
    register_platform_types();
    if (config_.content_dir.empty()) config_.content_dir = HENSTORM_CONTENT_DIR;
    random.reseed(config_.seed);
    // The same seed repeats both streams, but the changed bits keep the effects from drawing the
    // same numbers as the game.
    effects_random.reseed(config_.seed ^ 0x9e3779b97f4a7c15ULL);
    // The scheduler is handed the addresses of the clock's fields, so it can follow frame()
    // without being told; the Engine must therefore stay where it is.
    scheduler.set_clock(&time.time, &time.frame);
    // Id 0 is what create() gives a new object. tags_ and active_by_tag_ start with its entry
    // already in place, so the next tag gets id 1.
    tag_ids_.emplace("", 0);
    tag_id("Untagged");
    pool_ = std::make_unique<Pool>(*this);
    contacts_ = std::make_unique<Contacts>(*this);
    input_ = std::make_unique<Input>(*this);
    scenes_ = std::make_unique<Scenes>(*this);
    prefs_ = std::make_unique<Preferences>(config_.prefs_path);
}

TextTable& Engine::texts() {
    if (!texts_read_) {
        // Set before loading, so the files are read at most once even if the load does not
        // succeed.
        texts_read_ = true;
        texts_.load(config_.content_dir + "/strings");
        if (auto language = language_from_code(prefs_->get_string(kLanguagePrefKey))) texts_.set_language(*language);
    }
    return texts_;
}

void Engine::set_language(Language language) {
    // Going through texts() makes the first load happen before the switch, not after it.
    texts().set_language(language);
    prefs_->set_string(kLanguagePrefKey, language_code(language));
}

Engine::~Engine() {
    scheduler.stop_all();
    // Scene roots last first, so that each unlinks from the end of roots_ (see clear_scene).
    for (std::size_t i = roots_.size(); i-- > 0;)
        if (i < roots_.size()) destroy_now(*roots_[i]);
    // Prototypes and staged objects that were not activated are absent from roots_, so they are
    // found through the slots, tops before whatever remains.
    for (auto& s : slots_)
        if (s->alive_ && !s->parent_) destroy_now(*s);
    for (auto& s : slots_)
        if (s->alive_) destroy_now(*s);
    // Destroy hooks have run by now, so they could still reach the preferences.
    prefs_.reset();
}

// Returns the tag's id, giving a new tag the next index. tags_, tag_ids_ and active_by_tag_ must
// grow together, since the id indexes both vectors.
uint16_t Engine::tag_id(std::string_view tag) {
    auto it = tag_ids_.find(tag);
    if (it != tag_ids_.end()) return it->second;
    uint16_t id = static_cast<uint16_t>(tags_.size());
    tags_.emplace_back(tag);
    tag_ids_.emplace(std::string(tag), id);
    active_by_tag_.push_back(0);
    return id;
}

SceneObject& Engine::create(std::string_view name, SceneObject* parent, Mode mode) {
    uint32_t slot;
    if (!free_slots_.empty()) {
        // The slot freed last is reused first. Each object is held by its own pointer, so its
        // address stays valid when slots_ grows.
        slot = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.push_back(std::unique_ptr<SceneObject>(new SceneObject(this, slot)));
    }
    SceneObject& o = *slots_[slot];
    // A reused slot still holds its last occupant's values, so they are reset here. generation_ is
    // left alone: release() raised it, and that is what makes old references fail.
    o.name_.assign(name);
    o.tag_.clear();
    o.tag_id_ = 0;
    o.layer_ = 0;
    o.shown_ = true;
    o.active_ = false;
    o.alive_ = true;
    o.in_pool_ = false;
    o.pending_ = SceneObject::Pending::None;
    o.destroy_pending_ = false;
    o.persistent_ = false;
    o.template_ = nullptr;
    o.local_position_ = {};
    o.local_rotation_ = 0;
    o.local_scale_ = {1, 1, 1};
    o.prototype_ = mode == Mode::Prototype || (parent && parent->prototype_);
    // A child follows its parent whatever mode is passed; mode decides only for a root. A staged
    // root thus stays out of roots_ until activate_staged().
    o.in_scene_ = !o.prototype_ && (parent ? parent->in_scene_ : mode == Mode::Live);
    o.parent_ = parent;
    if (parent) {
        parent->children_.push_back(&o);
    } else if (o.in_scene_) {
        roots_.push_back(&o);
    }
    ++live_count_;
    // Comes last because activity depends on the parent and scene flags set above.
    o.refresh_active();
    return o;
}

// Searches from the end: scenes are cleared last root first, so this is constant time there.
void Engine::unlink_root(SceneObject& obj) {
    auto it = std::find(roots_.rbegin(), roots_.rend(), &obj);
    // A reverse iterator's base() is one place past its element, hence the std::next: for the last
    // root, it.base() is end() and std::next(it).base() is the root itself. An object that is not
    // listed is left alone.
    if (it != roots_.rend()) roots_.erase(std::next(it).base());
}

void Engine::keep_across_scenes(SceneObject& obj) {
    // The mark goes on the topmost ancestor, because clear_scene() looks at roots only.
    SceneObject* root = &obj;
    while (root->parent_) root = root->parent_;
    root->persistent_ = true;
}

void Engine::destroy(SceneObject& obj) {
    // The flag keeps an object from being queued twice. Until run_destroys() it stays alive and
    // can still be found.
    if (!obj.alive_ || obj.destroy_pending_) return;
    obj.destroy_pending_ = true;
    pending_destroy_.push_back(&obj);
}

void Engine::destroy_now(SceneObject& obj) {
    if (!obj.alive_) return;
    // Hooks first, while the tree is intact: disable, then destroy, children first.
    if (obj.active_) {
        obj.shown_ = false;
        obj.refresh_active();
    }
    auto destroy_hooks = [](auto& self, SceneObject& o) -> void {
        // Only components that awoke get on_destroy, so the hook always pairs with an earlier
        // awake().
        for (std::size_t i = 0; i < o.children_.size(); ++i) self(self, *o.children_[i]);
        for (auto& c : o.components_)
            if (c->awoken_) c->on_destroy();
    };
    destroy_hooks(destroy_hooks, obj);
    if (obj.parent_) {
        auto& sib = obj.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &obj), sib.end());
        obj.parent_ = nullptr;
    } else {
        unlink_root(obj);
    }
    release(obj);
}

// Frees an object and its subtree for reuse; references to it resolve to nothing after.
void Engine::release(SceneObject& obj) {
    for (auto* ch : obj.children_) {
        // The child is detached first and this list is cleared after the loop, so nothing is
        // erased from it while it is walked.
        ch->parent_ = nullptr;
        release(*ch);
    }
    obj.children_.clear();
    for (auto& c : obj.components_) {
        scheduler.stop(*c);
        if (c->update_index_ >= 0) {
            // Blanked, not erased: run_updates() may be walking this list by index, and erasing
            // would shift a component past its turn.
            components_[static_cast<std::size_t>(c->update_index_)] = nullptr;
            components_dirty_ = true;
        }
        if (c->pending_start_) std::replace(pending_start_.begin(), pending_start_.end(), c.get(), (Component*)nullptr);
    }
    obj.components_.clear();
    // A copy resting in the pool does not lower its template's live count here.
    if (obj.template_ && !obj.in_pool_) {
        auto* t = const_cast<Template*>(obj.template_);
        if (t->live > 0) --t->live;
    }
    obj.alive_ = false;
    obj.active_ = false;
    obj.in_scene_ = false;
    obj.in_pool_ = false;
    ++obj.generation_;
    --live_count_;
    free_slots_.push_back(obj.slot_);
}

void Engine::clear_scene() {
    // Last root first: each then leaves from the end of roots_, which keeps clearing a scene of
    // n roots linear in n. Handles, since a destroy hook may destroy other roots.
    std::vector<ObjectRef> doomed;
    for (auto* r : roots_)
        if (!r->persistent_) doomed.emplace_back(r);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        if (SceneObject* r = it->get()) destroy_now(*r);
    pending_destroy_.clear();
    pool_->forget_scene_copies();
}

void Engine::on_component_added(SceneObject& obj, Component& c) {
    // Components of an inactive object wait; activate_object() awakes them when it is shown.
    if (!obj.active_) return;
    awake_component(c);
    enable_component(c);
}

// Runs awake() once in a component's life. Its place in the update list is fixed here, and a type
// that declares no updates gets none.
void Engine::awake_component(Component& c) {
    if (c.awoken_) return;
    c.awoken_ = true;
    if (c.update_index_ < 0 && (!c.type_ || c.type_->updates)) {
        c.update_index_ = static_cast<int>(components_.size());
        components_.push_back(&c);
    }
    c.awake();
}

void Engine::enable_component(Component& c) {
    // awake() may have hidden or destroyed the owner's activity, so it is checked again.
    if (!c.owner_->active_) return;
    c.on_enable();
    // on_enable() runs at each activation, but start is queued once at a time and not after it has
    // run.
    if (!c.started_ && !c.pending_start_) {
        c.pending_start_ = true;
        pending_start_.push_back(&c);
    }
}

void Engine::activate_object(SceneObject& obj) {
    // active_ is read on each pass, so a hook that hides the object ends the loop.
    for (std::size_t i = 0; i < obj.components_.size() && obj.active_; ++i) {
        Component& c = *obj.components_[i];
        awake_component(c);
        enable_component(c);
    }
}

void Engine::deactivate_object(SceneObject& obj) {
    for (auto& c : obj.components_) {
        if (c->awoken_) c->on_disable();
        scheduler.stop(*c);
    }
}

void Engine::activate_staged(const std::vector<SceneObject*>& staged_roots) {
    // Mark everything part of the scene and active first, so that look-ups made by the
    // creation hooks see every object of the scene.
    std::vector<SceneObject*> order;
    auto mark = [&](auto& self, SceneObject& o) -> void {
        o.in_scene_ = true;
        // The walk goes from parent to child, so the parent's active_ is already settled here.
        o.active_ = o.shown_ && (!o.parent_ || o.parent_->active_);
        if (o.active_) {
            ++active_by_tag_[o.tag_id_];
            order.push_back(&o);
        }
        for (auto* ch : o.children_) self(self, *ch);
    };
    for (auto* r : staged_roots) {
        r->parent_ = nullptr;
        roots_.push_back(r);
        mark(mark, *r);
    }
    std::vector<Component*> comps;
    for (auto* o : order)
        for (auto& c : o->components_) comps.push_back(c.get());
    // Stable, so components of equal order keep the tree's order: orders 0, -1, 0 run as second,
    // first, third.
    std::stable_sort(comps.begin(), comps.end(),
                     [](Component* a, Component* b) { return a->type_->order < b->type_->order; });
    // A hook may destroy objects at once (never its own); hold references, not pointers.
    std::vector<ObjectRef> owners;
    owners.reserve(comps.size());
    for (auto* c : comps) owners.emplace_back(c->owner_);
    for (std::size_t i = 0; i < comps.size(); ++i) {
        SceneObject* o = owners[i].get();
        // Skips owners that an earlier hook destroyed or hid; hidden ones awake when they are next
        // shown.
        if (!o || !o->active_) continue;
        awake_component(*comps[i]);
        enable_component(*comps[i]);
    }
}

SceneObject* Engine::find(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) {
        SceneObject* o = find_path(name);
        return o && o->active_ ? o : nullptr;
    }
    // Scans in slot order, so among equal names the lowest slot wins, which need not be the oldest
    // object.
    for (auto& s : slots_)
        if (s->active_ && s->in_scene_ && s->name_ == name) return s.get();
    return nullptr;
}

SceneObject* Engine::find_path(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // "A/B/C" splits into head "A" and rest "B/C". If one root named "A" lacks the rest, the next
    // root of that name is tried.
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (auto* r : roots_)
        if (r->name_ == head)
            if (auto* found = r->find_child(rest)) return found;
    return nullptr;
}

SceneObject* Engine::find_with_tag(std::string_view tag) const {
    auto it = tag_ids_.find(tag);
    // The count answers a tag with no active object without scanning the slots.
    if (it == tag_ids_.end() || active_by_tag_[it->second] == 0) return nullptr;
    for (auto& s : slots_)
        if (s->active_ && s->in_scene_ && s->tag_id_ == it->second) return s.get();
    return nullptr;
}

void Engine::find_all_with_tag(std::string_view tag, std::vector<SceneObject*>& out) const {
    out.clear();
    auto it = tag_ids_.find(tag);
    if (it == tag_ids_.end() || active_by_tag_[it->second] == 0) return;
    for (auto& s : slots_)
        if (s->active_ && s->in_scene_ && s->tag_id_ == it->second) out.push_back(s.get());
}

bool Engine::any_with_tag(std::string_view tag) const {
    auto it = tag_ids_.find(tag);
    return it != tag_ids_.end() && active_by_tag_[it->second] > 0;
}

void Engine::send_message(std::string_view object_name, std::string_view method, std::string_view text) {
    input_->tell({HeardInput::Kind::Message, 0, {}, text, object_name, method});
    // Stored as copies, because the views may not outlive this call.
    messages_.push_back({std::string(object_name), std::string(method), std::string(text)});
}

void Engine::deliver_messages() {
    if (messages_.empty()) return;
    std::vector<Message> batch;
    // Messages sent by a receiver land in the emptied messages_ and wait for the next delivery,
    // leaving this loop's batch untouched.
    batch.swap(messages_);
    for (auto& m : batch) {
        SceneObject* o = find(m.object);
        bool delivered = false;
        if (o) {
            ReadContext ctx{*this};
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component& c = *o->components_[i];
                const OperationInfo* op = c.type_->operation(m.method);
                // The text travels as the single argument, so operations of any other arity are
                // passed over.
                if (!op || op->arity != 1) continue;
                try {
                    op->call(c, json::array({m.text}), ctx);
                    delivered = true;
                } catch (const std::exception& e) {
                    HS_ERROR("message %s.%s: %s", m.object.c_str(), m.method.c_str(), e.what());
                }
            }
        }
        if (!delivered) HS_WARN("message %s.%s has no receiver", m.object.c_str(), m.method.c_str());
    }
}

void Engine::run_starts() {
    // A start() may activate more components; they join the end of this list and start in the same
    // pass.
    for (std::size_t i = 0; i < pending_start_.size(); ++i) {
        Component* c = pending_start_[i];
        if (!c) continue;
        // Cleared before the activity check, so a component hidden before its start can be queued
        // again by enable_component().
        c->pending_start_ = false;
        if (c->started_ || !c->owner_->active_) continue;
        c->started_ = true;
        c->start();
    }
    pending_start_.clear();
}

void Engine::run_updates() {
    // Components and their objects lie all over the heap: the ones a few places ahead are
    // fetched while this one runs.
    constexpr std::size_t kAhead = 4;
    // Fixed up front, so components that awake during updates wait until the next frame.
    const std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // At i = 4 this fetches component 12, while component 8, fetched at i = 0, can now be read
        // for its owner.
        if (i + 2 * kAhead < n && components_[i + 2 * kAhead]) __builtin_prefetch(components_[i + 2 * kAhead]);
        if (i + kAhead < n && components_[i + kAhead]) components_[i + kAhead]->owner_->prefetch_transform();
        Component* c = components_[i];
        if (c && c->started_ && c->owner_->active_) c->update();
    }
}

void Engine::run_destroys() {
    for (std::size_t i = 0; i < pending_destroy_.size(); ++i) {
        SceneObject* o = pending_destroy_[i];
        // A queued object may already have gone with its parent and its slot been reused. create()
        // clears destroy_pending_, so the new occupant is spared unless it was queued itself.
        if (o->alive_ && o->destroy_pending_) destroy_now(*o);
    }
    pending_destroy_.clear();
    if (components_dirty_) {
        // Closes the gaps while keeping the order: [A, null, B] becomes [A, B] and B's index drops
        // from 2 to 1.
        std::size_t out = 0;
        for (auto* c : components_)
            if (c) {
                c->update_index_ = static_cast<int>(out);
                components_[out++] = c;
            }
        components_.resize(out);
        components_dirty_ = false;
    }
}

void Engine::frame(float dt) {
    in_frame_ = true;
    messages_delivered_ = false;
    time.unscaled_delta = dt;
    time.unscaled_time += dt;
    // With dt = 0.02 and time_scale = 0.5 the game clock moves 0.01 while the unscaled one moves
    // 0.02.
    time.delta = dt * time.time_scale;
    time.time += time.delta;
    ++time.frame;

    scenes_->apply_pending();   // 1. the scene change asked for last frame
    input_->process();          // 2. touches, drags, back key, clicks
    deliver_messages();         //    and the host application's answers
    messages_delivered_ = true;
    run_starts();               // 3.
    contacts_->step();          // 4.
    run_updates();              // 5.
    scheduler.run_timed();      // 6.
    input_->settle_focus();     //    the focus follows what they opened
    if (draw) draw();           // 7.
    scheduler.run_end_of_frame();
    run_destroys();             // 8.
    // After the destroy hooks, so that preferences they write are part of this frame's commit.
    prefs_->commit();
    in_frame_ = false;
}

}  // namespace hs
