/*
 * Expands one compact entry into the JSON of a scrolling level map. The entry is checked first,
 * and a fault throws before any object is built. After that the function node gives the centre of
 * each level button, and the bands, dots, buttons and marker are all placed from it, so they stay
 * aligned when a spacing changes. The order in which the groups are pushed into the content
 * matters, as later ones lie over earlier ones.
 */
#include "screens/level_path.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/scene_expand.h"

namespace hs {

using nlohmann::json;

namespace {

// Layout defaults in canvas units; an entry may set each of them.
struct Layout {
    double step = 215;       // between two levels of a world
    double world_gap = 150;  // added between two worlds, where a world's title sits
    double bottom = 330;     // below level 1
    double top = 260;        // above the last level
    double swing = 300;      // how far the path winds left and right
    double node_radius = 75;  // the dots run from rim to rim
    double plate_clear = 110; // but none is drawn this close above a button: its number plate
    double dot_spacing = 46;
};

[[noreturn]] void fault(const std::string& what) { throw ExpandError(what); }

// Makes a misspelt key a fault, where it would otherwise be ignored and a default used in its
// place.
void only_keys(const json& j, std::initializer_list<std::string_view> keys) {
    for (auto& [key, value] : j.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) fault("unknown key '" + key + "'");
}

double number(const json& j, const char* key, double fallback, double min) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) fault(std::string(key) + ": expected a number");
    double v = it->get<double>();
    // Written as a negated comparison so that NaN, which fails every ordering test, is refused as
    // well.
    if (!(v >= min)) fault(std::string(key) + ": must be at least " + std::to_string(static_cast<int>(min)));
    return v;
}

double round1(double v) { return std::round(v * 10) / 10; }
json point(double x, double y) { return json::array({round1(x), round1(y)}); }

// A label showing the text table's `key` in the player's language.
json label(const std::string& name, const std::string& key, json pos, double w, double h, double size,
           const json& color) {
    return {{"name", name},
            {"position", std::move(pos)},
            {"components", json::array({{{"type", "UIRect"}, {"size", json::array({w, h})}},
                                        {{"type", "Text"}, {"key", key}, {"fontSize", size}, {"color", color}}})}};
}

}  // namespace

