// An enemy's touch on the craft: which hits end the run and hide the craft, that a lost
// craft is not lost a second time, and the shield a continue puts up.
#include "rules/craft_hit.h"

#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"

namespace hs {
namespace {

constexpr float kStep = 1.0f / 60;

// Counts the showings of the death effect's copies.
struct BurstCount : Component {
    static inline int shown = 0;
    void on_enable() override { ++shown; }
};

class CraftHitTest : public ::testing::Test {
protected:
    // A level's run state with its defeat panel, and the craft: root, body, shield.
    void build(int scene_value) {
        register_game_types();
        register_type<BurstCount>("TestBurstCount");
        BurstCount::shown = 0;
        engine = headless::make_engine();
        SceneObject& gm_obj = engine->create("GameManager", nullptr, Engine::Mode::Staged);
        run = gm_obj.add<GameManagerBehavior>();
        run->scenesValue = scene_value;
        defeat = &engine->create("Defeat", &gm_obj, Engine::Mode::Staged);
        defeat->hide();
        run->panel_Defeat = ObjectRef(defeat);
        root = &engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        body = &engine->create("Body", root, Engine::Mode::Staged);
        body->set_tag("Player");
        craft = body->add<Player>();
        shield = &engine->create("SaveZone", root, Engine::Mode::Staged);
        shield->hide();
        craft->SaveZone = ObjectRef(shield);
        run->player = Ref<Player>(craft);
        Template& t = engine->pool().add_template("TestBurst", "test");
        t.prototype = &engine->create(t.name, nullptr, Engine::Mode::Prototype);
        t.prototype->add<BurstCount>();
        burst = TemplateRef{&t};
        engine->activate_staged({&gm_obj, root});
        frames(1);
    }
    bool hit() { return hit_craft({body, run, burst, true}); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }

    std::unique_ptr<Engine> engine;
    GameManagerBehavior* run = nullptr;
    SceneObject* defeat = nullptr;
    SceneObject* root = nullptr;
    SceneObject* body = nullptr;
    SceneObject* shield = nullptr;
    Player* craft = nullptr;
    TemplateRef burst;
};

TEST_F(CraftHitTest, TheHitThatEndsTheRunHidesTheCraft) {
    struct Case {
        const char* name;
        int scene_value;
        int lives;   // endless lives before the hit
        bool latch;  // a hit 0.2 s before cost a life already
        bool over;   // the run ends, the craft is hidden
        int lives_after;
    };
    const Case cases[] = {
        {"campaign", 3, 0, false, true, 0},
        {"endless, three lives", 40, 3, false, false, 2},
        {"endless, two lives", 40, 2, false, false, 1},
        {"endless, the last life", 40, 1, false, true, 0},
        {"endless, the last life inside the latch", 40, 1, true, false, 1},
        {"endless, after the run's continue", 40, 0, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.scene_value);
        if (c.scene_value == 40) run->healthPlayerEndless = c.lives;
        run->death = c.latch;
        EXPECT_EQ(run->hit_ends_run(), c.over);
        EXPECT_FALSE(hit());
        EXPECT_EQ(run->gameOver, c.over);
        EXPECT_EQ(root->active(), !c.over);
        if (c.scene_value == 40) {
            EXPECT_EQ(run->healthPlayerEndless, c.lives_after);
        }
        EXPECT_EQ(BurstCount::shown, 1);
        frames(15);
        EXPECT_EQ(defeat->active(), c.over);
    }
}

// Two chickens on the craft in one step, or anything touching it later: one loss.
TEST_F(CraftHitTest, ALostCraftIsNotLostASecondTime) {
    for (int scene_value : {3, 40}) {
        SCOPED_TRACE(scene_value);
        build(scene_value);
        run->healthPlayerEndless = 1;
        hit();
        hit();  // a second contact delivered in the same step
        frames(40);
        hit();  // past the hit latch
        EXPECT_EQ(BurstCount::shown, 1);
        EXPECT_TRUE(run->gameOver);
        EXPECT_TRUE(defeat->active());
        if (scene_value == 40) {
            EXPECT_EQ(run->healthPlayerEndless, 0);
            EXPECT_EQ(keys::read(engine->prefs(), keys::SaveHealth), 0);
        }
    }
}

TEST_F(CraftHitTest, AProtectedCraftTakesEveryHitUntilTheGraceEnds) {
    for (bool boost_shield : {false, true}) {
        SCOPED_TRACE(boost_shield);
        build(3);
        craft->saveZone = boost_shield;
        shield->set_shown(boost_shield);
        craft->Protect(2.5f);
        EXPECT_TRUE(shield->active());
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(hit());
            frames(30);
        }
        EXPECT_FALSE(run->gameOver);
        EXPECT_TRUE(root->active());
        EXPECT_TRUE(craft->saveZone);
        frames(75);  // 3 s in all: the grace is over; a boost's shield stays up
        EXPECT_EQ(craft->saveZone, boost_shield);
        EXPECT_EQ(shield->active(), boost_shield);
        EXPECT_EQ(hit(), boost_shield);
        EXPECT_EQ(run->gameOver, !boost_shield);
        EXPECT_EQ(BurstCount::shown, boost_shield ? 0 : 1);
    }
}

}  // namespace
}  // namespace hs
