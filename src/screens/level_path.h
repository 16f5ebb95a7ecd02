// The compact form of the level map's path. One entry
//
//   {"expand": "LevelPath", "name": "Scroll", "viewport": [1080, 1530], "step": 215,
//    "perWorld": 8, "worlds": [{"name": "map.world_1", "color": [r, g, b, a]}, ...]}
//
// stands for the scrolling view (ScrollView and ScrollMain) and its content "Path": a band
// with a title per world, the level buttons "Levels/Level1"... (MapLevelButton), the path
// segments "Paths/Path1"... as rows of dots (MapPathDot; segment j joins levels j + 1 and
// j + 2) and the marker "SaveZone". Levels wind up from the bottom, level 1 first, and the
// view opens at the bottom. docs/scene-files.md lists the keys.
#pragma once

#include <nlohmann/json.hpp>

namespace hs {

class ExpandContext;

// The long form of one compact "LevelPath" entry. Throws ExpandError on a fault.
nlohmann::json expand_level_path(const nlohmann::json& entry, ExpandContext& ctx);

// Registers the form under the name "LevelPath".
void register_level_path();

}  // namespace hs
