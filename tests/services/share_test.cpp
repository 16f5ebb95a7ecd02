// The share button on a headless engine: the capture at the end of the frame, its name, one
// capture per frame, and a failed step that ends the press and tells the player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/picture_header.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "services/share_image.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

// tm counts years from 1900 and months from 0, so 126, 0 and 9 must come out as 2026-01-09. Every
// time part here is a single digit, which proves the zero padding: 7, 5 and 3 give 070503.
TEST(ShareFileName, IsTheLocalDateAndTime) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 9;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(share_file_name(t), "2026-01-09-070503.png");
}

// Builds one panel with a share button and a hidden notice on a headless engine. The engine is
// made in start() rather than SetUp() because a test chooses its own data folder. Until start()
// has run, share and failed are null and engine is empty, so a test calls it before anything else
// but preparing files.
class ShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders. The folder is emptied first, since a killed run may have left one under
        // the same name.
        dir = fs::temp_directory_path() / ("henstorm-share-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The engine goes before its data folder does. From here share and failed point at nothing
        // and must not be used.
        engine.reset();
        fs::remove_all(dir);
    }
    void start(const fs::path& data_dir) {
        EngineConfig cfg;
        cfg.data_dir = data_dir.string();
        engine = headless::make_engine(cfg);
        // The recorders belong to this engine, so they are fetched again whenever an engine is
        // made.
        rec = headless::recorders(*engine);
        SceneObject& panel = engine->create("Victory");
        SceneObject& notice = engine->create("ShareFailed", &panel);
        failed = notice.add<Text>();
        notice.hide();
        share = panel.add<ShareImage>();
        share->text_ShareFailed = failed;
    }
    void frames(int n) {
        // A step is a sixtieth of a second, so 60 frames make one second of game time.
        for (int i = 0; i < n; ++i) engine->frame(1.0f / 60);
    }

    fs::path dir;
    std::unique_ptr<Engine> engine;
    headless::Recorders rec;
    ShareImage* share = nullptr;
    Text* failed = nullptr;
};

TEST_F(ShareTest, TwoPressesInAFrameShareOneCapture) {
    start(dir);
    share->shareImage();
    share->shareImage();
    EXPECT_TRUE(share->isProcessing);
    EXPECT_TRUE(rec.capture->captures.empty());  // not before the frame is drawn
    frames(1);
    // These two stop the test on a wrong count, because shares[0] is read below.
    ASSERT_EQ(rec.capture->captures.size(), 1u);
    ASSERT_EQ(rec.sharing->shares.size(), 1u);
    EXPECT_FALSE(share->isProcessing);

    const fs::path file = rec.sharing->shares[0].path;
    EXPECT_EQ(file.parent_path(), dir);
    // The name comes from the real clock, so only its shape can be checked here; the exact digits
    // are covered by the test of share_file_name.
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(\d{4}-\d\d-\d\d-\d{6}\.png)")));
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto header = read_picture_header(bytes.data(), bytes.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 1080);
    EXPECT_EQ(header->height, 1920);
    EXPECT_EQ(rec.sharing->shares[0].text,
              "太精彩了！\n快来应用商店下载 Henstorm：\n" + std::string(settings::StoreAddress))
        << "in the game's language";
}

// The message is written when the picture is shared, in the language chosen then; so is the
// notice of a share that failed.
TEST_F(ShareTest, TheMessageAndTheFailureAreInTheLanguageOfThePress) {
    const std::string store(settings::StoreAddress);
    struct Case {
        Language language;
        std::string message, subject, no_sharing;
    };
    const Case cases[] = {
        {Language::Chinese, "太精彩了！\n快来应用商店下载 Henstorm：\n" + store, "Henstorm 截图",
         "分享失败：此设备无法分享图片"},
        {Language::English, "What a fight!\nGet Henstorm from the app store:\n" + store,
         "Henstorm screenshot", "Sharing failed: this device cannot share pictures"},
    };
    start(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(language_code(c.language)));
        engine->set_language(c.language);
        // Without clearing, the second language would find two shares and shares[0] would still
        // hold the first language's message.
        rec.sharing->shares.clear();
        share->shareImage();
        frames(1);
        ASSERT_EQ(rec.sharing->shares.size(), 1u);
        EXPECT_EQ(rec.sharing->shares[0].text, c.message);
        EXPECT_EQ(share->subject, c.subject);
    }
    // With the service gone each press ends in the notice. Only one frame passes between the two
    // presses, so the second must replace the text the first one left.
    engine->services().sharing.reset();
    for (const Case& c : cases) {
        engine->set_language(c.language);
        share->shareImage();
        frames(1);
        EXPECT_EQ(failed->text(), c.no_sharing);
    }
}

TEST_F(ShareTest, AnUnwritableDataFolderEndsThePressAndTellsThePlayer) {
    // A file where the folder should be: nothing can be written inside it.
    std::ofstream(dir / "not-a-folder") << "x";
    start(dir / "not-a-folder");
    share->shareImage();
    frames(1);
    // The failed attempt is recorded too, with ok false, and nothing reaches the sharing service.
    ASSERT_EQ(rec.capture->captures.size(), 1u);
    EXPECT_FALSE(rec.capture->captures[0].ok);
    EXPECT_TRUE(rec.sharing->shares.empty());
    EXPECT_FALSE(share->isProcessing);
    EXPECT_TRUE(failed->object().active());
    EXPECT_NE(failed->text().find("截图无法保存"), std::string::npos);
    // Long enough for the notice to run out: a notice of 3 seconds would get 182 frames. The two
    // extra cover the fraction cut off by int() and the rounding of summed float steps.
    frames(int(ShareImage::kNoticeSeconds * 60) + 2);
    EXPECT_FALSE(failed->object().active());

    share->shareImage();  // the button still works
    frames(1);
    EXPECT_EQ(rec.capture->captures.size(), 2u);
}

TEST_F(ShareTest, APanelHiddenMidCaptureLeavesTheButtonWorking) {
    start(dir);
    share->shareImage();
    // Hiding falls between the press and the frame that would finish it, so isProcessing could
    // stay set and block every later press.
    share->object().hide();  // the panel closed before the frame was drawn
    frames(1);
    share->object().show();
    EXPECT_FALSE(share->isProcessing);
    share->shareImage();
    frames(1);
    // One share in all: the interrupted press sends nothing, then or after the panel returns, and
    // the second sends its own.
    EXPECT_EQ(rec.sharing->shares.size(), 1u);
}

TEST_F(ShareTest, WithoutSharingThePressEndsAndSaysSo) {
    start(dir);
    engine->services().sharing.reset();
    share->shareImage();
    frames(1);
    EXPECT_FALSE(share->isProcessing);
    EXPECT_NE(failed->text().find("此设备无法分享"), std::string::npos);
}

}  // namespace
}  // namespace hs
