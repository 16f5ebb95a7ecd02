/*
 * Turns a level's compact JSON entries into the long scene form that names objects, components and
 * point paths in full. For waves, the names of the library files and of the entry are merged
 * first; then each listed group is resolved if it says "use", its spawners are built, one of them
 * is chosen to finish the group, and a boss is added last. The choice has to wait until the whole
 * group's spawners exist, because it compares their release times. The level shell is a separate
 * small form that takes its number from the file name. Faults found by the checks here throw
 * ExpandError with the place named in front.
 */
#include "enemies/wave_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene_expand.h"

namespace hs {

using nlohmann::json;

namespace {

constexpr int kPaths = 7;           // a spawner carries waypoints … waypoints7
constexpr double kStart = 0.5;      // SpawnChicken's own default delay
constexpr double kEvery = 0.35;     // the usual beat between two chickens
constexpr double kDiveTime = 1.5;   // timeHunt when the group has no flock dive
constexpr double kDiveAfter = 2.0;  // ChickenControl's own default delay

struct Pt {
    double x = 0, y = 0;
};

// An empty where belongs to the top-level entry, and the message then stands alone. Since this
// never returns, callers go on to use the value right after their check without an else.
[[noreturn]] void fault(const std::string& where, const std::string& what) {
    throw ExpandError(where.empty() ? what : where + ": " + what);
}

// Catches misspelt keys, which lookups with a default would pass over in silence: "evry" would
// leave the beat at 0.35 without a word.
void only_keys(const json& j, std::initializer_list<std::string_view> keys, const std::string& where) {
    for (auto& [key, value] : j.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) fault(where, "unknown key '" + key + "'");
}

// Whole and fractional numbers both pass. An explicit null does not, so a default is reached only
// by leaving the key out.
double number(const json& j, const std::string& where, const char* key) {
    if (!j.is_number()) fault(where, std::string(key) + ": expected a number");
    return j.get<double>();
}

double number_or(const json& obj, const char* key, double fallback, const std::string& where) {
    auto it = obj.find(key);
    return it == obj.end() ? fallback : number(*it, where, key);
}

// Only a JSON boolean counts; 0, 1 and "true" fault.
bool flag_or(const json& obj, const char* key, bool fallback, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_boolean()) fault(where, std::string(key) + ": expected true or false");
    return it->get<bool>();
}

// Three decimals, as a person would write a point: keeps the files' numbers readable.
double tidy(double v) {
    // 1.23456 becomes 1234.56, rounds to 1235 and comes back as 1.235.
    double r = std::round(v * 1000) / 1000;
    // Negative zero equals 0, so -0.0004, which rounds to -0, is written as a plain 0.
    return r == 0 ? 0 : r;
}

Pt point_of(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        fault(where, "expected a point [x, y]");
    return {j[0].get<double>(), j[1].get<double>()};
}

// The library merged with the entry's own routes and formations (the entry's win).
struct Names {
    json routes = json::object();
    json formations = json::object();
    json groups = json::object();
};

// A level's own "groups" is its list of waves, so only a library names groups.
void take(Names& names, const json& from, const std::string& where, bool library) {
    for (const char* key : {"routes", "formations", "groups"}) {
        if (!library && std::string_view(key) == "groups") continue;
        auto it = from.find(key);
        if (it == from.end()) continue;
        if (!it->is_object()) fault(where, std::string(key) + ": expected {\"name\": ...}");
        const std::string_view k(key);
        json& into = k == "routes" ? names.routes : k == "formations" ? names.formations : names.groups;
        // A repeated name replaces the earlier value whole, with no merging inside it, so the
        // order of the take calls decides which one holds.
        for (auto& [name, value] : it->items()) into[name] = value;
    }
}

// A formation: a list of slots [[x, y], …] or a centred row {"row": n, "gap": g}.
std::vector<Pt> slots_of(const json& f, const std::string& where) {
    std::vector<Pt> out;
    if (f.is_array()) {
        for (const json& p : f) out.push_back(point_of(p, where));
    } else if (f.is_object()) {
        only_keys(f, {"row", "gap"}, where);
        // Only a JSON integer is a count, so 3.0 faults just as 0 does.
        if (!f.contains("row") || !f["row"].is_number_integer() || f["row"].get<int>() < 1)
            fault(where, "row: expected a count of at least 1");
        const int n = f["row"].get<int>();
        const double gap = number_or(f, "gap", 0.7, where);
        // Dividing by 2.0 keeps the half step of an even row: with gap 0.7, three slots stand at
        // -0.7, 0 and 0.7, and four at -1.05, -0.35, 0.35 and 1.05.
        for (int k = 0; k < n; ++k) out.push_back({(k - (n - 1) / 2.0) * gap, 0});
    } else {
        fault(where, "expected a list of slots or {\"row\": n, \"gap\": g}");
    }
    // Only an empty list can get here, since a row has at least one slot.
    if (out.empty()) fault(where, "a formation needs at least one slot");
    return out;
}

// The points of one route ending at one slot. A route's point is [x, y]; "slot"; "ring"
// (eight points clockwise from the top of an ellipse about the slot, radii `ring`); or
// {"x"|"dx"|"out", "y"|"dy"|"top"}: absolute, relative to the slot, x mirrored to the
// slot's side, y above the ring's top. A coordinate left out is the slot's.
std::vector<Pt> route_points(const json& route, Pt slot, Pt ring, bool& uses_slot, const std::string& where) {
    // uses_slot is only ever raised in this function, so the caller has to start it at false.
    if (!route.is_array() || route.empty()) fault(where, "route: expected a list of points");
    std::vector<Pt> out;
    for (const json& p : route) {
        if (p.is_string()) {
            const std::string s = p.get<std::string>();
            uses_slot = true;
            if (s == "slot") {
                out.push_back(slot);
            } else if (s == "ring") {
                // Radii left out arrive as 0, which would put all eight points on the slot itself.
                if (ring.x <= 0 || ring.y <= 0)
                    fault(where, "route: a \"ring\" needs the spawner's \"ring\": [rx, ry]");
                // The sine and cosine of 45 degrees, about 0.707, put the diagonal points on the
                // ellipse. With the slot at (0, 2) and radii 1 and 0.5, the second point is
                // (0.707, 2.354).
                const double h = std::sqrt(0.5);
                // The top is not repeated at the end, so the ring stops at its upper left and the
                // route's next point decides how it goes on.
                const Pt unit[8] = {{0, 1}, {h, h}, {1, 0}, {h, -h}, {0, -1}, {-h, -h}, {-1, 0}, {-h, h}};
                for (Pt u : unit) out.push_back({slot.x + u.x * ring.x, slot.y + u.y * ring.y});
            } else {
                fault(where,
                      "route: unknown point '" + s + "' (a point is [x, y], \"slot\", \"ring\" or {...})");
            }
        } else if (p.is_object()) {
            only_keys(p, {"x", "dx", "out", "y", "dy", "top"}, where + ": route");
            // Starting from the slot gives a coordinate left out its value. The tests run in order
            // and a later one overwrites: with the slot at x 3, {"x": 1, "dx": 2} ends at 5.
            Pt q = slot;
            if (p.contains("x")) q.x = number(p["x"], where, "x");
            if (p.contains("dx")) q.x = slot.x + number(p["dx"], where, "dx");
            // A slot at exactly 0 counts as the right side: "out" 4 gives -4 for a slot at -1.4
            // and 4 for a slot at 0.
            if (p.contains("out")) q.x = (slot.x < 0 ? -1 : 1) * number(p["out"], where, "out");
            if (p.contains("y")) q.y = number(p["y"], where, "y");
            if (p.contains("dy")) q.y = slot.y + number(p["dy"], where, "dy");
            // Without a ring its height is 0, and "top" then means the same as "dy".
            if (p.contains("top")) q.y = slot.y + ring.y + number(p["top"], where, "top");
            // A point is independent of the slot only when it names both x and y; {"x": 3} still
            // takes its y from there.
            uses_slot = uses_slot || !p.contains("x") || !p.contains("y");
            out.push_back(q);
        } else {
            out.push_back(point_of(p, where + ": route"));
        }
    }
    // Counted after expansion, so a lone "ring" passes with its eight points while a lone "slot"
    // faults.
    if (out.size() < 2) fault(where, "route: a path needs at least two points");
    return out;
}

// "ChickenCarrier ChickenPlain*6" → the templates in spawn order.
std::vector<std::string> chickens_of(const json& j, const std::string& where) {
    if (!j.is_string()) fault(where, "chickens: expected text such as \"ChickenPlain*6 ChickenCarrier\"");
    std::vector<std::string> out;
    std::string text = j.get<std::string>();
    // Commas count as blanks, so "A*2,B" and "A*2 B" read the same.
    std::replace(text.begin(), text.end(), ',', ' ');
    std::size_t at = 0;
    // After the last token, at equals the text's length; the search then finds nothing and the
    // loop ends.
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        // For the last token find returns npos, which min cuts down to the text's length.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string token = text.substr(at, end - at);
        at = end;
        const std::size_t star = token.find('*');
        // Without a star the position is npos, and substr then takes the whole token as the name.
        const std::string name = token.substr(0, star);
        int count = 1;
        if (star != std::string::npos) {
            const std::string digits = token.substr(star + 1);
            // Three digits at most keep stoi within range and limit one token to 999 chickens.
            if (digits.empty() || digits.size() > 3 ||
                !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
                fault(where, "chickens: '" + token + "': expected Name*count");
            count = std::stoi(digits);
        }
        // Refuses "*3", which has no name, and "Name*0", which would add nothing.
        if (name.empty() || count < 1) fault(where, "chickens: '" + token + "': expected Name*count");
        // Copies stand side by side in text order: "A*2 B" gives A, A, B.
        out.insert(out.end(), static_cast<std::size_t>(count), name);
    }
    if (out.empty()) fault(where, "chickens: a spawner needs at least one chicken");
    return out;
}

// A value written inline is handed back unchecked, and the caller tests its shape. The result
// refers into table or ref, so both must outlive its use.
const json& named(const json& table, const json& ref, const char* kind, const std::string& where) {
    if (!ref.is_string()) return ref;
    auto it = table.find(ref.get<std::string>());
    if (it == table.end())
        fault(where, std::string("no ") + kind + " named '" + ref.get<std::string>() + "'");
    return *it;
}

json point_object(const std::string& name, Pt p) {
    return {{"name", name}, {"position", {tidy(p.x), tidy(p.y)}}};
}

// One built spawner, with the two facts the group needs to pick its finisher. Those two stay out
// of the object itself.
struct Spawner {
    json object;
    double last_release = 0;  // seconds after the group is shown
    bool marked = false;
};

// Builds one spawner object: a child per slot holding that path's points, and a SpawnChicken
// component that refers to the points by their full scene paths. group_path starts those paths,
// while where_group serves messages only. lastSpawnChicken is not set here because it depends on
// the group's other spawners.
Spawner make_spawner(const json& s, const Names& names, const std::string& group_path, int index,
                     const std::string& where_group) {
    const std::string fallback = "Spawner" + std::to_string(index);
    if (!s.is_object()) fault(where_group, "spawners: each is {\"chickens\": ..., \"route\": ...}");
    const std::string name = s.value("name", fallback);
    const std::string where = where_group + "/" + name;
    only_keys(s,
              {"name", "chickens", "route", "slots", "x", "y", "ring", "at", "every", "speed", "health",
               "loop", "alone", "last"},
              where);
    if (!s.contains("chickens")) fault(where, "chickens: missing");
    if (!s.contains("speed")) fault(where, "speed: missing");
    const std::vector<std::string> chickens = chickens_of(s["chickens"], where);
    // Without a route every chicken keeps its template's own path.
    const bool own_paths = !s.contains("route");
    if (own_paths && (s.contains("slots") || s.contains("ring")))
        fault(where, "slots, ring: they place a route's end, and the spawner has no route");
    // With own paths there is no route to bind, so s stands in; the loop that reads route does not
    // run then.
    const json& route = own_paths ? s : named(names.routes, s["route"], "route", where);

    Pt shift{number_or(s, "x", 0, where), number_or(s, "y", 0, where)};
    Pt ring;
    if (auto r = s.find("ring"); r != s.end()) ring = point_of(*r, where + ": ring");
    // One slot at the origin is the default, so "x" and "y" alone can place the end of a route.
    std::vector<Pt> slots{{0, 0}};
    const bool has_slots = s.contains("slots");
    if (has_slots)
        slots = slots_of(named(names.formations, s["slots"], "formation", where), where + ": slots");
    // The shift moves the slots only. Absolute route points stay where they are, so shifted
    // spawners can share an entry point and part ways towards their ends.
    for (Pt& p : slots) p = {p.x + shift.x, p.y + shift.y};
    if (static_cast<int>(slots.size()) > kPaths)
        fault(where, "slots: a spawner has at most " + std::to_string(kPaths) + " paths; split it in two");

    const std::string base = group_path + "/" + name;
    json children = json::array();
    json spawn = {{"type", "SpawnChicken"}};
    for (std::size_t k = 0; k < slots.size() && !own_paths; ++k) {
        bool uses_slot = false;
        const std::vector<Pt> pts = route_points(route, slots[k], ring, uses_slot, where);
        // The default slot is merely the origin, so a route that leans on it must be given a place
        // by the spawner.
        if (uses_slot && !has_slots && !s.contains("x") && !s.contains("y"))
            fault(where, "route: it ends at a slot, so the spawner needs \"slots\" (or \"x\"/\"y\")");
        const std::string path = "Path" + std::to_string(k + 1);
        json points = json::array(), refs = json::array();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            points.push_back(point_object("P" + std::to_string(i), pts[i]));
            // These strings must match the child names made beside them: base, then "Path1", then
            // "P0" and so on.
            refs.push_back(base + "/" + path + "/P" + std::to_string(i));
        }
        children.push_back({{"name", path}, {"children", points}});
        // The first field carries no number: k 0 fills waypoints, k 1 waypoints2, and k 6
        // waypoints7.
        spawn[k == 0 ? std::string("waypoints") : "waypoints" + std::to_string(k + 1)] = refs;
    }
    json numbers = json::array();
    // Path numbers start at 1 and go round the slots: seven chickens on three slots get 1, 2, 3,
    // 1, 2, 3, 1. A 0 lies outside 1 to 7 and so keeps the template's path.
    for (std::size_t i = 0; i < chickens.size(); ++i)
        numbers.push_back(own_paths ? 0 : static_cast<int>(i % slots.size()) + 1);

