// The title over a replay being watched: the level as players know it, how the run ended and
// its score, in the language of the moment.
#include "replay/watch_title.h"

#include <gtest/gtest.h>

#include <string>

namespace replay {
namespace {

TEST(WatchTitle, NamesTheLevelAsPlayersKnowItInEitherLanguage) {
    hs::TextTable texts;
    ASSERT_TRUE(texts.load(std::string(HENSTORM_CONTENT_DIR) + "/strings"));
    struct Case {
        RunSummary run;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {{"Level1", "victory", 12000}, "回放 · 第1关 · 胜利 12000", "Replay · Level 1 · Victory 12000"},
        {{"Level32", "defeat", 0}, "回放 · 第32关 · 失败 0", "Replay · Level 32 · Defeat 0"},
        {{"Level40", "defeat", 4200}, "回放 · 无尽模式 · 失败 4200", "Replay · Endless · Defeat 4200"},
        {{"Level7", "unfinished", 350}, "回放 · 第7关 · 未完 350", "Replay · Level 7 · Stopped 350"},
        {{"Level7", "", 350}, "回放 · 第7关 · 未完 350", "Replay · Level 7 · Stopped 350"},
        // A scene the game does not number keeps its own name.
        {{"Main", "victory", 1}, "回放 · Main · 胜利 1", "Replay · Main · Victory 1"},
    };
    WatchTitle title;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.level + " " + c.run.result);
        texts.set_language(hs::Language::Chinese);
        EXPECT_EQ(title.text(texts, c.run), c.chinese);
        texts.set_language(hs::Language::English);
        EXPECT_EQ(title.text(texts, c.run), c.english);
    }
}

TEST(WatchTitle, LevelNumbersComeOnlyFromLevelAndADecimalNumber) {
    struct Case {
        const char* scene;
        int number;
    };
    for (const Case& c : {Case{"Level1", 1}, Case{"Level40", 40}, Case{"Level", 0}, Case{"Level0", 0},
                          Case{"Level04", 0}, Case{"Level-3", 0}, Case{"Level3a", 0}, Case{"level3", 0},
                          Case{"Map_Level", 0}, Case{"", 0}, Case{"Level99999999999", 0}})
        EXPECT_EQ(level_number(c.scene), c.number) << c.scene;
}

}  // namespace
}  // namespace replay