json expand_level_path(const json& entry, ExpandContext& ctx) {
    only_keys(entry, {"expand", "name", "position", "viewport", "perWorld", "worlds", "step", "worldGap", "bottom",
                      "top", "swing"});
    Layout L;
    L.step = number(entry, "step", L.step, 1);
    L.world_gap = number(entry, "worldGap", L.world_gap, 0);
    L.bottom = number(entry, "bottom", L.bottom, 0);
    L.top = number(entry, "top", L.top, 0);
    L.swing = number(entry, "swing", L.swing, 0);
    // The cast drops a fraction, so 8.9 gives 8. The minimum of 1 keeps node and covers_text from
    // dividing by zero.
    const int per_world = static_cast<int>(number(entry, "perWorld", 8, 1));
    const std::string name = entry.value("name", std::string("Scroll"));
    // The name becomes one part of the content path built below, where a slash would read as
    // another level.
    if (name.empty() || name.find('/') != std::string::npos) fault("name: a plain object name");

    auto vp = entry.find("viewport");
    if (vp == entry.end() || !vp->is_array() || vp->size() != 2 || !(*vp)[0].is_number() || !(*vp)[1].is_number())
        fault("viewport: expected [width, height]");
    auto worlds = entry.find("worlds");
    if (worlds == entry.end() || !worlds->is_array() || worlds->empty()) fault("worlds: a list of at least one world");
    for (const json& w : *worlds) {
        if (!w.is_object()) fault("worlds: each world is {\"name\": ..., \"color\": [r, g, b, a]}");
        only_keys(w, {"name", "color"});
        if (!w.contains("name") || !w["name"].is_string()) fault("worlds: each world needs a name");
        if (w.contains("color") && !(w["color"].is_array() && (w["color"].size() == 3 || w["color"].size() == 4)))
            fault("worlds: color is [r, g, b] or [r, g, b, a]");
    }
    const int levels = per_world * static_cast<int>(worlds->size());
    // There is one step fewer than levels and one gap fewer than worlds. Two worlds of 8 at the
    // defaults give 330 + 215 * 15 + 150 + 260 = 3965.
    const double height = L.bottom + L.step * (levels - 1) + L.world_gap * (static_cast<double>(worlds->size()) - 1) + L.top;

    // Centre of level i, counted from 0, with the origin in the middle of the content and y
    // upwards. The sine repeats every 8 levels, whatever perWorld is. The integer division i /
    // per_world adds the gap once for each world already passed. With a height of 3965, level 0
    // lies at y = -1982.5 + 330 = -1652.5 and x = 300 * sin(0.35), about 103.
    auto node = [&](int i) {
        const double x = L.swing * std::sin(i * M_PI / 4.0 + 0.35);
        const double y = -height / 2 + L.bottom + i * L.step + (i / per_world) * L.world_gap;
        return std::pair{x, y};
    };

    json content = json::array();
    const json gold = json::array({1, 0.85, 0.3, 1});
    for (std::size_t w = 0; w < worlds->size(); ++w) {
        const json& world = (*worlds)[w];
        const int first = static_cast<int>(w) * per_world;
        // A band reaches 230 below its first button and 150 above its last. At the defaults the
        // buttons on either side of a world border are 215 + 150 = 365 apart, so neighbouring
        // bands overlap by 15; a larger worldGap would open a strip between them.
        const double y0 = node(first).second - 230, y1 = node(first + per_world - 1).second + 150;
        const double h = y1 - y0;
        json image = {{"type", "Image"}, {"sprite", "ui_world_band"}};
        if (world.contains("color")) image["color"] = world["color"];
        content.push_back(
            {{"name", "World" + std::to_string(w + 1)},
             {"position", point(0, (y0 + y1) / 2)},
             {"components", json::array({{{"type", "UIRect"}, {"size", json::array({1000, round1(h)})}}, image})},
             {"children", json::array({label("Name", world["name"].get<std::string>(), point(0, -h / 2 + 52), 900,
                                             80, 50, gold)})}});
    }

    // Evenly spaced dots from one button's rim to the next, so a longer step is never stretched.
    // A dot that would cover the number plate under the upper button, or the title of the world
    // the path enters, is kept hidden.
    auto covers_text = [&](int segment, double x, double y) {
        auto [ux, uy] = node(segment + 1);
        if (std::hypot(x - ux, y - uy) < L.plate_clear) return true;
        // Only a segment that enters a new world can meet a title: with 8 per world, segment 7
        // joins levels 8 and 9, and (7 + 1) % 8 is 0.
        if ((segment + 1) % per_world != 0) return false;
        // Repeats the placing of the title label, 52 above the band's lower edge, so the 230 and
        // 52 here must change together with those above.
        const double title_y = uy - 230 + 52;
        return std::abs(x) < 270 && std::abs(y - title_y) < 55;
    };
    json segments = json::array();
    for (int j = 0; j + 1 < levels; ++j) {
        auto [ax, ay] = node(j);
        auto [bx, by] = node(j + 1);
        const double dx = bx - ax, dy = by - ay, d = std::hypot(dx, dy);
        // Clamped for buttons closer than two radii. The step is at least 1, so d is not zero and
        // can be divided by.
        const double len = std::max(0.0, d - 2 * L.node_radius);
        // At the defaults levels 1 and 2 are about 273.5 apart, which leaves 123.5 between the
        // rims; 123.5 / 46 is about 2.7 and rounds to 3 dots.
        const int n = std::max(2, static_cast<int>(std::lround(len / L.dot_spacing)));
        json dots = json::array();
        for (int k = 0; k < n; ++k) {
            // Offset from the segment's middle, with half a spacing left at both ends: 3 dots over
            // 123.5 lie at about -41.2, 0 and 41.2.
            const double t = -len / 2 + len * (k + 0.5) / n;
            json dot = {{"template", "MapPathDot"},
                        {"name", "Dot" + std::to_string(k + 1)},
                        {"position", point(dx / d * t, dy / d * t)}};
            // The dot's own position is relative to the segment, while covers_text works in
            // content coordinates, so the middle is added back.
            if (covers_text(j, (ax + bx) / 2 + dx / d * t, (ay + by) / 2 + dy / d * t)) dot["shown"] = false;
            dots.push_back(std::move(dot));
        }
        // The segment is hidden as a whole, apart from the dots' own flags, so showing it later
        // does not bring up a dot that would cover text.
        segments.push_back({{"name", "Path" + std::to_string(j + 1)},
                            {"position", point((ax + bx) / 2, (ay + by) / 2)},
                            {"shown", false},
                            {"children", dots}});
    }
    content.push_back({{"name", "Paths"}, {"children", segments}});

    json buttons = json::array();
    for (int i = 0; i < levels; ++i) {
        auto [x, y] = node(i);
        buttons.push_back({{"template", "MapLevelButton"},
                           {"name", "Level" + std::to_string(i + 1)},
                           {"position", point(x, y)},
                           {"overrides", {{"Number", {{"Text", {{"text", std::to_string(i + 1)}}}}}}}});
    }
    // The marker goes under the buttons, so its ring never covers a number plate.
    auto [zx, zy] = node(0);
    content.push_back({{"name", "SaveZone"},
                       {"position", point(zx, zy)},
                       {"components", json::array({{{"type", "UIRect"}, {"size", json::array({210, 210})}},
                                                   {{"type", "Image"}, {"sprite", "ui_map_marker"}}})}});
    content.push_back({{"name", "Levels"}, {"children", buttons}});

    // The view refers to its content by path, so a nested entry needs its parent's in front:
    // "Canvas" and "Scroll" give "Canvas/Scroll/Path".
    const std::string self = ctx.parent_path().empty() ? name : ctx.parent_path() + "/" + name;
    json view = {{"type", "ScrollView"},
                 {"content", self + "/Path"},
                 {"viewportSize", *vp},
                 {"contentHeight", round1(height)},
                 {"verticalNormalizedPosition", 0}};
    json scroll = {{"name", name},
                   {"components", json::array({{{"type", "UIRect"}, {"size", *vp}}, view, {{"type", "ScrollMain"}}})},
                   {"children", json::array({{{"name", "Path"}, {"children", content}}})}};
    if (entry.contains("position")) scroll["position"] = entry["position"];
    return json::array({scroll});
}

void register_level_path() { register_scene_expander("LevelPath", expand_level_path); }

}  // namespace hs
