// The compact form of a level's waves: routes and formations by name make one path per
// slot, chickens take the paths in turn, the spawner that finishes last hands the wave on
// and carries the group's dive and egg switch, a boss is an instance in its group, and a
// fault in a line is reported with the group and spawner it is in.
#include "enemies/wave_form.h"

#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "enemies/move_enemy.h"
#include "enemies/spawn_chicken.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/scene_expand.h"
#include "platform/scenes.h"
#include "run/level_manager.h"

namespace hs {
namespace {

using nlohmann::json;

// The shipped content folder in the source tree, so the last test reads the real templates and
// path library.
const std::string kContent = std::string(HENSTORM_SOURCE_DIR) + "/content";

// Wraps the given groups in one entry with every route and formation these tests name. In a route,
// "slot" stands for the spawner's slot, an object with dx and dy is an offset from it, one with
// only y keeps the slot's x, and "ring" unrolls into eight points round the slot.
json waves(json groups) {
    return {{"expand", "Waves"},
            {"routes",
             {{"in", json::array({json::array({-4.0, 6.0}), "slot"})},
              {"hover", json::array({json{{"y", 7}}, "slot", json{{"dx", 0.5}, {"dy", 0.25}}, "slot"})},
              {"around", json::array({json{{"out", 4}, {"top", 0.5}}, "ring"})}}},
            {"formations", {{"trio", {{"row", 3}, {"gap", 1.0}}}}},
            {"groups", std::move(groups)}};
}

// Takes base by value, so the caller's object stays as it was. A key present in both takes the
// value from changes; a nested object is replaced whole, not merged.
json merged(json base, const json& changes) {
    base.update(changes);
    return base;
}

json expand(const json& entry) {
    ExpandContext ctx(kContent);
    return expand_waves(entry, ctx);
}

// The expansion yields two roots, the LevelManager and then the holder of the groups, hence
// out[1]. The result refers into out, so out must outlive it. k counts the group's children, which
// includes a boss placed after the spawners.
const json& spawner(const json& out, int group, int k) { return out[1]["children"][group]["children"][k]; }
json point(const json& sp, int path, int p) { return sp["children"][path]["children"][p]["position"]; }

// One group with three spawners covers the three ways to give slots: a named formation, a single x
// and y, and a single slot with a ring round it.
TEST(WaveForm, RoutesEndAtTheSlotsOfAFormation) {
    json out = expand(
        waves(json::array({json{{"spawners", json::array({json{{"name", "Row"},
                                                               {"chickens", "ChickenCarrier ChickenPlain*4"},
                                                               {"route", "in"},
                                                               {"slots", "trio"},
                                                               {"y", 3},
                                                               {"speed", 3}},
                                                          json{{"chickens", "ChickenDiver"},
                                                               {"route", "hover"},
                                                               {"x", 1},
                                                               {"y", 4},
                                                               {"speed", 2},
                                                               {"at", 0}},
                                                          json{{"chickens", "ChickenPlain*2"},
                                                               {"route", "around"},
                                                               {"x", -1},
                                                               {"y", 2},
                                                               {"ring", {2, 1}},
                                                               {"speed", 2},
                                                               {"loop", true}}})}}})));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]["name"], "LevelManager");
    // A group without a name is called Wave plus its place in the list, counted from 1.
    EXPECT_EQ(out[0]["components"][0]["Level"], json::array({"Waves/Wave1"}));
    EXPECT_EQ(out[1]["children"][0]["shown"], false);

    const json& row = spawner(out, 0, 0);
    const json& spawn = row["components"][0];
    ASSERT_EQ(row["children"].size(), 3u);  // one path per slot
    EXPECT_EQ(point(row, 0, 0), json::array({-4.0, 6.0}));
    // The row has no x and is centred on 0: three slots 1.0 apart stand at -1, 0 and 1, all at the
    // spawner's y of 3.
    EXPECT_EQ(point(row, 0, 1), json::array({-1.0, 3.0}));
    EXPECT_EQ(point(row, 2, 1), json::array({1.0, 3.0}));
    EXPECT_EQ(spawn["waypoints3"], json::array({"Waves/Wave1/Row/Path3/P0", "Waves/Wave1/Row/Path3/P1"}));
    // Path numbers count from 1 and wrap round: the fifth chicken has index 4, and 4 % 3 + 1 = 2.
    EXPECT_EQ(spawn["waves"]["numberWave"], json::array({1, 2, 3, 1, 2}));  // five chickens, three paths
    EXPECT_EQ(spawn["waves"]["enemyPrefab"][0], "ChickenCarrier");
    // Row gives neither "at" nor a spawn interval, so this and the next value are the defaults.
    EXPECT_EQ(spawn["timeBeginWaves"], 0.5);
    EXPECT_EQ(spawn["timeSpawn"], 0.35);

