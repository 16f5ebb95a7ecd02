// No text a player reads is written in the code: every string literal of src/ and app/ that
// holds a Chinese character is one of the few that are not the player's (the host bridge's log
// lines, the font probe), each listed with its reason. Comments may say anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace hs {
namespace {

namespace fs = std::filesystem;

// Whether the text holds a Chinese character or a full-width sign (U+3000..U+9FFF,
// U+FF00..U+FFEF).
bool has_chinese(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xF0) != 0xE0) continue;
        const unsigned cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                            (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        if ((cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF)) return true;
    }
    return false;
}

struct Literal {
    int line;
    std::string text;  // as written between the quotes, escapes untouched
    bool operator==(const Literal&) const = default;
};

// The string literals of a C++ source with a Chinese character, in order: comments are passed
// over, and so are character literals; raw strings are read to their closing delimiter.
std::vector<Literal> chinese_literals(std::string_view src) {
    std::vector<Literal> found;
    int line = 1;
    auto advance = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < src.size(); ++k) line += src[k] == '\n';
    };
    std::size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (src.substr(i, 2) == "//") {
            const std::size_t end = src.find('\n', i);
            i = end == std::string_view::npos ? src.size() : end;
        } else if (src.substr(i, 2) == "/*") {
            const std::size_t end = std::min(src.find("*/", i + 2), src.size());
            advance(i, end);
            i = end + 2;
        } else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_'))) {
            const std::size_t open = src.find('(', i + 2);
            if (open == std::string_view::npos) break;
            const std::string close = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
            const std::size_t end = std::min(src.find(close, open + 1), src.size());
            const int at = line;
            advance(i, end);
            std::string_view text = src.substr(open + 1, end - open - 1);
            if (has_chinese(text)) found.push_back({at, std::string(text)});
            i = end + close.size();
        } else if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1]))) {
            ++i;  // a digit separator (1'000), no character
        } else if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < src.size() && src[j] != c && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
            std::string_view text = src.substr(i + 1, std::min(j, src.size()) - i - 1);
            if (c == '"' && has_chinese(text)) found.push_back({line, std::string(text)});
            i = j + 1;
        } else {
            line += c == '\n';
            ++i;
        }
    }
    return found;
}

TEST(ChineseLiterals, AreFoundInCodeAndPassedOverInComments) {
    struct Case {
        const char* what;
        const char* source;
        std::vector<Literal> found;
    };
    const Case cases[] = {
        {"a label", "set_text(\"分数\");", {{1, "分数"}}},
        {"English only", "set_text(\"Score\");", {}},
        {"after a line comment", "// \"分数\"\nf(\"时间\");", {{2, "时间"}}},
        {"inside a block comment", "/* f(\"分数\");\n \"波\" */ g();", {}},
        {"a comment marker inside a literal", "f(\"http://x\"); g(\"关卡\");", {{1, "关卡"}}},
        {"an escaped quote", "f(\"a\\\"b\", \"金币\");", {{1, "金币"}}},
        {"a quote as a character", "f('\"'); g(\"胜利\");", {{1, "胜利"}}},
        {"a raw string", "f(R\"x(line \"one\"\n失败)x\"); g(\"x\");", {{1, "line \"one\"\n失败"}}},
        {"an identifier ending in R", "FOR\"胜利\"", {{1, "胜利"}}},
        {"full-width punctuation", "f(\"a：b\");", {{1, "a：b"}}},
        {"a digit separator", "n = 1'000; f(\"分\");", {{1, "分"}}},
        {"signs the same in every language", "f(\"×2 · …\");", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(chinese_literals(c.source), c.found) << c.what;
}

// The literals that stay, by file, each with why it is no text of the player's.
struct Allowed {
    const char* file;
    const char* text;
    const char* reason;
};
constexpr const char* kHostLog = "a line of the host bridge's own log, as the phone's host writes it";
constexpr const char* kRewardLog = "the reward handler's log line, as the phone's host writes it";
const Allowed kAllowed[] = {
    {"src/backends/sdl/text.cpp", "中游 Level 1", "the font probe: a font that cannot draw it is refused"},
    {"src/services/recive_android_msg_util.cpp", "未添加数量!", kRewardLog},
    {"src/services/recive_android_msg_util.cpp", "数量异常:%s", kRewardLog},
    {"src/services/recive_android_msg_util.cpp", "数量异常:%d", kRewardLog},
    {"src/services/send_msg_android_util.cpp", "JavaObject异常", kHostLog},
    {"src/services/send_msg_android_util.cpp", "广告类型为空!", kHostLog},
    {"src/services/send_msg_android_util.cpp", "添加的事件为空!", kHostLog},
    {"src/services/send_msg_android_util.cpp", "请注意你替换了委托!", kHostLog},
    {"src/services/send_msg_android_util.cpp", "不存在", kHostLog},
    {"src/services/send_msg_android_util.cpp", "的委托!", kHostLog},
    {"src/services/send_msg_android_util.cpp", "参数异常或未注册Action:%s", kHostLog},
    {"src/services/send_msg_android_util.cpp", "事件为空:", kHostLog},
    {"src/services/send_msg_android_util.cpp", "分发广告奖励! ", kHostLog},
    {"src/services/send_msg_android_util.cpp", "分发自定义奖励!", kHostLog},
    {"src/services/send_msg_android_util.cpp", "没有注册Action!", kHostLog},
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every literal with a Chinese character in the game's code is on the list, and everything on
// the list is still there (a list entry that outlived its literal is dropped).
TEST(ChineseLiterals, NoneInTheGamesCodeButTheListedOnes) {
    const fs::path root = HENSTORM_SOURCE_DIR;
    std::vector<bool> seen(std::size(kAllowed), false);
    int files = 0;
    for (const char* folder : {"src", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            ++files;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            for (const Literal& l : chinese_literals(read_file(entry.path()))) {
                bool allowed = false;
                for (std::size_t k = 0; k < std::size(kAllowed); ++k)
                    if (file == kAllowed[k].file && l.text == kAllowed[k].text) allowed = seen[k] = true;
                EXPECT_TRUE(allowed) << file << ":" << l.line << ": \"" << l.text
                                     << "\" is a text in the code: give it a key in content/strings";
            }
        }
    }
    EXPECT_GT(files, 100) << "the scan found the sources";
    for (std::size_t k = 0; k < std::size(kAllowed); ++k)
        EXPECT_TRUE(seen[k]) << kAllowed[k].file << ": \"" << kAllowed[k].text
                             << "\" is gone; drop it from the list";
}

}  // namespace
}  // namespace hs
