// Waypoint paths. A spawner owns its seven paths and hands them to its chickens by
// reference, so that a lone diver's rewrite of entries 0 and 1 holds for every chicken on
// the path. A chicken spawned without a path number keeps a path of its own, copied from
// its template like any other field.
//
// An entry may name an object that has since been recycled or destroyed (a lone diver and
// its aim marker); the path then answers with the position that object was last seen at.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

class WaypointPath {
public:
    std::size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }
    // World position of entry i: the live object's, else where it was last seen.
    Vec3 position(std::size_t i);
    void set(std::size_t i, SceneObject& point);
    // Notes where obj stands now in every entry that names it (obj is about to go).
    void remember(const SceneObject& obj);
    ObjectRef entry(std::size_t i) const { return points_[i]; }
    void assign(std::vector<ObjectRef> points);
    // Grows the path to at least n entries (a lone dive writes entries 0 and 1).
    void ensure_size(std::size_t n);
    const std::vector<ObjectRef>& points() const { return points_; }
    std::vector<ObjectRef>& points() { return points_; }

private:
    friend class Waypoints;
    std::vector<ObjectRef> points_;
    std::vector<Vec3> seen_;  // last known position per entry
};

class Waypoints {
public:
    Waypoints() = default;
    // A copy of a shared path shares it too; a copy of an own path gets its own copy.
    Waypoints(const Waypoints& o) { *this = o; }
    Waypoints& operator=(const Waypoints& o);

    // The array of another Waypoints, by reference (the spawner's hand-over).
    void share(Waypoints& other);
    bool shared_with(const Waypoints& other) const { return path_ && path_ == other.path_; }
    bool is_shared() const { return shared_; }

    // The path itself; an empty one when nothing was ever set.
    WaypointPath& path();
    const WaypointPath* get() const { return path_.get(); }
    std::size_t size() const { return path_ ? path_->size() : 0; }

private:
    std::shared_ptr<WaypointPath> path_;
    bool shared_ = false;  // handed over by reference: copies share it, remapping leaves it
    friend void remap_field(Waypoints& v, const RemapContext& ctx);
    friend void read_field(const json& j, Waypoints& out, const ReadContext& ctx);
};

void read_field(const json& j, Waypoints& out, const ReadContext& ctx);
json write_field(const Waypoints& v);
void remap_field(Waypoints& v, const RemapContext& ctx);

}  // namespace hs
