// The field registry: every component type registers, once, its fields, properties and
// operations under their game names. Scene files, templates, the headless driver and
// tests reach components through it. Values cross it as JSON.
//
//     void GameManagerBehavior::reflect(TypeBuilder<GameManagerBehavior>& t) {
//         t.field("scenesValue", &GameManagerBehavior::scenesValue);
//         t.property("Score", &GameManagerBehavior::Score, &GameManagerBehavior::set_Score);
//         t.operation("Defeat", &GameManagerBehavior::Defeat);
//     }
//     register_type<GameManagerBehavior>("GameManagerBehavior");
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/scene_object.h"

namespace hs {

using json = nlohmann::json;

struct Template;
class Engine;

// Raised by field readers; the scene loader adds the file and object path.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a value is being read: object paths resolve against `root` (a template's root
// object, or nullptr for the scene's roots).
// The top-level objects of a scene being built by name, each name's in file order.
using RootIndex = std::unordered_map<std::string, std::vector<SceneObject*>>;

struct ReadContext {
    Engine& engine;
    SceneObject* root = nullptr;                          // a template's root: paths are relative
    const std::vector<SceneObject*>* roots = nullptr;     // a scene being built: paths start here
    const RootIndex* index = nullptr;                     // `roots` by name, when the reader has one
    // The object at a path, or nullptr. Without root or roots it searches the live scene.
    SceneObject* resolve(std::string_view path) const;
    const Template* find_template(std::string_view name) const;
};

// Maps the objects of a template's prototype to those of a spawned copy.
struct RemapContext {
    const std::vector<std::pair<SceneObject*, SceneObject*>>* pairs = nullptr;
    SceneObject* map(SceneObject* from) const {
        for (auto& [a, b] : *pairs)
            if (a == from) return b;
        return from;
    }
};

// --- Value conversion. Overload read_field/write_field (found by ADL) for game types.
template <class T>
concept Arithmetic = std::is_arithmetic_v<T>;
// A JSON number as a value of an integer type of `lo`..`hi` (a fraction is dropped) or a float
// type of magnitude up to `hi`; FieldError when it is no number or out of that range.
[[noreturn]] void number_out_of_range(const json& j, long double lo, long double hi);
long double number_value(const json& j);
template <Arithmetic T>
void read_field(const json& j, T& out, const ReadContext&) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean() && !j.is_number()) throw FieldError("expected a boolean");
        out = j.is_boolean() ? j.get<bool>() : number_value(j) != 0;
    } else {
        const long double v = number_value(j);
        constexpr long double hi = static_cast<long double>(std::numeric_limits<T>::max());
        constexpr long double lo = std::is_integral_v<T> ? static_cast<long double>(std::numeric_limits<T>::min()) : -hi;
        // Integers: anything below hi + 1 truncates into range.
        if (std::is_integral_v<T> ? !(v > lo - 1 && v < hi + 1) : !(v >= lo && v <= hi)) number_out_of_range(j, lo, hi);
        out = static_cast<T>(v);
    }
}
template <Arithmetic T>
json write_field(const T& v) { return v; }
template <class E>
    requires std::is_enum_v<E>
