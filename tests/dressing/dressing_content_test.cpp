// The shipped dressing: the backdrop's pieces overlap at every join while they scroll, the
// clearing zones take enemy shots and items beyond the field but never a chicken, and the
// rocket's burst hands over to its follow-up sparks, which clean up after themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "dressing/dressing.h"
#include "enemies/enemy_shots.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "platform/sprite.h"
#include "player/items.h"

namespace hs {
namespace {

// Simulated time moves only through frames(), one sixtieth of a second per step, so a loop of 60 *
// n frames covers n seconds whatever the machine's speed.
constexpr float kStep = 1.0f / 60;

class DressingContentTest : public ::testing::Test {
protected:
    // Each test gets a fresh engine, so pools and live counts start anew. Game types are
    // registered before the templates are read, because the tests expect those templates to carry
    // components such as BulletEnemy.
    void SetUp() override {
        register_game_types();
        engine = headless::make_engine();
        engine->scenes().load_templates();
    }
    // Reading only stages the objects; activation follows once the text has parsed, so a bad scene
    // reports its error instead of being half built.
    void load(const char* text) {
        StagedScene staged = engine->scenes().read_text(text, "dressing");
        ASSERT_TRUE(staged.ok()) << staged.error;
        engine->activate_staged(staged.roots);
    }
    // Returns the pool's own template by reference, so a test can hold it and watch its live count
    // change as frames run.
    const Template& tmpl(const char* name) {
        const Template* t = engine->pool().find(name);
        EXPECT_TRUE(t) << name;
        return *t;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    std::unique_ptr<Engine> engine;
};

// The height of a sprite in world units, from the art manifest.
float sprite_height(const std::string& name) {
    // Read from the source tree on each call, so the spacing check follows the art when a sprite
    // is resized.
    std::ifstream in(HENSTORM_SOURCE_DIR "/content/art/sprites.json");
    const nlohmann::json manifest = nlohmann::json::parse(in);
    return manifest["sprites"][name]["size"][1].get<float>();
}

TEST_F(DressingContentTest, BackdropPiecesOverlapAtEveryJoinWhileTheyScroll) {
    load(R"({"objects": [{"template": "ScrollingBackdrop", "name": "Background"}]})");
    for (const char* layer : {"Space", "Stars"}) {
        SCOPED_TRACE(layer);
        SceneObject* a = engine->find(std::string("Background/") + layer + "A");
        SceneObject* b = engine->find(std::string("Background/") + layer + "B");
        ASSERT_TRUE(a && b);
        auto *ma = a->get<MapMove>(), *mb = b->get<MapMove>();
        ASSERT_TRUE(ma && mb);
        EXPECT_EQ(ma->startPotion, mb->startPotion);
        EXPECT_EQ(ma->endPosition, mb->endPosition);
        EXPECT_EQ(ma->speed, mb->speed);
        EXPECT_GT(ma->speed, 0);
        EXPECT_EQ(b->world_scale().y, -1);  // mirrored, so the art meets itself at each join
        const float height = sprite_height(a->get<SpriteRenderer>()->sprite);
        const float spacing = b->position().y - a->position().y;
        // With a spacing of 11.95, a piece that reaches the end jumps up 23.9. Its partner is then
        // 11.95 above the end, so the jumper lands 11.95 above that and the gap is unchanged.
        EXPECT_EQ(ma->startPotion.y - ma->endPosition.y, 2 * spacing);  // a jump lands a tile above the other
        EXPECT_LT(spacing, height);
        EXPECT_GT(spacing, height - 0.1f);
    }
    // The difference is absolute because the two pieces take turns being the upper one. The bounds
    // are fixed for art 12 units tall, so a new height means changing them here.
    auto overlap_everywhere = [&](const char* layer) {
        const float y1 = engine->find(std::string("Background/") + layer + "A")->position().y;
        const float y2 = engine->find(std::string("Background/") + layer + "B")->position().y;
        return std::abs(y1 - y2) < 12 && std::abs(y1 - y2) > 11.9f;
    };
    for (int i = 0; i < 60 * 120; ++i) {  // two minutes: the stars jump six times, the space two
        frames(1);
        ASSERT_TRUE(overlap_everywhere("Space")) << "frame " << i;
        ASSERT_TRUE(overlap_everywhere("Stars")) << "frame " << i;
    }
}

TEST_F(DressingContentTest, ClearingZonesTakeStraysBeyondTheFieldButNoChicken) {
    load(R"({"objects": [{"template": "ClearingZones", "name": "ClearingZones"}]})");
    // The pool only places the egg; its path is set by hand afterwards, before any frame runs. The
    // returned ObjectRef tests false once the egg is gone.
    auto egg_at = [&](Vec3 at, Vec3 to) {
        SceneObject& o = engine->pool().spawn(tmpl("EggWhite"), at);
        auto* b = o.get<BulletEnemy>();
        b->startPosition = at;
        b->targetPosition = to;
        b->speed = 0.5f;
        return ObjectRef(&o);
    };
    auto item_at = [&](Vec3 at) {
        SceneObject& o = engine->pool().spawn(tmpl("ItemLevelUp"), at);
        auto* m = o.get<MoveItem>();
        m->startPosition = at;
        m->targetPosition = at + Vec3{0, -15, 0};
        return ObjectRef(&o);
    };
    // One stray per side: below, right, above and left, with an item on the left so both kinds are
    // covered.
    const std::vector<ObjectRef> strays = {egg_at({0, -8, 1}, {0, -20, 1}), egg_at({5.5f, 2, 1}, {9, 2, 1}),
                                           egg_at({0, 10, 1}, {0, 20, 1}), item_at({-5.6f, -1, 1})};
    // These two sit well out towards the edges, so a zone that reached in to x 3.3 on the right or
    // y -5.8 at the lower left would fail the test.
    const ObjectRef egg_in_field = egg_at({3.3f, 5.8f, 1}, {3.3f, 4, 1});
    const ObjectRef item_in_field = item_at({-3.3f, -5.8f, 1});
    std::vector<ObjectRef> chickens;
    for (Vec3 at : {Vec3{0, -8, 0}, Vec3{-5.6f, 3, 0}, Vec3{0, 10, 0}})
        chickens.emplace_back(&engine->pool().spawn(tmpl("ChickenPlain"), at));
    frames(2);
    for (const ObjectRef& s : strays) EXPECT_FALSE(s);
    EXPECT_TRUE(egg_in_field);
    EXPECT_TRUE(item_in_field);
    for (const ObjectRef& c : chickens) {
        // A chicken must be both still alive and still active, so one that was merely switched off
        // fails too.
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->active());
    }
}

TEST_F(DressingContentTest, TheRocketBurstEndsInFollowUpSparksThatCleanUpAfterThemselves) {
    const Template& burst = tmpl("RocketBurst");
    const Template& after = tmpl("AfterBurst");
    const auto* d = burst.prototype->get<DesTroyParticle>();
    ASSERT_TRUE(d);
    ASSERT_FALSE(d->particle.empty());
    // Spare places are allowed, but three particles with two places would fail.
    EXPECT_GE(d->place.size(), d->particle.size());
    for (int round = 0; round < 2; ++round) {  // the second from the warm pool
        SCOPED_TRACE(round);
        engine->pool().spawn(burst, {0, 0.05f, 0});
        int most_sparks = 0;
        for (int i = 0; i < 60 * 4; ++i) {
            frames(1);
            // The peak is sampled every frame because the sparks are gone again by the end of the
            // four seconds. It must equal the particle count exactly, so all the sparks have to be
            // alive at once, and any left over from the first round would push the second too
            // high.
            most_sparks = std::max(most_sparks, static_cast<int>(after.live));
        }
        EXPECT_EQ(most_sparks, static_cast<int>(d->particle.size()));
        EXPECT_EQ(burst.live, 0u);
        EXPECT_EQ(after.live, 0u);
    }
}

}  // namespace
}  // namespace hs
