// Scene files and templates: fields and properties by name, references forward and inside
// templates, instances with overrides, names in any case, the asynchronous load's progress,
// persistent objects, and errors that name file, object and field and leave the scene alone.
#include "platform/scenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/pool.h"
#include "platform/registry.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

// A component with one member of each kind the scene reader has to fill: a number, a string, a
// list of vectors, an object reference, a component reference, a template reference and a property
// behind a setter. The two counters record what the engine did to it, so a test can tell one call
// from two.
struct Gauge : Component {
    float speed = 1;
    std::string label;
    std::vector<Vec3> points;
    // In the JSON these three are all plain strings. "B/Child" is looked up as an object, "B" as
    // an object whose Gauge is then taken, and "Egg" as a template name, so the member's type
    // decides how the string is read.
    ObjectRef target;
    Ref<Gauge> peer;
    TemplateRef shot;
    int value = 0;
    // Counts setter calls. The value alone could not show a double call, since setting 4 twice
    // leaves 40 both times.
    int sets = 0;
    // A count rather than a flag, so that a second wake of an object that survives a scene change
    // would show.
    int awakes = 0;
    int Value() const { return value; }
    void set_Value(int v) {
        value = v * 10;  // the setter, not a plain store, must run
        ++sets;
    }
    void awake() override { ++awakes; }
    // The strings given here are the keys that scene files use and that error messages repeat. The
    // counters are not registered, so a file cannot set them.
    static void reflect(TypeBuilder<Gauge>& t) {
        t.field("speed", &Gauge::speed);
        t.field("label", &Gauge::label);
        t.field("points", &Gauge::points);
        t.field("target", &Gauge::target);
        t.field("peer", &Gauge::peer);
        t.field("shot", &Gauge::shot);
        t.property("Value", &Gauge::Value, &Gauge::set_Value);
    }
};

