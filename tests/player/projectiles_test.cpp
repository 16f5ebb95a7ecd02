// The craft's shots and rocket: flight, removal, and the hit rules on chickens, bosses and
// enemy shots, against the enemies' own components in a small scene.
#include "player/projectiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/level_fixture.h"
#include "audio/sound_manager.h"
#include "backends/headless/headless.h"
#include "enemies/boss.h"
#include "enemies/enemy_fire.h"
#include "enemies/move_enemy.h"
#include "game/game_types.h"
#include "platform/animator.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "player/items.h"
#include "run/game_manager_behavior.h"

namespace hs {
namespace {

// Flies pooled shots and rockets through real frames against enemies built by hand, then reads the
// outcome from health, score, drops, effects and recorded sounds. SetUp stages the run and the
// house with its drop templates, activates them, and only then adds the projectile templates. A
// test places chickens, fires along a given path and runs until the projectile's reference is
// empty. Each kind of drop has its own template, so counting live copies tells which reward a kill
// gave; reading drops also removes them. The rocket tests add a wide box-shaped projectile on top
// of the same scene.
class ProjectilesTest : public testing::LevelTest {
protected:
    void SetUp() override {
        stage_run();
        // The house's drops, told apart by template: the random drop of a kill is only its
        // death effect here (no item or power rolls succeed), the carrier's is the item.
        item = &add_template("TestItem");
        death = &add_template("TestDeath");
        stage_house();
        fire = house->add<RandomBulletEnemy>();
        fire->itemPrefab = TemplateRef{item};
        fire->chickenDieEF = TemplateRef{death};
        fire->rateSpawnItem = -1;
        fire->rateSpawnPower = -1;
        activate();
        effect = &add_template("TestEffect");
        shot = &add_template("TestShot");
        // On the game's own layers, so the shipped layer matrix (read with the templates) holds.
        shot->prototype->set_layer(engine->contacts().layer_id("PlayerShot"));
        shot->prototype->add<TriggerShape>()->radius = 0.1f;
        auto* b = shot->prototype->add<BulletBehavior>();
        // With damage 2 a chicken of health 3 needs two hits. Speed 10 is about 0.16 units a
        // frame, well below the chicken's radius of 0.4, so a shot cannot step over one.
        b->damage = 2;
        b->speed = 10;
        b->BossDie_EF = TemplateRef{effect};
        // Never fired here: a still target with the tag, layer and shape of an enemy shot, for the
        // rocket to clear.
        enemy_shot = &add_template("TestEnemyShot");
        enemy_shot->prototype->set_tag("bulletenemy");
        enemy_shot->prototype->set_layer(engine->contacts().layer_id("EnemyShot"));
        enemy_shot->prototype->add<TriggerShape>()->radius = 0.15f;
    }

    // The shipped SoundManager, so that the cues can be heard.
    void add_sound_manager() {
        engine->scenes().load_templates();
        const Template* t = engine->pool().find("SoundManager");
        ASSERT_NE(t, nullptr);
        engine->pool().spawn(*t, {});
        ASSERT_NE(SoundManager::Sound, nullptr);
    }
    // Names the one-shot sounds since the calls were last cleared, in order. Other operations are
    // skipped, so looping or plain Play calls do not upset the counts.
    std::vector<std::string> one_shots() {
        auto* rec = headless::recorders(*engine).audio;
        std::vector<std::string> names;
        for (auto& c : rec->calls)
            if (c.op == headless::AudioRecorder::Op::OneShot) names.push_back(rec->clips()[c.clip].name);
        return names;
    }
    // Where each live copy of a drop template stands; the copies are taken away.
    std::vector<Vec3> take(Template& t) {
        // Collected first and recycled afterwards, so the set of live objects does not change
        // while it is being walked. A second call finds nothing until something new drops.
        std::vector<SceneObject*> found;
        engine->for_each_live([&](SceneObject& o) {
            if (o.from_template() == &t && o.active()) found.push_back(&o);
        });
        std::vector<Vec3> at;
        for (SceneObject* o : found) {
            at.push_back(o->position());
            engine->pool().recycle(*o);
        }
        return at;
    }
    std::vector<Vec3> random_drops() { return take(*death); }
    std::vector<Vec3> item_drops() { return take(*item); }
    // Five times the score values of the chickens killed so far.
    int scored() const { return run->score; }

