// The compact form of a level's waves. One entry
//
//   {"expand": "Waves", "library": "levels/paths.json", "groups": [ ... ]}
//
// stands for the "LevelManager" object with its list of wave groups and the hidden "Waves"
// object holding the groups, their spawners (SpawnChicken, and ChickenControl beside the
// spawner that finishes the group), each spawner's paths as rows of point objects, and
// a group's boss as a template instance. Routes and formations are named once in the
// library (or in the entry's own "routes"/"formations") and combined per spawner: chicken
// k flies the route and ends at slot k of the formation. docs/levels.md has the keys.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/scene_expand.h"

namespace hs {

// The long form of one compact "Waves" entry. Throws ExpandError on a fault.
nlohmann::json expand_waves(const nlohmann::json& entry, ExpandContext& ctx);
// The same a wave group at a time.
Steps<nlohmann::json> expand_waves_in_parts(const nlohmann::json& entry, ExpandContext& ctx);

// Registers the form under the name "Waves".
void register_wave_form();

// {"expand": "LevelShell"} in Level<n>.json: the shared level shell with the run state's
// level number n taken from the file name. An optional "level" must agree with it.
nlohmann::json expand_level_shell(const nlohmann::json& entry, ExpandContext& ctx);
void register_level_form();

}  // namespace hs
