#include "platform/contacts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_object.h"

namespace hs {

namespace {

// A shape covering more grid cells than this is tested against every other shape instead.
constexpr int kMaxCellsPerShape = 64;
// Grid cells are this many times the mean shape extent of the step.
constexpr float kCellPerExtent = 2.0f;

// Cell coordinates are clamped, so a shape far away shares the border cells instead of
// overflowing. The bias centres the play field's cells inside one 256-cell block, which
// leaves the sort fewer key bytes to order.
constexpr int kCellLimit = 32000;
constexpr int kCellBias = 32768 + 128;

int cell_of(float v, float inv_cell) {
    float c = std::floor(v * inv_cell);
    if (c < -kCellLimit) return -kCellLimit;
    if (c > kCellLimit) return kCellLimit;
    return static_cast<int>(c);
}

// A cell's slot in the occupancy table: cells a multiple of 64 apart share one, which only
// makes a cell look more crowded than it is.
constexpr int kOccupancySide = 64;
std::size_t occupancy_slot(int x, int y) {
    return static_cast<std::size_t>(x & (kOccupancySide - 1)) * kOccupancySide +
           static_cast<std::size_t>(y & (kOccupancySide - 1));
}

uint32_t cell_key(int x, int y) {
    return (static_cast<uint32_t>(x + kCellBias) << 16) | static_cast<uint32_t>(y + kCellBias);
}
int cell_x(uint32_t key) { return static_cast<int>(key >> 16) - kCellBias; }
int cell_y(uint32_t key) { return static_cast<int>(key & 0xffff) - kCellBias; }

// Stable least-significant-byte radix sort by a 64-bit key, skipping the bytes that are
// the same in every key. `scratch` is a reused buffer of the same type.
template <class T, class Key>
void radix_sort(std::vector<T>& v, std::vector<T>& scratch, Key key) {
    if (v.size() < 2) return;
    uint64_t any = 0, all = ~uint64_t{0};
    for (const T& x : v) {
        any |= key(x);
        all &= key(x);
    }
    const uint64_t varying = any ^ all;
    scratch.resize(v.size());
    std::array<uint32_t, 256> start;
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xff) == 0) continue;
        start.fill(0);
        for (const T& x : v) ++start[(key(x) >> shift) & 0xff];
        uint32_t sum = 0;
        for (uint32_t& c : start) sum += std::exchange(c, sum);
        for (const T& x : v) scratch[start[(key(x) >> shift) & 0xff]++] = x;
        v.swap(scratch);
    }
}

}  // namespace

// --- TriggerShape.

void TriggerShape::on_enable() { engine().contacts().add(*this); }
void TriggerShape::on_disable() { engine().contacts().remove(*this); }
void TriggerShape::on_destroy() { engine().contacts().remove(*this); }

void TriggerShape::reflect(TypeBuilder<TriggerShape>& t) {
    t.field("shape", &TriggerShape::shape);
    t.field("radius", &TriggerShape::radius);
    t.field("size", &TriggerShape::size);
    t.field("offset", &TriggerShape::offset);
}

void register_contact_types() { register_type<TriggerShape>("TriggerShape"); }

// --- Contacts: registration, layers, picking.

Contacts::Contacts(Engine& engine) : engine_(engine) {
    matrix_.fill(~0u);
    layer_names_.emplace_back("Default");
}

Contacts::~Contacts() = default;

void Contacts::add(TriggerShape& s) {
    if (s.index_ >= 0) return;
    s.index_ = static_cast<int>(shapes_.size());
    s.id_ = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
    shapes_.push_back(&s);
}

void Contacts::remove(TriggerShape& s) {
    if (s.index_ < 0) return;
    TriggerShape* last = shapes_.back();
    shapes_[static_cast<std::size_t>(s.index_)] = last;
    last->index_ = s.index_;
    shapes_.pop_back();
    s.index_ = -1;
}