    const double at = number_or(s, "at", kStart, where);
    const double every = number_or(s, "every", kEvery, where);
    const double health = number_or(s, "health", 1, where);
    if (at < 0 || every < 0) fault(where, "at, every: expected seconds, 0 or more");
    // Health is read as a double and compared with its floor, so 3.0 passes and 2.5 faults instead
    // of being cut to 2.
    if (health < 0 || health != std::floor(health))
        fault(where, "health: expected a whole number, 0 or more");
    // Both lists have one entry per chicken and are matched by index.
    spawn["waves"] = {{"enemyPrefab", chickens}, {"numberWave", numbers}};
    spawn["timeBeginWaves"] = at;
    spawn["speedChicken"] = number(s["speed"], where, "speed");
    spawn["HeathChicken"] = static_cast<int>(health);
    spawn["timeSpawn"] = every;
    spawn["ChickenHouse"] = "ChickenHouse";
    spawn["loop"] = flag_or(s, "loop", false, where);
    spawn["huntAlone"] = flag_or(s, "alone", false, where);

    Spawner out;
    out.marked = flag_or(s, "last", false, where);
    // The first chicken leaves at `at`, so n chickens take n - 1 beats: six at the defaults end at
    // 0.5 + 5 * 0.35 = 2.25 seconds. chickens_of refuses an empty list, so the subtraction cannot
    // wrap.
    out.last_release = at + every * static_cast<double>(chickens.size() - 1);
    out.object = {{"name", name}, {"components", json::array({spawn})}, {"children", children}};
    return out;
}