// Gives each test its own temporary content folder, a headless engine that reads from it, and a
// list of the error lines logged meanwhile.
class ScenesTest : public ::testing::Test {
protected:
    // The type is registered and the log sink set before the engine is made, so errors logged
    // while it starts are collected too. If the ASSERT on the folder fails, googletest skips the
    // test body but still runs TearDown.
    void SetUp() override {
        register_type<Gauge>("SceneGauge");
        set_log_sink([this](LogLevel level, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
        std::string tmpl = (fs::temp_directory_path() / "henstorm-scenes-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and tmpl holds
        // the real folder name afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        temp = tmpl;
        content = temp / "content";
        fs::create_directories(content / "scenes");
        fs::create_directories(content / "templates");
        engine = headless::make_engine();
        engine->scenes().set_folder(content.string());
    }
    void TearDown() override {
        // The engine goes first, while the sink is still set, so lines logged during its
        // destruction have somewhere to go. The sink captures this and must be removed before the
        // fixture itself is destroyed.
        engine.reset();
        set_log_sink(nullptr);
        std::error_code ec;
        // The error_code overload reports a file system failure through ec instead of throwing out
        // of TearDown.
        fs::remove_all(temp, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line loads it. An existing file is replaced, which the loop over broken scenes relies
    // on. The parent folder must exist already; SetUp makes scenes and templates.
    void write(const std::string& rel, const std::string& text) { std::ofstream(content / rel) << text; }
    // Runs n frames of 1/60 s. Requested scene changes and asynchronous loads move on inside these
    // frames, so a test chooses here how far they get.
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0f / 60);
    }
    // Gives null when there is no object at the path, so a test can assert on the result before it
    // uses it.
    Gauge* gauge(std::string_view path) const {
        SceneObject* o = engine->find_path(path);
        return o ? o->get<Gauge>() : nullptr;
    }
    Scenes& scenes() { return engine->scenes(); }

    fs::path temp, content;
    std::unique_ptr<Engine> engine;
    std::vector<std::string> errors;
};

TEST_F(ScenesTest, FieldsPropertiesAndForwardReferencesAreReadStagedThenGoLiveTogether) {
    // A names "B/Child" and "B" before B has been read, so references can be settled only once all
    // the objects exist. The layer is written once as a number and once as a name.
    StagedScene s = scenes().read_text(R"({"objects": [
        {"name": "A", "tag": "enemy", "layer": 3, "position": [1, 2, 0], "rotation": 90, "scale": [2, 3],
         "components": [{"type": "SceneGauge", "speed": 2.5, "label": "hi", "Value": 4,
                         "points": [[1, 2, 3], [4, 5]], "target": "B/Child", "peer": "B"}]},
        {"name": "B", "shown": false, "layer": "Shots", "components": [{"type": "SceneGauge", "target": "A"}],
         "children": [{"name": "Child"}]}
    ]})");
    // The error text is printed on failure. This has to be an ASSERT because the lines below index
    // into the roots.
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.roots.size(), 2u);
    SceneObject& a = *s.roots[0];
    SceneObject& b = *s.roots[1];
    auto* ga = a.get<Gauge>();
    ASSERT_NE(ga, nullptr);
    EXPECT_FLOAT_EQ(ga->speed, 2.5f);
    EXPECT_EQ(ga->label, "hi");
    // The file says 4 and the setter stores 4 * 10 = 40. A plain store would leave 4, and a second
    // setter call would make the next check fail.
    EXPECT_EQ(ga->value, 40);
    EXPECT_EQ(ga->sets, 1);
    ASSERT_EQ(ga->points.size(), 2u);
    // The second point was written as [4, 5]; the missing third number becomes 0.
    EXPECT_EQ(ga->points[1], Vec3(4, 5, 0));
    EXPECT_EQ(ga->target.get(), b.find_child("Child"));  // a reference to an object defined later
    // The path "B" names an object, but the member is a reference to a Gauge, so it leads to the
    // Gauge on that object.
    EXPECT_EQ(ga->peer.get(), b.get<Gauge>());
    EXPECT_EQ(b.get<Gauge>()->target.get(), &a);
    EXPECT_EQ(a.tag(), "enemy");
    EXPECT_EQ(a.layer(), 3);
    // B's layer was given by name, so it must end up with the number that the contacts keep for
    // that name.
    EXPECT_EQ(b.layer(), engine->contacts().layer_id("Shots"));
    EXPECT_EQ(a.local_position(), Vec3(1, 2, 0));
    EXPECT_FLOAT_EQ(a.local_rotation(), 90);
    EXPECT_EQ(a.local_scale(), Vec3(2, 3, 1));  // a flat scale keeps depth 1
    EXPECT_FALSE(b.shown_self());

    // Staged: no hooks yet, and no look-up finds the objects.
    EXPECT_EQ(ga->awakes, 0);
    EXPECT_EQ(engine->find("A"), nullptr);
    // Activation brings these same objects to life instead of copying them: a, b and ga stay
    // valid, and the look-up below finds &a itself.
    engine->activate_staged(s.roots);
    EXPECT_EQ(ga->awakes, 1);
    EXPECT_EQ(engine->find("A"), &a);
    EXPECT_TRUE(engine->any_with_tag("enemy"));
    EXPECT_EQ(b.get<Gauge>()->awakes, 0);  // hidden objects do not wake
}

