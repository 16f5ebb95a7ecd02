/*
 * Checks how string tables are loaded, looked up and formatted, and how a starting language is
 * picked from locale names. The fixture gives each test a fresh table and gathers the error lines,
 * so a test can check both the text it gets and what was logged on the way. Chinese is the
 * reference: English texts are compared with it while loading and fall back to it on lookup, so
 * the tests that load both put Chinese in first. The tests at the end use free functions and need
 * no table.
 */
#include "platform/text_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

// Collects the log's error lines for the test's length.
class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_log_sink([this](LogLevel level, const std::string& line) {
            // Lines of other levels are dropped, so the exact counts in the tests are not upset by
            // them.
            if (level == LogLevel::Error) errors.push_back(line);
        });
    }
    // The sink holds a pointer to this fixture, so it has to go before the fixture does; a later
    // error line would otherwise be pushed into a destroyed vector.
    void TearDown() override { set_log_sink(nullptr); }

    // Builds the document through the JSON library, so quotes and other special characters in a
    // text are escaped properly. Malformed tables can't be made this way, which is why the damage
    // cases write theirs by hand.
    static std::string table_json(std::string_view code, const std::map<std::string, std::string>& texts) {
        nlohmann::json doc = {
            {"language", code}, {"name", code == "zh" ? "中文" : "English"}, {"texts", texts}};
        return doc.dump();
    }
    // Chinese goes in first because the English placeholders are checked against it. The lines
    // logged while loading are cleared, so a test counts just what its own lookups cause. It
    // returns void because ASSERT_TRUE needs that.
    void load_both(const std::map<std::string, std::string>& zh,
                   const std::map<std::string, std::string>& en) {
        ASSERT_TRUE(texts.load_text(Language::Chinese, table_json("zh", zh), "zh.json"));
        ASSERT_TRUE(texts.load_text(Language::English, table_json("en", en), "en.json"));
        errors.clear();
    }

    TextTable texts;
    std::vector<std::string> errors;
};

TEST_F(TextTableTest, LooksUpTheLanguageThenChineseThenShowsTheKey) {
    load_both({{"menu.start", "开始游戏"}, {"pause.shop", "商店"}}, {{"menu.start", "Play"}});
    struct Case {
        Language language;
        const char* key;
        const char* shown;
        // Whether this row adds a line, which depends on the rows before it: "no.such" is logged
        // in Chinese, so the English row after it expects silence. Reordering the rows changes
        // these values.
        bool logged;
    } cases[] = {
        {Language::English, "menu.start", "Play", false},
        {Language::English, "pause.shop", "商店", true},  // English lacks it: the Chinese
        {Language::Chinese, "menu.start", "开始游戏", false},
        {Language::Chinese, "no.such", "no.such", true},   // no table has it: the key, never empty
        {Language::English, "no.such", "no.such", false},  // told once already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // This empties the test's list but not the table's own memory of the keys it has reported.
        errors.clear();
        texts.set_language(c.language);
        EXPECT_EQ(texts.get(c.key), c.shown);
        EXPECT_EQ(texts.get(c.key), c.shown);  // asked again (a label every frame): logged once
        ASSERT_EQ(errors.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(errors[0].find(c.key), std::string::npos) << errors[0];
        }
    }
    // The table's count runs over all the rows: one for "pause.shop" and one for "no.such".
    // Loading an English table that lacks "pause.shop" added nothing to it.
    EXPECT_EQ(texts.error_count(), 2);
}