// The flock dive and egg switch of a group, on the spawner that finishes it.
json chicken_control(const json& g, const std::string& where) {
    // Starts with the dive off but its times filled in, so a plain "dive": true only has to turn
    // checkHunt on.
    json c = {{"type", "ChickenControl"},
              {"ChickenHouse", "ChickenHouse"},
              {"ChickenStartHunt", "ChickenStartHunt"},
              {"willSpawnBullet", flag_or(g, "eggs", true, where)},
              {"checkHunt", false},
              {"timeHunt", kDiveTime},
              {"timeBeginHunt", kDiveAfter}};
    auto d = g.find("dive");
    // Left out or false keeps the dive off. A null is neither boolean nor object and faults below.
    if (d == g.end() || d->is_boolean()) {
        if (d != g.end() && d->get<bool>()) c["checkHunt"] = true;
        return c;
    }
    if (!d->is_object()) fault(where, "dive: expected {\"time\": s, \"after\": s, \"arc\": true} or true");
    only_keys(*d, {"time", "after", "arc"}, where + ": dive");
    const double time = number_or(*d, "time", kDiveTime, where);
    if (time <= 0) fault(where, "dive: time must be above 0");
    c["checkHunt"] = true;
    c["timeHunt"] = time;
    c["timeBeginHunt"] = number_or(*d, "after", kDiveAfter, where);
    // Without an arc neither factor is written.
    if (flag_or(*d, "arc", false, where)) {
        // A true arc that lands on the craft after `time` seconds.
        c["HeSovy"] = 1;
        c["HeSoElapse_time"] = 1;
    }
    return c;
}

