/*
 * Turns arbitrary bytes into short, valid UTF-8 by decoding one code point at a time, filtering it
 * and encoding it again. Since the output is built only from decoded code points, malformed input
 * cannot pass through. Decoding stops at the first limit reached, so the rest of a long text is
 * not read.
 */
#include "platform/outside_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace hs {

namespace {

// The code point at text[i] and its length in bytes; a byte that starts no valid sequence
// (overlong, surrogate, beyond U+10FFFF, cut short) is one U+FFFD of length 1.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b = byte(i);
    if (b < 0x80) return {b, 1};
    std::size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
    if (len == 0 || b > 0xf4 || i + len > text.size()) return {0xfffd, 1};
    // Keeps the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. For C3 A9
    // that gives 3, and the loop makes it (3 << 6) | 0x29 = U+00E9.
    char32_t cp = b & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return {0xfffd, 1};
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    // Smallest code point that needs each length, indexed by len; C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return {0xfffd, 1};
    return {cp, len};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

}  // namespace

std::string bounded_text(std::string_view text, std::size_t max_chars, std::size_t max_lines) {
    std::string out;
    out.reserve(std::min(text.size(), max_chars * 4));
    std::size_t chars = 0, lines = 1;
    bool cut = false;
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, len] = next_code_point(text, i);
        i += len;
        if (cp == '\t') cp = ' ';
        if (cp == '\n') {
            if (lines >= max_lines) {
                // A line break that ends the text loses nothing, so it earns no ellipsis.
                cut = i < text.size();
                break;
            }
            ++lines;
        } else if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0) || cp == 0x2028 || cp == 0x2029) {
            continue;  // carriage returns and other controls, C1 controls, Unicode line breaks
        }
        // Tested after the filter, so dropped controls neither use up the limit nor count as a
        // cut. A kept line break counts as a character.
        if (chars == max_chars) {
            cut = true;
            break;
        }
        append_utf8(out, cp);
        ++chars;
    }
    if (cut) {
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        out += "\u2026";
    }
    return out;
}

}  // namespace hs
