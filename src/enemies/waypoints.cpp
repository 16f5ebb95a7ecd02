/*
 * Keeps, for each path entry, an object reference and the position that object last had, in two
 * vectors of equal length. Waypoints wraps such a path in a shared pointer with a flag for
 * borrowed paths. Copying and remapping branch on that flag, while reading from JSON always makes
 * a fresh path of its own.
 */
#include "enemies/waypoints.h"

#include "platform/scene_object.h"

namespace hs {

// Each read of a live object refreshes seen_, which is what later reads fall back on. i must be
// below size().
Vec3 WaypointPath::position(std::size_t i) {
    if (SceneObject* o = points_[i].get()) seen_[i] = o->position();
    return seen_[i];
}

void WaypointPath::set(std::size_t i, SceneObject& point) {
    points_[i] = ObjectRef(&point);
    seen_[i] = point.position();
}

void WaypointPath::remember(const SceneObject& obj) {
    for (std::size_t i = 0; i < points_.size(); ++i)
        if (points_[i].get() == &obj) seen_[i] = obj.position();
}

void WaypointPath::assign(std::vector<ObjectRef> points) {
    points_ = std::move(points);
    // An entry whose object is already gone starts at the zero position.
    seen_.assign(points_.size(), Vec3{});
    for (std::size_t i = 0; i < points_.size(); ++i)
        if (SceneObject* o = points_[i].get()) seen_[i] = o->position();
}

void WaypointPath::ensure_size(std::size_t n) {
    if (points_.size() >= n) return;
    points_.resize(n);
    seen_.resize(n);
}

Waypoints& Waypoints::operator=(const Waypoints& o) {
    if (this == &o) return *this;
    if (o.shared_ || !o.path_) {
        path_ = o.path_;
        shared_ = o.shared_;
        return *this;
    }
    // An own path: copy the entries, reusing this one's storage when it is its own too.
    if (!path_ || shared_) path_ = std::make_shared<WaypointPath>();
    shared_ = false;
    // Copying into the existing array also changes it for anyone it was shared with, whereas
    // read_field leaves them the old one.
    path_->points_ = o.path_->points_;
    path_->seen_ = o.path_->seen_;
    return *this;
}

void Waypoints::share(Waypoints& other) {
    other.path();  // makes the array if it has none yet
    path_ = other.path_;
    shared_ = true;
}

WaypointPath& Waypoints::path() {
    if (!path_) path_ = std::make_shared<WaypointPath>();
    return *path_;
}

void read_field(const json& j, Waypoints& out, const ReadContext& ctx) {
    std::vector<ObjectRef> points;
    read_field(j, points, ctx);
    out.path_ = std::make_shared<WaypointPath>();
    out.shared_ = false;
    out.path_->assign(std::move(points));
}

json write_field(const Waypoints& v) {
    json a = json::array();
    if (const WaypointPath* p = v.get())
        for (const ObjectRef& r : p->points()) a.push_back(write_field(r));
    return a;
}

void remap_field(Waypoints& v, const RemapContext& ctx) {
    // A borrowed array belongs to another Waypoints and is remapped through that one.
    if (!v.path_ || v.shared_) return;
    for (ObjectRef& r : v.path_->points()) remap_field(r, ctx);
}

}  // namespace hs