void Contacts::set_collides(int a, int b, bool collide) {
    if (a < 0 || a >= kLayers || b < 0 || b >= kLayers) {
        HS_WARN("contacts: layer %d or %d is outside 0..%d", a, b, kLayers - 1);
        return;
    }
    if (collide) {
        matrix_[a] |= 1u << b;
        matrix_[b] |= 1u << a;
    } else {
        matrix_[a] &= ~(1u << b);
        matrix_[b] &= ~(1u << a);
    }
}

bool Contacts::collides(int a, int b) const {
    if (a < 0 || a >= kLayers || b < 0 || b >= kLayers) return false;
    return (matrix_[a] >> b) & 1u;
}

bool Contacts::configure_layers(const std::vector<std::string>& layers,
                                const std::vector<std::pair<std::string, std::string>>& pairs,
                                std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    auto listed = [&](const std::string& name) {
        return name == layer_names_[0] || std::find(layers.begin(), layers.end(), name) != layers.end();
    };
    for (const std::string& name : layers)
        if (name.empty()) return fail("a layer needs a name");
    for (const auto& [a, b] : pairs)
        if (!listed(a) || !listed(b)) return fail("the pair " + a + " / " + b + " names a layer not listed");
    for (const std::string& name : layers)
        if (layer_id(name) < 0) return fail("more than " + std::to_string(kLayers) + " layers");
    matrix_.fill(0);
    for (const auto& [a, b] : pairs) set_collides(layer_id(a), layer_id(b), true);
    return true;
}

int Contacts::layer_id(std::string_view name) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < layer_names_.size(); ++i)
        if (layer_names_[i] == name) return static_cast<int>(i);
    if (layer_names_.size() >= kLayers) {
        HS_WARN("contacts: no free layer for '%.*s'", static_cast<int>(name.size()), name.data());
        return -1;
    }
    layer_names_.emplace_back(name);
    return static_cast<int>(layer_names_.size() - 1);
}

const std::string& Contacts::layer_name(int id) const {
    static const std::string none;
    if (id < 0 || static_cast<std::size_t>(id) >= layer_names_.size()) return none;
    return layer_names_[static_cast<std::size_t>(id)];
}

// The shape's world geometry now; false when it has none (an unknown kind, a degenerate
// transform).
bool Contacts::make_proxy(TriggerShape& s, Proxy& p) const {
    const SceneObject& obj = s.object();
    const std::string_view shape = s.shape;  // compared in line, without a call per shape
    if (shape == "circle") {
        p.kind = Kind::Circle;
    } else if (shape == "box") {
        p.kind = Kind::Box;
    } else {
        if (!s.warned_)
            HS_WARN("%s: trigger shape '%s' is neither circle nor box", obj.path().c_str(), s.shape.c_str());
        s.warned_ = true;
        return false;
    }
    Vec3 c = obj.transform_point({s.offset.x, s.offset.y, 0});
    Vec3 sc = obj.world_scale();
    float ex, ey;
    if (p.kind == Kind::Circle) {
        p.radius = std::abs(s.radius) * std::max(std::abs(sc.x), std::abs(sc.y));
        ex = ey = p.radius;
    } else {
        float hx = std::abs(s.size.x * sc.x) * 0.5f, hy = std::abs(s.size.y * sc.y) * 0.5f;
        float rot = obj.rotation();
        if (rot != 0) {
            float cs = std::abs(std::cos(rot * kDeg2Rad)), sn = std::abs(std::sin(rot * kDeg2Rad));
            ex = cs * hx + sn * hy;
            ey = sn * hx + cs * hy;
        } else {
            ex = hx;
            ey = hy;
        }
        p.radius = 0;
    }
    p.cx = c.x;
    p.cy = c.y;
    p.cz = c.z;
    p.min_x = c.x - ex;
    p.max_x = c.x + ex;
    p.min_y = c.y - ey;
    p.max_y = c.y + ey;
    if (!std::isfinite(p.min_x) || !std::isfinite(p.max_x) || !std::isfinite(p.min_y) ||
        !std::isfinite(p.max_y))
        return false;
    p.layer = obj.layer();
    p.id = s.id_;
    p.object = const_cast<SceneObject*>(&obj);
    p.oversized = false;
    p.nested = obj.parent() != nullptr;
    p.cell_x0 = p.cell_y0 = 0;
    return true;
}