    // A kill with the default bonus of 10 shows up as 50 in scored(). The counter in the name
    // keeps enemies with the same tag apart.
    MoveEnemy* chicken(Vec3 at, int heath, int value = 0, const char* tag = "enemy", int bonus = 10) {
        SceneObject& o = engine->create(std::string(tag) + std::to_string(++made));
        o.set_tag(tag);
        o.set_layer(engine->contacts().layer_id("Enemy"));
        o.set_position(at);
        o.add<TriggerShape>()->radius = 0.4f;
        auto* e = o.add<MoveEnemy>();
        e->Heath = heath;
        e->ChickenValue = value;
        e->scoreBonus = bonus;
        SceneObject& look = engine->create("Look", &o);  // the hit animation sits on a child
        look.hide();                                     // its controller is named before it wakes
        look.add<Animator>()->controller = "hit_flash";
        look.show();
        return e;
    }
    // The path is set right after the spawn, before any frame can move the shot. The result is a
    // reference because the object returns to the pool and may be handed out again.
    ObjectRef fire_shot(Vec3 from, Vec3 to) {
        SceneObject& o = engine->pool().spawn(*shot, from);
        auto* b = o.get<BulletBehavior>();
        b->startPosition = from;
        b->targetPosition = to;
        return ObjectRef(&o);
    }
    // Runs until the object is gone; false if it outlives max_frames.
    bool run_until_gone(const ObjectRef& o, int max_frames = 1000) {
        for (int i = 0; i < max_frames && o; ++i) engine->frame(kStep);
        return !o;
    }

    RandomBulletEnemy* fire = nullptr;
    Template* item = nullptr;
    Template* death = nullptr;
    Template* shot = nullptr;
    Template* effect = nullptr;
    Template* enemy_shot = nullptr;
    int made = 0;
};

// Health goes from 3 to 1 and then to -1. The first hit must flash the chicken without score or
// drop, the second must give both once.
TEST_F(ProjectilesTest, TwoHitsOfDamageTwoKillAChickenOfHealthThree) {
    MoveEnemy* hen = chicken({0, 0, 0}, 3);
    ObjectRef hen_obj(&hen->object());
    Animator* look = hen->object().child(0)->get<Animator>();
    ObjectRef first = fire_shot({0, -2, 0}, {0, 8, 0});
    SceneObject* first_obj = first.get();
    ASSERT_TRUE(run_until_gone(first));
    EXPECT_EQ(hen->Heath, 1);
    EXPECT_EQ(look->current_state(), "Flash");  // "Hit" was raised
    EXPECT_EQ(scored(), 0);
    EXPECT_TRUE(random_drops().empty());
    EXPECT_EQ(shot->live, 0u);  // spent on the contact

    ObjectRef second = fire_shot({0, -2, 0}, {0, 8, 0});
    EXPECT_EQ(second.get(), first_obj);  // the same object again, with a fresh flight
    ASSERT_TRUE(run_until_gone(second));
    // One more frame after the hit before the chicken's reference is expected to be empty.
    frames(1);
    EXPECT_FALSE(hen_obj);  // recycled (a scene object is destroyed)
    EXPECT_EQ(scored(), 50);
    EXPECT_EQ(random_drops(), std::vector<Vec3>{Vec3(0, 0, 0)});
    EXPECT_TRUE(item_drops().empty());
}

TEST_F(ProjectilesTest, KillSoundAndDropFollowTheChickenKind) {
    add_sound_manager();
    struct Case {
        int value;
        // A prefix, because the clip played may carry a longer name; rfind with position 0 is a
        // starts-with test.
        const char* sound;  // prefix of the one clip played
        bool carrier_drop;
    } cases[] = {{0, "chicken_die", false}, {2, "stone_destroy", false}, {3, "chicken_die", true}};
    float x = -2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        headless::recorders(*engine).audio->calls.clear();
        // The score adds up over the run, so it is put back to zero for each kind to be checked
        // against a single kill.
        run->set_Score(0);
        chicken({x, 1, 0}, 1, c.value);
        ASSERT_TRUE(run_until_gone(fire_shot({x, -1, 0}, {x, 9, 0})));
        EXPECT_EQ(scored(), 50);
        auto played = one_shots();
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].rfind(c.sound, 0), 0u) << played[0];
        // The carrier's item replaces the random drop: a kill yields one or the other, never both.
        EXPECT_EQ(item_drops().size(), c.carrier_drop ? 1u : 0u);
        EXPECT_EQ(random_drops().size(), c.carrier_drop ? 0u : 1u);
        x += 2;
    }
}