// "Boss1", or {"template": "Boss1", "name": …, "health": n, "speed": s, "overrides": {…}}.
json boss_instance(const json& b, const std::string& where) {
    if (b.is_string()) return {{"template", b}};
    if (!b.is_object() || !b.contains("template") || !b["template"].is_string())
        fault(where, "boss: expected a template name or {\"template\": ...}");
    only_keys(b, {"template", "name", "health", "speed", "overrides"}, where + ": boss");
    json out = {{"template", b["template"]}};
    if (b.contains("name")) out["name"] = b["name"];
    // A copy, to which the short "health" and "speed" are added afterwards; they win over the same
    // fields given in overrides, and the other overrides stay.
    json overrides = b.value("overrides", json::object());
    if (!overrides.is_object()) fault(where, "boss: overrides: expected {\"path\": {\"Type\": {...}}}");
    // Every boss template carries its MoveEnemy on "Body".
    if (b.contains("health"))
        overrides["Body"]["MoveEnemy"]["Heath"] = static_cast<int>(number(b["health"], where, "health"));
    // Indexing creates the levels that are missing, so "speed" works without any overrides given.
    if (b.contains("speed")) overrides["Body"]["MoveEnemy"]["speed"] = number(b["speed"], where, "speed");
    if (!overrides.empty()) out["overrides"] = overrides;
    return out;
}

