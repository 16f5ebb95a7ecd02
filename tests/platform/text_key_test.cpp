// A label with a key shows the key's text in the player's language, follows a switch, and gives
// way to a text the code sets; a key no table has shows as itself and is logged once.
#include <gtest/gtest.h>

#include <string>

#include "../support/ui_fixture.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/scene_reader.h"
#include "platform/text_table.h"
#include "platform/ui.h"

namespace hs {
namespace {

// The tests count on the fixture's engine starting in Chinese: the second test reads "返回" without
// having set a language.
class TextKeyTest : public testing::UiTest {
protected:
    // Puts a new object with a Text under the canvas on each call, so labels made in one test
    // don't share a component. The key is set here but the text is not read, which leaves the
    // first lookup to the test.
    Text& label(const std::string& key) {
        SceneObject& o = engine->create("Label", &canvas());
        Text& t = *o.add<Text>();
        t.set_key(key);
        return t;
    }
};

TEST_F(TextKeyTest, ShowsTheLanguagesTextAndFollowsASwitch) {
    struct Case {
        const char* key;
        const char* chinese;
        const char* english;
    };
    for (Case c : {Case{"menu.start", "开始游戏", "Play"}, Case{"boss.hen_tank", "母鸡坦克", "Hen Tank"},
                   Case{"map.world_2", "世界 2 · 羽毛星带", "World 2 · Feather Belt"}}) {
        SCOPED_TRACE(c.key);
        engine->set_language(Language::Chinese);
        Text& t = label(c.key);
        EXPECT_EQ(t.text(), c.chinese);
        EXPECT_EQ(get_member(t, "text"), c.chinese) << "the driver's get reads what is shown";

        // The baseline is taken after the text has been read, so the work of that first read can't
        // be mistaken for a change.
        const uint32_t shown = t.revision();
        EXPECT_EQ(t.revision(), shown) << "nothing changed: the renderer's layout stays";
        engine->set_language(Language::English);
        // The revision is asked for before the text, so it must notice the switch by itself. If it
        // moved only once text() had run, a renderer that compares revisions first would keep the
        // old layout.
        EXPECT_GT(t.revision(), shown) << "the renderer learns that the text changed";
        EXPECT_EQ(t.text(), c.english);
        engine->set_language(Language::Chinese);
        EXPECT_EQ(t.text(), c.chinese);
    }
}

TEST_F(TextKeyTest, ANewKeyIsShownAtOnceAndCodeTakesTheLabelOver) {
    Text& t = label("common.back");
    EXPECT_EQ(t.text(), "返回");
    t.set_key("common.quit");
    EXPECT_EQ(t.text(), "退出");

    // Setting a text empties the key, and that is what cuts the label off from the tables: with no
    // key left, the switch below has nothing to look up.
    t.set_text("分数 : 120");
    EXPECT_TRUE(t.key().empty());
    engine->set_language(Language::English);
    EXPECT_EQ(t.text(), "分数 : 120") << "a switch never overwrites what the code wrote";
}

TEST_F(TextKeyTest, AKeyNoTableHasShowsItselfAndIsLoggedOnce) {
    Text& t = label("menu.no_such_text");
    // Read before the first text(), so the miss that call reports falls inside the count. The
    // total at the end must be one higher, after seven reads, five rounds of frames and a language
    // switch.
    const int faults = engine->texts().error_count();
    EXPECT_EQ(t.text(), "menu.no_such_text");
    for (int i = 0; i < 5; ++i) {
        frames();
        EXPECT_EQ(t.text(), "menu.no_such_text");
    }
    engine->set_language(Language::English);
    EXPECT_EQ(t.text(), "menu.no_such_text");
    EXPECT_EQ(engine->texts().error_count(), faults + 1);
}

// Scene files name the key; an empty text beside it (in either order) leaves it in place, and a
// template's label takes a key from an instance's overrides.
TEST_F(TextKeyTest, SceneFilesGiveLabelsTheirKeys) {
    // A has a key alone, B and C pair it with an empty text, and D has a plain text with no key,
    // so D must show "X 3" in both languages.
    const std::string scene = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "A", "components": [{"type": "Text", "key": "pause.title", "fontSize": 40}]},
        {"name": "B", "components": [{"type": "Text", "text": "", "key": "pause.shop"}]},
        {"name": "C", "components": [{"type": "Text", "key": "pause.resume", "text": ""}]},
        {"name": "D", "components": [{"type": "Text", "text": "X 3"}]}]}]})";
    SceneReader reader(*engine, "content/scenes/Test.json", SceneReader::Kind::Scene);
    ASSERT_TRUE(reader.build(scene)) << reader.error();
    // The built objects are handed to the engine here. This has to follow the check on build() and
    // come before the lookups by path.
    engine->activate_staged(reader.release());
    struct Case {
        const char* path;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {{"Canvas/A", "暂停", "Paused"},
                          {"Canvas/B", "商店", "Shop"},
                          {"Canvas/C", "继续游戏", "Resume"},
                          {"Canvas/D", "X 3", "X 3"}};
    // The same four labels are read in both passes, so the English pass also shows that labels
    // loaded from a scene follow a switch.
    for (Language language : {Language::Chinese, Language::English}) {
        engine->set_language(language);
        frames();
        for (const Case& c : cases)
            EXPECT_EQ(engine->find(c.path)->get<Text>()->text(), language == Language::English ? c.english : c.chinese)
                << c.path;
    }
}

}  // namespace
}  // namespace hs
