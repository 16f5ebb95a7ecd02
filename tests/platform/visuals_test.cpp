// Sprites, animators and particle effects, run on a headless engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/pool.h"
#include "platform/registry.h"
#include "platform/sprite.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

constexpr float kStep = 1.0f / 16;  // exact in binary, so clip times land on keys

// Counts the calls a clip event makes.
struct HitEnd : Component {
    int calls = 0;
    void stop_animation() { ++calls; }
    // The name registered here is the one the "flash" clip lists in its events, so the two strings
    // must stay the same.
    static void reflect(TypeBuilder<HitEnd>& t) { t.operation("stop_animation", &HitEnd::stop_animation); }
};

// Controllers the tests write into their own content folder.
const char* kMover = R"({
  "parameters": {"go": "trigger", "run": "bool", "Hit": "trigger"},
  "default": "Idle",
  "states": {"Idle": {"clip": null}, "Move": {"clip": "move"}, "Pulse": {"clip": "pulse"},
             "Flash": {"clip": "flash"}},
  "clips": {
    "move": {"length": 1, "loop": true, "tracks": {"position.x": [[0, 0], [0.5, 1], [1, 0]]}},
    "pulse": {"length": 0.5, "loop": true,
              "tracks": {"scale": [[0, 1], [0.25, 2], [0.5, 1]], "rotation": [[0, 0], [0.5, 90]]}},
    "flash": {"length": 0.5, "tracks": {"tint.g": [[0, 0.2], [0.5, 0.2]]},
              "events": [[0.5, "stop_animation"]]}
  },
  "transitions": [
    {"from": "any", "to": "Move", "when": {"go": true}},
    {"from": "any", "to": "Pulse", "when": {"run": true}},
    {"from": "Pulse", "to": "Idle", "when": {"run": false}},
    {"from": "Idle", "to": "Flash", "when": {"Hit": true}},
    {"from": "Flash", "to": "Idle", "exit": true}
  ]
})";

// Gives a test its own temporary content folder with one good and one broken controller, an engine
// reading from that folder, and a record of error lines. Time moves forward only when a test calls
// frames(), so states and positions can be checked at exact moments.
class VisualsTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_visual_types();
        register_type<HitEnd>("TestHitEnd");
        std::string tmpl = (fs::temp_directory_path() / "henstorm-visuals-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so it needs the string's own writable
        // buffer, and the path is read from it afterwards.
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
        fs::create_directories(dir / "animators");
        write("mover", kMover);
        // Valid JSON whose default names a state that does not exist, so it fails in the
        // controller's checks and not in the JSON parser.
        write("broken", R"({"default": "Nowhere", "states": {"Idle": {"clip": null}}})");
        // Installed before the engine is made, so errors logged during its construction are
        // recorded too.
        set_log_sink([this](LogLevel level, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
        EngineConfig cfg;
        cfg.content_dir = dir.string();
        engine = headless::make_engine(cfg);
    }
    void TearDown() override {
        // The engine goes first, while the sink and the content folder it was built on still
        // exist.
        engine.reset();
        // The sink captures this fixture, so it must not outlive it.
        set_log_sink(nullptr);
        std::error_code ec;
        // The error_code overload keeps a failed clean-up from throwing out of the teardown.
        fs::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / "animators" / (name + ".json")) << text;
    }
    void frames(int n, float dt = kStep) {
        for (int i = 0; i < n; ++i) engine->frame(dt);
    }
    // An object filled in before it goes live, as a scene file's objects are.
    static SceneObject& staged(Engine& e, const char* name, Vec3 at = {}) {
        // A staged object does not start running yet, so components can be added and their fields
        // set first. The caller must then pass it to go_live.
        SceneObject& o = e.create(name, nullptr, Engine::Mode::Staged);
        o.set_local_position(at);
        return o;
    }
    static void go_live(Engine& e, SceneObject& o) { e.activate_staged({&o}); }
    // The controller name is set before the object goes live because that is when the file is
    // loaded; a name that cannot be loaded has logged its error by the time this returns.
    Animator* animated(const std::string& controller, Vec3 at = {}) {
        SceneObject& o = staged(*engine, "Thing", at);
        sprite = o.add<SpriteRenderer>();
        // Red at 0.5 instead of plain white lets a test tell a tint that multiplies the colour
        // from one that replaces it.
        sprite->color = {0.5f, 1, 1, 1};
        auto* a = o.add<Animator>();
        a->controller = controller;
        go_live(*engine, o);
        return a;
    }

    fs::path dir;
    // Error-level lines only; warnings and lower levels are dropped.
    std::vector<std::string> errors;
    std::unique_ptr<Engine> engine;
    // Belongs to the object made by the latest animated() call, and is owned by that object.
    SpriteRenderer* sprite = nullptr;
};

