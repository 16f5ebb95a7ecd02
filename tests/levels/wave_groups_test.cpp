// Named wave groups: a level lists uses of library groups with the parameters that differ
// and a difficulty; the use expands to the group with every parameter filled in. The level
// number comes from the file name, and the campaign's size from the map's buttons.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "backends/headless/headless.h"
#include "run/game_manager_behavior.h"
#include "keys/keys.h"
#include "enemies/spawn_chicken.h"
#include "enemies/wave_form.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/scene_expand.h"
#include "platform/scenes.h"

namespace hs {
namespace {

using nlohmann::json;

const std::string kContent = std::string(HENSTORM_SOURCE_DIR) + "/content";

// A small library in a content folder of its own: one group with a speed, a health and a
// count, the count written into the chickens' text, and one parameter without a default.
class WaveGroups : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("wave_groups_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "levels");
        std::ofstream(dir_ / "levels" / "groups.json") << R"({"groups": {
          "Pair": {"params": {"speed": 3.0, "health": 2, "count": 4, "boss": null},
                   "eggs": false, "boss": "$boss",
                   "spawners": [
                     {"name": "Row", "chickens": "ChickenPlain*$count", "route": [[0, 6], "slot"],
                      "slots": {"row": 2, "gap": 1}, "y": 3, "speed": "$speed", "health": "$health"},
                     {"name": "Lead", "chickens": "ChickenStone", "route": [[0, 6], "slot"], "x": 0, "y": 4,
                      "at": 3, "speed": 1.5}]},
          "Plain": {"spawners": [{"chickens": "ChickenPlain", "route": [[0, 6], "slot"], "x": 0, "y": 3,
                                  "speed": "$speed"}],
                    "params": {"speed": 2.5}}}})";
    }
    json expand(const json& groups, const json& difficulty = json::object()) {
        ExpandContext ctx(dir_.string());
        json entry = {{"expand", "Waves"}, {"library", "levels/groups.json"}, {"groups", groups}};
        if (!difficulty.empty()) entry["difficulty"] = difficulty;
        return expand_waves(entry, ctx);
    }
    std::filesystem::path dir_;
};

json merged_use(json use, const json& changes) {
    use.update(changes);
    return use;
}

const json& spawn_of(const json& out, int group, int k) {
    return out[1]["children"][group]["children"][k]["components"][0];
}