// Goes from files to prototypes to copies. The templates are loaded and their prototypes
// inspected, one is spawned straight from the pool, and then a scene places an instance with
// overrides. At each stage the references must point inside the copy they belong to.
TEST_F(ScenesTest, TemplatesReferToEachOtherAndInstancesTakeOverrides) {
    // "AFlock" holds an instance of "Chicken", which is read after it; "Chicken" names "Egg",
    // read later still. References inside a template are relative to its root.
    write("templates/AFlock.json", R"({"name": "Flock", "children": [
        {"template": "Chicken", "name": "Lead", "position": [0, 1, 0]}]})");
    write("templates/Chicken.json", R"({"name": "Chicken", "tag": "enemy",
        "components": [{"type": "SceneGauge", "speed": 3, "target": "Body/Beak", "shot": "Egg"}],
        "children": [{"name": "Body", "components": [{"type": "SceneGauge", "target": "", "label": "body"}],
                      "children": [{"name": "Beak"}]}]})");
    write("templates/Egg.json", R"({"components": [{"type": "SceneGauge", "speed": 7}]})");
    // Overrides are keyed by the path inside the instance, then by component type, then by field.
    // The key "Body" is relative to the instance, whereas the reference "House" given as a value
    // there is looked up in the whole scene.
    write("scenes/Level1.json", R"({"objects": [
        {"name": "House", "components": [{"type": "SceneGauge", "target": "House/Hen/Body"}], "children": [
            {"template": "Chicken", "name": "Hen", "position": [2, 0, 0], "tag": "boss",
             "overrides": {"": {"SceneGauge": {"speed": 9, "Value": 2}},
                           "Body": {"SceneGauge": {"label": "plump", "peer": "House"}}}}]}]})");
    // On failure the first logged error is printed; the check for an empty list keeps errors[0]
    // valid.
    ASSERT_TRUE(scenes().load_templates()) << (errors.empty() ? "" : errors[0]);

    const Template* egg = engine->pool().find("Egg");
    const Template* chicken = engine->pool().find("Chicken");
    // Both templates and the prototype are checked together because the lines below dereference
    // them.
    ASSERT_TRUE(egg && chicken && chicken->prototype);
    EXPECT_EQ(egg->prototype->name(), "Egg");  // a root without a name takes the file's
    auto* proto = chicken->prototype->get<Gauge>();
    // Comparing addresses shows that the reference leads to the pool's own Egg entry and not to
    // another one read from the same file.
    EXPECT_EQ(proto->shot.tmpl, egg);
    EXPECT_EQ(proto->target.get(), chicken->prototype->find_child("Body/Beak"));
    EXPECT_EQ(chicken->prototype->find_child("Body")->get<Gauge>()->target.get(), chicken->prototype);

    // The nested instance inside a template copies the finished Chicken, references and all.
    SceneObject& flock = engine->pool().spawn(*engine->pool().find("AFlock"), {0, 0, 0});
    SceneObject* lead = flock.find_child("Lead");
    ASSERT_NE(lead, nullptr);
    EXPECT_FLOAT_EQ(lead->get<Gauge>()->speed, 3);
    // The copied reference must lead to Lead's own Beak. If the copy kept the pointer as it was,
    // it would still lead into the Chicken prototype.
    EXPECT_EQ(lead->get<Gauge>()->target.get(), lead->find_child("Body/Beak"));
    EXPECT_EQ(lead->local_position(), Vec3(0, 1, 0));

    ASSERT_TRUE(scenes().load_now("Level1")) << scenes().last_error();
    SceneObject* hen = engine->find_path("House/Hen");
    ASSERT_NE(hen, nullptr);
    auto* g = hen->get<Gauge>();
    // The override's 9 replaces the template's 3. Value goes through the setter as it does in a
    // plain component, so 2 becomes 20. The shot was not overridden and keeps what the template
    // gave it.
    EXPECT_FLOAT_EQ(g->speed, 9);
    EXPECT_EQ(g->value, 20);
    EXPECT_EQ(g->shot.tmpl, egg);
    EXPECT_EQ(g->target.get(), hen->find_child("Body/Beak"));  // the copy's own child, not the prototype's
    EXPECT_EQ(hen->tag(), "boss");
    EXPECT_EQ(hen->position(), Vec3(2, 0, 0));
    auto* body = gauge("House/Hen/Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->label, "plump");
    EXPECT_EQ(body->peer.get(), gauge("House"));
    // The override of Body sets label and peer; its target is left alone and must still be moved
    // over from the prototype's root to this copy's root.
    EXPECT_EQ(body->target.get(), hen);
    // The scene's own path "House/Hen/Body" leads into an instance, so it can be found only after
    // the template has been copied into the scene.
    EXPECT_EQ(gauge("House")->target.get(), hen->find_child("Body"));
    EXPECT_FLOAT_EQ(proto->speed, 3);  // overrides change the copy only
    EXPECT_EQ(g->awakes, 1);
}

