/*
 * Edits the display name as UTF-8 and decides whether it is kept. NameEntry holds the text being
 * typed; NameRow takes the result, either from that typing (commit) or as a whole name (submit).
 * Both go through name_refusal_key, so only a name that passes is trimmed, stored and handed to
 * keep, while a refusal leaves the old name and sets the message.
 */
#include "backends/desktop/overlay_name.h"

#include "platform/text_table.h"
#include "scores/submission.h"

namespace hs::desktop {
namespace {

// UTF-8 bytes after a character's first have the top bits 10: in C3 A9 only A9 matches.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += continuation(c) ? 0 : 1;
    return n;
}

std::string name_refusal_key(std::string_view name) {
    const std::string problem = scores::name_problem(name);
    if (problem.empty()) return {};
    // The server's reasons, each to the card's message in the player's language.
    static constexpr struct {
        std::string_view words, key;
    } kReasons[] = {
        {"empty", "boards.name_empty"},
        {"longer than", "boards.name_too_long"},
        {"control character", "boards.name_control"},
    };
    // The reason is prose, so it is matched by a phrase in it. One that matches none still gets a
    // general key, because an empty result means the name passed.
    for (const auto& r : kReasons)
        if (problem.find(r.words) != std::string::npos) return std::string(r.key);
    return "boards.name_refused";
}

void NameEntry::begin(std::string_view current) {
    editing_ = true;
    text_.clear();
    composition_.clear();
    refusal_.clear();
    // Goes through type so the kept name is held to the same length limit.
    type(current);
}

void NameEntry::type(std::string_view utf8) {
    std::size_t have = utf8_chars(text_);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Only a character's first byte counts, so the cut never splits one: with 63 there, one
        // more is taken and the next ends the loop.
        if (!continuation(c) && ++have > kMaxTypedChars) break;
        text_ += static_cast<char>(c);
    }
    refusal_.clear();
}

void NameEntry::backspace() {
    if (text_.empty()) return;
    std::size_t at = text_.size() - 1;
    while (at > 0 && continuation(static_cast<unsigned char>(text_[at]))) --at;
    // Removes from the last character's first byte on, all three bytes of 免 for example.
    text_.erase(at);
    refusal_.clear();
}

std::optional<std::string> NameEntry::enter() {
    refusal_ = name_refusal_key(text_);
    if (!refusal_.empty()) return std::nullopt;
    editing_ = false;
    composition_.clear();
    return scores::trim_name(text_);
}

std::string_view NameRow::say(std::string_view key) const { return texts ? texts().get(key) : key; }

void NameRow::start_typing() {
    entry.begin(name);
    message_key.clear();
}

bool NameRow::commit() {
    std::optional<std::string> kept = entry.enter();
    if (!kept) {
        message_key = entry.refusal_key();
        return false;
    }
    name = *kept;
    message_key.clear();
    if (keep) keep(name);
    return true;
}

bool NameRow::submit(std::string_view typed) {
    // Ends any typing first, so even a refused name leaves no edit open.
    entry.cancel();
    const std::string why = name_refusal_key(typed);
    if (!why.empty()) {
        message_key = why;
        return false;
    }
    name = scores::trim_name(typed);
    message_key.clear();
    if (keep) keep(name);
    return true;
}

}  // namespace hs::desktop
