/*
 * Converts values between JSON and the game's field types, looks up registered component types,
 * and lets callers get, set or call a component's member by name. A write goes from set_member
 * through the matching property or field to the read_field overload for the value's type; object
 * and template references are looked up through the ReadContext passed along. Readers reject bad
 * input by throwing FieldError, and set_member and call_operation put the type and member name in
 * front of the message. The types sit in one process-wide TypeRegistry, filled by register_type
 * before type_of can be used on them.
 */
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>

#include "platform/engine.h"
#include "platform/pool.h"

namespace hs {

namespace detail {
// type_of dereferences the type's slot right after this call, so it must not return.
void type_not_registered(const char* mangled) {
    std::fprintf(stderr, "henstorm: component type %s used before it was registered\n", mangled);
    std::abort();
}
}  // namespace detail

// Tries three scopes in turn: a template's root, the live scene when no roots are given, then the
// roots of a scene being built. In the last, "/Canvas/Panel/Text" splits into head "Canvas", which
// picks the root, and rest "Panel/Text", which is searched below it.
SceneObject* ReadContext::resolve(std::string_view path) const {
    if (root) return root->find_child(path);
    if (!roots) return engine.find_path(path);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (index) {
        // A scene file may hold a great many objects: find the name without a scan.
        auto it = index->find(std::string(head));
        // Roots may share a name, so each is tried in file order until one has the rest of the
        // path. A miss in the index is final; the scan below serves only readers without one.
        if (it != index->end())
            for (auto* r : it->second)
                if (auto* found = r->find_child(rest)) return found;
        return nullptr;
    }
    for (auto* r : *roots)
        if (r->name() == head)
            if (auto* found = r->find_child(rest)) return found;
    return nullptr;
}

const Template* ReadContext::find_template(std::string_view name) const { return engine.pool().find(name); }

void read_field(const json& j, std::string& out, const ReadContext&) {
    if (!j.is_string()) throw FieldError("expected a string");
    out = j.get<std::string>();
}
json write_field(const std::string& v) { return v; }

// The unsigned test comes first because nlohmann's is_number_integer is also true for unsigned
// values, and reading one above the int64_t maximum as signed would turn it negative.
long double number_value(const json& j) {
    if (j.is_number_unsigned()) return static_cast<long double>(j.get<std::uint64_t>());
    if (j.is_number_integer()) return static_cast<long double>(j.get<std::int64_t>());
    if (j.is_number_float()) return j.get<double>();
    const std::string got = j.is_array() ? "a list" : j.is_object() ? "an object" : j.dump();
    throw FieldError("expected a number, got " + got);
}

// Ten significant digits print the limits of a 32-bit int in full. Reading 300 into a uint8_t
// gives "300 is out of range (0..255)".
void number_out_of_range(const json& j, long double lo, long double hi) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10Lg..%.10Lg", lo, hi);
    throw FieldError(j.dump() + " is out of range (" + buf + ")");
}

static float to_float(const json& j) {
    if (!j.is_number()) throw FieldError("expected numbers");
    const long double v = number_value(j), hi = std::numeric_limits<float>::max();
    // Checked before the cast, since converting a value beyond float's range is undefined; 1e39 is
    // refused here. The negated form also refuses NaN, which fails both comparisons.
    if (!(v >= -hi && v <= hi)) number_out_of_range(j, -hi, hi);
    return static_cast<float>(v);
}

static float number_at(const json& j, std::size_t i) { return to_float(j[i]); }

// Both components are converted before the assignment, so a bad one throws with `out` unchanged.
// The object form is accepted on reading only; write_field gives the list.
void read_field(const json& j, Vec2& out, const ReadContext&) {
    if (j.is_array() && j.size() == 2) {
        out = {number_at(j, 0), number_at(j, 1)};
    } else if (j.is_object() && j.contains("x") && j.contains("y")) {
        out = {to_float(j["x"]), to_float(j["y"])};
    } else {
        throw FieldError("expected [x, y]");
    }
}
json write_field(const Vec2& v) { return json::array({v.x, v.y}); }

void read_field(const json& j, Vec3& out, const ReadContext&) {
    if (j.is_array() && (j.size() == 2 || j.size() == 3)) {
        // A missing z reads as 0, so a two-element list is a valid Vec3.
        out = {number_at(j, 0), number_at(j, 1), j.size() == 3 ? number_at(j, 2) : 0.0f};
    } else if (j.is_object() && j.contains("x") && j.contains("y")) {
        out = {to_float(j["x"]), to_float(j["y"]), j.contains("z") ? to_float(j["z"]) : 0.0f};
    } else {
        throw FieldError("expected [x, y, z]");
    }
}
json write_field(const Vec3& v) { return json::array({v.x, v.y, v.z}); }

