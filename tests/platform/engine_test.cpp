// Scene objects, hooks, handles, time and timed sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/registry.h"

namespace hs {
namespace {

// Writes each hook it receives into a shared journal.
struct Journal : Component {
    // Static, so every Journal writes to the same list. It is null outside a test, and note() then
    // does nothing.
    static inline std::vector<std::string>* log = nullptr;
    std::string label = "j";
    int updates = 0;
    void note(const char* hook) {
        if (log) log->push_back(label + "." + hook);
    }
    void awake() override { note("awake"); }
    void on_enable() override { note("enable"); }
    void start() override { note("start"); }
    // Counted rather than noted, so the journal holds only the one-off hooks and checks on
    // log.back() aren't buried under updates.
    void update() override { ++updates; }
    void on_disable() override { note("disable"); }
    void on_destroy() override { note("destroy"); }
    static void reflect(TypeBuilder<Journal>& t) { t.field("label", &Journal::label); }
};

// Runs one sequence given by the test.
struct Sequencer : Component {
    std::vector<std::string> steps;
    int counter = 0;
    // The text is taken by value because the coroutine keeps its own copy across the wait; a
    // reference to the caller's temporary string would dangle by the time it resumes.
    Task after(double seconds, std::string what) {
        co_await wait(seconds);
        steps.push_back(what);
    }
    // Never finishes by itself. The count goes up after each resume, so starting it leaves counter
    // unchanged until the next frame.
    Task ticks() {
        for (;;) {
            co_await next_frame();
            ++counter;
        }
    }
    Task chain() {
        steps.push_back("a");
        co_await wait(0.5);
        steps.push_back("b");
        // Started but not awaited, so "c" runs on its own clock while this sequence goes on to the
        // predicate.
        start_sequence(after(0.5, "c"));
        co_await until([this] { return counter >= 3; });
        steps.push_back("d");
    }
    Task frame_end() {
        co_await end_of_frame();
        steps.push_back("eof");
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test, so within one process the same names are registered
        // repeatedly.
        register_type<Journal>("TestJournal");
        register_type<Sequencer>("TestSequencer");
        Journal::log = &log;
        engine = headless::make_engine();
    }
    void TearDown() override {
        // The engine goes first, while the journal can still take hooks fired during its
        // destruction. Only then is the static pointer cleared, before the list it points to dies
        // with the fixture.
        engine.reset();
        Journal::log = nullptr;
    }
    // As a float, 1/60 is a hair above the exact value, so 30 steps add up to just over 0.5 s
    // rather than just under.
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine->frame(dt);
    }
    std::vector<std::string> log;
    std::unique_ptr<Engine> engine;
};

TEST_F(EngineTest, HooksRunInFrameOrderAndOnceEach) {
    SceneObject& o = engine->create("A");
    auto* j = o.add<Journal>();
    // Both hooks have run inside add(), before any frame; start waits for the first frame.
    EXPECT_EQ(log, (std::vector<std::string>{"j.awake", "j.enable"}));
    frames(1);
    EXPECT_EQ(log.back(), "j.start");
    EXPECT_EQ(j->updates, 1);
    // Hiding and showing between frames repeats disable and enable but not awake or start. No
    // update is lost: 1 + 2 frames gives 3.
    o.hide();
    o.show();
    frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"j.awake", "j.enable", "j.start", "j.disable", "j.enable"}));
    EXPECT_EQ(j->updates, 3);
}

TEST_F(EngineTest, HiddenObjectsTakeNoTicksAndAreNotFound) {
    SceneObject& parent = engine->create("Parent");
    SceneObject& child = engine->create("Child", &parent);
    child.set_tag("enemy");
    auto* j = child.add<Journal>();
    frames(1);
    EXPECT_EQ(engine->find("Child"), &child);
    EXPECT_EQ(engine->find("Parent/Child"), &child);
    EXPECT_EQ(engine->find_with_tag("enemy"), &child);
    EXPECT_TRUE(engine->any_with_tag("enemy"));

    parent.hide();  // hiding the parent hides the child with it
    frames(1);
    EXPECT_FALSE(child.active());
    EXPECT_EQ(j->updates, 1);
    EXPECT_EQ(engine->find("Child"), nullptr);
    EXPECT_EQ(engine->find_with_tag("enemy"), nullptr);
    EXPECT_FALSE(engine->any_with_tag("enemy"));
    EXPECT_EQ(engine->find_path("Parent/Child"), &child);  // the path look-up sees hidden objects
}