SceneObject* Contacts::pick(Vec3 point) const {
    SceneObject* best = nullptr;
    float best_depth = 0;
    uint32_t best_id = 0;
    const float camera_z = engine_.camera.position.z;
    Proxy p;
    for (TriggerShape* s : shapes_) {
        if (!s->object().active() || !make_proxy(*s, p)) continue;
        bool inside;
        if (p.kind == Kind::Circle) {
            float dx = point.x - p.cx, dy = point.y - p.cy;
            inside = dx * dx + dy * dy <= p.radius * p.radius;
        } else {
            inside = point.x >= p.min_x && point.x <= p.max_x && point.y >= p.min_y && point.y <= p.max_y;
        }
        if (!inside) continue;
        float depth = std::abs(p.cz - camera_z);
        if (!best || depth < best_depth || (depth == best_depth && p.id > best_id)) {
            best = p.object;
            best_depth = depth;
            best_id = p.id;
        }
    }
    return best;
}

// --- The contact pass.

void Contacts::build_proxies() {
    // Room for a few cells and pairs per shape up front, so that ordinary swings in crowding
    // never grow a buffer in the middle of play. A new peak of shapes grows them by half again,
    // not by the few shapes it added, so a slowly rising count does not allocate every frame.
    const std::size_t n = shapes_.size(), room = 4 * n;
    auto ensure = [](auto& v, std::size_t need) {
        if (v.capacity() < need) v.reserve(need + need / 2);
    };
    ensure(proxies_, n);
    ensure(cells_, room);
    ensure(cell_scratch_, room);
    ensure(pairs_, room);
    ensure(pair_scratch_, room);
    ensure(previous_, room);
    ensure(events_, n);
    ensure(group_, n);  // a cell holds each proxy at most once
    proxies_.clear();
    // The shapes and their objects lie all over the heap, and each is a miss: the ones a few
    // places ahead are fetched while this one is read.
    constexpr std::size_t kAhead = 4;
    Proxy p;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n) __builtin_prefetch(shapes_[i + 2 * kAhead]);
        if (i + kAhead < n) shapes_[i + kAhead]->object().prefetch_transform();
        TriggerShape* s = shapes_[i];
        if (s->object().active() && meets(s->object().layer()) != 0 && make_proxy(*s, p))
            proxies_.push_back(p);
    }
}

// Exact overlap of two proxies; adds the pair when their layers collide and neither object is
// the other or its ancestor.
void Contacts::test_pair(uint32_t ia, uint32_t ib) {
    const Proxy& a = proxies_[ia];
    const Proxy& b = proxies_[ib];
    if (!(a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y)) return;
    if (!collides(a.layer, b.layer) || a.object == b.object) return;
    if (a.kind == Kind::Circle && b.kind == Kind::Circle) {
        float dx = a.cx - b.cx, dy = a.cy - b.cy, r = a.radius + b.radius;
        if (dx * dx + dy * dy >= r * r) return;
    } else if (a.kind != b.kind) {
        const Proxy& c = a.kind == Kind::Circle ? a : b;
        const Proxy& box = a.kind == Kind::Circle ? b : a;
        float dx = c.cx - std::clamp(c.cx, box.min_x, box.max_x);
        float dy = c.cy - std::clamp(c.cy, box.min_y, box.max_y);
        if (dx * dx + dy * dy >= c.radius * c.radius) return;
    }  // two boxes: the bounds test above was exact
    if ((a.nested || b.nested) &&
        (a.object->is_descendant_of(b.object) || b.object->is_descendant_of(a.object)))
        return;
    if (a.id < b.id)
        pairs_.push_back({(static_cast<uint64_t>(a.id) << 32) | b.id, ia, ib});
    else
        pairs_.push_back({(static_cast<uint64_t>(b.id) << 32) | a.id, ib, ia});
}