TEST_F(ScenesTest, SceneNamesMatchWithoutRegardToCase) {
    write("scenes/Map_Level.json", R"({"objects": [{"name": "Map"}]})");
    write("scenes/Main.json", R"({"objects": []})");
    // The names come back without their extension and in order, although Map_Level was written
    // first.
    EXPECT_EQ(scenes().names(), (std::vector<std::string>{"Main", "Map_Level"}));
    EXPECT_EQ(scenes().resolve("Map_level"), "Map_Level");
    EXPECT_EQ(scenes().resolve("MAIN"), "Main");
    // "Map" is the start of Map_Level and also the name of an object in it, but neither counts:
    // the whole scene name has to match.
    EXPECT_EQ(scenes().resolve("Map"), "");
    ASSERT_TRUE(scenes().load_now("map_LEVEL"));
    // The current scene is reported as the file spells it, not as the caller did.
    EXPECT_EQ(scenes().current(), "Map_Level");
    EXPECT_NE(engine->find("Map"), nullptr);
}

TEST_F(ScenesTest, AStagedSceneIsReadButNeverLiveAndLeavesTheCurrentOneAlone) {
    write("scenes/Main.json", R"({"objects": [{"name": "Menu", "components": [{"type": "SceneGauge"}]}]})");
    write("scenes/Loading.json", R"({"objects": [
        {"name": "Bar", "components": [{"type": "SceneGauge", "speed": 4}],
         "children": [{"name": "Fill", "components": [{"type": "SceneGauge"}]}]}]})");
    write("scenes/Broken.json", R"({"objects": [{"name": "Bar", "components": [{"type": "NoSuchType"}]}]})");
    ASSERT_TRUE(scenes().load_now("Main"));

    // The request is in lower case, so staging matches names as loading does.
    StagedScene staged = scenes().stage("loading");
    ASSERT_TRUE(staged.ok()) << staged.error;
    ASSERT_EQ(staged.roots.size(), 1u);
    SceneObject& bar = *staged.roots[0];
    ASSERT_NE(bar.get<Gauge>(), nullptr);
    EXPECT_EQ(bar.get<Gauge>()->speed, 4);
    ASSERT_EQ(bar.children().size(), 1u);
    // Frames are run so that a staged object wrongly joined to the live ones would get its chance
    // to wake.
    frames(2);
    EXPECT_FALSE(bar.active());
    EXPECT_EQ(bar.get<Gauge>()->awakes, 0);  // no hook runs on a staged object
    EXPECT_EQ(engine->find("Bar"), nullptr);
    EXPECT_EQ(scenes().current(), "Main");
    EXPECT_NE(engine->find("Menu"), nullptr);
    // The reference is taken while the object exists; once its root is destroyed, bar dangles and
    // the reference alone can still be asked.
    ObjectRef gone = bar.ref();
    // Staged roots were never handed to the engine as a scene, so the test destroys them itself.
    for (SceneObject* o : staged.roots) engine->destroy_now(*o);
    EXPECT_FALSE(gone);

    // One name has no file and the other has a file that names an unknown component type. Both
    // must come back with no roots, which leaves the caller nothing to destroy.
    for (const char* name : {"Nowhere", "Broken"}) {
        SCOPED_TRACE(name);
        StagedScene failed = scenes().stage(name);
        EXPECT_FALSE(failed.ok());
        EXPECT_TRUE(failed.roots.empty());
        EXPECT_EQ(scenes().current(), "Main");
    }
}