TEST_F(EngineTest, DestroyIsDeferredAndHandlesGoStale) {
    SceneObject& o = engine->create("Doomed");
    o.add<Journal>();
    ObjectRef ref = o.ref();
    engine->destroy(o);
    EXPECT_TRUE(ref);  // still here until the end of the frame
    frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(log.back(), "j.destroy");
    // The slot is reused by the next object; the old handle must not resolve to it.
    SceneObject& next = engine->create("Next");
    // raw() still gives the slot's address, now that of the new object, while the handle tests
    // false. Validity therefore can't rest on the address alone.
    EXPECT_EQ(&next, ref.raw());
    EXPECT_FALSE(ref);
    EXPECT_TRUE(next.ref());
}

TEST_F(EngineTest, ReparentKeepsWorldTransform) {
    SceneObject& a = engine->create("A");
    a.set_local_position({2, 1, 0});
    a.set_local_rotation(90);
    a.set_local_scale({2, 2, 1});
    SceneObject& b = engine->create("B");
    b.set_position({1, 1, 0});
    // With true, the world transform is kept and the local one worked out: the offset (-1, 0)
    // turned back by 90° is (0, 1), halved by the scale to (0, 0.5). The local scale becomes 0.5.
    b.set_parent(&a, true);
    EXPECT_NEAR(b.position().x, 1, 1e-5);
    EXPECT_NEAR(b.position().y, 1, 1e-5);
    EXPECT_NEAR(b.world_scale().x, 1, 1e-5);
    // Local (0, 0.5) under a parent rotated 90° and scaled 2 lands at parent + (-1, 0).
    b.set_local_position({0, 0.5f, 0});
    EXPECT_NEAR(b.position().x, 1, 1e-5);
    EXPECT_NEAR(b.position().y, 1, 1e-5);
    // The other axis: (0.5, 0) doubles to (1, 0), turns to (0, 1) and lands at (2, 1) + (0, 1) =
    // (2, 2).
    b.set_local_position({0.5f, 0, 0});
    EXPECT_NEAR(b.position().x, 2, 1e-5);
    EXPECT_NEAR(b.position().y, 2, 1e-5);
    Vec3 back = a.inverse_transform_point(a.transform_point({0.3f, -0.7f, 0}));
    EXPECT_NEAR(back.x, 0.3f, 1e-5);
    EXPECT_NEAR(back.y, -0.7f, 1e-5);
}

TEST_F(EngineTest, WaitResumesOnFirstFrameAtOrPastItsTime) {
    SceneObject& o = engine->create("S");
    auto* s = o.add<Sequencer>();
    s->start_sequence(s->after(0.5, "done"));
    frames(29);
    EXPECT_TRUE(s->steps.empty());
    frames(1);  // 30 frames of 1/60 s is 0.5 s
    EXPECT_EQ(s->steps, std::vector<std::string>{"done"});
}

TEST_F(EngineTest, TimeScaleZeroFreezesWaitsAndClock) {
    SceneObject& o = engine->create("S");
    auto* s = o.add<Sequencer>();
    s->start_sequence(s->after(0.1, "done"));
    engine->time.time_scale = 0;
    frames(120);
    EXPECT_TRUE(s->steps.empty());
    EXPECT_EQ(engine->time.time, 0);
    // 120 frames are about 2 s of unscaled time; the bound leaves room for rounding.
    EXPECT_GT(engine->time.unscaled_time, 1.9);
    engine->time.time_scale = 1;
    frames(6);
    EXPECT_EQ(s->steps, std::vector<std::string>{"done"});
}

