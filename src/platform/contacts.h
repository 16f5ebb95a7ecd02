// 2D trigger shapes and the contacts between them. A contact is raised once, when two shown
// shapes whose layers collide begin to overlap: every component of both objects gets
// on_trigger(other). A uniform grid rebuilt each frame finds the candidate pairs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

class Engine;
class SceneObject;
class Contacts;

// A circle or box on its object, following the object's world position and scale. Circles
// scale by the larger of |scale.x| and |scale.y|; a rotated box is taken as the axis-aligned
// box around it (exact for multiples of 90 degrees).
class TriggerShape : public Component {
public:
    std::string shape = "circle";  // "circle" or "box"
    float radius = 0.5f;
    Vec2 size{1, 1};    // the box's full width and height
    Vec2 offset{0, 0};  // centre, in the object's local space

    TriggerShape() = default;
    // Copies the shape's fields only: its place in the contact list stays its own.
    TriggerShape(const TriggerShape& o) : Component(o) { copy_fields(o); }
    TriggerShape& operator=(const TriggerShape& o) {
        copy_fields(o);
        return *this;
    }

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    // Registered with its engine's contacts (its object is shown).
    bool registered() const { return index_ >= 0; }

    static void reflect(TypeBuilder<TriggerShape>& t);

private:
    friend class Contacts;
    void copy_fields(const TriggerShape& o) {
        shape = o.shape;
        radius = o.radius;
        size = o.size;
        offset = o.offset;
    }
    int index_ = -1;   // place in Contacts' shape list, -1 while not registered
    uint32_t id_ = 0;  // new on every enable, so a re-shown object starts its contacts afresh
    bool warned_ = false;
};

class Contacts {
public:
    static constexpr int kLayers = 32;

    explicit Contacts(Engine& engine);
    ~Contacts();
    Contacts(const Contacts&) = delete;
    Contacts& operator=(const Contacts&) = delete;

    // Frame step 4: finds the pairs that began to overlap and delivers them.
    void step();

    // The layer matrix; every layer collides with every other until configure_layers sets
    // it. Ids outside 0..31 collide with nothing.
    void set_collides(int layer_a, int layer_b, bool collide);
    // Names `layers` in order (ids from 1; "Default" is 0) and makes `pairs` the only ones
    // that meet. A pair naming a layer not listed is an error and changes nothing.
    bool configure_layers(const std::vector<std::string>& layers,
                          const std::vector<std::pair<std::string, std::string>>& pairs, std::string* error);
    bool collides(int a, int b) const;
    // Named layers: "Default" is 0, a new name takes the next free id; -1 once all 32 are used.
    int layer_id(std::string_view name);
    // The name of a layer id, or an empty string for one never named.
    const std::string& layer_name(int id) const;

    // The active object whose shape contains the point and lies nearest the viewer (the
    // lowest z, the camera looking along +z), or of equals the latest shown; nullptr if none.
    SceneObject* pick(Vec3 world_point) const;
    std::size_t shape_count() const { return shapes_.size(); }

private:
    friend class TriggerShape;
    enum class Kind : uint8_t { Circle, Box };
    // A shape's world geometry for this step.
    struct Proxy {
        float min_x, min_y, max_x, max_y;
        float cx, cy, cz;
        float radius;  // circles
        Kind kind;
        int layer;
        uint32_t id;
        int cell_x0, cell_y0;  // the grid cells of the lower-left corner
        int cell_x1, cell_y1;  // and of the upper-right one
        bool oversized;        // not in the grid: tested against every other proxy
        bool nested;           // has a parent, so may share a branch with the other shape
        SceneObject* object;
    };
    // A proxy's entry in one grid cell, with its bounds at hand for the pair loop.
    struct CellEntry {
        float min_x, min_y, max_x, max_y;
        int cell_x0, cell_y0;
        uint32_t proxy;
        uint32_t cell;
        uint32_t bit;  // 1 << layer
    };
    struct Pair {
        uint64_t key;   // lower id in the high half
        uint32_t a, b;  // proxies
    };
    struct Event {
        ObjectRef a, b;
    };

    // The layers `layer` meets, as bits; none for an id outside 0..31.
    uint32_t meets(int layer) const { return layer >= 0 && layer < kLayers ? matrix_[layer] : 0; }
    void add(TriggerShape& s);
    void remove(TriggerShape& s);
    bool make_proxy(TriggerShape& s, Proxy& out) const;
    void build_proxies();
    void find_pairs();
    void test_cell(std::size_t start, std::size_t end);
    void test_pair(uint32_t a, uint32_t b);
    void deliver(const ObjectRef& to, const ObjectRef& other);

    Engine& engine_;
    std::vector<TriggerShape*> shapes_;
    uint32_t next_id_ = 1;
    std::array<uint32_t, kLayers> matrix_;  // bit b of row a: layers a and b collide
    std::vector<std::string> layer_names_;

    // Per-step buffers, cleared and reused so that a steady frame allocates nothing.
    float cell_size_ = 1.0f;
    std::vector<Proxy> proxies_;
    std::vector<CellEntry> cells_, cell_scratch_;
    std::vector<uint32_t> oversized_;         // proxies spanning too many cells, tested against all
    std::vector<uint32_t> group_;             // one cell's entries grouped by layer
    std::array<uint32_t, 64 * 64> occupancy_;  // the layers in each cell, as bits (folded)
    std::vector<Pair> pairs_, pair_scratch_;  // overlapping this step
    std::vector<uint64_t> previous_;          // pair keys overlapping last step, sorted
    std::vector<Event> events_;
};

void register_contact_types();

}  // namespace hs