TEST_F(TextTableTest, ADamagedTableFallsBackToChineseAndSaysWhy) {
    // The reference for every row below: "a" has no placeholder and "b" has {n}, so an English
    // text can be wrong by losing, renaming or adding one.
    ASSERT_TRUE(
        texts.load_text(Language::Chinese, table_json("zh", {{"a", "甲"}, {"b", "乙 {n}"}}), "zh.json"));
    struct Case {
        const char* name;
        std::string json;
        // False when the whole table is refused, true when it loads with single texts left out.
        // Both kinds must log a reason.
        bool loads;
        const char* why;                // a part of the logged line
        std::vector<std::string> kept;  // the English keys that survive
    } cases[] = {
        {"not JSON", "{\"language\": \"en\", \"texts\": {\"a\": \"A\"", false, "not readable JSON", {}},
        {"empty file", "", false, "not readable JSON", {}},
        {"an array", "[1, 2]", false, "no \"texts\"", {}},
        {"texts a list", R"({"language": "en", "texts": ["A"]})", false, "no \"texts\"", {}},
        {"another language's table", table_json("zh", {{"a", "A"}}), false, "is not the table of \"en\"", {}},
        {"no language",
         R"({"name": "English", "texts": {"a": "A"}})",
         false,
         "is not the table of \"en\"",
         {}},
        {"a number for a text",
         R"({"language": "en", "name": "E", "texts": {"a": 5, "b": "B {n}"}})",
         true,
         "\"a\" is not a text",
         {"b"}},
        {"an empty text",
         R"({"language": "en", "name": "E", "texts": {"a": "", "b": "B {n}"}})",
         true,
         "\"a\" is not a text",
         {"b"}},
        {"an open brace",
         R"({"language": "en", "name": "E", "texts": {"a": "A", "b": "B {n"}})",
         true,
         "\"b\" has a brace that does not pair",
         {"a"}},
        {"a renamed placeholder",
         R"({"language": "en", "name": "E", "texts": {"a": "A", "b": "B {m}"}})",
         true,
         "\"b\" has other placeholders",
         {"a"}},
        {"a lost placeholder",
         R"({"language": "en", "name": "E", "texts": {"a": "A", "b": "B"}})",
         true,
         "\"b\" has other placeholders",
         {"a"}},
        {"an added placeholder",
         R"({"language": "en", "name": "E", "texts": {"a": "A {n}", "b": "B {n}"}})",
         true,
         "\"a\" has other placeholders",
         {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // All rows load into the same table, so a load has to replace the English of the row
        // before. "an empty text" keeps "b" and the next row, "an open brace", keeps "a"; a
        // leftover "b" would fail the exact comparison of the keys.
        EXPECT_EQ(texts.load_text(Language::English, c.json, "strings/en.json"), c.loads);
        // Stops the test here if nothing was logged, since the next lines read errors[0].
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find("strings/en.json"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
        EXPECT_EQ(texts.keys(Language::English), c.kept);
        texts.set_language(Language::English);
        // A text left out, or a table refused, shows the Chinese; what was kept shows itself.
        for (const auto& [key, chinese] : {std::pair{"a", "甲"}, std::pair{"b", "乙 {n}"}}) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), key) != c.kept.end();
            if (kept) {
                // The kept English differs from the Chinese in these rows, for example "B {n}"
                // against "乙 {n}", so being different is enough to show that no fallback took
                // place.
                EXPECT_NE(texts.get(key), chinese) << key;
            } else {
                EXPECT_EQ(texts.get(key), chinese) << key;
            }
        }
    }
}

TEST_F(TextTableTest, ReadsTheFolderAndCopesWithMissingFiles) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal. The path is copied from it after the call.
    char name[] = "/tmp/henstorm-strings-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next load reads it.
    auto put = [&](const char* file, const std::string& text) { std::ofstream(dir / file) << text; };

    put("zh.json", table_json("zh", {{"a", "甲"}}));
    EXPECT_TRUE(texts.load(dir.string()));  // no English table: English shows Chinese
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find((dir / "en.json").string()), std::string::npos) << errors[0];
    texts.set_language(Language::English);
    EXPECT_EQ(texts.get("a"), "甲");
    // With no English table there is no name to read, so the language's code stands in for it.
    EXPECT_EQ(texts.language_name(Language::English), "en");
    EXPECT_EQ(texts.language_name(Language::Chinese), "中文");

    put("en.json", table_json("en", {{"a", "A"}}));
    fs::remove(dir / "zh.json");
    errors.clear();
    // A second load into the same table. It reports failure, yet the English file it did find is
    // in use: the language is still English from above and "a" now gives "A".
    EXPECT_FALSE(texts.load(dir.string()));  // no Chinese: the reference is gone
    EXPECT_EQ(texts.get("a"), "A");
    texts.set_language(Language::Chinese);
    // The "甲" of the first load must be gone, and Chinese does not borrow from English, so the key
    // itself is what remains.
    EXPECT_EQ(texts.get("a"), "a");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find((dir / "zh.json").string()), std::string::npos) << errors[0];
    fs::remove_all(dir);
}