void read_field(const json& j, E& out, const ReadContext&) {
    if (!j.is_number_integer()) throw FieldError("expected an integer");
    const long double v = number_value(j);
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
        number_out_of_range(j, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    out = static_cast<E>(static_cast<int>(v));
}
template <class E>
    requires std::is_enum_v<E>
json write_field(const E& v) { return static_cast<int>(v); }

void read_field(const json& j, std::string& out, const ReadContext&);
json write_field(const std::string& v);
void read_field(const json& j, Vec2& out, const ReadContext&);
json write_field(const Vec2& v);
void read_field(const json& j, Vec3& out, const ReadContext&);
json write_field(const Vec3& v);
void read_field(const json& j, Color& out, const ReadContext&);
json write_field(const Color& v);
void read_field(const json& j, ObjectRef& out, const ReadContext& ctx);
json write_field(const ObjectRef& v);
void remap_field(ObjectRef& v, const RemapContext& ctx);

// A template reference: the template named in the file, resolved once at load.
struct TemplateRef {
    const Template* tmpl = nullptr;
    explicit operator bool() const { return tmpl != nullptr; }
    bool operator==(const TemplateRef&) const = default;
};
void read_field(const json& j, TemplateRef& out, const ReadContext& ctx);
json write_field(const TemplateRef& v);

Component* find_component(SceneObject& obj, const TypeInfo& type);
template <class T>
const TypeInfo& type_of();

template <class T>
void read_field(const json& j, Ref<T>& out, const ReadContext& ctx) {
    ObjectRef o;
    read_field(j, o, ctx);
    if (!o) { out = Ref<T>(); return; }
    Component* c = find_component(*o.get(), type_of<T>());
    if (!c) throw FieldError("object '" + o->path() + "' has no component of the needed type");
    out = Ref<T>(static_cast<T*>(c));
}
template <class T>
json write_field(const Ref<T>& v) { return write_field(v.object()); }
template <class T>
void remap_field(Ref<T>& v, const RemapContext& ctx) {
    if (!v.raw()) return;
    SceneObject* to = ctx.map(&v.raw()->object());
    if (to != &v.raw()->object()) v = Ref<T>(static_cast<T*>(find_component(*to, type_of<T>())));
}

template <class T>
void read_field(const json& j, std::vector<T>& out, const ReadContext& ctx) {
    if (!j.is_array()) throw FieldError("expected a list");
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        try {
            read_field(j[i], out[i], ctx);
        } catch (const FieldError& e) {
            throw FieldError("[" + std::to_string(i) + "]: " + e.what());
        }
    }
}
template <class T>
json write_field(const std::vector<T>& v) {
    json a = json::array();
    for (auto& x : v) a.push_back(write_field(x));
    return a;
}

template <class T>
concept Remappable = requires(T& v, const RemapContext& c) { remap_field(v, c); };
template <Remappable T>
void remap_field(std::vector<T>& v, const RemapContext& ctx) {
    for (auto& x : v) remap_field(x, ctx);
}

// --- Type information.
struct FieldInfo {
    std::string name;
    std::function<void(Component&, const json&, const ReadContext&)> read;
    std::function<json(const Component&)> write;
    std::function<void(Component&, const RemapContext&)> remap;  // empty for plain values
};

struct PropertyInfo {
    std::string name;
    std::function<void(Component&, const json&, const ReadContext&)> set;
    std::function<json(const Component&)> get;
};

struct OperationInfo {
    std::string name;
    std::size_t arity = 0;
    std::function<json(Component&, const json& args, const ReadContext&)> call;
};

struct TypeInfo {
    std::string name;
    // Lower runs first among the activation hooks of a newly loaded scene.
    int order = 0;
    std::function<std::unique_ptr<Component>()> create;
    // Copies field values from a prototype into a reused copy; nullptr when not copyable.
    void (*copy)(Component& dst, const Component& src) = nullptr;
    // Has an update() of its own; components without one are left out of the frame's updates.
    bool updates = true;
    std::vector<FieldInfo> fields;
    std::vector<PropertyInfo> properties;
    std::vector<OperationInfo> operations;

    const FieldInfo* field(std::string_view n) const;
    const PropertyInfo* property(std::string_view n) const;
    const OperationInfo* operation(std::string_view n) const;
};