TEST_F(ProjectilesTest, WhileTheRunIsOverShotsFlyThroughAndLeaveTheField) {
    MoveEnemy* hen = chicken({0, 0, 0}, 3);
    run->gameOver = true;
    ObjectRef s = fire_shot({0, -2, 0}, {0, 8, 0});
    // Half a second at speed 10 is about 5 units, from y -2 to near 3, well beyond the chicken at
    // 0.
    frames(32);  // past the chicken
    ASSERT_TRUE(s);
    EXPECT_GT(s->position().y, 0.5f);
    EXPECT_EQ(hen->Heath, 3);
    ASSERT_TRUE(run_until_gone(s));  // gone above 5.1, short of its target
    EXPECT_TRUE(random_drops().empty());
}

TEST_F(ProjectilesTest, ShotsAreRemovedAtTheirTargetOrOffTheSides) {
    struct Case {
        Vec3 from, to;
    } cases[] = {{{0, -4, 0}, {0, -1, 0}}, {{3, 0, 0}, {4, 0, 0}}, {{-3, 0, 0}, {-6, 1, 0}}};
    for (const Case& c : cases) {
        ObjectRef s = fire_shot(c.from, c.to);
        // The longest of these paths is about 3.2 units, some 20 frames, so 64 frames leave ample
        // room while still failing a shot that is never removed.
        ASSERT_TRUE(run_until_gone(s, 64));
    }
}

TEST_F(ProjectilesTest, BossLosesHealthWithItsBarAndDiesWithEffectAndSound) {
    add_sound_manager();
    SceneObject& bar_obj = engine->create("HealthBar");
    auto* bar = bar_obj.add<HealthBar>();
    // Starts equal to the boss's health, so both must fall by the same damage. The bar is expected
    // to follow below zero: 3, 1, -1.
    bar->currentHealth = 3;
    MoveEnemy* boss = chicken({1, 2, 0}, 3, 0, "boss");
    ObjectRef boss_obj(&boss->object());
    ASSERT_TRUE(run_until_gone(fire_shot({1, -1, 0}, {1, 9, 0})));
    EXPECT_EQ(boss->Heath, 1);
    EXPECT_EQ(bar->currentHealth, 1);
    // Cleared after the first hit, so the sound list holds only what the killing shot caused.
    headless::recorders(*engine).audio->calls.clear();
    ASSERT_TRUE(run_until_gone(fire_shot({1, -1, 0}, {1, 9, 0})));
    EXPECT_EQ(bar->currentHealth, -1);
    EXPECT_EQ(scored(), 50);
    frames(1);
    EXPECT_FALSE(boss_obj);
    EXPECT_EQ(effect->live, 1u);
    EXPECT_EQ(one_shots(), std::vector<std::string>{"boss_die"});
    EXPECT_TRUE(item_drops().empty());  // no drop from a boss
    EXPECT_TRUE(random_drops().empty());
}