TEST_F(WaveGroups, AUseTakesItsParametersThenTheDifficultyThenTheDefaults) {
    struct Case {
        const char* what;
        json use;
        json difficulty;
        double speed;
        int health;
        std::size_t chickens;
    };
    const json boss = "Boss1";
    const Case cases[] = {
        {"defaults", {{"use", "Pair"}, {"boss", boss}}, json::object(), 3.0, 2, 4},
        {"difficulty", {{"use", "Pair"}, {"boss", boss}}, {{"speed", 4.2}, {"health", 6}}, 4.2, 6, 4},
        {"the use wins",
         {{"use", "Pair"}, {"boss", boss}, {"speed", 3.6}, {"count", 6}},
         {{"speed", 4.2}},
         3.6,
         2,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json out = expand(json::array({c.use}), c.difficulty);
        const json& row = spawn_of(out, 0, 0);
        EXPECT_EQ(row["speedChicken"].get<double>(), c.speed);
        EXPECT_EQ(row["HeathChicken"], c.health);
        EXPECT_EQ(row["waves"]["enemyPrefab"].size(), c.chickens);
        // What the parameters do not reach stays the group's own.
        EXPECT_EQ(spawn_of(out, 0, 1)["speedChicken"].get<double>(), 1.5);
        EXPECT_EQ(spawn_of(out, 0, 1)["HeathChicken"], 1);
        const json& wave = out[1]["children"][0];
        EXPECT_EQ(wave["name"], "Wave1");
        EXPECT_EQ(wave["children"].back(), json({{"template", "Boss1"}}));
        // The stone finishes last, so it carries the group's egg switch.
        EXPECT_EQ(out[1]["children"][0]["children"][1]["components"][1]["willSpawnBullet"], false);
    }
}

// A use stands for exactly the group written out in full with those values.
TEST_F(WaveGroups, AUseExpandsAsTheGroupWrittenOut) {
    const json written = {{"spawners", json::array({{{"chickens", "ChickenPlain"},
                                                     {"route", json::array({json::array({0, 6}), "slot"})},
                                                     {"x", 0},
                                                     {"y", 3},
                                                     {"speed", 3.1}}})}};
    const json used = {{"use", "Plain"}, {"speed", 3.1}};
    EXPECT_EQ(expand(json::array({used, written})), expand(json::array({written, written})));
    // A use may set the group's own egg switch and dive, as a group written out does.
    json quiet = written;
    quiet["eggs"] = false;
    quiet["dive"] = {{"time", 1.2}};
    EXPECT_EQ(expand(json::array({merged_use(used, {{"eggs", false}, {"dive", {{"time", 1.2}}}})})),
              expand(json::array({quiet})));
    // A level's difficulty reaches only the parameters a group has.
    EXPECT_EQ(expand(json::array({{{"use", "Plain"}}}), {{"speed", 3.1}, {"health", 9}}),
              expand(json::array({written})));
}

TEST_F(WaveGroups, AFaultyUseNamesTheGroupAndStopsTheExpansion) {
    struct Case {
        json use;
        const char* message;
    };
    const Case cases[] = {
        {{{"use", "Piar"}}, "Waves/Wave1: no wave group named 'Piar'"},
        {{{"use", "Pair"}, {"boss", "Boss1"}, {"sped", 3}}, "wave group 'Pair' has no parameter 'sped'"},
        {{{"use", "Pair"}}, "wave group 'Pair': parameter 'boss' is missing"},
        {{{"use", "Pair"}, {"boss", "Boss1"}, {"count", 2.5}},
         "parameter 'count': text needs a word or a whole number"},
        {{{"use", 3}}, "use: expected the name of a wave group"},
    };
    for (const Case& c : cases) {
        try {
            expand(json::array({c.use}));
            ADD_FAILURE() << "no fault for " << c.use.dump();
        } catch (const ExpandError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(LevelNumber, TheFileNameGivesTheLevelNumber) {
    struct Case {
        const char* file;
        json entry;
        int number;           // 0: a fault
        const char* message;  // part of the fault
    };
    const json shell = {{"expand", "LevelShell"}};
    auto with_level = [&](int n) { return json{{"expand", "LevelShell"}, {"level", n}}; };
    const Case cases[] = {
        {"/content/scenes/Level5.json", shell, 5, ""},
        {"Level40.json", shell, 40, ""},
        {"Level7", shell, 7, ""},
        {"scenes/Level12.json", with_level(12), 12, ""},
        {"scenes/Level5.json", with_level(6), 0,
         "the entry says level 6 but the file Level5.json is level 5"},
        {"scenes/Level05.json", shell, 0, "'Level05.json' is not Level<number>.json"},
        {"scenes/Main.json", shell, 0, "'Main.json' is not Level<number>.json"},
        {"scenes/Level5.txt", shell, 0, "'Level5.txt' is not Level<number>.json"},
        {"", shell, 0, "is not Level<number>.json"},
        {"scenes/Level5.json", json{{"expand", "LevelShell"}, {"scenesValue", 5}}, 0,
         "unknown key 'scenesValue'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExpandContext ctx(kContent, c.file);
        if (c.number == 0) {
            try {
                expand_level_shell(c.entry, ctx);
                ADD_FAILURE() << "no fault";
            } catch (const ExpandError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            continue;
        }
        const json out = expand_level_shell(c.entry, ctx);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]["template"], "LevelShell");
        EXPECT_EQ(out[0]["overrides"][""]["GameManagerBehavior"]["scenesValue"], c.number);
    }
}

// A copy of the shipped content in which a level file is copied or broken.
class LevelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("level_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::copy(kContent, dir_, std::filesystem::copy_options::recursive);
        engine_ = headless::make_engine();
        engine_->scenes().set_folder(dir_.string());
        ASSERT_TRUE(engine_->scenes().load_templates());
    }
    int level_number() {
        SceneObject* gm = engine_->find("GameManager");
        return gm ? gm->get<GameManagerBehavior>()->scenesValue : -1;
    }
    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::unique_ptr<Engine> engine_;
};

// A copy of a level under a new name is the level of that name: no number inside to forget.
TEST_F(LevelFiles, ACopiedLevelIsTheLevelOfItsNewName) {
    std::filesystem::copy_file(dir_ / "scenes" / "Level5.json", dir_ / "scenes" / "Level6.json",
                               std::filesystem::copy_options::overwrite_existing);
    for (auto [name, number] : {std::pair{"Level5", 5}, std::pair{"Level6", 6}}) {
        std::string why;
        ASSERT_TRUE(engine_->scenes().load_now(name, &why)) << why;
        EXPECT_EQ(level_number(), number) << name;
    }
}

// A use of an unknown group refuses the file with the reason; the level that runs goes on.
TEST_F(LevelFiles, AnUnknownGroupRefusesTheLevelAndTheCurrentOneGoesOn) {
    const auto file = dir_ / "scenes" / "Level7.json";
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string used = "{\"use\": \"RowAndLoners\"";
    const auto at = text.find(used);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, used.size(), "{\"use\": \"RowAndLonerz\"");
    std::ofstream(file) << text;

    ASSERT_TRUE(engine_->scenes().load_now("Level5"));
    std::string why;
    EXPECT_FALSE(engine_->scenes().load_now("Level7", &why));
    EXPECT_NE(why.find("Level7.json"), std::string::npos) << why;
    EXPECT_NE(why.find("no wave group named 'RowAndLonerz'"), std::string::npos) << why;
    EXPECT_EQ(engine_->scenes().current(), "Level5");
    EXPECT_EQ(level_number(), 5);
}

TEST(CampaignSize, TheMapsButtonsAreTheCampaign) {
    // The shipped map has a button for every campaign level file (all but the endless one).
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(kContent + "/scenes")) {
        const std::string name = f.path().filename().string();
        if (name.starts_with("Level") && name != "Level40.json") ++files;
    }
    EXPECT_EQ(campaign_size(kContent), files);
    EXPECT_EQ(campaign_size(kContent), 32);

    const auto dir =
        std::filesystem::path(::testing::TempDir()) / ("campaign_size_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "Map_Level.json") << R"({"objects": [{"name": "Canvas", "components": [
        {"type": "Canvas"},
        {"type": "SelectLevel", "btn_Level": ["Canvas/L1", "Canvas/L2", "Canvas/L3"]}]}]})";
    EXPECT_EQ(campaign_size(dir.string()), 3);
    EXPECT_EQ(campaign_level("Level3", campaign_size(dir.string())), 3);
    EXPECT_EQ(campaign_level("Level4", campaign_size(dir.string())), 0);
    EXPECT_EQ(campaign_size((dir / "missing").string()), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hs
