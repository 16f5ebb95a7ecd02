// The enemy shots' colour-safe art: every shot template carries both looks, and the preference
// picks one for new shots and for shots already in flight.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>

#include "backends/headless/headless.h"
#include "enemies/shot_look.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "platform/sprite.h"

namespace hs {
namespace {

struct ShotCase {
    const char* tmpl;
    const char* plain;
    const char* safe;
};
// The eggs (the chickens' and the bosses'), the big boss egg and the homing shot.
const ShotCase kShots[] = {
    {"EggWhite", "egg_white", "egg_white_cs"},
    {"EggBrown", "egg_brown", "egg_brown_cs"},
    {"EggBig", "egg_big", "egg_big_cs"},
    {"ShotHoming", "shot_homing", "shot_homing_cs"},
};

class ShotLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        engine = headless::make_engine();
        std::string error;
        ASSERT_TRUE(engine->scenes().load_now("Level1", &error)) << error;
        engine->frame(kStep);
    }
    const Template& shot(const char* name) {
        const Template* t = engine->pool().find(name);
        if (!t) throw std::runtime_error(std::string("no template ") + name);
        return *t;
    }
    void colour_safe(bool on) { keys::write(engine->prefs(), keys::ColourSafeShots, on ? 1 : 0); }
    static const std::string& drawn(SceneObject& o) { return o.get<SpriteRenderer>()->sprite; }

    static constexpr float kStep = 1.0f / 60;
    std::unique_ptr<Engine> engine;
};

TEST_F(ShotLookTest, TheSwitchReachesNewShotsAndShotsInFlight) {
    for (const ShotCase& c : kShots) {
        SCOPED_TRACE(c.tmpl);
        colour_safe(false);
        const Template& t = shot(c.tmpl);
        SceneObject& early = engine->pool().spawn(t, {0, 4, 0});
        EXPECT_EQ(drawn(early), c.plain);

        colour_safe(true);
        engine->frame(kStep);
        EXPECT_EQ(drawn(early), c.safe);                                  // in flight
        EXPECT_EQ(drawn(engine->pool().spawn(t, {1, 4, 0})), c.safe);    // new, before its first frame

        colour_safe(false);
        engine->frame(kStep);
        EXPECT_EQ(drawn(early), c.plain);

        // A recycled copy, reused with the switch on, comes back in the colour-safe art.
        engine->pool().recycle(early);
        engine->frame(kStep);
        colour_safe(true);
        EXPECT_EQ(drawn(engine->pool().spawn(t, {0, 4, 0})), c.safe);
    }
}

// Each shipped shot template names both looks, and both are art the manifest knows.
TEST(ShotLookContent, EveryEnemyShotTemplateHasItsColourSafeArt) {
    const std::string content = HENSTORM_CONTENT_DIR;
    const nlohmann::json manifest = nlohmann::json::parse(std::ifstream(content + "/art/sprites.json"));
    const auto& sprites = manifest.contains("sprites") ? manifest["sprites"] : manifest;
    for (const ShotCase& c : kShots) {
        SCOPED_TRACE(c.tmpl);
        const nlohmann::json t =
            nlohmann::json::parse(std::ifstream(content + "/templates/" + c.tmpl + ".json"));
        EXPECT_EQ(t.value("tag", ""), "bulletenemy");
        std::string sprite;
        const nlohmann::json* look = nullptr;
        for (const auto& comp : t["components"]) {
            if (comp["type"] == "SpriteRenderer") sprite = comp["sprite"];
            if (comp["type"] == "ShotLook") look = &comp;
        }
        ASSERT_NE(look, nullptr);
        EXPECT_EQ((*look)["plain"], sprite);
        EXPECT_EQ((*look)["plain"], c.plain);
        EXPECT_EQ((*look)["colourSafe"], c.safe);
        ASSERT_TRUE(sprites.contains(c.safe));
        EXPECT_TRUE(std::ifstream(content + "/art/" + sprites[c.safe]["file"].get<std::string>()).good());
    }
}

}  // namespace
}  // namespace hs