void read_field(const json& j, Color& out, const ReadContext&) {
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // List components are taken as they are, neither scaled nor clamped; only the hex form is
        // divided by 255.
        out = {number_at(j, 0), number_at(j, 1), number_at(j, 2), j.size() == 4 ? number_at(j, 3) : 1.0f};
        return;
    }
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned r, g, b, a = 255;
        // The length picks the form, because sscanf ignores trailing text: without it "#11223344"
        // would match the three-channel pattern and lose its alpha. "#ff8000" gives 1, 128/255
        // (about 0.502), 0, with alpha left at 255 and so 1.
        if (s.size() == 7 && std::sscanf(s.c_str(), "#%2x%2x%2x", &r, &g, &b) == 3) {
        } else if (s.size() == 9 && std::sscanf(s.c_str(), "#%2x%2x%2x%2x", &r, &g, &b, &a) == 4) {
        } else {
            throw FieldError("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        }
        out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    throw FieldError("expected a colour [r, g, b, a] or \"#rrggbb\"");
}
json write_field(const Color& v) { return json::array({v.r, v.g, v.b, v.a}); }

// Null clears the reference, while a path that finds nothing is an error. write_field gives null
// for an empty reference, so it reads back as empty.
void read_field(const json& j, ObjectRef& out, const ReadContext& ctx) {
    if (j.is_null()) {
        out = ObjectRef();
        return;
    }
    if (!j.is_string()) throw FieldError("expected an object path");
    SceneObject* o = ctx.resolve(j.get<std::string>());
    if (!o) throw FieldError("no object at path '" + j.get<std::string>() + "'");
    out = ObjectRef(o);
}
json write_field(const ObjectRef& v) {
    if (auto* o = v.get()) return o->path();
    return nullptr;
}
void remap_field(ObjectRef& v, const RemapContext& ctx) {
    if (SceneObject* o = v.raw()) {
        SceneObject* to = ctx.map(o);
        // RemapContext::map returns its argument for an object outside the prototype, so
        // references that point out of the template are left alone.
        if (to != o) v = ObjectRef(to);
    }
}

void read_field(const json& j, TemplateRef& out, const ReadContext& ctx) {
    if (j.is_null()) {
        out = TemplateRef();
        return;
    }
    if (!j.is_string()) throw FieldError("expected a template name");
    const Template* t = ctx.find_template(j.get<std::string>());
    if (!t) throw FieldError("no template named '" + j.get<std::string>() + "'");
    // Only the pointer is kept, so the template must outlive the reference.
    out.tmpl = t;
}
json write_field(const TemplateRef& v) {
    if (v.tmpl) return v.tmpl->name;
    return nullptr;
}

Component* find_component(SceneObject& obj, const TypeInfo& type) { return obj.get(type); }

// A linear search in which the first of two equal names wins. The pointer goes into the vector, so
// registering more fields may invalidate it.
const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
const PropertyInfo* TypeInfo::property(std::string_view n) const {
    for (auto& p : properties)
        if (p.name == n) return &p;
    return nullptr;
}
const OperationInfo* TypeInfo::operation(std::string_view n) const {
    for (auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

TypeRegistry& TypeRegistry::global() {
    // Built on the first call, so a registration that runs during static initialisation finds it
    // ready.
    static TypeRegistry r;
    return r;
}

// Each TypeInfo has its own allocation, so the returned reference stays valid as the vector grows;
// register_type stores its address for type_of.
TypeInfo& TypeRegistry::add(std::string name) {
    types_.push_back(std::make_unique<TypeInfo>());
    types_.back()->name = std::move(name);
    return *types_.back();
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    for (auto& t : types_)
        if (t->name == name) return t.get();
    return nullptr;
}

json get_member(const Component& c, std::string_view name) {
    const TypeInfo& t = *c.type();
    // Properties are looked up before fields, here and in set_member, so a property hides a field
    // of the same name.
    if (auto* p = t.property(name)) return p->get(c);
    if (auto* f = t.field(name)) return f->write(c);
    throw FieldError(t.name + " has no field or property '" + std::string(name) + "'");
}

void set_member(Component& c, std::string_view name, const json& value, const ReadContext& ctx) {
    const TypeInfo& t = *c.type();
    // Readers know only the value, so the member's name is added here. With the list reader's
    // index, a bad third element reads "Type.member: [2]: ...". The unknown-name error is thrown
    // outside the try because it already names the type.
    try {
        if (auto* p = t.property(name)) return p->set(c, value, ctx);
        if (auto* f = t.field(name)) return f->read(c, value, ctx);
    } catch (const FieldError& e) {
        throw FieldError(t.name + "." + std::string(name) + ": " + e.what());
    } catch (const json::exception& e) {
        throw FieldError(t.name + "." + std::string(name) + ": " + e.what());
    }
    throw FieldError(t.name + " has no field or property '" + std::string(name) + "'");
}

json call_operation(Component& c, std::string_view name, const json& args, const ReadContext& ctx) {
    const TypeInfo& t = *c.type();
    auto* op = t.operation(name);
    if (!op) throw FieldError(t.name + " has no operation '" + std::string(name) + "'");
    try {
        // An array is the argument list itself, null means no arguments, and any other value
        // becomes a single argument: 5 is passed as [5]. An operation taking one list therefore
        // needs it nested, as [[1, 2]]. The call then checks the count against the operation's
        // parameters.
        json list = args.is_array() ? args : args.is_null() ? json::array() : json::array({args});
        return op->call(c, list, ctx);
    } catch (const FieldError& e) {
        throw FieldError(t.name + "." + std::string(name) + ": " + e.what());
    } catch (const json::exception& e) {
        throw FieldError(t.name + "." + std::string(name) + ": " + e.what());
    }
}

}  // namespace hs