TEST_F(EngineTest, SequencesChainStartOthersAndWaitOnPredicates) {
    SceneObject& o = engine->create("S");
    auto* s = o.add<Sequencer>();
    s->start_sequence(s->chain());
    EXPECT_EQ(s->steps, std::vector<std::string>{"a"});  // runs at once to its first wait
    frames(30);
    EXPECT_EQ(s->steps, (std::vector<std::string>{"a", "b"}));
    s->start_sequence(s->ticks());
    frames(3);  // the predicate is tested before the ticker's third step in that frame
    EXPECT_EQ(s->steps, (std::vector<std::string>{"a", "b"}));
    // The ticker started after the chain, so in its third frame the predicate still saw 2. In this
    // one it sees 3.
    frames(1);
    EXPECT_EQ(s->steps, (std::vector<std::string>{"a", "b", "d"}));
    // "b" came at frame 30, so "c" is due at frame 60: 30 + 3 + 1 + 26.
    frames(26);  // "c" was started 0.5 s after "b"
    EXPECT_EQ(s->steps, (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(s->running_sequences(), 1);  // only the endless ticker is left
}

TEST_F(EngineTest, EndOfFrameRunsAfterDraw) {
    SceneObject& o = engine->create("S");
    auto* s = o.add<Sequencer>();
    bool drawn = false;
    // The callback refers to locals of this test, so no frame may run after the body ends. The
    // drawn flag proves that the check inside it really ran.
    engine->draw = [&] {
        drawn = true;
        EXPECT_TRUE(s->steps.empty());
    };
    s->start_sequence(s->frame_end());
    frames(1);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(s->steps, std::vector<std::string>{"eof"});
}

TEST_F(EngineTest, HidingOrDestroyingStopsSequences) {
    SceneObject& o = engine->create("S");
    auto* s = o.add<Sequencer>();
    s->start_sequence(s->ticks());
    frames(2);
    EXPECT_EQ(s->counter, 2);
    o.hide();
    frames(5);
    o.show();
    frames(5);
    EXPECT_EQ(s->counter, 2);  // the sequence did not come back with the object
    // Zero shows that the sequence was dropped from the scheduler, not merely paused.
    EXPECT_EQ(engine->scheduler.size(), 0u);

    s->start_sequence(s->ticks());
    engine->destroy(o);
    // Destruction is deferred, so a frame must pass before the scheduler is checked.
    frames(1);
    EXPECT_EQ(engine->scheduler.size(), 0u);
}

TEST(RandomTest, RangesHonourTheirEnds) {
    Random r(42);
    bool saw_min = false;
    for (int i = 0; i < 10000; ++i) {
        int v = r.range(3, 7);
        // ASSERT stops at the first bad value instead of reporting up to 10000 failures.
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);  // max excluded
        saw_min |= v == 3;
        float f = r.range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(saw_min);
    // An empty range gives its lower end, although the upper end is normally excluded.
    EXPECT_EQ(r.range(5, 5), 5);
    Random a(7), b(7);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next_u32(), b.next_u32());
}

}  // namespace
}  // namespace hs

namespace hs {
namespace {

// Sees whether its first child is already active when it awakes.
struct ParentProbe : Component {
    bool child_active_at_awake = false;
    // The first test guards against an object with no children, which leaves the flag false.
    void awake() override { child_active_at_awake = object().child(0) && object().child(0)->active(); }
};

TEST(ActivationTest, CreationHooksSeeTheWholeTreeActive) {
    register_type<ParentProbe>("TestParentProbe");
    auto engine = headless::make_engine();
    SceneObject& root = engine->create("Root");
    // Hidden before the probe is added, so that awake waits for show(). On a visible object add()
    // would run it at once and the order of activation would go untested.
    root.hide();
    engine->create("Child", &root);
    auto* probe = root.add<ParentProbe>();
    root.show();
    EXPECT_TRUE(probe->child_active_at_awake);
}

}  // namespace
}  // namespace hs
