// The craft: gun style and level with the run's power, the power-bullet mode, the shield,
// the drag, and the pickups that fall to it.
#include <gtest/gtest.h>

#include <vector>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/animator.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/pool.h"
#include "player/items.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"

namespace hs {
namespace {

constexpr float kStep = 1.0f / 64;
constexpr int kPerSecond = 64;

class CraftTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        engine = headless::make_engine();
    }

    // A level scene's craft: root "Player_ingame" with the body, four guns (style 0
    // shown), the power-bullet effect with two hidden children, and the shield.
    void build() {
        SceneObject& gm_obj = engine->create("GameManager", nullptr, Engine::Mode::Staged);
        gm = gm_obj.add<GameManagerBehavior>();
        gm->scenesValue = 1;
        root = &engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        root->set_position({0, -3, -2});
        body = &engine->create("Body", root, Engine::Mode::Staged);
        body->set_tag("Player");
        body->add<TriggerShape>()->radius = 0.45f;
        craft = body->add<Player>();
        for (int i = 0; i < 4; ++i) {
            SceneObject& gun = engine->create("Gun" + std::to_string(i), root, Engine::Mode::Staged);
            gun.set_shown(i == 0);
            craft->StypeGun.push_back(ObjectRef(&gun));
        }
        SceneObject& fly = engine->create("FlyPower", root, Engine::Mode::Staged);
        fly.add<Animator>()->controller = "power_warning";
        for (const char* n : {"Aura", "Glow"}) engine->create(n, &fly, Engine::Mode::Staged).hide();
        fly.hide();
        craft->FlyPower = ObjectRef(&fly);
        SceneObject& zone = engine->create("SaveZone", root, Engine::Mode::Staged);
        zone.hide();
        craft->SaveZone = ObjectRef(&zone);
        engine->activate_staged({&gm_obj, root});
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    void set_level(int level) {
        craft->valuegun = level;
        gm->set_Power(level);
    }
    bool gun_shown(int i) { return craft->StypeGun[static_cast<std::size_t>(i)]->active(); }
    SceneObject& fly() { return *craft->FlyPower.get(); }
    bool warning() { return fly().get<Animator>()->get_bool("play"); }

    std::unique_ptr<Engine> engine;
    GameManagerBehavior* gm = nullptr;
    SceneObject* root = nullptr;
    SceneObject* body = nullptr;
    Player* craft = nullptr;
};

TEST_F(CraftTest, TwoPowerPickupsTwoSecondsApartEndSixSecondsAfterTheFirst) {
    build();
    ASSERT_EQ(Player::instance, craft);
    set_level(3);
    craft->TakePowerBullet();
    EXPECT_TRUE(craft->Power);
    EXPECT_EQ(craft->valuegun, 12);
    EXPECT_TRUE(fly().active());
    frames(2 * kPerSecond);
    craft->TakePowerBullet();    // does not lengthen the mode
    frames(kPerSecond * 5 / 2);  // 4.5 s in: 1.5 s left, not yet below
    EXPECT_FALSE(warning());
    frames(1);
    EXPECT_TRUE(warning());
    frames(kPerSecond * 3 / 2 - 1);  // exactly 6 s: 0 left, still running
    EXPECT_TRUE(craft->Power);
    EXPECT_EQ(craft->valuegun, 12);
    frames(1);
    EXPECT_FALSE(craft->Power);
    EXPECT_EQ(craft->valuegun, 3);  // back to the run's power
    EXPECT_FLOAT_EQ(craft->timePower, 6);
    EXPECT_FALSE(warning());
    EXPECT_FALSE(fly().active());
    EXPECT_TRUE(fly().child(0)->shown_self());
    EXPECT_TRUE(fly().child(1)->shown_self());
}

struct LevelUpCase {
    const char* name;
    int level;  // gun level before
    int power;  // run power before
    bool in_mode;
    int power_after;
    int gun_after;       // right after the level-up
    int gun_after_mode;  // once the mode has ended (or the same, outside it)
};

TEST_F(CraftTest, LevelUpMovesGunAndPowerTogetherUpToTwelve) {
    const LevelUpCase cases[] = {
        {"below the top", 5, 5, false, 6, 6, 6},
        {"eleven reaches the top", 11, 11, false, 12, 12, 12},
        {"at the top outside the mode: wasted", 12, 12, false, 12, 12, 12},
        {"at the top outside the mode, power behind: still wasted", 12, 9, false, 9, 12, 12},
        {"inside the mode: the base level grows", 8, 8, true, 9, 12, 9},
        {"inside the mode at power 12: nothing", 12, 12, true, 12, 12, 12},
    };
    for (const LevelUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine = headless::make_engine();
        build();
        craft->valuegun = c.level;
        gm->set_Power(c.power);
        if (c.in_mode) craft->TakePowerBullet();
        craft->UplevelGun();
        EXPECT_EQ(gm->power, c.power_after);
        EXPECT_EQ(craft->valuegun, c.gun_after);
        frames(7 * kPerSecond);
        EXPECT_EQ(craft->valuegun, c.gun_after_mode);
        EXPECT_EQ(gm->power, c.power_after);
    }
}

TEST_F(CraftTest, StyleChangeSwapsGunsAndTheSameStyleLevelsUp) {
    build();
    set_level(5);
    craft->ChangeStypeGun(0);  // the active style: a level instead
    EXPECT_EQ(craft->valuegun, 6);
    EXPECT_EQ(gm->power, 6);
    EXPECT_TRUE(gun_shown(0));
    craft->ChangeStypeGun(2);
    EXPECT_EQ(craft->numberStypeLast, 2);
    EXPECT_FALSE(gun_shown(0));
    EXPECT_TRUE(gun_shown(2));
    EXPECT_EQ(craft->valuegun, 6);
    craft->ChangeStypeGun(4);  // no such style
    EXPECT_EQ(craft->numberStypeLast, 2);
    EXPECT_TRUE(gun_shown(2));
    EXPECT_EQ(craft->valuegun, 6);
}

TEST_F(CraftTest, ShieldFromBoostThreeAbsorbsOneHit) {
    keys::write(engine->prefs(), keys::BoughtItem3, 1);
    build();
    EXPECT_TRUE(craft->saveZone);
    EXPECT_TRUE(craft->SaveZone->active());
    EXPECT_EQ(keys::read(engine->prefs(), keys::BoughtItem3), 0);  // used up
    set_level(4);
    craft->TakePowerBullet();

    EXPECT_TRUE(craft->AbsorbHit());
    EXPECT_FALSE(craft->saveZone);
    EXPECT_FALSE(craft->SaveZone.get()->shown_self());
    frames(1);
    EXPECT_TRUE(craft->Power);  // the shield took it: the mode goes on

    EXPECT_FALSE(craft->AbsorbHit());
    frames(1);
    EXPECT_FALSE(craft->Power);  // the second hit ends the mode on the next frame
    EXPECT_EQ(craft->valuegun, 4);

    root->hide();  // shown again by a continue, with no boost left: no shield
    root->show();
    EXPECT_FALSE(craft->saveZone);
    keys::write(engine->prefs(), keys::BoughtItem3, 1);
    root->hide();
    root->show();
    EXPECT_TRUE(craft->saveZone);
}

TEST_F(CraftTest, DragPutsTheCraftCentreUnderTheFingerUnlessTheRunIsOver) {
    build();
    Input& input = engine->input();
    input.touch_down(0, engine->camera.world_to_screen(body->position()));
    frames(1);
    const Vec2 to{700, 1500};
    input.touch_move(0, to);
    frames(1);
    const Vec3 finger = engine->camera.screen_to_world(to);
    EXPECT_EQ(root->position(), Vec3(finger.x, finger.y, -2));
    EXPECT_EQ(body->position(), root->position());

    gm->gameOver = true;
    input.touch_move(0, {300, 1700});
    frames(1);
    EXPECT_EQ(root->position(), Vec3(finger.x, finger.y, -2));
    input.touch_up(0);
    frames(1);

    // MovePlayer moves its own object the same way.
    gm->gameOver = false;
    SceneObject& pad = engine->create("Pad");
    pad.set_position({2, 4, 0});
    pad.add<TriggerShape>()->radius = 0.5f;
    pad.add<MovePlayer>();
    input.touch_down(1, engine->camera.world_to_screen(pad.position()));
    frames(1);
    input.touch_move(1, to);
    frames(1);
    EXPECT_EQ(pad.position(), Vec3(finger.x, finger.y, -2));
}

// Keys and pads drag the body with a touch of their own, so the craft follows them through
// the same path as a finger, and stops when the run is over.
TEST_F(CraftTest, AHeldDirectionMovesTheCraftThroughTheTouchPath) {
    build();
    Input& input = engine->input();
    const Vec2 start = engine->camera.world_to_screen(body->position());
    input.steer({0, -1});  // up the screen
    frames(1);
    EXPECT_EQ(root->position(), Vec3(0, -3, -2)) << "the press lands on the craft";
    frames(16);
    const Vec3 to = engine->camera.screen_to_world({start.x, start.y - 16 * Input::kSteerSpeed * kStep});
    EXPECT_NEAR(root->position().x, to.x, 1e-4f);
    EXPECT_NEAR(root->position().y, to.y, 1e-4f);

    gm->gameOver = true;
    frames(1);  // the craft lets go of the keys after the frame that sees the run end
    const Vec3 held = root->position();
    frames(10);
    EXPECT_EQ(root->position(), held);
    EXPECT_EQ(input.steer_target(), nullptr);
}

// --- Pickups

class ItemsTest : public CraftTest {
protected:
    // An item template whose value and speed the test picks, with a take effect.
    Template& item_template(int value, float speed) {
        Template& fx = engine->pool().add_template("TestTakeFx", "test");
        fx.prototype = &engine->create("TestTakeFx", nullptr, Engine::Mode::Prototype);
        Template& t = engine->pool().add_template("TestItem", "test");
        SceneObject& proto = engine->create("TestItem", nullptr, Engine::Mode::Prototype);
        proto.add<TriggerShape>()->radius = 0.3f;
        auto* m = proto.add<MoveItem>();
        m->valueItem = value;
        m->speed = speed;
        m->EF_TakeItem = TemplateRef{&fx};
        t.prototype = &proto;
        take_fx = &fx;
        return t;
    }
    ObjectRef drop(const Template& t, Vec3 from, Vec3 to) {
        SceneObject& o = engine->pool().spawn(t, from);
        auto* m = o.get<MoveItem>();
        m->startPosition = from;
        m->targetPosition = to;
        return ObjectRef(&o);
    }
    Template* take_fx = nullptr;
};

TEST_F(ItemsTest, ItemFromHeightTwoIsRecycledOnTheFirstFrameBelowMinusSix) {
    build();
    const Template& t = item_template(3, 15);
    ObjectRef item = drop(t, {2.5f, 2, 1}, {2.5f, -13, 1});  // clear of the craft
    // Frame n shows it at 2 - 15 * (n - 1) / 64: -5.97 on frame 35, -6.20 on frame 36.
    frames(35);
    ASSERT_TRUE(item);
    EXPECT_FLOAT_EQ(item->position().y, 2 - 15.0f * 34 / 64);
    EXPECT_FLOAT_EQ(item->position().z, 1);
    frames(1);
    EXPECT_FALSE(item);
    EXPECT_EQ(craft->valuegun, 1);  // never touched the craft

    // The campaign power item ends exactly at -6 and rests there.
    ObjectRef power = drop(t, {-2.5f, 6, 0}, {-2.5f, -6, 0});
    frames(5 * kPerSecond);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->position(), Vec3(-2.5f, -6, 0));
}

