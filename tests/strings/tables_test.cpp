// The game's own text tables: both load clean, hold the same keys, and the Chinese is word for
// word what the game shows today at each place the list of uses names.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "platform/log.h"
#include "platform/text_table.h"

namespace hs {
namespace {

const std::string kStrings = std::string(HENSTORM_CONTENT_DIR) + "/strings";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the text holds a Chinese character or full-width sign (U+3000..U+9FFF, U+FF00..U+FFEF).
bool has_chinese(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (len == 3 && i + 2 < text.size()) {
            const unsigned cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            if ((cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF)) return true;
        }
        i += static_cast<std::size_t>(len);
    }
    return false;
}

class ShippedTables : public ::testing::Test {
protected:
    void SetUp() override {
        set_log_sink([this](LogLevel level, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
        loaded = texts.load(kStrings);
        uses = nlohmann::json::parse(read_file(kStrings + "/uses.json"));
    }
    void TearDown() override { set_log_sink(nullptr); }

    TextTable texts;
    bool loaded = false;
    std::vector<std::string> errors;
    nlohmann::json uses;
};

TEST_F(ShippedTables, LoadCleanWithEveryKeyInEveryLanguage) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(errors, std::vector<std::string>{});
    const std::vector<std::string> zh = texts.keys(Language::Chinese);
    EXPECT_GT(zh.size(), 0u);
    for (Language l : kLanguages) {
        SCOPED_TRACE(std::string(language_code(l)));
        EXPECT_EQ(texts.keys(l), zh);
    }
    EXPECT_EQ(texts.language_name(Language::Chinese), "中文");
    EXPECT_EQ(texts.language_name(Language::English), "English");
}

TEST_F(ShippedTables, EnglishHoldsNoChineseLeftOver) {
    texts.set_language(Language::English);
    for (const std::string& key : texts.keys(Language::English))
        EXPECT_FALSE(has_chinese(texts.get(key))) << key;
}

// Every key is listed with the places it is shown today, with the code that looks it up, or
// among the new ones; nothing else is.
TEST_F(ShippedTables, TheListOfUsesNamesEveryKeyAndOnlyThem) {
    std::set<std::string> listed;
    for (const char* part : {"uses", "by_key", "in_code"})
        for (const auto& [key, places] : uses[part].items()) {
            EXPECT_TRUE(places.is_array() && !places.empty()) << key;
            listed.insert(key);
        }
    for (const auto& [key, why] : uses["new"].items())
        EXPECT_TRUE(listed.insert(key).second) << key << " is listed twice";
    const std::vector<std::string> keys = texts.keys(Language::Chinese);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), keys);
}

// A content file's text is the table's text with numbers where the placeholders are ("分数 : 0"
// for "分数 : {score}"), and it is still in that file. A text made in code is listed by its literal
// parts, split at "|" or "%d", which the table's text holds in the same order. The page's texts
// that are English today are checked against the English table.
TEST_F(ShippedTables, TheTextsAreWordForWordWhatTheGameShowsToday) {
    const std::regex placeholder(R"(\\\{\w+\\\})");
    const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    for (const auto& [key, places] : uses["uses"].items()) {
        for (const nlohmann::json& place : places) {
            const std::string shown = place["text"];
            const std::string file = place["file"];
            SCOPED_TRACE(key + " in " + file + ": " + shown);
            texts.set_language(has_chinese(shown) ? Language::Chinese : Language::English);
            const std::string table(texts.get(key));
            if (!place.contains("code")) {
                const std::string escaped = std::regex_replace(table, special, R"(\$&)");
                EXPECT_TRUE(
                    std::regex_match(shown, std::regex(std::regex_replace(escaped, placeholder, "-?[0-9]+"))))
                    << table;
                ASSERT_EQ(file.rfind("content/", 0), 0u);
                const std::string quoted = nlohmann::json(shown).dump();
                EXPECT_NE(read_file(std::string(HENSTORM_CONTENT_DIR) + "/" + file.substr(8)).find(quoted),
                          std::string::npos);
                continue;
            }
            std::size_t at = 0;
            const std::string pieces = std::regex_replace(shown, std::regex(R"(%d)"), "|");
            std::stringstream split(pieces);
            for (std::string piece; std::getline(split, piece, '|');) {
                piece.erase(0, piece.find_first_not_of(" \n"));
                piece.erase(piece.find_last_not_of(" \n") + 1);
                if (piece.empty()) continue;
                const std::size_t found = table.find(piece, at);
                EXPECT_NE(found, std::string::npos) << "\"" << piece << "\" not in \"" << table << "\"";
                if (found != std::string::npos) at = found + piece.size();
            }
        }
    }
}

// A place that names its key now shows the key's Chinese text, which is word for word the text it
// held before; its file names the key in the field listed (a label's key, a world's or boss's name).
TEST_F(ShippedTables, APlaceThatNamesItsKeyShowsWhatItShowedBefore) {
    texts.set_language(Language::Chinese);
    ASSERT_FALSE(uses["by_key"].empty());
    for (const auto& [key, places] : uses["by_key"].items()) {
        for (const nlohmann::json& place : places) {
            const std::string file = place["file"];
            SCOPED_TRACE(key + " in " + file);
            EXPECT_EQ(texts.get(key), place["text"].get<std::string>());
            ASSERT_EQ(file.rfind("content/", 0), 0u);
            const std::string field = place["field"];
            const std::string named = nlohmann::json(field.substr(field.rfind('.') + 1)).dump() + ": " +
                                      nlohmann::json(key).dump();
            const std::string content = read_file(std::string(HENSTORM_CONTENT_DIR) + "/" + file.substr(8));
            EXPECT_NE(content.find(named), std::string::npos) << named;
            EXPECT_EQ(content.find(nlohmann::json(place["text"]).dump()), std::string::npos)
                << "the text itself is still in the file";
        }
    }
}

}  // namespace
}  // namespace hs