// A parameter's value inside a named group: "$speed" is the value itself; "$count" inside
// longer text ("ChickenDiver*$count") is replaced by the value written out.
json substitute(const json& v, const json& params, const std::string& where) {
    if (v.is_array() || v.is_object()) {
        // Works on a copy, so the library's group keeps its "$" names for the next use. Values are
        // replaced at every depth, keys are not.
        json out = v;
        for (auto& [key, value] : out.items()) value = substitute(value, params, where);
        return out;
    }
    if (!v.is_string()) return v;
    const std::string text = v.get<std::string>();
    if (text.find('$') == std::string::npos) return v;
    // Finds the parameter whose "$" stands at `at` and sets end just past its name. The name runs
    // on through letters, digits and underscores, so "$count_b" looks for count_b and not for
    // count.
    auto param = [&](std::size_t at, std::size_t& end) -> const json& {
        end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        const std::string name = text.substr(at + 1, end - at - 1);
        auto it = params.find(name);
        if (it == params.end()) fault(where, "no parameter '" + name + "' in the group");
        return *it;
    };
    std::size_t end = 0;
    // A text that is nothing but one parameter returns the value with its type: "$speed" with 2.5
    // gives the number, as the later number checks require.
    if (text[0] == '$') {
        const json& whole = param(0, end);
        if (end == text.size()) return whole;
    }
    std::string out;
    // Plain characters are copied one at a time: "ChickenDiver*$count" with count 6 becomes
    // "ChickenDiver*6".
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '$') {
            out += text[at++];
            continue;
        }
        const json& value = param(at, end);
        if (value.is_string())
            out += value.get<std::string>();
        else if (value.is_number_integer())
            out += std::to_string(value.get<long long>());
        else
            fault(where, "parameter '" + text.substr(at + 1, end - at - 1) +
                             "': text needs a word or a whole number");
        // Goes on after the name in the source text, so a "$" inside an inserted value is not
        // looked up again.
        at = end;
    }
    return out;
}