    const json& diver = spawner(out, 0, 1);
    EXPECT_EQ(diver["name"], "Spawner2");
    // The route's first point gives only y = 7, so x comes from the slot at (1, 4).
    EXPECT_EQ(point(diver, 0, 0), json::array({1.0, 7.0}));
    // The offset point: 1 + 0.5 and 4 + 0.25.
    EXPECT_EQ(point(diver, 0, 2), json::array({1.5, 4.25}));

    const json& ring = spawner(out, 0, 2);
    ASSERT_EQ(ring["children"][0]["children"].size(), 9u);   // the way in, then eight round the slot
    // The slot has x = -1, so "out" 4 becomes -4. The height is slot 2 + ring radius 1 + "top" 0.5
    // = 3.5.
    EXPECT_EQ(point(ring, 0, 0), json::array({-4.0, 3.5}));  // mirrored to the slot's side, above the ring
    // The ring starts at its top, centre y 2 + vertical radius 1, and goes round by way of the
    // right side.
    EXPECT_EQ(point(ring, 0, 1), json::array({-1.0, 3.0}));
    EXPECT_EQ(point(ring, 0, 3), json::array({1.0, 2.0}));
    // An eighth of a turn from the top: -1 + 2 × 0.7071 = 0.414 and 2 + 0.7071 = 2.707. The exact
    // comparison relies on the expansion rounding to three decimals.
    EXPECT_EQ(point(ring, 0, 2), json::array({0.414, 2.707}));
    EXPECT_EQ(ring["components"][0]["loop"], true);
}

TEST(WaveForm, TheSpawnerThatFinishesLastHandsTheWaveOnAndCarriesTheDive) {
    json early = {
        {"chickens", "ChickenPlain*3"}, {"route", "in"}, {"x", 0}, {"y", 3}, {"speed", 3}, {"at", 2}};
    json late = {
        {"chickens", "ChickenPlain"}, {"route", "in"}, {"x", 0}, {"y", 3}, {"speed", 3}, {"at", 2.6}};
    json own = {{"chickens", "ChickenStone"}, {"speed", 1}};
    json dive = {{"time", 1.2}, {"after", 3}, {"arc", true}};
    json boss = {{"template", "Boss1"}, {"health", 90}};
    json groups = json::array();
    groups.push_back({{"spawners", json::array({early, late})}, {"dive", dive}});
    groups.push_back({{"name", "Boss"},
                      {"eggs", false},
                      {"spawners", json::array({late, merged(early, {{"last", true}})})},
                      {"boss", boss}});
    // An unnamed group after a named one still counts by its place in the list, so this third one
    // becomes Wave3.
    groups.push_back({{"spawners", json::array({own})}});
    json out = expand(waves(groups));
    EXPECT_EQ(out[0]["components"][0]["Level"], json::array({"Waves/Wave1", "Waves/Boss", "Waves/Wave3"}));

    // 2 + 2 × 0.35 = 2.7 s beats 2.6 s: the first spawner finishes the group.
    const json& a = spawner(out, 0, 0)["components"];
    const json& b = spawner(out, 0, 1)["components"];
    EXPECT_EQ(a[0]["lastSpawnChicken"], true);
    EXPECT_EQ(b[0]["lastSpawnChicken"], false);
    // The finishing spawner has a ChickenControl beside its SpawnChicken; the other spawner has no
    // second component.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(a[1]["type"], "ChickenControl");
    EXPECT_EQ(a[1]["checkHunt"], true);
    // The group has no "eggs" key, so the switch defaults to on.
    EXPECT_EQ(a[1]["willSpawnBullet"], true);
    EXPECT_EQ(a[1]["timeHunt"], 1.2);
    EXPECT_EQ(a[1]["timeBeginHunt"], 3);
    // "arc" true gives a factor of 1, with which a dive follows its computed arc unscaled.
    EXPECT_EQ(a[1]["HeSovy"], 1);

    // "last" overrides the timing; the boss stands in its group, not under the chicken house.
    EXPECT_EQ(spawner(out, 1, 1)["components"][0]["lastSpawnChicken"], true);
    EXPECT_EQ(spawner(out, 1, 1)["components"][1]["willSpawnBullet"], false);
    // This group has no "dive", yet its ChickenControl is still made, because it also carries the
    // egg switch.
    EXPECT_EQ(spawner(out, 1, 1)["components"][1]["checkHunt"], false);
    const json& instance = spawner(out, 1, 2);
    EXPECT_EQ(instance["template"], "Boss1");
    EXPECT_EQ(instance["overrides"]["Body"]["MoveEnemy"]["Heath"], 90);

    // Without a route a chicken keeps its template's own path.
    const json& stone = spawner(out, 2, 0);
    // Path number 0 selects none of the spawner's paths.
    EXPECT_EQ(stone["components"][0]["waves"]["numberWave"], json::array({0}));
    EXPECT_FALSE(stone["components"][0].contains("waypoints"));
}

