// The level scenes, played headless by the autoplay bot: every level can be finished
// untouchable, Level1 can be won by the bot as a player would, a run is the same for the
// same seed, and the validation names what holds a broken level back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "driver/driver.h"
#include "driver/validate.h"
#include "run/game_manager_behavior.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/scene_expand.h"

namespace hs::driver {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kContent = std::string(HENSTORM_SOURCE_DIR) + "/content";

TEST(Levels, ThereAreTheFirstFourInOrder) {
    std::vector<std::string> levels = level_scenes(kContent);
    ASSERT_GE(levels.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(levels[i], "Level" + std::to_string(i + 1));
}

class EveryLevel : public ::testing::TestWithParam<std::string> {};

// What CI checks of every level there is: untouchable, the bot finishes it, every wave is
// shown and cleared in order, within the wave limit.
TEST_P(EveryLevel, CanBeFinishedUntouchable) {
    ValidateOptions opt;
    opt.content_dir = kContent;
    LevelResult r = play_level(GetParam(), opt);
    ASSERT_TRUE(r.won) << r.problem;
    EXPECT_GT(r.waves, 0);
    EXPECT_EQ(r.waves_cleared, r.waves);
    EXPECT_GT(r.score, 0);
    double last = 0;
    for (const WaveResult& w : r.wave_results) {
        EXPECT_GE(w.shown_at, last);
        EXPECT_GT(w.cleared_at, w.shown_at);
        last = w.cleared_at;
    }
    EXPECT_LE(last, r.time);
}

INSTANTIATE_TEST_SUITE_P(Scenes, EveryLevel, ::testing::ValuesIn(level_scenes(kContent)),
                         [](const auto& info) { return info.param; });

// End to end through the driver, touchable: the bot plays Level1 to its victory panel.
TEST(Levels, TheBotWinsLevel1AsAPlayerWould) {
    std::ostringstream out;
    DriverOptions opt;
    opt.content_dir = kContent;
    opt.seed = 3;
    Driver driver(opt, out);
    Outcome r = driver.run_script(
        "load Level1\n"
        "autoplay on\n"
        "until shown GameManager/Canvas/Victory 120\n"
        "expect hidden GameManager/Canvas/Defeat\n"
        "get GameManager.GameManagerBehavior.score\n");
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_GT(std::stoi(out.str()), 0);
    auto* run = driver.engine().find("GameManager")->get<GameManagerBehavior>();
    EXPECT_EQ(run->wave, run->maxwave);
    EXPECT_TRUE(run->gameOver);
}

TEST(Levels, TheSameSeedPlaysTheSameRun) {
    ValidateOptions opt;
    opt.content_dir = kContent;
    opt.untouchable = false;
    opt.seed = 11;
    LevelResult a = play_level("Level2", opt), b = play_level("Level2", opt);
    EXPECT_EQ(a.won, b.won);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.clock, b.clock);
    for (std::size_t i = 0; i < a.wave_results.size(); ++i)
        EXPECT_EQ(a.wave_results[i].cleared_at, b.wave_results[i].cleared_at) << "wave " << i + 1;
    // And the seed is what decides it: another seed plays another run.
    opt.seed = 12;
    LevelResult c = play_level("Level2", opt);
    EXPECT_TRUE(c.time != a.time || c.score != a.score);
}

// A content folder whose Level1 is broken by `edit`; templates and the rest are the game's.
class BrokenLevel : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("henstorm-levels-" + std::to_string(::getpid()));
        fs::create_directories(dir / "scenes");
        for (const char* sub : {"templates", "animators", "sounds", "art", "levels"})
            fs::create_directory_symlink(fs::path(kContent) / sub, dir / sub);
        std::ifstream in(kContent + "/scenes/Level1.json");
        level = json::parse(in);
        // The waves written out in their long form, so that a test can break them.
        register_game_types();
        ExpandContext ctx(kContent, "Level1.json");
        std::string error;
        ASSERT_TRUE(expand_scene_entries(level["objects"], ctx, error)) << error;
    }
    void TearDown() override { fs::remove_all(dir); }
    void save() { std::ofstream(dir / "scenes" / "Level1.json") << level.dump(); }
    // The first wave group's spawner objects.
    json& first_wave_spawners() {
        for (json& o : level["objects"])
            if (o.value("name", "") == "Waves") return o["children"][0]["children"];
        throw std::runtime_error("no Waves");
    }
    // The first chicken flies and parks beside the field, where no shot goes, even with
    // the chicken house swaying.
    void move_first_path_beside_the_field() {
        for (json& point : first_wave_spawners()[0]["children"][0]["children"]) point["position"][0] = 5.2;
    }
    LevelResult play() {
        ValidateOptions opt;
        opt.content_dir = dir.string();
        opt.wave_limit = 25;
        return play_level("Level1", opt);
    }

    fs::path dir;
    json level;
};

TEST_F(BrokenLevel, AChickenParkedOutOfReachIsNamed) {
    move_first_path_beside_the_field();
    save();
    LevelResult r = play();
    EXPECT_FALSE(r.won);
    EXPECT_EQ(r.waves_cleared, 0);
    EXPECT_NE(r.problem.find("wave 1 did not clear within 25 s"), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find("1 left: ChickenPlain at ("), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find("out of the shots' reach"), std::string::npos) << r.problem;
}

TEST_F(BrokenLevel, AWaveWhoseSpawnersNeverHandOffIsNamed) {
    for (json& spawner : first_wave_spawners())
        for (json& c : spawner["components"])
            if (c["type"] == "SpawnChicken") c["lastSpawnChicken"] = false;
    save();
    LevelResult r = play();
    EXPECT_FALSE(r.won);
    EXPECT_NE(r.problem.find("never handed off"), std::string::npos) << r.problem;
}

// Level1's loopers and lone divers given a flock dive: chickens whose paths never end are
// picked for the dive, and each must come home from it for its group to clear.
TEST_F(BrokenLevel, AFlockDiveAmongLoopersAndLoneDiversStillClears) {
    std::ifstream in(kContent + "/scenes/Level1.json");
    level = json::parse(in);
    for (json& o : level["objects"]) {
        if (o.value("expand", "") != "Waves") continue;
        json circle = o["groups"][2], divers = o["groups"][3];
        std::ifstream groups(kContent + "/levels/groups.json");
        const json library = json::parse(groups)["groups"];
        ASSERT_TRUE(library[circle["use"].get<std::string>()]["spawners"][1].value("loop", false));
        ASSERT_EQ(divers["use"], "DiversAndRow");
        ASSERT_EQ(divers["count"], 2);  // two lone divers
        o["groups"] = json::array({circle, divers});
        for (json& g : o["groups"]) g["dive"] = {{"time", 1.5}, {"after", 0.5}};
    }
    save();
    LevelResult r = play();
    EXPECT_TRUE(r.won) << r.problem;
    EXPECT_EQ(r.waves_cleared, 2);
}

TEST_F(BrokenLevel, TheValidateCommandExitsNonZeroOnlyForALevelThatCannotBeFinished) {
    auto status = [&](const std::string& content) {
        std::string cmd = std::string(HENSTORM_SIM) + " --content " + content +
                          " --wave-limit 25 --validate Level1 >/dev/null 2>&1";
        int s = std::system(cmd.c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    };
    EXPECT_EQ(status(kContent), 0);
    move_first_path_beside_the_field();
    save();
    EXPECT_EQ(status(dir.string()), 1);
}

}  // namespace
}  // namespace hs::driver