// {"use": "Name", parameters…} → the named group with its parameters filled in. A parameter
// takes the use's value, else the level's difficulty, else the group's default; a default of
// null makes it required.
json use_group(const json& g, const Names& names, const json& difficulty, const std::string& where) {
    // The caller has made sure "use" is present; indexing a const json with a missing key is not
    // allowed.
    if (!g["use"].is_string()) fault(where, "use: expected the name of a wave group");
    const std::string name = g["use"].get<std::string>();
    auto it = names.groups.find(name);
    if (it == names.groups.end()) fault(where, "no wave group named '" + name + "'");
    const json& def = *it;
    if (!def.is_object())
        fault(where, "wave group '" + name + "': expected {\"params\": {...}, \"spawners\": [...]}");
    // A copy, because the loop below overwrites the defaults with the values of this one use.
    json params = def.value("params", json::object());
    if (!params.is_object()) fault(where, "wave group '" + name + "': params: expected {\"name\": default}");
    // A group's own "eggs", "dive" and "boss" may be set by the use unless they are parameters.
    const auto own = [&](const std::string& key) {
        return !params.contains(key) && (key == "eggs" || key == "dive" || key == "boss");
    };
    for (auto& [key, value] : g.items()) {
        if (key == "use" || key == "name" || own(key)) continue;
        if (!params.contains(key)) fault(where, "wave group '" + name + "' has no parameter '" + key + "'");
    }
    // The null test comes last and so sees only the group's default; a null given by the use is
    // taken as a value.
    for (auto& [key, value] : params.items()) {
        if (auto u = g.find(key); u != g.end())
            value = *u;
        else if (auto d = difficulty.find(key); d != difficulty.end())
            value = *d;
        else if (value.is_null())
            fault(where, "wave group '" + name + "': parameter '" + key + "' is missing");
    }
    json out = json::object();
    // "params" is dropped because the caller's key check on the finished group does not accept it.
    for (auto& [key, value] : def.items())
        if (key != "params") out[key] = substitute(value, params, where + " (" + name + ")");
    // Runs after the definition is copied, so the use's own name, eggs, dive and boss replace the
    // group's.
    for (auto& [key, value] : g.items())
        if (key == "name" || own(key)) out[key] = value;
    return out;
}

}  // namespace

// A group at a time, so a level of many groups is read over several frames.
HS_IN_PARTS Steps<json> expand_waves_in_parts(const json& entry, ExpandContext& ctx) {
    // The loop below goes on reading the entry after each co_yield, so the entry must stay alive
    // and unchanged until the last step.
    only_keys(entry, {"expand", "name", "manager", "library", "routes", "formations", "groups", "difficulty"},
              "");
    const std::string name = entry.value("name", "Waves");
    const std::string manager = entry.value("manager", "LevelManager");
    // The full scene path, needed by the references; name alone is enough for messages.
    const std::string top = ctx.parent_path().empty() ? name : ctx.parent_path() + "/" + name;

    Names names;
    if (auto lib = entry.find("library"); lib != entry.end()) {
        // One data file or a list of them; a later file's names win.
        const json files = lib->is_array() ? *lib : json::array({*lib});
        for (const json& file : files) {
            if (!file.is_string()) fault("library", "expected the path of a data file, or a list of them");
            const json& data = ctx.data(file.get<std::string>());
            if (!data.is_object())
                fault("library", "expected {\"routes\": {...}, \"formations\": {...}, \"groups\": {...}}");
            only_keys(data, {"routes", "formations", "groups"}, "library " + file.get<std::string>());
            take(names, data, "library", true);
        }
    }
    // Taken after the library, so that the entry's own names win.
    take(names, entry, "", false);
    const json difficulty = entry.value("difficulty", json::object());
    if (!difficulty.is_object()) fault("difficulty", "expected {\"parameter\": value}");

    auto groups = entry.find("groups");
    if (groups == entry.end() || !groups->is_array() || groups->empty())
        fault("groups", "expected a list of at least one wave group");

    json group_objects = json::array(), order = json::array();
    int gi = 0;
    for (const json& listed : *groups) {
        // Named groups count too: an unnamed group in third place is Wave3 whatever the first two
        // are called.
        ++gi;
        if (!listed.is_object())
            fault("groups", "each wave group is {\"spawners\": [...]} or {\"use\": ...}");
        const json g = listed.contains("use")
                           ? use_group(listed, names, difficulty,
                                       name + "/" + listed.value("name", "Wave" + std::to_string(gi)))
                           : listed;
        const std::string gname = g.value("name", "Wave" + std::to_string(gi));
        const std::string where = name + "/" + gname;
        only_keys(g, {"name", "eggs", "dive", "spawners", "boss"}, where);
        auto list = g.find("spawners");
        if (list == g.end() || !list->is_array() || list->empty())
            fault(where, "spawners: a group needs at least one (the last one to finish hands the wave on)");

        std::vector<Spawner> spawners;
        for (const json& s : *list)
            spawners.push_back(
                make_spawner(s, names, top + "/" + gname, static_cast<int>(spawners.size()) + 1, where));
        // The spawner that releases its last chicken last finishes the group, unless one is marked.
        std::size_t last = 0;
        int marked = 0;
        for (std::size_t k = 0; k < spawners.size(); ++k) {
            // A marked spawner wins whatever its time, and once one is found the times are no
            // longer compared. Otherwise >= gives a tie to the later one: 2.25, 3.0 and 3.0
            // seconds pick the third.
            if (spawners[k].marked) {
                last = k;
                ++marked;
            } else if (marked == 0 && spawners[k].last_release >= spawners[last].last_release) {
                last = k;
            }
        }
        if (marked > 1) fault(where, "last: only one spawner of a group finishes it");
        json children = json::array();
        for (std::size_t k = 0; k < spawners.size(); ++k) {
            json& obj = spawners[k].object;
            // Entry 0 is the SpawnChicken that make_spawner put there; ChickenControl goes behind
            // it and must not take its place.
            obj["components"][0]["lastSpawnChicken"] = k == last;
            if (k == last) obj["components"].push_back(chicken_control(g, where));
            children.push_back(std::move(obj));
        }
        if (auto b = g.find("boss"); b != g.end()) children.push_back(boss_instance(*b, where));
        json group = {{"name", gname}, {"shown", false}};
        group["children"] = std::move(children);
        group_objects.push_back(std::move(group));
        // Pushed in step with group_objects, so the manager's list has the order of the groups.
        order.push_back(top + "/" + gname);
        co_yield next_part;
    }
    // Moved, not copied, into the result: the groups are most of a level.
    json levels = {{"type", "LevelManager"}};
    levels["Level"] = std::move(order);
    json waves = {{"name", name}};
    waves["children"] = std::move(group_objects);
    json out = json::array({{{"name", manager}, {"components", json::array({std::move(levels)})}}});
    out.push_back(std::move(waves));
    co_return out;
}