TEST_F(ScenesTest, SceneChangeWaitsForTheNextFrameAndPersistentObjectsSurvive) {
    write("scenes/Main.json", R"({"objects": [
        {"name": "SoundManager", "persistent": true, "components": [{"type": "SceneGauge"}]},
        {"name": "Menu", "components": [{"type": "SceneGauge"}]}]})");
    write("scenes/Level1.json", R"({"objects": [{"name": "GameManager"}]})");
    ASSERT_TRUE(scenes().load_now("Main"));
    // References are kept instead of pointers because Menu is destroyed by the scene change, and a
    // reference can be tested after that.
    ObjectRef keeper = engine->find("SoundManager")->ref();
    ObjectRef menu = engine->find("Menu")->ref();
    frames(2);

    // Unlike load_now, which has switched scenes by the time it returns, load makes a request and
    // leaves the current scene running.
    scenes().load("level1");
    EXPECT_EQ(scenes().current(), "Main");  // takes effect at the next frame's first step
    EXPECT_TRUE(menu);
    frames(1);
    EXPECT_EQ(scenes().current(), "Level1");
    EXPECT_FALSE(menu);
    ASSERT_TRUE(keeper);
    EXPECT_TRUE(keeper->active());
    // Surviving the change must not wake the object again, so the count is still the 1 from its
    // first scene.
    EXPECT_EQ(keeper->get<Gauge>()->awakes, 1);
    EXPECT_NE(engine->find("GameManager"), nullptr);
}

TEST_F(ScenesTest, AsyncLoadRisesHoldsAtNinetyAndActivatesOnceAllowed) {
    write("scenes/Loading.json", R"({"objects": [{"name": "Bar"}]})");
    write("scenes/Level2.json", R"({"objects": [
        {"name": "A", "children": [{"name": "A1"}, {"name": "A2"}]}, {"name": "B"}]})");
    ASSERT_TRUE(scenes().load_now("Loading"));
    // With one object a frame, the four objects A, A1, A2 and B are spread over several frames,
    // which gives the progress some steps to show.
    scenes().set_objects_per_frame(1);
    AsyncLoad& load = scenes().load_async("level2");
    // Cleared before the first frame runs, so the load cannot activate before the test has watched
    // it wait.
    load.allow_activation = false;
    EXPECT_EQ(load.progress(), 0.0f);
    EXPECT_TRUE(scenes().loading());

    std::vector<float> seen;
    // The limit of 20 frames turns a stalled load into a failed check instead of an endless loop.
    // The exact comparison with 0.9f is meant: a waiting load has to report that very value.
    for (int i = 0; i < 20 && load.progress() != 0.9f; ++i) {
        frames(1);
        seen.push_back(load.progress());
        EXPECT_EQ(engine->find("A"), nullptr);  // nothing of the new scene is live while it loads
    }
    ASSERT_EQ(seen.back(), 0.9f);
    ASSERT_GE(seen.size(), 3u);  // parsing, then objects and fields a slice at a time
    // Progress must rise on each frame, and 0.9 may appear only as the last value, so a loading
    // screen never shows a load as ready too soon.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]);
        if (i + 1 < seen.size()) {
            EXPECT_LT(seen[i], 0.9f);
        }
    }
    // More frames change nothing while activation is withheld: the old scene stays live and the
    // load is neither done nor failed.
    frames(3);
    EXPECT_EQ(load.progress(), 0.9f);  // held
    EXPECT_FALSE(load.done());
    EXPECT_TRUE(scenes().loading());
    EXPECT_EQ(scenes().current(), "Loading");
    EXPECT_NE(engine->find("Bar"), nullptr);

    load.allow_activation = true;
    // One frame is enough once activation is allowed. It swaps the scenes, and Bar goes because it
    // was not marked persistent.
    frames(1);
    EXPECT_FALSE(scenes().loading());
    EXPECT_TRUE(load.done());
    EXPECT_EQ(load.progress(), 1.0f);
    EXPECT_FALSE(load.failed());
    EXPECT_EQ(scenes().current(), "Level2");
    EXPECT_NE(engine->find("A/A2"), nullptr);
    EXPECT_EQ(engine->find("Bar"), nullptr);
}

