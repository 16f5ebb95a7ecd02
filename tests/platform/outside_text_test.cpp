/*
 * Pins down how bounded_text shortens text to a character limit and a line limit: a table compares
 * exact results for small inputs, then two very long inputs show that the output stays short.
 */
#include "platform/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace hs {
namespace {

TEST(BoundedText, CutsToItsCharactersAndLines) {
    struct Case {
        const char* what;
        std::string in;
        std::size_t chars, lines;
        std::string out;
    } cases[] = {
        {"short text as it is", "Egg Rush", 40, 2, "Egg Rush"},
        {"Chinese counts by character", "鸡蛋风暴大冒险", 4, 1, "鸡蛋风暴\u2026"},
        {"exactly the limit", "abcd", 4, 1, "abcd"},
        {"too many lines", "one\ntwo\nthree\nfour", 40, 2, "one\ntwo\u2026"},
        {"a break at the end is no cut", "one\n", 40, 1, "one"},
        {"carriage returns and controls go, tabs are spaces", "a\r\nb\tc\x01\x7f", 40, 2, "a\nb c"},
        {"bytes that are no UTF-8", "ok\xff\xc3(\xe2\x82", 40, 1, "ok\uFFFD\uFFFD(\uFFFD\uFFFD"},
        {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", 40, 1,
         "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"Unicode line separators go", "a\u2028b\u2029c", 40, 1, "abc"},
        {"a cut drops the spaces before it", "word   and more", 7, 1, "word\u2026"},
        {"empty", "", 40, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bounded_text(c.in, c.chars, c.lines), c.out);
    }
}

// The 15,000-line name that once took 27 s to lay out comes back as a few bytes.
TEST(BoundedText, AHugeTextComesBackSmall) {
    std::string name;
    for (int i = 0; i < 15000; ++i) name += "鸡\n";
    const std::string shown = bounded_text(name, 40, 2);
    EXPECT_EQ(shown, "鸡\n鸡\u2026");
    const std::string wide(64 << 10, 'W');
    // 40 one-byte letters, then the ellipsis, which takes three bytes in UTF-8.
    EXPECT_EQ(bounded_text(wide, 40, 2).size(), 40u + 3u);
}

}  // namespace
}  // namespace hs
