// Game feel on the shipped levels: the reduce-motion switch is stored and stops shake and
// flashes; effects never touch the game's random stream, so a seeded run plays the same with
// or without them; a lost run shows its defeat panel when it always did, growing in over the
// shaded field with the egg that hit marked; kills leave bursts sized to what died and their
// score as a number.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/driver.h"
#include "dressing/feel.h"
#include "enemies/boss_look.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/pool.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "rules/hits.h"
#include "run/game_manager_behavior.h"

namespace hs::driver {
namespace {

const std::string kContent = std::string(HENSTORM_SOURCE_DIR) + "/content";

class FeelTest : public ::testing::Test {
protected:
    void SetUp() override { make(1); }
    void make(uint64_t seed) {
        DriverOptions opt;
        opt.content_dir = kContent;
        opt.seed = seed;
        driver = std::make_unique<Driver>(opt, out);
    }
    void run(const std::string& script) {
        Outcome r = driver->run_script(script);
        ASSERT_EQ(r.code, 0) << r.message << "\n" << out.str();
    }
    Engine& e() { return driver->engine(); }
    SceneObject& find(const char* path) {
        SceneObject* o = e().find(path);
        EXPECT_TRUE(o) << path;
        return *o;
    }
    // Finds path even while hidden, through its shown ancestors.
    SceneObject* child(SceneObject& from, std::string_view name) {
        for (SceneObject* c : from.children())
            if (c->name() == name) return c;
        return nullptr;
    }