TEST_F(TextTableTest, FormatsNumbersAndTextsIntoPlaceholders) {
    // "braces" reads from left to right: "{{" gives "{", "{n}" gives 7 and "}}" gives "}", so the
    // first part becomes "{7}"; in the second part the doubled braces leave the plain text "{n}".
    // The English "menu.saved_run" names its placeholders in the opposite order, which works only
    // if arguments are matched by name and not by position.
    load_both({{"hud.score", "分数 : {score}"},
               {"menu.saved_run", "第 {wave} 波 · 分数 {score}"},
               {"share.missing", "找不到截图：{path}"},
               {"braces", "{{{n}}} {{n}}"},
               {"twice", "{n} + {n}"}},
              {{"menu.saved_run", "Score {score}, wave {wave}"}});
    struct Case {
        Language language;
        const char* key;
        std::vector<TextArg> args;
        const char* shown;
    } cases[] = {
        {Language::Chinese, "hud.score", {{"score", 4200}}, "分数 : 4200"},
        {Language::Chinese, "hud.score", {{"score", 0}}, "分数 : 0"},
        {Language::Chinese, "hud.score", {{"score", -35}}, "分数 : -35"},
        {Language::Chinese, "hud.score", {{"score", 9223372036854775807LL}}, "分数 : 9223372036854775807"},
        {Language::Chinese, "menu.saved_run", {{"wave", 4}, {"score", 4200}}, "第 4 波 · 分数 4200"},
        {Language::English, "menu.saved_run", {{"wave", 4}, {"score", 4200}}, "Score 4200, wave 4"},
        {Language::Chinese, "share.missing", {{"path", "/data/a b.png"}}, "找不到截图：/data/a b.png"},
        {Language::Chinese, "braces", {{"n", 7}}, "{7} {n}"},
        {Language::Chinese, "twice", {{"n", 2}}, "2 + 2"},
        {Language::Chinese, "hud.score", {{"score", 1}, {"unused", 5}}, "分数 : 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        texts.set_language(c.language);
        // Starts with old content, so a format_into that appended instead of replacing would fail.
        std::string out = "stale";
        // The argument list is written in braces at the call, so its length is fixed in the source
        // and the switch picks between one and two. A row needs one or two arguments: the default
        // branch reads args[1] and would ignore a third.
        switch (c.args.size()) {
            case 1:
                texts.format_into(out, c.key, {c.args[0]});
                break;
            default:
                texts.format_into(out, c.key, {c.args[0], c.args[1]});
                break;
        }
        EXPECT_EQ(out, c.shown);
    }
    // Covers the row with the extra argument "unused" as well: an argument no placeholder asks for
    // is not an error.
    EXPECT_TRUE(errors.empty());
}

TEST_F(TextTableTest, APlaceholderWithoutItsArgumentStaysAndIsLoggedOnce) {
    load_both({{"menu.saved_run", "第 {wave} 波 · 分数 {score}"}}, {});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(texts.format("menu.saved_run", {{"wave", 4}}), "第 4 波 · 分数 {score}");
    // Three calls with the same gap give one line, and the line names the placeholder that had no
    // value.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("{score}"), std::string::npos) << errors[0];
}

TEST_F(TextTableTest, ACounterRewrittenEveryFrameKeepsItsBuffer) {
    load_both({{"hud.time", "时间 : {time}"}}, {});
    std::string out;
    // The longest value comes first: 999999 has six digits and the loop below needs three at most,
    // so the string has all the room it will need before its address is noted.
    texts.format_into(out, "hud.time", {{"time", 999999}});
    const char* storage = out.data();
    for (int t = 0; t < 1000; ++t) texts.format_into(out, "hud.time", {{"time", t}});
    EXPECT_EQ(out, "时间 : 999");
    EXPECT_EQ(out.data(), storage);
}

// Names come back in the order they first appear and without repeats, so "{n} + {n}" gives one
// "n". Doubled braces count as plain text and give no name, while an empty name or one with a
// space is refused like an unpaired brace.
TEST(TextPlaceholders, NamesAndUnpairedBraces) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> names;
    } cases[] = {
        {"开始游戏", true, {}},
        {"分数 : {score}", true, {"score"}},
        {"第 {wave} 波 · 分数 {score}", true, {"wave", "score"}},
        {"{n} + {n}", true, {"n"}},
        {"{{literal}} }}", true, {}},
        {"{score", false, {}},
        {"score}", false, {}},
        {"{}", false, {}},
        {"{two words}", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with an old entry, so text_placeholders must clear the list itself; "开始游戏" has to
        // leave it empty.
        std::vector<std::string> names{"stale"};
        EXPECT_EQ(text_placeholders(c.text, names), c.ok);
        // After a refusal the content of the list is left open, so callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(names, c.names);
        }
    }
}

