// The engine's texts start in the language the preferences name and follow a switch, which is
// stored so the next launch starts in it too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace hs