TEST_F(ScenesTest, ALaterRequestReplacesAPendingAsyncLoad) {
    write("scenes/Main.json", R"({"objects": [{"name": "Menu"}]})");
    write("scenes/Level1.json", R"({"objects": [{"name": "GameManager"}]})");
    // Counted before the load starts, so the later comparison includes the objects that the load
    // stages.
    std::size_t before = engine->live_object_count();
    AsyncLoad& first = scenes().load_async("Level1");
    first.allow_activation = false;
    frames(3);
    EXPECT_EQ(first.progress(), 0.9f);
    scenes().load("Main");
    // The replaced load can still be asked, and it reports failure at the new request without
    // waiting for a frame. Its staged objects are gone at the same moment, as the next line
    // checks.
    EXPECT_TRUE(first.failed());
    EXPECT_EQ(engine->live_object_count(), before);  // the staged objects are gone
    frames(1);
    EXPECT_EQ(scenes().current(), "Main");
    EXPECT_EQ(engine->find("GameManager"), nullptr);
}

// Each broken scene: the message that must name file, object and field.
struct BadScene {
    // Shown by SCOPED_TRACE, so a failed check tells which row it came from.
    const char* label;
    const char* text;
    // The start of the expected error, not the whole of it, because the JSON parser may add its
    // own details after "malformed JSON".
    const char* message;
};