TEST_F(VisualsTest, TriggerStartsALoopingClipAroundTheObjectsOwnPlace) {
    Animator* a = animated("mover", {2, 3, 0});
    SceneObject& o = a->object();
    frames(4);
    EXPECT_EQ(a->current_state(), "Idle");
    EXPECT_EQ(o.local_position(), Vec3(2, 3, 0));

    a->set_trigger("go");
    // The frame that takes a transition enters the new state at time 0. Clip time starts to run
    // with the next frame, which is why the later counts are one frame behind the trigger.
    frames(1);
    EXPECT_EQ(a->current_state(), "Move");
    frames(4);  // 0.25 s into the clip: half way up to +1
    EXPECT_NEAR(o.local_position().x, 2.5f, 1e-4);
    EXPECT_FLOAT_EQ(o.local_position().y, 3);
    frames(16);  // 1.25 s: looped round to the same point
    EXPECT_NEAR(o.local_position().x, 2.5f, 1e-4);

    // Someone else moves the object: the clip carries on around the new place.
    o.set_local_position({-1, 0, 0});
    // The +0.5 already applied counts as part of the new place, so the clip now swings around
    // -1.5, and its peak of +1 lands on -0.5.
    frames(4);  // 1.5 s: offset +1 (was +0.5 when moved)
    EXPECT_NEAR(o.local_position().x, -0.5f, 1e-4);
}

TEST_F(VisualsTest, ATriggerIsConsumedOnceAndStaysRaisedUntilUsed) {
    Animator* a = animated("mover");
    a->set_trigger("go");
    EXPECT_TRUE(a->get_bool("go"));
    frames(1);
    EXPECT_EQ(a->current_state(), "Move");
    EXPECT_FALSE(a->get_bool("go"));
    frames(10);
    // Still the same pass through the state: the "any" transition did not fire again.
    EXPECT_NEAR(a->state_time(), 10 * kStep, 1e-6);

    a->set_trigger("go");  // a fresh trigger restarts it, once
    // The first of the 3 frames restarts the state at 0, and the other two bring it to 2/16 s.
    frames(3);
    EXPECT_NEAR(a->state_time(), 2 * kStep, 1e-6);

    // A trigger no transition wants waits; reset_trigger (or setting it false) lowers it.
    a->set_trigger("Hit");
    // "Hit" is wanted only by the transition out of "Idle", and the state is "Move", so nothing
    // uses it up.
    frames(5);
    EXPECT_TRUE(a->get_bool("Hit"));
    a->set_bool("Hit", false);
    EXPECT_FALSE(a->get_bool("Hit"));
}