TEST(WaveForm, AFaultNamesItsGroupAndSpawner) {
    json ok = {{"chickens", "ChickenPlain"}, {"route", "in"}, {"x", 0}, {"y", 3}, {"speed", 3}};
    // Each case changes one thing in a valid spawner, so the expected message can only come from
    // that change. Cases that need a key absent are written out in full, since merging cannot
    // remove one.
    auto with = [&](const json& changes) { return merged(ok, changes); };
    struct Case {
        json spawner;
        const char* message;
    };
    const Case cases[] = {
        {with({{"sped", 3}}), "Waves/Wave1/Spawner1: unknown key 'sped'"},
        {json{{"chickens", "ChickenPlain"}, {"route", "in"}, {"x", 0}, {"y", 3}}, "speed: missing"},
        {with({{"route", "nowhere"}}), "no route named 'nowhere'"},
        {with({{"slots", "square"}}), "no formation named 'square'"},
        {with({{"slots", {{"row", 8}}}}), "at most 7 paths"},
        {with({{"route", "around"}}), "a \"ring\" needs the spawner's \"ring\""},
        {with({{"chickens", "ChickenPlain*x"}}), "'ChickenPlain*x': expected Name*count"},
        {with({{"chickens", ""}}), "at least one chicken"},
        {with({{"health", 1.5}}), "health: expected a whole number"},
        {with({{"route", json::array({"slot"})}}), "at least two points"},
        {json{{"chickens", "ChickenPlain"}, {"route", "in"}, {"speed", 3}}, "needs \"slots\""},
    };
    for (const Case& c : cases) {
        try {
            expand(waves(json::array({json{{"spawners", json::array({c.spawner})}}})));
            ADD_FAILURE() << "no fault for " << c.spawner.dump();
        } catch (const ExpandError& e) {
            // Only part of the text is compared, as the message also says where the fault is.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // An empty group list, a group without spawners and two spawners marked "last" in one group
    // are refused too.
    EXPECT_THROW(expand(waves(json::array())), ExpandError);
    EXPECT_THROW(expand(waves(json::array({json{{"spawners", json::array()}}}))), ExpandError);
    json two_last = json::array({with({{"last", true}}), with({{"last", true}})});
    EXPECT_THROW(expand(waves(json::array({json{{"spawners", two_last}}}))), ExpandError);
}

// Read as a scene with the shipped templates and path library: the spawner's paths are the
// point objects it names, and the group list is the LevelManager's.
TEST(WaveForm, AnExpandedSceneWiresSpawnersToTheirPoints) {
    register_game_types();
    auto engine = headless::make_engine();
    engine->scenes().set_folder(kContent);
    ASSERT_TRUE(engine->scenes().load_templates());
    // Routes and formations come from the library file here instead of the entry itself. The two
    // plain objects come first, and the Waves entry adds two more, which makes four roots with the
    // LevelManager at index 2.
    StagedScene s = engine->scenes().read_text(R"({"objects": [
        {"name": "ChickenHouse"}, {"name": "ChickenStartHunt"},
        {"expand": "Waves", "library": "levels/paths.json", "groups": [
          {"spawners": [{"name": "Row", "chickens": "ChickenPlain*7", "route": "swoop_left", "slots": "row7",
                         "y": 3.8, "speed": 3.2}]}]}]})");
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.roots.size(), 4u);
    auto* levels = s.roots[2]->get<LevelManager>();
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->Level.size(), 1u);
    SceneObject* group = levels->Level[0].get();
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->shown_self());
    auto* spawn = group->find_child("Row")->get<SpawnChicken>();
    ASSERT_NE(spawn, nullptr);
    // Seven slots fill all seven paths, so the last slot's path is in waypoints7.
    ASSERT_EQ(spawn->waypoints7.size(), 5u);
    SceneObject* end = spawn->waypoints7.path().entry(4).get();
    ASSERT_NE(end, nullptr);
    // The route's last point is the slot itself, here the right end of the row at the spawner's y.
    EXPECT_EQ(end->position(), Vec3(2.1f, 3.8f, 0));
    // The entry never mentions the house; the expansion links the spawner to the scene's
    // ChickenHouse.
    EXPECT_EQ(spawn->ChickenHouse.get(), s.roots[0]);
    // The scene was only read, never activated, so the test destroys its roots itself.
    for (SceneObject* o : s.roots) engine->destroy_now(*o);
}

}  // namespace
}  // namespace hs