// Uses the same coroutine, so both ways of reading a level give the same result.
json expand_waves(const json& entry, ExpandContext& ctx) { return expand_waves_in_parts(entry, ctx).run(); }

void register_wave_form() { register_scene_expander_in_parts("Waves", expand_waves_in_parts); }

json expand_level_shell(const json& entry, ExpandContext& ctx) {
    only_keys(entry, {"expand", "level"}, "");
    // "Level12.json" → 12; the file name is the level's one record of its number.
    // A reader may name the file by its scene ("Level12") as well.
    const std::string file = std::filesystem::path(ctx.file()).filename().string();
    const std::string_view prefix = "Level";
    const std::size_t end = file.ends_with(".json") ? file.size() - 5 : file.size();
    int number = 0;
    // The length test also keeps digits from being empty, which makes digits[0] valid below.
    // "Level12.json" has 12 characters, so end is 7 and digits is "12".
    if (end > prefix.size() && file.starts_with(prefix)) {
        const std::string digits = file.substr(prefix.size(), end - prefix.size());
        // Without a leading zero "Level0" and "Level07" are refused, which leaves 0 free to mean
        // that no number was found.
        if (digits.size() <= 3 && digits[0] != '0' &&
            std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            number = std::stoi(digits);
    }
    if (number == 0)
        fault("", "the file name '" + file + "' is not Level<number>.json, so it gives no level number");
    if (auto given = entry.find("level"); given != entry.end()) {
        // The type is tested first, because get<int> on a text would throw the JSON library's own
        // error and not an ExpandError.
        if (!given->is_number_integer() || given->get<int>() != number)
            fault("level", "the entry says level " + given->dump() + " but the file " + file + " is level " +
                               std::to_string(number));
    }
    return json::array({{{"template", "LevelShell"},
                         {"overrides", {{"", {{"GameManagerBehavior", {{"scenesValue", number}}}}}}}}});
}

void register_level_form() { register_scene_expander("LevelShell", expand_level_shell); }

}  // namespace hs
