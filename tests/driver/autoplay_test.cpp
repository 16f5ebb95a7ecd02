// The autoplay bot on small scenes: it moves the craft only by dragging it, keeps clear of
// what comes at it, aims under chickens and items, and picks the craft up again after it
// was hidden. The untouchable switch keeps enemy contacts off the craft's body.
#include "driver/autoplay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "player/player.h"

namespace hs::driver {
namespace {

constexpr float kStep = 1.0f / 60;
constexpr float kCraftRadius = 0.36f;

// A test projectile: flies at a fixed velocity, or (homing) toward the craft's root.
struct Flyer : Component {
    Vec3 velocity;
    bool homing = false;
    float speed = 0;
    ObjectRef craft;
    void update() override {
        const float dt = engine().time.delta;
        SceneObject& o = object();
        if (homing && craft) {
            const Vec3 to = craft->position();
            o.set_position(move_towards(o.position(), {to.x, to.y, o.position().z}, speed * dt));
        } else {
            o.set_position(o.position() + velocity * dt);
        }
    }
};

// Counts what reaches the craft's body.
struct BodyProbe : Component {
    int drags = 0, contacts = 0;
    void on_drag(const Pointer&) override { ++drags; }
    void on_trigger(SceneObject&) override { ++contacts; }
};

class AutoplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        register_type<Flyer>("TestFlyer");
        register_type<BodyProbe>("TestBodyProbe");
        engine = headless::make_engine();
    }

    // The craft as a level has it: root "Player_ingame", body tagged "Player" with its shape;
    // with_drag gives the body the craft's own drag handler.
    void craft(bool with_drag = true) {
        root = &engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        root->set_position({0, -3, -2});
        body = &engine->create("Body", root, Engine::Mode::Staged);
        body->set_tag("Player");
        body->set_layer(engine->contacts().layer_id("Player"));
        body->add<TriggerShape>()->radius = kCraftRadius;
        if (with_drag) body->add<Player>();
        probe = body->add<BodyProbe>();
        engine->activate_staged({root});
    }

    SceneObject& thing(const char* tag, const char* layer, Vec3 at, float radius, Vec3 velocity = {}) {
        SceneObject& o = engine->create(tag, nullptr, Engine::Mode::Staged);
        o.set_tag(tag);
        o.set_layer(engine->contacts().layer_id(layer));
        o.set_position(at);
        o.add<TriggerShape>()->radius = radius;
        o.add<Flyer>()->velocity = velocity;
        engine->activate_staged({&o});
        return o;
    }
    SceneObject& egg(Vec3 at, Vec3 velocity) {
        return thing("bulletenemy", "EnemyShot", at, 0.11f, velocity);
    }
    SceneObject& chicken(Vec3 at) { return thing("enemy", "Enemy", at, 0.34f); }
    SceneObject& item(Vec3 at) { return thing("Item", "Item", at, 0.3f, {0, -2.5f, 0}); }

