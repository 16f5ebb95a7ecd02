// The engine's texts start in the language the preferences name and follow a switch, which is
// stored so the next launch starts in it too; the first launch chooses from the locales.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backends/desktop/first_language.h"
#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

class EngineTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "henstorm-texts-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<Engine> launch() {
        EngineConfig cfg;
        cfg.prefs_path = (dir / "prefs.db").string();
        return headless::make_engine(cfg);
    }

    fs::path dir;
};

TEST_F(EngineTextsTest, StartsInTheStoredLanguageAndStoresASwitch) {
    struct Case {
        const char* stored;
        Language starts;
    };
    for (Case c : {Case{nullptr, Language::Chinese}, Case{"en", Language::English}, Case{"zh", Language::Chinese},
                   Case{"klingon", Language::Chinese}}) {
        fs::remove(dir / "prefs.db");
        if (c.stored) {
            auto e = launch();
            e->prefs().set_string(kLanguagePrefKey, c.stored);
        }
        auto e = launch();
        EXPECT_EQ(e->texts().language(), c.starts) << (c.stored ? c.stored : "nothing stored");
        EXPECT_EQ(e->texts().get("common.back"), c.starts == Language::English ? "Back" : "返回");
    }

    auto e = launch();
    unsigned before = e->texts().revision();
    e->set_language(Language::English);
    EXPECT_NE(e->texts().revision(), before) << "what shows a text learns that it changed";
    EXPECT_EQ(e->prefs().get_string(kLanguagePrefKey), "en");
    e.reset();
    EXPECT_EQ(launch()->texts().language(), Language::English) << "the next launch starts in it";
}

// The first launch: the desktop and the page choose through desktop::choose_first_language, from the
// system's locales; the choice is stored, and a stored choice is never overruled by the locales.
TEST_F(EngineTextsTest, TheFirstLaunchsLocalesChooseAndTheChoiceIsStored) {
    struct Case {
        std::vector<std::string> locales;
        Language chosen;
        const char* stored;
    };
    const Case cases[] = {
        {{"zh_CN.UTF-8"}, Language::Chinese, "zh"},
        {{"zh-TW", "en-US"}, Language::Chinese, "zh"},
        {{"en_GB.UTF-8"}, Language::English, "en"},
        {{"fr-FR", "zh-CN"}, Language::English, "en"},
        {{"", "C", "zh_HK.UTF-8"}, Language::Chinese, "zh"},
        {{"POSIX"}, Language::English, "en"},
        {{}, Language::English, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.locales));
        fs::remove(dir / "prefs.db");
        {
            auto e = launch();
            EXPECT_EQ(desktop::choose_first_language(*e, c.locales), c.chosen);
            EXPECT_EQ(e->texts().language(), c.chosen);
            EXPECT_EQ(e->prefs().get_string(kLanguagePrefKey), c.stored);
        }
        auto next = launch();
        EXPECT_EQ(next->texts().language(), c.chosen) << "the next launch starts in it";
        EXPECT_EQ(next->texts().get("common.back"), c.chosen == Language::English ? "Back" : "返回");
    }
}

TEST_F(EngineTextsTest, AStoredChoiceStands) {
    for (const char* stored : {"zh", "en"}) {
        SCOPED_TRACE(stored);
        fs::remove(dir / "prefs.db");
        launch()->prefs().set_string(kLanguagePrefKey, stored);
        auto e = launch();
        const Language kept = *language_from_code(stored);
        const std::vector<std::string> other = {kept == Language::Chinese ? "en_US.UTF-8" : "zh_CN.UTF-8"};
        EXPECT_EQ(desktop::choose_first_language(*e, other), kept);
        EXPECT_EQ(e->texts().language(), kept);
        EXPECT_EQ(e->prefs().get_string(kLanguagePrefKey), stored);
    }
    // A value no language has is no choice: the locales choose, and the store is mended.
    fs::remove(dir / "prefs.db");
    launch()->prefs().set_string(kLanguagePrefKey, "klingon");
    auto e = launch();
    EXPECT_EQ(desktop::choose_first_language(*e, {"en_US.UTF-8"}), Language::English);
    EXPECT_EQ(e->prefs().get_string(kLanguagePrefKey), "en");
}

}  // namespace
}  // namespace hs
