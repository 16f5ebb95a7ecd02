// Compact entries in scene files: an expander's objects are built as if written out, its
// output may hold further compact entries, it sees where it stands, it reads data files
// from the content folder only, and every fault names the file and the entry.
#include "platform/scene_expand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/scene_reader.h"
#include "platform/scenes.h"

namespace hs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SceneExpandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "Pair": two objects named after the entry; "Nest": a holder whose child is a Pair;
        // "Data": one object named by a value read from a data file; "Broken": throws.
        register_scene_expander("Pair", [this](const json& e, ExpandContext& ctx) {
            seen_parents.push_back(ctx.parent_path());
            const std::string n = e.at("name").get<std::string>();
            return json::array({{{"name", n + "A"}}, {{"name", n + "B"}, {"shown", false}}});
        });
        register_scene_expander("Nest", [](const json&, ExpandContext&) {
            return json{{"name", "Holder"}, {"children", {{{"expand", "Pair"}, {"name", "Inner"}}}}};
        });
        register_scene_expander("Data", [](const json& e, ExpandContext& ctx) {
            const json& d = ctx.data(e.at("file").get<std::string>());
            return json{{"name", d.at("name")}};
        });
        register_scene_expander("Broken", [](const json&, ExpandContext&) -> json {
            throw ExpandError("speed: expected a number");
        });
        // "Rows": `rows` objects made one part each; a row named in "fault" throws instead.
        register_scene_expander_in_parts("Rows", [](const json& e, ExpandContext&) HS_IN_PARTS
                                                     -> Steps<json> {
            json out = json::array();
            for (int k = 1; k <= e.at("rows").get<int>(); ++k) {
                if (e.value("fault", 0) == k) throw ExpandError("row " + std::to_string(k) + ": no chickens");
                out.push_back({{"name", "Row" + std::to_string(k)}});
                co_yield next_part;
            }
            co_return out;
        });
        std::string tmpl = (fs::temp_directory_path() / "henstorm-expand-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        temp = tmpl;
        fs::create_directories(temp / "content" / "levels");
        std::ofstream(temp / "content" / "levels" / "names.json") << R"({"name": "FromData"})";
        std::ofstream(temp / "secret.json") << R"({"name": "Outside"})";
        engine = headless::make_engine();
        engine->scenes().set_folder((temp / "content").string());
    }
    void TearDown() override {
        engine.reset();
        std::error_code ec;
        fs::remove_all(temp, ec);
    }
    StagedScene read(const std::string& text) { return engine->scenes().read_text(text, "Level9.json"); }

    fs::path temp;
    std::unique_ptr<Engine> engine;
    std::vector<std::string> seen_parents;
};

TEST_F(SceneExpandTest, ACompactEntryIsBuiltAsTheObjectsItStandsFor) {
    StagedScene s = read(R"({"objects": [
        {"name": "First"},
        {"expand": "Pair", "name": "Row"},
        {"name": "Box", "children": [{"expand": "Pair", "name": "Deep"}]},
        {"expand": "Nest"},
        {"expand": "Data", "file": "levels/names.json"}
    ]})");
    ASSERT_TRUE(s.ok()) << s.error;
    std::vector<std::string> names;
    for (SceneObject* o : s.roots) names.push_back(o->name());
    // Spliced in place, in order.
    EXPECT_EQ(names, (std::vector<std::string>{"First", "RowA", "RowB", "Box", "Holder", "FromData"}));
    EXPECT_FALSE(s.roots[2]->shown_self());
    SceneObject* box = s.roots[3];
    ASSERT_EQ(box->child_count(), 2);
    EXPECT_EQ(box->child(1)->name(), "DeepB");
    ASSERT_EQ(s.roots[4]->child_count(), 2);  // an expansion's own compact children expand too
    EXPECT_EQ(s.roots[4]->child(0)->name(), "InnerA");
    EXPECT_EQ(seen_parents, (std::vector<std::string>{"", "Box", "Holder"}));
    for (SceneObject* o : s.roots) engine->destroy_now(*o);
}

TEST_F(SceneExpandTest, FaultsNameTheFileAndTheEntry) {
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {R"({"objects": [{"name": "Box", "children": [{"expand": "Nope", "name": "X"}]}]})",
         "Level9.json: Box/X: expand: no compact form named 'Nope'"},
        {R"({"objects": [{"expand": "Broken", "name": "W"}]})", "Level9.json: W: speed: expected a number"},
        {R"({"objects": [{"expand": 3}]})", "expand: expected the name of a compact form"},
        {R"({"objects": [{"expand": "Data", "file": "../secret.json"}]})",
         "is not a path inside the content folder"},
        {R"({"objects": [{"expand": "Data", "file": "/etc/hostname"}]})",
         "is not a path inside the content folder"},
        {R"({"objects": [{"expand": "Data", "file": "levels/missing.json"}]})", "cannot read data file"},
    };
    for (const Case& c : cases) {
        StagedScene s = read(c.scene);
        EXPECT_FALSE(s.ok()) << c.scene;
        EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
        EXPECT_TRUE(s.roots.empty());
    }
}

// A scene read in slices expands its compact entries a few parts a slice, before any object
// is made, into what one reading makes; a fault in a late part still names the entry.
TEST_F(SceneExpandTest, AnExpansionInPartsIsSpreadOverTheFirstSlices) {
    const std::string text = R"({"objects": [
        {"name": "First"},
        {"expand": "Rows", "rows": 100},
        {"name": "Box", "children": [{"expand": "Pair", "name": "Deep"}, {"expand": "Rows", "rows": 3}]}
    ]})";
    std::vector<std::string> once;
    {
        StagedScene s = read(text);
        ASSERT_TRUE(s.ok()) << s.error;
        for (SceneObject* o : s.roots) once.push_back(o->name());
        ASSERT_EQ(s.roots.back()->child_count(), 5);
        EXPECT_EQ(s.roots.back()->child(4)->name(), "Row3");
        for (SceneObject* o : s.roots) engine->destroy_now(*o);
    }
    ASSERT_EQ(once.size(), 102u);
    EXPECT_EQ(once[100], "Row100");

    SceneReader reader(*engine, "Level9.json", SceneReader::Kind::Scene);
    ASSERT_TRUE(reader.parse(text));
    int expanding = 0;
    while (!reader.created_all()) {
        if (reader.expanding()) {
            ++expanding;
            EXPECT_EQ(reader.created_count(), 0u);
        }
        ASSERT_TRUE(reader.create(1)) << reader.error();
    }
    ASSERT_TRUE(reader.read_fields());
    EXPECT_GT(expanding, 1);  // over a hundred parts, not all in one slice
    std::vector<std::string> sliced;
    for (SceneObject* o : reader.roots()) sliced.push_back(o->name());
    EXPECT_EQ(sliced, once);
    EXPECT_EQ(reader.roots().back()->child(1)->name(), "DeepB");
    reader.discard();

    const std::size_t before = engine->live_object_count();
    SceneReader faulty(*engine, "Level9.json", SceneReader::Kind::Scene);
    ASSERT_TRUE(
        faulty.parse(R"({"objects": [{"name": "A"}, {"expand": "Rows", "name": "W", "rows": 40, "fault": 30}]})"));
    while (!faulty.created_all() && faulty.create(1)) {
    }
    EXPECT_EQ(faulty.error(), "Level9.json: W: row 30: no chickens");
    EXPECT_TRUE(faulty.roots().empty());
    EXPECT_EQ(engine->live_object_count(), before);
}

}  // namespace
}  // namespace hs