TEST_F(VisualsTest, ABoolHoldsAStateAndLoweringItReturnsAndRestoresTheObject) {
    Animator* a = animated("mover", {1, 1, 0});
    SceneObject& o = a->object();
    // A scale and rotation other than the defaults show that the clip works on top of them: 2 * 2
    // = 4 for the scale and 10 + 45 = 55 for the rotation.
    o.set_local_scale({2, 2, 1});
    o.set_local_rotation(10);
    a->set_bool("run", true);
    frames(1);
    EXPECT_EQ(a->current_state(), "Pulse");
    frames(4);  // 0.25 s: scale factor 2, rotation +45
    EXPECT_NEAR(o.local_scale().x, 4, 1e-4);
    EXPECT_NEAR(o.local_scale().y, 4, 1e-4);
    EXPECT_FLOAT_EQ(o.local_scale().z, 1);
    EXPECT_NEAR(o.local_rotation(), 55, 1e-3);
    frames(30);
    EXPECT_EQ(a->current_state(), "Pulse");  // a bool is not consumed...
    EXPECT_TRUE(a->get_bool("run"));
    // The 4 and 30 frames since entry add up to 34. Unlike a fresh trigger, a bool that stays true
    // must not re-enter its own state, or the clip would never get past its first key.
    EXPECT_NEAR(a->state_time(), 34 * kStep, 1e-6);  // ...nor does "any" restart the state it is in

    a->set_bool("run", false);
    frames(1);
    EXPECT_EQ(a->current_state(), "Idle");
    // Compared exactly: on leaving, the object gets its own values back without rounding drift
    // from the frames in between. "Idle" has no clip, so nothing else touches them.
    EXPECT_EQ(o.local_scale(), Vec3(2, 2, 1));
    EXPECT_EQ(o.local_rotation(), 10);
    EXPECT_EQ(o.local_position(), Vec3(1, 1, 0));
}

TEST_F(VisualsTest, ExitTransitionAtClipEndRestoresTheTintAndFiresTheEventOnce) {
    Animator* a = animated("mover");
    // The event finds its operation on the animated object, so the counter is added to that same
    // object.
    auto* end = a->object().add<HitEnd>();
    a->set_trigger("Hit");
    frames(1);
    EXPECT_EQ(a->current_state(), "Flash");
    // The clip holds tint.g at 0.2, and 1 * 0.2 = 0.2. Red has no track and keeps its 0.5.
    EXPECT_NEAR(sprite->color.g, 0.2f, 1e-6);  // tint multiplied into the colour
    EXPECT_FLOAT_EQ(sprite->color.r, 0.5f);
    frames(7);  // 7/16 s
    EXPECT_EQ(a->current_state(), "Flash");
    EXPECT_EQ(end->calls, 0);
    // The event key sits exactly at the clip's end, and the exit transition is taken in the same
    // frame. The event must still fire before the state is left.
    frames(1);  // 0.5 s: the clip has ended
    EXPECT_EQ(a->current_state(), "Idle");
    EXPECT_EQ(sprite->color, (Color{0.5f, 1, 1, 1}));
    EXPECT_EQ(end->calls, 1);
    // "Idle" has no clip, so a second call here would mean the finished clip was still being
    // played.
    frames(20);
    EXPECT_EQ(end->calls, 1);
}

TEST_F(VisualsTest, AnimatorFreezesAtTimeScaleZero) {
    Animator* a = animated("mover");
    SceneObject& o = a->object();
    a->set_trigger("go");
    // One frame to enter "Move" and two to advance it, so the object is partway through the clip
    // and any movement during the freeze would show.
    frames(3);
    float x = o.local_position().x;
    double t = a->state_time();
    engine->time.time_scale = 0;
    a->set_trigger("go");  // would restart the state if anything ran
    // Frames still run with a real step, but scaled time stands still: no clip advance, no
    // transition, and the trigger stays raised.
    frames(30);
    EXPECT_EQ(o.local_position().x, x);
    EXPECT_EQ(a->state_time(), t);
    EXPECT_EQ(a->current_state(), "Move");
    engine->time.time_scale = 1;
    frames(1);
    EXPECT_EQ(a->state_time(), 0);  // the held trigger restarts it now
    EXPECT_FALSE(a->get_bool("go"));
}

