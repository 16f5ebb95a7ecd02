// Scene dressing: the endless scroll, the spin, the self-cleaning effect, the clearing zone
// and the grid snap, each in a small scene of its own.
#include "dressing/dressing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/pool.h"

namespace hs {
namespace {

constexpr float kStep = 1.0f / 64;  // exact in binary: positions below compare exactly

class DressingTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        engine = headless::make_engine();
    }
    Template& make_template(const std::string& name) {
        Template& t = engine->pool().add_template(name, "test");
        t.prototype = &engine->create(name, nullptr, Engine::Mode::Prototype);
        return t;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    // Positions of the shown copies of a template.
    std::vector<Vec3> copies_of(const Template& t) {
        std::vector<Vec3> at;
        engine->for_each_live([&](SceneObject& o) {
            if (o.from_template() == &t && o.active()) at.push_back(o.position());
        });
        return at;
    }
    // Hands every shown copy of a template back to the pool.
    void clear(const Template& t) {
        std::vector<SceneObject*> found;
        engine->for_each_live([&](SceneObject& o) {
            if (o.from_template() == &t && o.active()) found.push_back(&o);
        });
        for (SceneObject* o : found) engine->pool().recycle(*o);
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(DressingTest, MapMoveScrollsToItsEndAndJumpsBackTheSameFrame) {
    SceneObject& piece = engine->create("Piece");
    piece.set_position({0, 1, 8});
    auto* m = piece.add<MapMove>();
    m->startPotion = {0, 1, 8};
    m->endPosition = {0, -1, 8};
    m->speed = 4;  // 1/16 unit a frame: 32 frames to the end
    frames(1);
    EXPECT_EQ(piece.position(), Vec3(0, 1 - 1.0f / 16, 8));
    frames(30);
    EXPECT_EQ(piece.position(), Vec3(0, -1 + 1.0f / 16, 8));
    frames(1);  // lands on the end point and is put back at once
    EXPECT_EQ(piece.position(), Vec3(0, 1, 8));
    frames(1);
    EXPECT_EQ(piece.position(), Vec3(0, 1 - 1.0f / 16, 8));
}

TEST_F(DressingTest, MapMoveWhoseStartIsItsEndStaysPut) {
    SceneObject& piece = engine->create("Piece");
    piece.set_position({2, 3, 0});
    auto* m = piece.add<MapMove>();
    m->startPotion = m->endPosition = {2, 3, 0};
    m->speed = 5;
    for (int i = 0; i < 5; ++i) {
        frames(1);
        EXPECT_EQ(piece.position(), Vec3(2, 3, 0));
    }
}

// Two pieces a tile apart, at a speed whose step does not divide the tile: each jump lands
// short of a full step, about the same for both, so the spacing moves by less than a step
// and never builds up. A backdrop's pieces overlap by more than a step to hide it.
TEST_F(DressingTest, TwoMapMovePiecesStayWithinAStepOfATileApartThroughManyCycles) {
    constexpr float kTile = 12, kSpeed = 0.7f, kStepLength = kSpeed * kStep;
    std::vector<SceneObject*> pieces;
    for (float y : {0.0f, kTile}) {
        SceneObject& piece = engine->create("Piece");
        piece.set_position({0, y, 8});
        auto* m = piece.add<MapMove>();
        m->startPotion = {0, kTile, 8};
        m->endPosition = {0, -kTile, 8};
        m->speed = kSpeed;
        pieces.push_back(&piece);
    }
    for (int i = 0; i < 64 * 2000; ++i) {  // 2000 s: some sixty jumps each
        frames(1);
        const float gap = std::abs(pieces[0]->position().y - pieces[1]->position().y);
        ASSERT_NEAR(gap, kTile, kStepLength) << "frame " << i;
    }
}

TEST_F(DressingTest, RotateTurnsAHundredDegreesASecondAndStopsWithTime) {
    SceneObject& deco = engine->create("Deco");
    deco.set_local_rotation(10);
    deco.add<Rotate>();
    frames(64);
    EXPECT_NEAR(deco.rotation(), 110, 1e-3f);
    frames(64 * 3);  // past a full turn
    EXPECT_NEAR(deco.rotation(), 50, 1e-3f);
    engine->time.time_scale = 0;
    frames(10);
    EXPECT_NEAR(deco.rotation(), 50, 1e-3f);
}

// An explosion of 0.25 s: follow-ups appear once it has stopped, each at its place, and
// the explosion is handed back; a second spawn does the same again.
TEST_F(DressingTest, DesTroyParticleReleasesFollowUpsAtTheirPlacesOnceItsEffectStops) {
    Template& spark = make_template("TestSpark");
    Template& smoke = make_template("TestSmoke");
    Template& boom = make_template("TestBoom");
    auto* fx = boom.prototype->add<ParticleEffect>();
    fx->burst = 4;
    fx->rate = 0;
    fx->duration = 0.25f;
    fx->lifetime = {0.25f, 0.25f};
    auto* d = boom.prototype->add<DesTroyParticle>();
    d->particle = {TemplateRef{&spark}, TemplateRef{&smoke}, TemplateRef{&spark}};
    d->place = {{1, 2, 0}, {-1, 0, 0}, {0, 3, 0}, {9, 9, 0}};  // the extra place is unused

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ObjectRef b(&engine->pool().spawn(boom, {5, 5, 0}));
        frames(8);
        ASSERT_TRUE(b);
        EXPECT_GT(b->get<ParticleEffect>()->particle_count(), 0u);
        EXPECT_TRUE(copies_of(spark).empty());
        frames(40);
        EXPECT_FALSE(b);  // recycled
        EXPECT_EQ(copies_of(smoke), std::vector<Vec3>{Vec3(-1, 0, 0)});
        auto sparks = copies_of(spark);
        ASSERT_EQ(sparks.size(), 2u);
        EXPECT_TRUE((sparks[0] == Vec3(1, 2, 0) && sparks[1] == Vec3(0, 3, 0)) ||
                    (sparks[1] == Vec3(1, 2, 0) && sparks[0] == Vec3(0, 3, 0)));
        clear(spark);
        clear(smoke);
        EXPECT_EQ(boom.live, 0u);
    }
}

TEST_F(DressingTest, DesTroyParticleEdgeCases) {
    Template& spark = make_template("TestSpark");
    struct Case {
        const char* what;
        bool effect;
        std::vector<TemplateRef> particle;
        std::vector<Vec3> place;
        std::size_t sparks;
    } cases[] = {
        {"no follow-ups: only recycles itself", true, {}, {}, 0},
        {"no effect: done on its first frame", false, {TemplateRef{&spark}}, {{1, 1, 0}}, 1},
        {"fewer places than effects: the rest are skipped", true,
         {TemplateRef{&spark}, TemplateRef{&spark}}, {{1, 1, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& o = engine->create("Boom");
        if (c.effect) {
            auto* fx = o.add<ParticleEffect>();
            fx->burst = 2;
            fx->rate = 0;
            fx->duration = 0.1f;
            fx->lifetime = {0.1f, 0.1f};
        }
        auto* d = o.add<DesTroyParticle>();
        d->particle = c.particle;
        d->place = c.place;
        ObjectRef ref(&o);
        frames(c.effect ? 30 : 1);
        frames(1);  // the destroy of a scene object lands at the end of the frame
        EXPECT_FALSE(ref);
        EXPECT_EQ(copies_of(spark).size(), c.sparks);
        clear(spark);
    }
}

TEST_F(DressingTest, OnDestroyObjRecyclesWhatTouchesItAndDestroysWhatThePoolDidNotMake) {
    SceneObject& zone = engine->create("Zone");
    zone.set_position({0, -8, 0});
    auto* box = zone.add<TriggerShape>();
    box->shape = "box";
    box->size = {10, 1};
    zone.add<OnDestroyObj>();

    Template& egg = make_template("TestEgg");
    egg.prototype->add<TriggerShape>()->radius = 0.2f;
    ObjectRef pooled(&engine->pool().spawn(egg, {1, -8, 0}));
    SceneObject& loose = engine->create("Loose");
    loose.set_position({-2, -8, 0});
    loose.add<TriggerShape>()->radius = 0.2f;
    ObjectRef loose_ref(&loose);
    ObjectRef away(&engine->pool().spawn(egg, {1, 0, 0}));

    frames(2);
    EXPECT_FALSE(pooled);
    EXPECT_EQ(egg.live, 1u);  // the pool's copy is back in the pool, the far one lives
    EXPECT_FALSE(loose_ref);
    EXPECT_TRUE(away);
    EXPECT_TRUE(zone.active());  // the zone itself stays
    away->set_position({0, -8, 0});
    frames(1);
    EXPECT_FALSE(away);
}

TEST_F(DressingTest, EditorGridSnapsRoundingHalvesToEven) {
    struct Case {
        Vec3 at;
        float cell;
        Vec3 snapped;
    } cases[] = {
        {{0.3f, -0.1f, 2}, 0.2f, {0.4f, 0, 2}},  // 1.5 goes up to 2, -0.5 to 0
        {{2.5f, 3.5f, 0}, 1, {2, 4, 0}},
        {{-2.5f, -3.5f, -1}, 1, {-2, -4, -1}},
        {{0.74f, 0.76f, 0}, 0.5f, {0.5f, 1, 0}},
        {{1.3f, -0.7f, 0}, 0, {1.3f, -0.7f, 0}},  // no step: left where it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y << " by " << c.cell);
        SceneObject& o = engine->create("Snapped");
        o.set_position(c.at);
        auto* g = o.add<EditorGrid>();
        g->cell_size = c.cell;
        EXPECT_EQ(g->x, 0);  // nothing until the first frame
        frames(1);
        EXPECT_NEAR(o.position().x, c.snapped.x, 1e-6f);
        EXPECT_NEAR(o.position().y, c.snapped.y, 1e-6f);
        EXPECT_EQ(o.position().z, c.snapped.z);
        EXPECT_EQ(g->x, o.position().x);
        EXPECT_EQ(g->y, o.position().y);
        EXPECT_EQ(g->z, c.snapped.z);
        engine->destroy(o);
    }
}

TEST_F(DressingTest, EveryDressingComponentIsReachableFromSceneFiles) {
    for (const char* name : {"MapMove", "Rotate", "DesTroyParticle", "OnDestroyObj", "EditorGrid",
                             "NewBehaviourScript"})
        EXPECT_NE(TypeRegistry::global().find(name), nullptr) << name;
    const TypeInfo* grid = TypeRegistry::global().find("EditorGrid");
    ASSERT_NE(grid, nullptr);
    SceneObject& o = engine->create("Grid");
    Component* c = o.add(*grid);
    EXPECT_EQ(get_member(*c, "cell_size"), 0.2f);
}

}  // namespace
}  // namespace hs