// The pairs of one grid cell whose layers meet. The cell's entries are grouped by layer, and
// only groups whose layers meet are paired: a crowd of one layer that meets itself not (eggs
// among eggs) costs nothing beyond the grouping, so the work grows with the pairs that can
// touch, not with the square of the crowd.
void Contacts::test_cell(std::size_t start, std::size_t end) {
    uint32_t present = 0;
    for (std::size_t i = start; i < end; ++i) present |= cells_[i].bit;
    uint32_t meeting = 0;  // the present layers that meet a present layer
    for (uint32_t rest = present; rest != 0; rest &= rest - 1) {
        const int l = std::countr_zero(rest);
        if (matrix_[l] & present) meeting |= 1u << l;
    }
    if (meeting == 0) return;

    // Counting sort of the cell's entries by layer, kept in their order within each layer.
    std::array<uint32_t, kLayers + 1> first{};
    for (std::size_t i = start; i < end; ++i)
        if (cells_[i].bit & meeting) ++first[std::countr_zero(cells_[i].bit) + 1];
    for (int l = 0; l < kLayers; ++l) first[l + 1] += first[l];
    group_.resize(first[kLayers]);
    std::array<uint32_t, kLayers> fill;
    std::copy(first.begin(), first.end() - 1, fill.begin());
    for (std::size_t i = start; i < end; ++i)
        if (cells_[i].bit & meeting) group_[fill[std::countr_zero(cells_[i].bit)]++] = static_cast<uint32_t>(i);

    const int cx = cell_x(cells_[start].cell), cy = cell_y(cells_[start].cell);
    // A pair sharing several cells is tested only in the one holding the lower-left corner of
    // their common bounds. One branch for the whole test: most candidates fail it at random.
    auto candidate = [&](const CellEntry& a, const CellEntry& b) {
        bool hit = (a.min_x < b.max_x) & (b.min_x < a.max_x) & (a.min_y < b.max_y) & (b.min_y < a.max_y) &
                   (std::max(a.cell_x0, b.cell_x0) == cx) & (std::max(a.cell_y0, b.cell_y0) == cy);
        if (hit) test_pair(a.proxy, b.proxy);
    };
    for (uint32_t la_bits = meeting; la_bits != 0; la_bits &= la_bits - 1) {
        const int la = std::countr_zero(la_bits);
        const uint32_t a0 = first[la], a1 = first[la + 1];
        if (matrix_[la] & (1u << la))
            for (uint32_t i = a0; i < a1; ++i)
                for (uint32_t j = i + 1; j < a1; ++j) candidate(cells_[group_[i]], cells_[group_[j]]);
        // Later layers only, so each pair of groups is taken once.
        for (uint32_t lb_bits = matrix_[la] & meeting & ~((2u << la) - 1); lb_bits != 0; lb_bits &= lb_bits - 1) {
            const int lb = std::countr_zero(lb_bits);
            for (uint32_t i = a0; i < a1; ++i) {
                const CellEntry& a = cells_[group_[i]];
                for (uint32_t j = first[lb]; j < first[lb + 1]; ++j) candidate(a, cells_[group_[j]]);
            }
        }
    }
}