TEST_F(VisualsTest, MissingOrBrokenControllerLogsTheFileAndDoesNothing) {
    struct Case {
        const char* controller;
        const char* logged;
    } cases[] = {{"nowhere", "nowhere.json"}, {"broken", "broken.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controller);
        errors.clear();
        Animator* a = animated(c.controller, {1, 2, 0});
        // Exactly one line, logged while the object went live.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
        a->set_trigger("go");
        a->set_bool("run", true);
        frames(10);
        // Without a controller the calls above are harmless: parameters do not exist, reads give
        // false, the state name is empty and the object stays where it was put.
        EXPECT_FALSE(a->has_controller());
        EXPECT_FALSE(a->has_parameter("go"));
        EXPECT_FALSE(a->get_bool("run"));
        EXPECT_EQ(a->current_state(), "");
        EXPECT_EQ(a->object().local_position(), Vec3(1, 2, 0));
    }
    // The file is read once: another animator on it does not log again.
    errors.clear();
    animated("nowhere");
    EXPECT_TRUE(errors.empty());
}

TEST(AnimatorControllerTest, MalformedDocumentsAreRejectedWithTheReason) {
    // The reason column is a fragment of the message. Among the rules covered: key times may not
    // decrease, as 0.5 followed by 0.2 does; a clip's length may not be 0; and a transition needs
    // either a condition or an exit.
    struct Case {
        const char* doc;
        const char* reason;
    } cases[] = {
        {R"([])", "expected an object"},
        {R"({"default": "A"})", "states"},
        {R"({"default": "B", "states": {"A": {"clip": null}}})", "default"},
        {R"({"default": "A", "states": {"A": {"clip": "none"}}})", "no clip named"},
        {R"({"parameters": {"p": "float"}, "default": "A", "states": {"A": {"clip": null}}})",
         "parameters.p"},
        {R"({"default": "A", "states": {"A": {"clip": "c"}},
             "clips": {"c": {"length": 1, "tracks": {"colour": [[0, 1]]}}}})",
         "unknown channel"},
        {R"({"default": "A", "states": {"A": {"clip": "c"}},
             "clips": {"c": {"length": 1, "tracks": {"rotation": [[0.5, 1], [0.2, 0]]}}}})",
         "go back"},
        {R"({"default": "A", "states": {"A": {"clip": "c"}},
             "clips": {"c": {"length": 0, "tracks": {}}}})",
         "length"},
        {R"({"default": "A", "states": {"A": {"clip": null}},
             "transitions": [{"from": "A", "to": "A"}]})",
         "needs"},
        {R"({"default": "A", "states": {"A": {"clip": null}},
             "transitions": [{"from": "A", "to": "A", "when": {"q": true}}]})",
         "no parameter"},
        {R"({"default": "A", "states": {"A": {"clip": null}},
             "transitions": [{"from": "Z", "to": "A", "exit": true}]})",
         "from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        std::string error;
        // The documents are well-formed JSON, since json::parse would throw on anything else
        // before the controller parser saw it.
        EXPECT_EQ(parse_animator_controller(json::parse(c.doc), error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(AnimatorControllerTest, ShippedControllersParseWithTheParametersTheGameRaises) {
    // The names must match what the game raises, odd ones included: the trigger in "player_blink"
    // is itself called "bool".
    struct Case {
        const char* file;
        const char* parameter;
        bool trigger;
    } cases[] = {{"chicken_house_sway", "move", true},
                 {"hit_flash", "Hit", true},
                 {"player_blink", "bool", true},
                 {"power_warning", "play", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(std::string(HENSTORM_CONTENT_DIR) + "/animators/" + c.file + ".json");
        ASSERT_TRUE(in);
        std::string error;
        auto ctl = parse_animator_controller(json::parse(in), error);
        ASSERT_TRUE(ctl) << error;
        int p = ctl->parameter(c.parameter);
        // The lookup gives an index, negative when there is no such parameter, so it is checked
        // before it is used on the vector.
        ASSERT_GE(p, 0);
        // The kind matters as much as the name: a trigger is used up by a transition, while a bool
        // holds until it is lowered.
        EXPECT_EQ(ctl->parameters[p].trigger, c.trigger);
    }
}

TEST_F(VisualsTest, HouseSwayPassesCloseToTheCentreRepeatedly) {
    // The shipped controller; chickens wait for the house's x to come within 0.01 of 0.
    auto shipped = headless::make_engine();
    for (float dt : {1.0f / 60, 1.0f / 30, 0.0213f}) {  // 0.0213: a step that does not divide the clip
        SCOPED_TRACE(dt);
        SceneObject& house = staged(*shipped, "ChickenHouse", {0, 3, 0});
        auto* a = house.add<Animator>();
        a->controller = "chicken_house_sway";
        go_live(*shipped, house);
        a->set_trigger("move");
        int passes = 0;
        // The house starts at x = 0, inside the band, so beginning with true keeps the start from
        // being counted as a pass.
        bool inside = true;
        float widest = 0;
        for (float t = 0; t < 10; t += dt) {
            shipped->frame(dt);
            float x = house.local_position().x;
            widest = std::max(widest, std::fabs(x));
            // The position is sampled once a frame and the band is 0.02 wide. At 1/30 s a house
            // moving faster than 0.6 units a second there could step right over it, so the clip
            // has to be slow enough near the centre.
            bool now = std::fabs(x) < 0.01f;
            if (now && !inside) ++passes;
            inside = now;
            // The clip must move the house sideways only, leaving the height it was placed at.
            EXPECT_FLOAT_EQ(house.local_position().y, 3);
        }
        EXPECT_EQ(a->current_state(), "Sway");
        EXPECT_GE(passes, 4);
        EXPECT_NEAR(widest, 1.2f, 0.05f);
        // Removes the house so that the next step size starts with a fresh one in the same engine.
        shipped->destroy_now(house);
    }
}

TEST_F(VisualsTest, DriverReachesAnimatorAndSpriteThroughTheRegistry) {
    Animator* a = animated("mover");
    ReadContext ctx{*engine};
    // Operations are called by name with JSON arguments and give JSON back, so this checks the
    // registered names and conversions as well as the behaviour behind them.
    call_operation(*a, "set_trigger", json::array({"go"}), ctx);
    EXPECT_EQ(call_operation(*a, "get_bool", json::array({"go"}), ctx), true);
    frames(1);
    EXPECT_EQ(call_operation(*a, "current_state", json::array(), ctx), "Move");
    EXPECT_EQ(call_operation(*a, "has_parameter", json::array({"run"}), ctx), true);
    set_member(*sprite, "frames", json::parse(R"(["a", "b"])"), ctx);
    set_member(*sprite, "color", "#ff000080", ctx);
    EXPECT_EQ(sprite->frames.size(), 2u);
    // The last two hex digits are the alpha: 0x80 is 128, out of 255.
    EXPECT_NEAR(sprite->color.a, 128 / 255.0f, 1e-6);
}

TEST_F(VisualsTest, FlipBookShowsFramesByGameTimeSinceShown) {
    SceneObject& o = engine->create("Flap");
    auto* s = o.add<SpriteRenderer>();
    s->sprite = "still";
    EXPECT_EQ(s->current_sprite(), "still");
    s->frames = {"a", "b", "c"};
    s->frameRate = 4;  // a frame every 0.25 s
    o.hide();
    // Time spent hidden must not count: the book starts at its first frame when the object is
    // shown again.
    frames(3);
    o.show();
    const char* expected[] = {"a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c", "a"};
    // The sprite is checked before the frame runs, so the first check is at age 0. Steps of 1/16 s
    // give 4 checks per picture, and the 13th, at 0.75 s, wraps round to "a".
    for (const char* name : expected) {
        EXPECT_EQ(s->current_sprite(), name) << "at " << engine->time.time;
        frames(1);
    }
    engine->time.time_scale = 0;
    std::string held = s->current_sprite();
    frames(10);
    EXPECT_EQ(s->current_sprite(), held);
    // A rate of zero stays on the first picture.
    s->frameRate = 0;
    EXPECT_EQ(s->current_sprite(), "a");
}

// --- Particle effects.

class ParticleTest : public VisualsTest {
protected:
    // Emits 20 particles a second plus a burst of 5. Lifetimes are drawn between half of life and
    // life, so life is the longest a particle can last, and the effect is empty by duration +
    // life. The fields are set while the object is staged, before the effect starts.
    ParticleEffect* effect(bool loop, float duration = 1, float life = 0.5f) {
        SceneObject& o = staged(*engine, "Effect");
        auto* p = o.add<ParticleEffect>();
        p->loop = loop;
        p->duration = duration;
        p->rate = 20;
        p->burst = 5;
        p->lifetime = {life * 0.5f, life};
        go_live(*engine, o);
        return p;
    }
};

// Two separate conditions are told apart here: is_playing ends when emission does, while
// is_stopped also waits for the last particle to die.
TEST_F(ParticleTest, NonLoopingEffectStopsAfterItsDurationAndLastLifetime) {
    ParticleEffect* p = effect(false, 1, 0.5f);
    EXPECT_TRUE(p->is_playing());
    EXPECT_FALSE(p->is_stopped());
    frames(1);
    EXPECT_GE(p->particle_count(), 5u);  // the burst
    frames(15);                          // 1 s: emission over
    EXPECT_FALSE(p->is_playing());
    EXPECT_FALSE(p->is_stopped());
    EXPECT_GT(p->particle_count(), 0u);
    frames(9);  // 1.5625 s: past duration + longest lifetime
    EXPECT_TRUE(p->is_stopped());
    EXPECT_EQ(p->particle_count(), 0u);
    EXPECT_TRUE(p->object().active());  // stopAction "none"
}

TEST_F(ParticleTest, LoopingEffectNeverStopsUntilStopped) {
    ParticleEffect* p = effect(true, 0.5f, 0.5f);
    for (int i = 0; i < 160; ++i) {  // 10 s
        frames(1);
        ASSERT_FALSE(p->is_stopped()) << "frame " << i;
        // At 20 a second and at most 0.5 s of life, the steady stream keeps about 10 alive, and
        // bursts add a few more. Over 10 s it emits some 200, so particles that failed to die
        // would soon pass 50.
        ASSERT_LE(p->particle_count(), 50u);
    }
    EXPECT_TRUE(p->is_playing());
    p->stop();
    EXPECT_FALSE(p->is_playing());
    EXPECT_FALSE(p->is_stopped());  // its particles live out their time
    // 9/16 s is just over the longest lifetime of 0.5 s.
    frames(9);
    EXPECT_TRUE(p->is_stopped());
}

TEST_F(ParticleTest, StopActionHidesOrRecyclesTheObjectOnceStopped) {
    for (auto action : {StopAction::None, StopAction::Hide}) {
        SCOPED_TRACE(write_field(action).dump());
        ParticleEffect* p = effect(false, 0.25f, 0.25f);
        // Set after the effect went live, which works because the action is looked up when the
        // effect stops.
        p->stopAction = action;
        frames(4);
        EXPECT_TRUE(p->object().active());
        // 10 frames in all make 0.625 s, past the 0.25 s of emission and 0.25 s of life.
        frames(6);
        EXPECT_TRUE(p->is_stopped());
        EXPECT_EQ(p->object().active(), action == StopAction::None);
    }

    // "recycle" hands a pooled copy back; the next spawn plays afresh.
    Template& t = engine->pool().add_template("Puff", "test");
    t.prototype = &engine->create("Puff", nullptr, Engine::Mode::Prototype);
    auto* proto = t.prototype->add<ParticleEffect>();
    // With no duration the burst is the whole effect, so it is over as soon as its 0.25 s
    // particles die.
    proto->duration = 0;
    proto->burst = 3;
    proto->lifetime = {0.25f, 0.25f};
    proto->stopAction = StopAction::Recycle;
    SceneObject& first = engine->pool().spawn(t, {1, 0, 0});
    // 6/16 s outlasts the particles, so the effect has stopped and returned its object to the pool
    // without a call from the test.
    frames(6);
    EXPECT_FALSE(first.active());
    EXPECT_EQ(t.live, 0u);
    // Recycled while its particles live, a copy still comes back empty.
    SceneObject& again = engine->pool().spawn(t, {2, 0, 0});
    EXPECT_EQ(&again, &first);
    // Lets the burst appear, so that the copy is recycled with live particles still in it.
    frames(1);
    engine->pool().recycle(again);
    SceneObject& third = engine->pool().spawn(t, {3, 0, 0});
    ASSERT_EQ(&third, &first);
    auto* p = third.get<ParticleEffect>();
    EXPECT_TRUE(p->is_playing());
    EXPECT_EQ(p->particle_count(), 0u);
    frames(1);
    // Exactly 3: leftovers from the earlier use would make it 6.
    ASSERT_EQ(p->particle_count(), 3u);
    // The new burst comes out at the third spawn's place, not at the x = 2 of the use before.
    EXPECT_FLOAT_EQ(p->particles()[0].position.x, 3);
}

TEST_F(ParticleTest, ParticlesMoveInWorldSpaceAndBlendSizeAndColour) {
    SceneObject& o = staged(*engine, "Emitter", {1, 1, 0});
    auto* p = o.add<ParticleEffect>();
    p->duration = 0;
    p->rate = 0;
    p->burst = 100;
    p->maxParticles = 4;
    // Equal ends of the range and no spread in angle remove the randomness, so the positions below
    // can be worked out exactly.
    p->speed = {2, 2};
    p->angle = 0;
    p->direction = 0;  // along +x
    p->gravity = 0;
    p->lifetime = {1, 1};
    p->startSize = 1;
    p->endSize = 0;
    p->startColor = {1, 0, 0, 1};
    p->endColor = {0, 0, 1, 0};
    go_live(*engine, o);
    frames(1);
    ASSERT_EQ(p->particle_count(), 4u);  // the burst is capped by maxParticles
    o.set_local_position({-3, -3, 0});   // emitted particles do not follow the object
    // From x = 1 at speed 2 for 0.5 s gives x = 2, and half of a 1 s life puts size and colour
    // midway between start and end. A particle tied to its emitter would have been dragged towards
    // -3.
    frames(8);                           // 0.5 s old
    for (const auto& q : p->particles()) {
        EXPECT_NEAR(q.position.x, 2, 1e-4);
        EXPECT_NEAR(q.position.y, 1, 1e-4);
        EXPECT_NEAR(q.size, 0.5f, 1e-4);
        EXPECT_NEAR(q.color.r, 0.5f, 1e-4);
        EXPECT_NEAR(q.color.b, 0.5f, 1e-4);
    }
    engine->time.time_scale = 0;
    frames(20);
    EXPECT_NEAR(p->particles()[0].position.x, 2, 1e-4);
    engine->time.time_scale = 1;
    // These 8 frames bring the age to 1 s, the full lifetime. The 20 frames at time scale 0 must
    // not have counted.
    frames(8);
    EXPECT_TRUE(p->is_stopped());
}

TEST_F(ParticleTest, GravityBendsTheFlightDownwards) {
    SceneObject& o = staged(*engine, "Fountain");
    auto* p = o.add<ParticleEffect>();
    p->duration = 0;
    p->burst = 1;
    p->angle = 0;
    p->direction = 90;
    p->speed = {4, 4};
    p->gravity = 8;
    // 2 s outlasts the 17 frames run here, so the first particle is there to be read throughout.
    p->lifetime = {2, 2};
    go_live(*engine, o);
    frames(1);
    float top = 0;
    for (int i = 0; i < 16; ++i) {
        frames(1);
        top = std::max(top, p->particles()[0].position.y);
    }
    // Up at 4 against 8 down: peaks near 1 after 0.5 s and is falling at 1 s.
    EXPECT_NEAR(top, 1, 0.15f);
    // The exact height at 1 s is 4 - 4 = 0, and stepping can add about 0.25 to that.
    EXPECT_LT(p->particles()[0].position.y, 0.3f);
}

}  // namespace
}  // namespace hs