struct TakeCase {
    int valueItem;
    int style_after;
    int gun_after;
    int power_after;
    bool mode_after;
};

TEST_F(ItemsTest, TakingAnItemAppliesItsValueAndRemovesIt) {
    // The craft flies style 1 at level 5.
    const TakeCase cases[] = {
        {0, 0, 5, 5, false}, {1, 1, 6, 6, false}, {2, 2, 5, 5, false}, {3, 1, 6, 6, false},
        {4, 1, 12, 5, true}, {5, 3, 5, 5, false}, {6, 1, 5, 5, false}, {-1, 1, 5, 5, false},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE("valueItem " + std::to_string(c.valueItem));
        engine = headless::make_engine();
        build();
        craft->ChangeStypeGun(1);
        set_level(5);
        const Template& t = item_template(c.valueItem, 1);
        ObjectRef item = drop(t, body->position() + Vec3(0, 0.3f, 0), {0, -20, 0});
        frames(1);
        EXPECT_FALSE(item);
        EXPECT_EQ(craft->numberStypeLast, c.style_after);
        EXPECT_TRUE(gun_shown(c.style_after));
        EXPECT_EQ(craft->valuegun, c.gun_after);
        EXPECT_EQ(gm->power, c.power_after);
        EXPECT_EQ(craft->Power, c.mode_after);
        EXPECT_EQ(take_fx->live, 1u);  // the take effect, at the craft
    }
}

TEST_F(ItemsTest, LevelUpAtTwelveIsStillTakenWithItsEffect) {
    build();
    set_level(12);
    const Template& t = item_template(3, 1);
    ObjectRef item = drop(t, body->position(), {0, -20, 0});
    frames(1);
    EXPECT_FALSE(item);
    EXPECT_EQ(take_fx->live, 1u);
    EXPECT_EQ(craft->valuegun, 12);
    EXPECT_EQ(gm->power, 12);
}

}  // namespace
}  // namespace hs