// Broadphase: each proxy goes into every grid cell its bounds touch; sorting the entries by
// cell puts the proxies of one cell side by side. A pair sharing several cells is tested only
// in the one holding the lower-left corner of their common bounds, so each pair is found once.
void Contacts::find_pairs() {
    pairs_.clear();
    cells_.clear();
    oversized_.clear();
    const std::size_t n = proxies_.size();
    if (n < 2) return;

    double extent = 0;
    for (const Proxy& p : proxies_) extent += std::max(p.max_x - p.min_x, p.max_y - p.min_y);
    float mean = static_cast<float>(extent / static_cast<double>(n));
    cell_size_ = mean > 1e-4f ? mean * kCellPerExtent : 1.0f;
    const float inv = 1.0f / cell_size_;

    // First the layers each cell holds; then each proxy goes only into the cells that may hold
    // a layer it meets, so a crowd far from anything it meets (eggs away from the shots) makes
    // no entries to sort.
    static_assert(std::tuple_size_v<decltype(occupancy_)> == kOccupancySide * kOccupancySide);
    occupancy_.fill(0);
    for (std::size_t i = 0; i < n; ++i) {
        Proxy& p = proxies_[i];
        p.cell_x0 = cell_of(p.min_x, inv);
        p.cell_x1 = cell_of(p.max_x, inv);
        p.cell_y0 = cell_of(p.min_y, inv);
        p.cell_y1 = cell_of(p.max_y, inv);
        if (static_cast<long>(p.cell_x1 - p.cell_x0 + 1) * (p.cell_y1 - p.cell_y0 + 1) > kMaxCellsPerShape) {
            p.oversized = true;
            oversized_.push_back(static_cast<uint32_t>(i));
            continue;
        }
        const uint32_t bit = 1u << p.layer;
        for (int x = p.cell_x0; x <= p.cell_x1; ++x)
            for (int y = p.cell_y0; y <= p.cell_y1; ++y) occupancy_[occupancy_slot(x, y)] |= bit;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Proxy& p = proxies_[i];
        if (p.oversized) continue;
        const uint32_t bit = 1u << p.layer, row = meets(p.layer);
        for (int x = p.cell_x0; x <= p.cell_x1; ++x)
            for (int y = p.cell_y0; y <= p.cell_y1; ++y)
                if (occupancy_[occupancy_slot(x, y)] & row)
                    cells_.push_back({p.min_x, p.min_y, p.max_x, p.max_y, p.cell_x0, p.cell_y0,
                                      static_cast<uint32_t>(i), cell_key(x, y), bit});
    }
    radix_sort(cells_, cell_scratch_, [](const CellEntry& e) { return e.cell; });

    for (std::size_t start = 0; start < cells_.size();) {
        const uint32_t cell = cells_[start].cell;
        std::size_t end = start + 1;
        while (end < cells_.size() && cells_[end].cell == cell) ++end;
        test_cell(start, end);
        start = end;
    }

    for (std::size_t k = 0; k < oversized_.size(); ++k) {
        const uint32_t ia = oversized_[k];
        for (uint32_t ib = 0; ib < n; ++ib)
            if (ib != ia && (!proxies_[ib].oversized || ib > ia)) test_pair(ia, ib);
    }
}

void Contacts::step() {
    build_proxies();
    find_pairs();
    radix_sort(pairs_, pair_scratch_, [](const Pair& p) { return p.key; });

    // Pairs overlapping now but not last step began this step.
    events_.clear();
    std::size_t j = 0;
    for (const Pair& p : pairs_) {
        while (j < previous_.size() && previous_[j] < p.key) ++j;
        if (j < previous_.size() && previous_[j] == p.key) continue;
        events_.push_back({ObjectRef(proxies_[p.a].object), ObjectRef(proxies_[p.b].object)});
    }
    previous_.clear();
    for (const Pair& p : pairs_) previous_.push_back(p.key);

    // Handlers may hide, recycle or destroy objects and show new shapes; the events hold
    // references, so each delivery sees the objects as the previous handlers left them.
    for (std::size_t i = 0; i < events_.size(); ++i) {
        Event e = events_[i];
        deliver(e.a, e.b);
        deliver(e.b, e.a);
    }
}

// on_trigger(other) on each component of `to`, while `to` stays shown and not destroyed and
// `other` is still the same object (not recycled or destroyed by a handler before).
void Contacts::deliver(const ObjectRef& to, const ObjectRef& other) {
    SceneObject* r = to.get();
    if (!r) return;
    for (std::size_t i = 0; i < r->components().size(); ++i) {
        SceneObject* o = other.get();
        if (!o || !r->active() || r->destroy_pending()) return;
        r->components()[i]->on_trigger(*o);
    }
}

}  // namespace hs