TEST(FirstLaunchLanguage, ChineseForAnyZhEnglishOtherwise) {
    using L = Language;
    // The locales are in order of preference. The language part is compared whole, without regard
    // to case or surrounding blanks, and what follows it (region, script, encoding, modifier) does
    // not matter: " zh-SG " is Chinese but "zha" is not.
    struct Case {
        std::vector<std::string> locales;
        Language chosen;
    } cases[] = {
        {{"zh_CN.UTF-8"}, L::Chinese},
        {{"zh_TW.Big5"}, L::Chinese},
        {{"zh_HK.UTF-8@stroke"}, L::Chinese},
        {{"zh"}, L::Chinese},
        {{"ZH-cn"}, L::Chinese},
        {{"zh-Hant-HK"}, L::Chinese},
        {{" zh-SG "}, L::Chinese},
        {{"en_US.UTF-8"}, L::English},
        {{"fr_FR.UTF-8"}, L::English},
        {{"ja-JP"}, L::English},
        {{"zha"}, L::English},             // another language whose code starts with zh
        {{"en-GB", "zh-CN"}, L::English},  // the first wanted language decides
        {{"zh-CN", "en-US"}, L::Chinese},
        {{"", "C", "POSIX", "C.UTF-8", "zh_CN.UTF-8"}, L::Chinese},  // no language named: passed over
        {{"C"}, L::English},
        {{}, L::English},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep an empty locale visible in a failure message, as "[]".
        for (const std::string& l : c.locales) shown += "[" + l + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(language_for_locales(c.locales), c.chosen);
    }
}

// Takes the place of getenv: a null pointer means the variable is not set, which differs from
// LC_MESSAGES here, set but empty.
const char* fake_env(const char* name) {
    static const std::map<std::string, const char*> env = {
        {"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", ""}, {"LC_ALL", "zh_CN.UTF-8"}, {"LANGUAGE", "fr"}};
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second;
}

TEST(FirstLaunchLanguage, DesktopLocalesComeInTheOrderTheCLibraryHonours) {
    // LC_ALL comes before LANG, the empty LC_MESSAGES is left out, and the "fr" in LANGUAGE is not
    // taken up at all.
    EXPECT_EQ(desktop_locales(fake_env), (std::vector<std::string>{"zh_CN.UTF-8", "en_US.UTF-8"}));
    // The two steps joined: LC_ALL's zh_CN comes first and decides, although LANG asks for
    // English.
    EXPECT_EQ(language_for_locales(desktop_locales(fake_env)), Language::Chinese);
}

TEST(LanguageCodes, RoundTripAndRefuseTheRest) {
    // Runs over kLanguages, so a language added to that list is checked here without a new line.
    for (Language l : kLanguages) EXPECT_EQ(language_from_code(language_code(l)), l);
    // A code must match exactly. Upper case or a region, which the choice by locale accepts, gives
    // no language here.
    for (const char* code : {"", "ZH", "zh_CN", "english", "fr"})
        EXPECT_EQ(language_from_code(code), std::nullopt);
}

}  // namespace
}  // namespace hs