    void bot_on() { set_autoplay(*engine, true, 7); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    float flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

    std::unique_ptr<Engine> engine;
    SceneObject* root = nullptr;
    SceneObject* body = nullptr;
    BodyProbe* probe = nullptr;
};

TEST_F(AutoplayTest, KeepsClearOfWhatComesAtTheCraftByDraggingIt) {
    struct Case {
        const char* name;
        Vec3 from, velocity;
        bool homing;
    };
    const Case cases[] = {
        {"egg falling straight onto it", {0, 1, 1}, {0, -3, 0}, false},
        {"fast egg", {0.1f, 1, 1}, {0, -6, 0}, false},
        {"egg coming across", {-2.5f, 0.5f, 1}, {1.5f, -2.1f, 0}, false},
        {"homing shot", {0.4f, 0, 1}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        craft();
        SceneObject& shot = egg(c.from, c.velocity);
        if (c.homing) {
            auto* f = shot.get<Flyer>();
            f->homing = true;
            f->speed = 2.2f;
            f->craft = root;
        }
        bot_on();
        float nearest = 1e9f, moved = 0;
        for (int i = 0; i < 180; ++i) {
            frames(1);
            nearest = std::min(nearest, flat(shot.position(), root->position()));
            moved = std::max(moved, flat(root->position(), {0, -3, 0}));
            if (i < 2) continue;  // the press is queued in the first frame and lands in the second
            // Whatever the craft does, it does under the finger: the drag is all that moves it.
            const Input& in = engine->input();
            ASSERT_EQ(in.touch_count(), 1);
            EXPECT_LT(flat(in.touch(0).world, root->position()), 1e-3f) << "frame " << i;
        }
        EXPECT_GT(nearest, kCraftRadius + 0.11f);
        EXPECT_GT(moved, 0.3f);
        EXPECT_GT(probe->drags, 100);
        EXPECT_EQ(probe->contacts, 0);
    }
}

// In a storm the bot weighs only the nearest shots: a homing shot among a crowd hanging in a
// far corner of the band is still dodged.
TEST_F(AutoplayTest, InAStormTheShotComingAtTheCraftIsStillDodged) {
    craft();
    for (int i = 0; i < 300; ++i)
        egg({2.6f + 0.002f * static_cast<float>(i), -1.2f - 0.004f * static_cast<float>(i), 1}, {0, 0, 0});
    SceneObject& shot = egg({0.4f, 0, 1}, {});
    auto* f = shot.get<Flyer>();
    f->homing = true;
    f->speed = 2.2f;
    f->craft = root;
    bot_on();
    float nearest = 1e9f;
    for (int i = 0; i < 180; ++i) {
        frames(1);
        nearest = std::min(nearest, flat(shot.position(), root->position()));
    }
    EXPECT_GT(nearest, kCraftRadius + 0.11f);
    EXPECT_EQ(probe->contacts, 0);
}

TEST_F(AutoplayTest, ACraftThatTakesNoDragStaysPut) {
    craft(/*with_drag=*/false);
    egg({0, 1, 1}, {0, -3, 0});
    bot_on();
    frames(120);
    // The bot had its finger on the craft most of the time (it lifts and presses again when
    // the craft does not follow); nothing but a drag handler moves the craft.
    EXPECT_GT(probe->drags, 60);
    EXPECT_EQ(root->position(), Vec3(0, -3, -2));
}

TEST_F(AutoplayTest, SitsUnderTheLowestChickenOrTheItemItCanReach) {
    struct Case {
        const char* name;
        std::vector<Vec3> chickens;
        std::vector<Vec3> items;
        float want_x;
    };
    const Case cases[] = {
        {"one chicken", {{1.5f, 2, 0}}, {}, 1.5f},
        {"the lowest of two", {{1.5f, 3, 0}, {-1.4f, 1.5f, 0}}, {}, -1.4f},
        {"an item first", {{1.5f, 2, 0}}, {{-2.0f, 2.5f, 1}}, -2.0f},
        {"nothing to aim at: the field", {{0, 7, 0}}, {}, 1e9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        craft();
        for (Vec3 p : c.chickens) chicken(p);
        for (Vec3 p : c.items) item(p);
        bot_on();
        frames(60);
        const Vec3 at = root->position();
        if (c.want_x < 1e8f) {
            EXPECT_NEAR(at.x, c.want_x, 0.25f);
        }
        EXPECT_LE(std::fabs(at.x), AutoplayBot::kFieldX + 1e-4f);
        EXPECT_GE(at.y, AutoplayBot::kLowY - 1e-4f);
        EXPECT_LE(at.y, AutoplayBot::kHighY + 1e-4f);
    }
}

TEST_F(AutoplayTest, LiftsTheFingerWhileTheCraftIsHiddenAndPressesAgainAfter) {
    craft();
    chicken({2, 2, 0});
    bot_on();
    frames(5);
    root->hide();
    frames(3);
    EXPECT_FALSE(engine->input().any_touch_down());
    root->set_position({-2, -3, -2});
    root->show();
    frames(60);
    EXPECT_TRUE(engine->input().any_touch_down());
    EXPECT_NEAR(root->position().x, 2, 0.25f);
}

TEST_F(AutoplayTest, UntouchableKeepsEnemyContactsOffTheBodyUntilSwitchedOff) {
    craft();
    set_untouchable(*engine, true);
    SceneObject& e = egg({0, -2.2f, 1}, {0, -1, 0});
    SceneObject& c = chicken({0.2f, -2.2f, 0});
    c.get<Flyer>()->velocity = {0, -1, 0};
    SceneObject& pickup = item({-0.2f, -2.2f, 1});
    frames(60);
    EXPECT_EQ(probe->contacts, 1) << "only the item touches";
    (void)pickup;

    set_untouchable(*engine, false);
    frames(2);
    // The egg and the chicken still overlap the body: their contacts begin now.
    EXPECT_EQ(probe->contacts, 3);
    (void)e;
}

}  // namespace
}  // namespace hs::driver
