// Templates and the pool: every spawn behaves as a fresh copy of its template.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/registry.h"

namespace hs {
namespace {

// A homing shot in miniature: counts down a life it was given by its template, and
// remembers how often its creation hooks ran.
struct Fuse : Component {
    float life = 2.0f;
    int awakes = 0;
    bool dead = false;
    ObjectRef tip;  // a child of the template
    void awake() override { ++awakes; }
    void update() override {
        life -= engine().time.delta;
        if (life <= 0) dead = true;
    }
    static void reflect(TypeBuilder<Fuse>& t) {
        t.field("life", &Fuse::life);
        t.field("tip", &Fuse::tip);
    }
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_type<Fuse>("TestFuse");
        engine = headless::make_engine();
        Template& t = engine->pool().add_template("Shot", "test");
        SceneObject& proto = engine->create("Shot", nullptr, Engine::Mode::Prototype);
        SceneObject& tip = engine->create("Tip", &proto, Engine::Mode::Prototype);
        auto* f = proto.add<Fuse>();
        f->life = 0.5f;
        f->tip = ObjectRef(&tip);
        proto.set_tag("bullet");
        t.prototype = &proto;
        tmpl = &t;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0f / 60);
    }
    std::unique_ptr<Engine> engine;
    Template* tmpl = nullptr;
};

TEST_F(PoolTest, ReusedCopyStartsFromTheTemplateAgain) {
    SceneObject& a = engine->pool().spawn(*tmpl, {1, 2, 0}, 30);
    auto* fa = a.get<Fuse>();
    EXPECT_EQ(a.position(), Vec3(1, 2, 0));
    EXPECT_EQ(a.rotation(), 30);
    EXPECT_EQ(fa->tip.get(), a.find_child("Tip"));  // references inside the template follow the copy
    frames(40);
    EXPECT_TRUE(fa->dead);
    ObjectRef old = a.ref();
    engine->pool().recycle(a);
    EXPECT_FALSE(a.active());
    EXPECT_FALSE(old);  // a recycled object's handle resolves to nothing

    SceneObject& b = engine->pool().spawn(*tmpl, {0, 0, 0});
    EXPECT_EQ(&b, &a);  // reused, not a new object
    auto* fb = b.get<Fuse>();
    EXPECT_FALSE(fb->dead);
    EXPECT_FLOAT_EQ(fb->life, 0.5f);
    EXPECT_EQ(fb->awakes, 1);  // copied state is fresh; awake ran again on the fresh copy
    EXPECT_EQ(fb->tip.get(), b.find_child("Tip"));
    EXPECT_EQ(tmpl->spawned, 1u);
    frames(10);
    EXPECT_FALSE(fb->dead);
}

TEST_F(PoolTest, RecycleTwiceKeepsOneFreeEntryAndNonPooledObjectsAreDestroyed) {
    SceneObject& a = engine->pool().spawn(*tmpl, {});
    engine->pool().recycle(a);
    engine->pool().recycle(a);
    SceneObject& b = engine->pool().spawn(*tmpl, {});
    SceneObject& c = engine->pool().spawn(*tmpl, {});
    EXPECT_NE(&b, &c);

    SceneObject& plain = engine->create("Plain");
    ObjectRef ref = plain.ref();
    engine->pool().recycle(plain);
    frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(PoolTest, RecycledCopiesLeaveTheirParent) {
    SceneObject& house = engine->create("House");
    SceneObject& a = engine->pool().spawn(*tmpl, {});
    a.set_parent(&house);
    EXPECT_EQ(house.child_count(), 1);
    engine->pool().recycle(a);
    EXPECT_EQ(house.child_count(), 0);
    EXPECT_FALSE(engine->any_with_tag("bullet"));
}

TEST_F(PoolTest, SceneChangeForgetsItsCopies) {
    SceneObject& a = engine->pool().spawn(*tmpl, {});
    engine->pool().recycle(a);
    engine->clear_scene();
    // The pool forgot the destroyed copy; the next spawn makes a new one.
    SceneObject& b = engine->pool().spawn(*tmpl, {});
    EXPECT_TRUE(b.active());
    EXPECT_EQ(tmpl->spawned, 2u);
}

}  // namespace
}  // namespace hs
