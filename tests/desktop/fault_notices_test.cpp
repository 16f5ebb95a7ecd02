/*
 * Checks that a store that cannot save and a scene that cannot load reach the player as an
 * on-screen notice. Each test breaks real files in a temporary folder, passes the real preferences
 * or scene loader to the notice's update, and reads the result from the overlay. Time is set by
 * hand, so nothing waits.
 */
#include "backends/desktop/fault_notices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/text_table.h"

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;

// A data folder that is a file: nothing can be kept, and the player is told so once, in the
// language chosen when the notice shows (the store spoke before the switch).
TEST(StorageNotice, AStoreThatCannotSaveIsToldOnScreenOnce) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/henstorm-notice-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    // A plain file in the folder's place makes the path below it impossible to create, even for a
    // root user, whom read-only permissions would not stop.
    std::ofstream(dir / "data") << "a file where the data folder should be";
    // The failures are deliberate, so their log lines are dropped until the sink is reset at the
    // end.
    set_log_sink([](LogLevel, const std::string&) {});
    TextTable texts;
    ASSERT_TRUE(texts.load(std::string(HENSTORM_CONTENT_DIR) + "/strings"));
    struct Case {
        Language shown_in;
        const char* title;
    };
    for (const Case& c :
         {Case{Language::Chinese, "无法写入存档，本次进度不会保存"},
          Case{Language::English, "The save cannot be written: progress will not be kept this time"}}) {
        SCOPED_TRACE(c.title);
        // The store opens under Chinese in both cases; in the English case, a title fixed at
        // opening would come out in the wrong language.
        texts.set_language(Language::Chinese);
        Clock game;
        Overlay overlay(game, &texts);
        StorageNotice notice;
        Preferences prefs((dir / "data" / "prefs.db").string());
        EXPECT_EQ(prefs.notice_key(), "save.read_only");
        texts.set_language(c.shown_in);
        notice.update(prefs, overlay);
        EXPECT_TRUE(overlay.notice.shown);
        EXPECT_EQ(overlay.notice.title, c.title);
        EXPECT_EQ(overlay.notice.detail, prefs.path());
        EXPECT_FALSE(overlay.covering()) << "the notice leaves the game playable";

        // One second past the notice's duration, so the next overlay update has to hide it.
        game.unscaled_time = StorageNotice::kSeconds + 1;
        overlay.update(overlay.clock.now());
        EXPECT_FALSE(overlay.notice.shown);
        // A further write to the same broken store gives the notice a reason to return, which it
        // must not take.
        prefs.set_int("GOLD", 5);
        prefs.commit();
        notice.update(prefs, overlay);
        EXPECT_FALSE(overlay.notice.shown) << "once, not every frame";
    }
    {
        // The counterpart: a store with a usable path raises no notice.
        Clock game;
        Overlay overlay(game, &texts);
        StorageNotice notice;
        Preferences fine((dir / "fine.db").string());
        notice.update(fine, overlay);
        EXPECT_FALSE(overlay.notice.shown);
    }
    set_log_sink(nullptr);
    fs::remove_all(dir);
}

// A scene that cannot be read (the level map cut short, say) is told on screen, naming the file,
// each time it is asked for.
TEST(ContentNotice, ABrokenSceneIsToldOnScreenNamingItsFile) {
    char name[] = "/tmp/henstorm-notice-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    fs::create_directories(dir / "content" / "scenes");
    // The JSON stops inside a string, so the file exists but cannot be parsed.
    std::ofstream(dir / "content" / "scenes" / "Map_Level.json") << R"({"objects": [{"name": "Ma)";
    set_log_sink([](LogLevel, const std::string&) {});
    {
        auto engine = headless::make_engine();
        engine->scenes().set_folder((dir / "content").string());
        Overlay overlay(engine->time, &engine->texts());
        ContentNotice notice;
        // Before any load has been tried there is nothing to report.
        notice.update(engine->scenes(), overlay);
        EXPECT_FALSE(overlay.notice.shown);
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Hiding first means a notice seen after the second attempt comes from that attempt
            // and is not left over from the first.
            overlay.notice.hide();
            EXPECT_FALSE(engine->scenes().load_now("Map_Level"));
            notice.update(engine->scenes(), overlay);
            EXPECT_TRUE(overlay.notice.shown);
            EXPECT_EQ(overlay.notice.title, "内容文件损坏");
            // Only the end of the path is matched, since the temporary folder's name differs on
            // each run.
            EXPECT_NE(overlay.notice.detail.find("content/scenes/Map_Level.json"), std::string::npos)
                << overlay.notice.detail;
        }
    }
    set_log_sink(nullptr);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs::desktop