    std::ostringstream out;
    std::unique_ptr<Driver> driver;
};

TEST_F(FeelTest, TheReduceMotionSwitchIsStoredAndShownAsStored) {
    run("load Main\nframes 2\ntap Canvas/MainContent/btn_Setting\nframes 2\n"
        "expect hidden Canvas/panel_Setting/ReduceMotionRow/btn_ReduceMotionOn\n"
        "tap Canvas/panel_Setting/ReduceMotionRow/btn_ReduceMotionOff\n"
        "expect pref ReduceMotion 1\n"
        "expect shown Canvas/panel_Setting/ReduceMotionRow/btn_ReduceMotionOn\n"
        "load Main\nframes 2\ntap Canvas/MainContent/btn_Setting\nframes 2\n"
        "expect shown Canvas/panel_Setting/ReduceMotionRow/btn_ReduceMotionOn\n"
        "tap Canvas/panel_Setting/ReduceMotionRow/btn_ReduceMotionOn\n"
        "expect pref ReduceMotion 0\n"
        "expect hidden Canvas/panel_Setting/ReduceMotionRow/btn_ReduceMotionOn\n");
}

TEST_F(FeelTest, ReducedMotionStopsTheShakeAndTheFlash) {
    for (int reduced : {0, 1}) {
        SCOPED_TRACE(reduced);
        run("pref ReduceMotion int " + std::to_string(reduced) + "\nload Level1\nframes 5\n");
        ASSERT_TRUE(ScreenShake::instance);
        ScreenShake::kick(e(), 0.2f, 0.5f, 0.6f);
        run("frames 1\n");
        const Vec2 push = e().camera.shake;
        const float flash = find("GameManager/ScreenShake/Flash").get<SpriteRenderer>()->color.a;
        if (reduced) {
            EXPECT_EQ(push.x, 0);
            EXPECT_EQ(push.y, 0);
            EXPECT_EQ(flash, 0);
        } else {
            EXPECT_GT(push.length(), 0.05f);
            EXPECT_GT(flash, 0.3f);
            run("wait 0.6\n");  // and it dies away
            EXPECT_EQ(e().camera.shake.length(), 0);
            EXPECT_EQ(find("GameManager/ScreenShake/Flash").get<SpriteRenderer>()->color.a, 0);
        }
    }
}

TEST_F(FeelTest, EffectsLeaveTheGamesRandomStreamAlone) {
    // Frames run the level too, which draws from the stream; so the same frames are run on a
    // twin without the effects.
    run("load Level3\nframes 2\n");
    for (const char* fx : {"KillBurst", "BossSparks", "BossSmoke", "BossDeathBurst", "CraftDeathBurst",
                           "ChickenDeath"}) {
        const Template* t = e().pool().find(fx);
        ASSERT_TRUE(t) << fx;
        e().pool().spawn(TemplateRef{t}, {0, 0, 0});
    }
    ScreenShake::kick(e(), 0.2f, 0.5f);
    run("frames 30\n");
    const uint32_t with_effects = e().random.next_u32();

    make(1);
    run("load Level3\nframes 2\nframes 30\n");
    EXPECT_EQ(with_effects, e().random.next_u32());
}

// The same seeded, touchable bot run ends alike with the shake and flashes on or off: the
// effects' draws never reach the game.
TEST_F(FeelTest, ASeededBotRunPlaysTheSameWithOrWithoutMotion) {
    std::string result[2];
    for (int reduced : {0, 1}) {
        make(11);
        run("pref ReduceMotion int " + std::to_string(reduced) + "\nload Level4\nautoplay on\nwait 70\n");
        const auto* gm = find("GameManager").get<GameManagerBehavior>();
        result[reduced] = std::to_string(gm->score) + " " + std::to_string(gm->time) + " " +
                          std::to_string(gm->wave) + " " + std::to_string(gm->gameOver) + " " +
                          std::to_string(e().random.next_u32());
    }
    EXPECT_EQ(result[0], result[1]);
}

TEST_F(FeelTest, ADefeatShowsItsPanelWhenItAlwaysDidGrowingInOverTheShadedFieldWithTheEggMarked) {
    run("load Level1\nwait 1\n");
    SceneObject& body = find("GameManager/Player_ingame/Body");
    SceneObject& egg = e().pool().spawn(TemplateRef{e().pool().find("EggWhite")}, body.position());
    auto* shot = egg.get<BulletEnemy>();
    ASSERT_TRUE(shot);
    shot->startPosition = shot->targetPosition = body.position() + Vec3{0, 3, 0};  // parked, not falling
    const Vec3 egg_at = egg.position();
    const std::string egg_look = egg.get<SpriteRenderer>()->current_sprite();
    run("frames 1\n");
    ASSERT_FALSE(body.active()) << "the egg hit the craft";

    SceneObject& mark = find("GameManager/HitMark");
    SceneObject* ghost = child(mark, "Ghost");
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(ghost->active());
    EXPECT_EQ(ghost->get<SpriteRenderer>()->sprite, egg_look);
    EXPECT_EQ(mark.position(), egg_at);

    // WaitDefeat: 0.2 s of game time, as before.
    SceneObject& canvas = find("GameManager/Canvas");
    SceneObject* panel = child(canvas, "Defeat");
    ASSERT_TRUE(panel);
    run("wait 0.18\n");
    EXPECT_FALSE(panel->active());
    run("wait 0.03\n");
    ASSERT_TRUE(panel->active());
    SceneObject& box = *child(*panel, "Box");
    SceneObject& shade = find("GameManager/FieldShade");
    const Text& title = *child(box, "Title")->get<Text>();
    constexpr float title_alpha = 1;  // as the panel's file draws it
    EXPECT_LT(title.color.a, title_alpha) << "growing in";
    EXPECT_LT(shade.get<SpriteRenderer>()->color.a, 0.62f);
    run("wait 0.4\n");
    EXPECT_FLOAT_EQ(title.color.a, title_alpha);
    EXPECT_EQ(box.local_scale().x, 1.0f);
    EXPECT_FLOAT_EQ(shade.get<SpriteRenderer>()->color.a, 0.62f);
    EXPECT_TRUE(ghost->active()) << "still marked while the panel settles";
    run("wait 1.2\n");
    EXPECT_FALSE(ghost->active());

    // The craft's burst and the mark are drawn above the shade, which lies over the field.
    const int shade_order = shade.get<SpriteRenderer>()->sortingOrder;
    EXPECT_GT(ghost->get<SpriteRenderer>()->sortingOrder, shade_order);
    const Template* burst = e().pool().find("CraftDeathBurst");
    ASSERT_TRUE(burst);
    EXPECT_GT(burst->prototype->get<SpriteRenderer>()->sortingOrder, shade_order);
}

// A kill leaves a burst scaled to what died, in its colour, and its score as a number.
TEST_F(FeelTest, AKillLeavesABurstSizedToItAndItsScore) {
    run("load Level3\nframes 2\n");
    const ParticleEffect& plain = *e().pool().find("KillBurst")->prototype->get<ParticleEffect>();
    struct Case {
        const char* tmpl;
        float size;
    } cases[] = {{"ChickenPlain", 1.0f}, {"ChickenStone", 1.35f}, {"Boss1", 3.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        SceneObject& o = e().pool().spawn(TemplateRef{e().pool().find(c.tmpl)}, {3.0f, -5.5f, 0});
        SceneObject* target = o.get<MoveEnemy>() ? &o : child(o, "Body");
        ASSERT_TRUE(target);
        run("frames 1\n");
        MoveEnemy* m = target->get<MoveEnemy>();
        m->Heath = 1;
        const int points = m->scoreBonus * 5;
        const Vec3 at = target->position();
        if (target->tag() == "boss")
            hit_boss(*target, 5, {});
        else
            hit_chicken(*target, 5);
        ParticleEffect* burst = nullptr;
        Text* number = nullptr;
        e().for_each_live([&](const SceneObject& s) {
            if (!s.active()) return;
            if (s.name() == "KillBurst" && s.position() == at) burst = s.get<ParticleEffect>();
            if (s.get<ScorePop>()) number = s.get<ScorePop>()->label.get();
        });
        ASSERT_TRUE(burst);
        EXPECT_FLOAT_EQ(burst->startSize, plain.startSize * c.size);
        ASSERT_TRUE(number);
        EXPECT_EQ(number->text(), "+" + std::to_string(points));
        run("wait 1.5\n");  // both clean up after themselves
        EXPECT_FALSE(burst->object().active());
        EXPECT_FALSE(number->object().parent()->active());
    }
}

}  // namespace
}  // namespace hs::driver