TEST_F(ScenesTest, EveryErrorNamesFileObjectAndFieldAndLeavesTheSceneAlone) {
    // Chick serves the override rows, which need an instance with a child. Main is the scene that
    // must outlive each failed load.
    write("templates/Chick.json", R"({"components": [{"type": "SceneGauge"}], "children": [
        {"name": "Body", "components": [{"type": "SceneGauge"}]}]})");
    write("scenes/Main.json", R"({"objects": [{"name": "Menu", "components": [{"type": "SceneGauge"}]}]})");
    ASSERT_TRUE(scenes().load_now("Main"));
    // The brackets balance, so depth is the one thing wrong with this text: 5000 levels against
    // the 256 in the message. It is a named variable because the table below keeps a bare pointer
    // to its characters.
    const std::string deep = R"({"objects": [{"name": "G", "components": [{"type": "SceneGauge", "speed": )" +
                             std::string(5000, '[') + std::string(5000, ']') + "}]}]}";
    // A message goes from file to object path to field. The ranges differ by type: 2147483648 is
    // one more than the largest 32-bit int, 1e39 fits a double but not a float, whose limit is
    // about 3.4e38, and 1e400 fits neither, so the parser itself refuses it. In override errors
    // the path goes on into the instance, as in C/Body.
    const BadScene cases[] = {
        {"nested deeply", deep.c_str(), "content/scenes/Bad.json: malformed JSON: nested deeper than 256 levels"},
        {"malformed", R"({"objects": [{"name": "A"})", "content/scenes/Bad.json: malformed JSON"},
        {"not a scene", R"([1, 2])", "content/scenes/Bad.json: a scene file is an object"},
        {"unknown type", R"({"objects": [{"name": "GameManager", "children": [{"name": "Canvas",
             "components": [{"type": "Nope"}]}]}]})",
         "content/scenes/Bad.json: GameManager/Canvas: unknown component type 'Nope'"},
        {"unknown field", R"({"objects": [{"name": "GameManager", "children": [{"name": "Canvas",
             "components": [{"type": "SceneGauge", "sped": 1}]}]}]})",
         "content/scenes/Bad.json: GameManager/Canvas: SceneGauge has no field or property 'sped'"},
        {"bad path", R"({"objects": [{"name": "GameManager", "children": [{"name": "Canvas",
             "components": [{"type": "SceneGauge", "target": "Canvas/Scor"}]}]}]})",
         "content/scenes/Bad.json: GameManager/Canvas: SceneGauge.target: no object at path 'Canvas/Scor'"},
        {"wrong value type", R"({"objects": [{"name": "GameManager", "children": [{"name": "Canvas",
             "components": [{"type": "SceneGauge", "speed": "fast"}]}]}]})",
         "content/scenes/Bad.json: GameManager/Canvas: SceneGauge.speed: expected a number"},
        {"wrong property type",
         R"({"objects": [{"name": "G", "components": [{"type": "SceneGauge", "Value": []}]}]})",
         "content/scenes/Bad.json: G: SceneGauge.Value: expected a number"},
        {"integer out of range",
         R"({"objects": [{"name": "G", "components": [{"type": "SceneGauge", "Value": 1e300}]}]})",
         "content/scenes/Bad.json: G: SceneGauge.Value: 1e+300 is out of range"},
        {"integer just past its range",
         R"({"objects": [{"name": "G", "components": [{"type": "SceneGauge", "Value": 2147483648}]}]})",
         "content/scenes/Bad.json: G: SceneGauge.Value: 2147483648 is out of range"},
        {"float out of range",
         R"({"objects": [{"name": "G", "components": [{"type": "SceneGauge", "speed": -1e39}]}]})",
         "content/scenes/Bad.json: G: SceneGauge.speed: -1e+39 is out of range"},
        {"transform out of range", R"({"objects": [{"name": "G", "position": [0, 1e39]}]})",
         "content/scenes/Bad.json: G: position: 1e+39 is out of range"},
        {"number beyond a double", R"({"objects": [{"name": "G", "position": [0, 1e400]}]})",
         "content/scenes/Bad.json: malformed JSON"},
        {"bad transform", R"({"objects": [{"name": "G", "position": "up"}]})",
         "content/scenes/Bad.json: G: position: expected [x, y, z]"},
        {"unknown key", R"({"objects": [{"name": "G", "colour": 1}]})",
         "content/scenes/Bad.json: G: unknown key 'colour'"},
        {"unknown template",
         R"({"objects": [{"name": "W", "children": [{"template": "Chikc", "name": "C"}]}]})",
         "content/scenes/Bad.json: W/C: no template named 'Chikc'"},
        {"override field", R"({"objects": [{"template": "Chick", "name": "C",
             "overrides": {"Body": {"SceneGauge": {"speed": "x"}}}}]})",
         "content/scenes/Bad.json: C/Body: SceneGauge.speed: expected a number"},
        {"override path", R"({"objects": [{"template": "Chick", "name": "C",
             "overrides": {"Bdy": {"SceneGauge": {"speed": 1}}}}]})",
         "content/scenes/Bad.json: C: overrides: no object at 'Bdy'"},
        {"override type", R"({"objects": [{"template": "Chick", "name": "C",
             "overrides": {"": {"Nope": {"speed": 1}}}}]})",
         "content/scenes/Bad.json: C: unknown component type 'Nope'"},
    };
    ObjectRef menu = engine->find("Menu")->ref();
    // The baseline for each row. A failed load that left even one object behind would raise the
    // count.
    std::size_t objects = engine->live_object_count();
    for (const BadScene& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row replaces the same file, so the loader has to read it afresh on every load.
        write("scenes/Bad.json", c.text);
        // Cleared for each row, so that the check below can demand exactly one logged line for one
        // failed load.
        errors.clear();
        std::string error;
        EXPECT_FALSE(scenes().load_now("Bad", &error));
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(scenes().last_error(), error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], error);                      // logged as well as returned
        EXPECT_EQ(engine->live_object_count(), objects);  // nothing of the failed load stays

        // The same file goes through the asynchronous path. Four frames are enough for it to fail,
        // and it must end with the same text as the immediate load, failed but not done.
        AsyncLoad& load = scenes().load_async("Bad");
        frames(4);
        EXPECT_TRUE(load.failed());
        EXPECT_FALSE(load.done());
        EXPECT_EQ(load.error(), error);
        EXPECT_EQ(engine->live_object_count(), objects);

        // A plain request returns nothing, so its failure is read from last_error after the frame
        // that tried it. Main must still be current and Menu still active.
        scenes().load("Bad");
        frames(1);
        EXPECT_EQ(scenes().last_error(), error);
        EXPECT_EQ(scenes().current(), "Main");
        EXPECT_TRUE(menu && menu->active());
    }

    std::string error;
    EXPECT_FALSE(scenes().load_now("Nowhere", &error));
    EXPECT_NE(error.find("no scene named 'Nowhere'"), std::string::npos) << error;
    // With no file to read, the asynchronous load has failed as soon as it is returned, before a
    // frame runs.
    EXPECT_TRUE(scenes().load_async("Nowhere").failed());
    scenes().load("Nowhere");
    frames(1);
    EXPECT_EQ(scenes().current(), "Main");
    EXPECT_TRUE(menu);
}