// All three shots share one path and land on the same frame. The first takes the boss from 1 to
// -1; the others still touch it before it is gone and must not add a second 50 or a second effect.
TEST_F(ProjectilesTest, ShotsLandingTogetherOnADyingBossScoreItOnce) {
    MoveEnemy* boss = chicken({1, 2, 0}, 1, 0, "boss");
    fire_shot({1, -1, 0}, {1, 9, 0});
    fire_shot({1, -1, 0}, {1, 9, 0});
    fire_shot({1, -1, 0}, {1, 9, 0});
    frames(120);
    EXPECT_EQ(scored(), 50);
    EXPECT_EQ(effect->live, 1u);
    (void)boss;
}

// Adds the rocket to the shot scene. Its damage of 1 makes repeated hits on one enemy easy to see,
// and the template carries a child because the burst hides the first one.
class RocketTest : public ProjectilesTest {
protected:
    void SetUp() override {
        ProjectilesTest::SetUp();
        burst = &add_template("TestBurst");
        rocket = &add_template("TestRocket");
        SceneObject& proto = *rocket->prototype;
        auto* shape = proto.add<TriggerShape>();
        shape->shape = "box";
        // Wide enough, centred on x 0, to touch every chicken of the row from -2.5 to 2.8 in a
        // single pass.
        shape->size = {6.8f, 1.0f};
        auto* r = proto.add<Rocket>();
        r->speed = 8;
        r->damage = 1;
        r->startPosition = {0, -6, 0};
        r->targetPosition = {0, 7, 0};
        r->EF_rocket = TemplateRef{burst};
        engine->create("Body", &proto, Engine::Mode::Prototype);
    }
    Template* burst = nullptr;
    Template* rocket = nullptr;
};

TEST_F(RocketTest, PassesThroughARowHurtingEachChickenOnceAndClearingEnemyShots) {
    std::vector<MoveEnemy*> row;
    // Bonus 1 against 100 for the weak one below: a score of exactly 500 then proves that only
    // that one died.
    for (float x : {-2.5f, -0.5f, 1.5f}) row.push_back(chicken({x, -3, 0}, 5, 0, "enemy", 1));
    chicken({2.8f, -3, 0}, 1, 0, "enemy", 100);
    std::vector<ObjectRef> eggs;
    for (float x : {-1.0f, 1.0f}) eggs.push_back(ObjectRef(&engine->pool().spawn(*enemy_shot, {x, 3, 0})));
    SceneObject& loose = engine->create("LooseEgg");  // not from the pool: destroyed instead
    loose.set_tag("bulletenemy");
    loose.set_position({0, 4, 0});
    loose.add<TriggerShape>()->radius = 0.15f;
    eggs.push_back(ObjectRef(&loose));

    SceneObject& r_obj = engine->pool().spawn(*rocket, {0, -6, 0});
    ObjectRef r(&r_obj);
    auto* rk = r_obj.get<Rocket>();
    frames(80);      // 10 units up: past the row, past y 0, past the enemy shots
    ASSERT_TRUE(r);  // not spent on anything
    // The first frame shows the rocket at its start, so 80 frames make 79 steps of 0.125: -6 +
    // 9.875 = 3.875.
    EXPECT_NEAR(r->position().y, -6 + 8 * 79.0f / 64, 1e-4);
    // The rocket overlaps the row for many frames, yet health drops only from 5 to 4: a hit counts
    // once per chicken.
    for (MoveEnemy* e : row) EXPECT_EQ(e->Heath, 4);
    EXPECT_EQ(scored(), 500);  // the one it killed
    EXPECT_EQ(random_drops().size(), 1u);
    for (auto& egg : eggs) EXPECT_FALSE(egg);
    EXPECT_EQ(enemy_shot->live, 0u);
    EXPECT_EQ(rk->count, 1);
    EXPECT_EQ(burst->live, 1u);  // one burst only
    EXPECT_FALSE(r->child(0)->shown_self());
    // From 3.875 to the target at 7 is 25 more frames.
    ASSERT_TRUE(run_until_gone(r, 64));  // recycled on reaching its target
    EXPECT_EQ(burst->live, 1u);
}

