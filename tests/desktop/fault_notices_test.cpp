#include "backends/desktop/fault_notices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;

// A data folder that is a file: nothing can be kept, and the player is told so once.
TEST(StorageNotice, AStoreThatCannotSaveIsToldOnScreenOnce) {
    char name[] = "/tmp/henstorm-notice-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    std::ofstream(dir / "data") << "a file where the data folder should be";
    set_log_sink([](LogLevel, const std::string&) {});
    {
        Clock game;
        Overlay overlay(game);
        StorageNotice notice;
        Preferences prefs((dir / "data" / "prefs.db").string());
        notice.update(prefs, overlay);
        EXPECT_TRUE(overlay.notice.shown);
        EXPECT_EQ(overlay.notice.title, prefs.notice());
        EXPECT_NE(overlay.notice.title, "");
        EXPECT_EQ(overlay.notice.detail, prefs.path());
        EXPECT_FALSE(overlay.covering()) << "the notice leaves the game playable";

        game.unscaled_time = StorageNotice::kSeconds + 1;
        overlay.update(overlay.clock.now());
        EXPECT_FALSE(overlay.notice.shown);
        prefs.set_int("GOLD", 5);
        prefs.commit();
        notice.update(prefs, overlay);
        EXPECT_FALSE(overlay.notice.shown) << "once, not every frame";
    }
    {
        Clock game;
        Overlay overlay(game);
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
    std::ofstream(dir / "content" / "scenes" / "Map_Level.json") << R"({"objects": [{"name": "Ma)";
    set_log_sink([](LogLevel, const std::string&) {});
    {
        auto engine = headless::make_engine();
        engine->scenes().set_folder((dir / "content").string());
        Overlay overlay(engine->time);
        ContentNotice notice;
        notice.update(engine->scenes(), overlay);
        EXPECT_FALSE(overlay.notice.shown);
        for (int attempt = 0; attempt < 2; ++attempt) {
            overlay.notice.hide();
            EXPECT_FALSE(engine->scenes().load_now("Map_Level"));
            notice.update(engine->scenes(), overlay);
            EXPECT_TRUE(overlay.notice.shown);
            EXPECT_EQ(overlay.notice.title, ContentNotice::kTitle);
            EXPECT_NE(overlay.notice.detail.find("content/scenes/Map_Level.json"), std::string::npos)
                << overlay.notice.detail;
        }
    }
    set_log_sink(nullptr);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs::desktop