namespace detail {
template <class T>
struct TypeSlot {
    static inline TypeInfo* info = nullptr;
};
template <class A>
A arg_from_json(const json& j, const ReadContext& ctx) {
    std::remove_cvref_t<A> v{};
    read_field(j, v, ctx);
    return v;
}
template <class R>
json result_to_json(R&& r) { return write_field(r); }
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class M>
    TypeBuilder& field(std::string name, M T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.read = [member](Component& c, const json& j, const ReadContext& ctx) {
            read_field(j, static_cast<T&>(c).*member, ctx);
        };
        f.write = [member](const Component& c) { return write_field(static_cast<const T&>(c).*member); };
        if constexpr (Remappable<M>)
            f.remap = [member](Component& c, const RemapContext& ctx) { remap_field(static_cast<T&>(c).*member, ctx); };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A field whose value has a meaning beyond its type (a level number, say): a value for which
    // `ok` is false is a FieldError naming `meaning`, and the field keeps what it held.
    template <class M, class Check>
    TypeBuilder& field(std::string name, M T::*member, Check ok, const char* meaning) {
        field(std::move(name), member);
        info_.fields.back().read = [member, ok, meaning](Component& c, const json& j, const ReadContext& ctx) {
            M v{};
            read_field(j, v, ctx);
            if (!ok(v)) throw FieldError(std::string("expected ") + meaning + ", got " + j.dump());
            static_cast<T&>(c).*member = std::move(v);
        };
        return *this;
    }

    template <class V, class S>
    TypeBuilder& property(std::string name, V (T::*getter)() const, void (T::*setter)(S)) {
        PropertyInfo p;
        p.name = std::move(name);
        p.set = [setter](Component& c, const json& j, const ReadContext& ctx) {
            (static_cast<T&>(c).*setter)(detail::arg_from_json<S>(j, ctx));
        };
        p.get = [getter](const Component& c) { return write_field((static_cast<const T&>(c).*getter)()); };
        info_.properties.push_back(std::move(p));
        return *this;
    }

    template <class R, class... A>
    TypeBuilder& operation(std::string name, R (T::*fn)(A...)) {
        OperationInfo o;
        o.name = std::move(name);
        o.arity = sizeof...(A);
        o.call = [fn](Component& c, const json& args, const ReadContext& ctx) -> json {
            return invoke(static_cast<T&>(c), fn, args, ctx, std::index_sequence_for<A...>{});
        };
        info_.operations.push_back(std::move(o));
        return *this;
    }

    TypeBuilder& order(int o) {
        info_.order = o;
        return *this;
    }

private:
    template <class R, class... A, std::size_t... I>
    static json invoke(T& obj, R (T::*fn)(A...), const json& args, const ReadContext& ctx,
                       std::index_sequence<I...>) {
        if (args.size() != sizeof...(A))
            throw FieldError("takes " + std::to_string(sizeof...(A)) + " argument(s), got " +
                             std::to_string(args.size()));
        if constexpr (std::is_void_v<R>) {
            (obj.*fn)(detail::arg_from_json<A>(args[I], ctx)...);
            return nullptr;
        } else {
            return write_field((obj.*fn)(detail::arg_from_json<A>(args[I], ctx)...));
        }
    }
    TypeInfo& info_;
};

// All registered component types, by name.
class TypeRegistry {
public:
    static TypeRegistry& global();
    TypeInfo& add(std::string name);
    const TypeInfo* find(std::string_view name) const;
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
};

// Registers T once (later calls return the first registration). T may define
// `static void reflect(TypeBuilder<T>&)`.
template <class T>
const TypeInfo& register_type(std::string name) {
    if (detail::TypeSlot<T>::info) return *detail::TypeSlot<T>::info;
    TypeInfo& info = TypeRegistry::global().add(std::move(name));
    info.create = [] { return std::unique_ptr<Component>(new T()); };
    info.updates = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
    if constexpr (std::is_copy_assignable_v<T>)
        info.copy = [](Component& dst, const Component& src) { static_cast<T&>(dst) = static_cast<const T&>(src); };
    detail::TypeSlot<T>::info = &info;
    if constexpr (requires(TypeBuilder<T>& b) { T::reflect(b); }) {
        TypeBuilder<T> b(info);
        T::reflect(b);
    }
    return info;
}

// The registration of T; aborts with a message naming the type when T was never registered.
namespace detail {
[[noreturn]] void type_not_registered(const char* mangled);
}
template <class T>
const TypeInfo& type_of() {
    if (!detail::TypeSlot<T>::info) detail::type_not_registered(typeid(T).name());
    return *detail::TypeSlot<T>::info;
}

template <class T>
T* SceneObject::add() {
    return static_cast<T*>(add(type_of<T>()));
}

// Reads a field or property by name; throws FieldError naming what is wrong.
json get_member(const Component& c, std::string_view name);
void set_member(Component& c, std::string_view name, const json& value, const ReadContext& ctx);
json call_operation(Component& c, std::string_view name, const json& args, const ReadContext& ctx);

}  // namespace hs