TEST_F(RocketTest, BurstsOnItsFirstFrameWhenStartingAboveZeroAndAgainWhenReused) {
    add_sound_manager();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        headless::recorders(*engine).audio->calls.clear();
        SceneObject& o = engine->pool().spawn(*rocket, {0, 1, 0});
        ObjectRef r(&o);
        auto* rk = o.get<Rocket>();
        // Checked before any frame, so the counter must already be reset by the spawn; in the
        // second round a leftover 1 would suppress the burst.
        EXPECT_EQ(rk->count, 0);
        // The template starts at -6, and the flight begins from startPosition, not from where the
        // object was spawned, so both need the new height.
        rk->startPosition = {0, 1, 0};
        frames(1);
        EXPECT_EQ(rk->count, 1);
        EXPECT_EQ(o.position(), Vec3(0, 1, 0));  // a fresh flight from its start
        // Nothing recycles the bursts, so the one from the first round is still live in the
        // second.
        EXPECT_EQ(burst->live, static_cast<std::size_t>(round + 1));
        EXPECT_EQ(one_shots(), std::vector<std::string>{"rocket"});
        ASSERT_TRUE(run_until_gone(r));
    }
}

// The shipped templates of the craft load and carry what the code expects of them.
TEST(PlayerTemplates, ShippedTemplatesCarryTheirComponentsAndValues) {
    register_game_types();
    auto engine = headless::make_engine();
    engine->scenes().load_templates();
    // Gives null both for an unknown name and for a template with no prototype, so the ASSERT
    // below stops the test with the name in its trace.
    auto proto = [&](const char* name) -> SceneObject* {
        const Template* t = engine->pool().find(name);
        return t ? t->prototype : nullptr;
    };
    // The numbers are MoveItem's valueItem codes and do not follow the gun order: 3 and 4 are the
    // level-up and the power mode, so the fourth gun is 5.
    const std::pair<const char*, int> items[] = {{"ItemGun1", 0}, {"ItemGun2", 1},    {"ItemGun3", 2},
                                                 {"ItemGun4", 5}, {"ItemLevelUp", 3}, {"ItemPower", 4}};
    for (auto [name, value] : items) {
        SCOPED_TRACE(name);
        SceneObject* p = proto(name);
        ASSERT_NE(p, nullptr);
        auto* m = p->get<MoveItem>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->valueItem, value);
        EXPECT_GT(m->speed, 0);
        EXPECT_TRUE(m->EF_TakeItem);
        EXPECT_NE(p->get<TriggerShape>(), nullptr);
    }
    // One shot each for styles 1 and 2, four each for styles 3 and 4, which choose among kinds by
    // level.
    for (const char* name : {"ShotStyle1A", "ShotStyle2A", "ShotStyle3A", "ShotStyle3B", "ShotStyle3C",
                             "ShotStyle3D", "ShotStyle4A", "ShotStyle4B", "ShotStyle4C", "ShotStyle4D"}) {
        SCOPED_TRACE(name);
        SceneObject* p = proto(name);
        ASSERT_NE(p, nullptr);
        auto* b = p->get<BulletBehavior>();
        ASSERT_NE(b, nullptr);
        EXPECT_GT(b->damage, 0);
        EXPECT_GT(b->speed, 0);
        EXPECT_NE(p->get<TriggerShape>(), nullptr);
    }
    SceneObject* rp = proto("Rocket");
    ASSERT_NE(rp, nullptr);
    auto* r = rp->get<Rocket>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->EF_rocket);
    EXPECT_GT(r->damage, 0);
    EXPECT_EQ(r->startPosition, Vec3(0, -6, 0));  // where the rocket button spawns it
    // The burst comes when the rocket passes y 0, so a target at or below that height would end
    // the flight without one.
    EXPECT_GT(r->targetPosition.y, 0);
    // The burst hides the first child, so the shipped rocket must have one.
    EXPECT_GE(rp->child_count(), 1);
}

}  // namespace
}  // namespace hs