TEST_F(ScenesTest, BrokenTemplatesAreReportedAndNeverCrashASpawn) {
    // The child is named Muzzle, so the path "Gun/Muzle" finds nothing and the whole template
    // fails to load.
    write("templates/Ship.json",
          R"({"name": "Ship", "children": [{"name": "Gun", "children": [{"name": "Muzzle"}]}],
        "components": [{"type": "SceneGauge", "target": "Gun/Muzle"}]})");
    // These two templates hold each other. Expanding them without noticing the circle would never
    // end.
    write("templates/Loop1.json", R"({"children": [{"template": "Loop2", "name": "Inner"}]})");
    write("templates/Loop2.json", R"({"children": [{"template": "Loop1", "name": "Inner"}]})");
    write("templates/Good.json", R"({"components": [{"type": "SceneGauge", "shot": "Ship"}]})");
    EXPECT_FALSE(scenes().load_templates());
    // Looks for the text in the collected error lines, because this one loading pass logs several
    // and their order does not matter here.
    auto logged = [&](const std::string& text) {
        for (auto& e : errors)
            if (e.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(
        logged("content/templates/Ship.json: Ship: SceneGauge.target: no object at path 'Gun/Muzle'"));
    EXPECT_TRUE(logged("contains itself"));
    EXPECT_FALSE(scenes().load_templates());  // read once: the same answer, no second reading

    // The pool still has an entry for Ship after its file failed, so a reference to it has
    // something to point at.
    const Template* ship = engine->pool().find("Ship");
    ASSERT_NE(ship, nullptr);
    SceneObject& copy = engine->pool().spawn(*ship, {0, 0, 0});  // an empty stand-in
    EXPECT_TRUE(copy.components().empty());
    const Template* good = engine->pool().find("Good");
    ASSERT_TRUE(good && good->prototype);
    // Good refers to a broken template and still loads, because a template reference needs the
    // entry and not its contents.
    EXPECT_EQ(good->prototype->get<Gauge>()->shot.tmpl, ship);

    write("scenes/Fleet.json", R"({"objects": [{"template": "Ship", "name": "S"}]})");
    std::string error;
    // Placing a broken template in a scene is an error, whereas the spawn above gave an empty
    // object. The message names the instance S and the template it wanted.
    EXPECT_FALSE(scenes().load_now("Fleet", &error));
    EXPECT_EQ(error, "content/scenes/Fleet.json: S: template 'Ship' did not load");
}

// A plain TEST without the fixture, so the scenes keep the content folder they start with instead
// of a temporary one.
TEST(ShippedScenes, EmptyLoads) {
    register_game_types();  // the shipped templates are read first and use the game's types
    auto engine = headless::make_engine();
    std::string error;
    ASSERT_TRUE(engine->scenes().load_now("Empty", &error)) << error;
    EXPECT_EQ(engine->scenes().current(), "Empty");
}

}  // namespace
}  // namespace hs
