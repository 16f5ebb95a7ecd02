// The player's display name on the boards card: a row that shows the kept name (or a hint to
// choose one) and, once tapped or focused and activated, takes typed text. A name is kept only
// when it passes the score server's own check (scores::name_problem: 1 to 24 characters after
// trimming blanks, no control characters); a refused one leaves a message on the card and the
// typing open. Kept names go through `keep` (the preferences, and the score client sends it).
//
// Nothing here knows SDL: overlay_name_input.h feeds it the window's text and key events.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hs {
class TextTable;
}

namespace hs::desktop {

// Text typed into the name row: committed characters, and the input method's composition
// (a Chinese word being spelt) shown after them until the method commits it.
class NameEntry {
public:
    // Longest text taken while typing, in characters: past the server's limit, so a name that
    // is too long can be typed and refused with its reason, but never without bound.
    static constexpr std::size_t kMaxTypedChars = 64;

    bool editing() const { return editing_; }
    void begin(std::string_view current);
    // Committed text (UTF-8) after what is there; characters past kMaxTypedChars are dropped.
    void type(std::string_view utf8);
    // The composition as the input method shows it now; empty when it is done or given up.
    void compose(std::string_view utf8) { composition_ = utf8; }
    // Deletes the last whole character (all its UTF-8 bytes).
    void backspace();
    // The trimmed name when it passes (typing ends), else nullopt with refusal_key() set and
    // typing still open.
    std::optional<std::string> enter();
    void cancel() {
        editing_ = false;
        text_.clear();
        composition_.clear();
        refusal_.clear();
    }

    const std::string& text() const { return text_; }
    const std::string& composition() const { return composition_; }
    // The text key of why the last enter() was refused; empty when it was not.
    const std::string& refusal_key() const { return refusal_; }

private:
    bool editing_ = false;
    std::string text_, composition_, refusal_;
};

// Characters (code points) in UTF-8 text; a stray byte counts as one.
std::size_t utf8_chars(std::string_view s);
// The text key of the card's message for a name the server's check refuses, empty when it
// passes.
std::string name_refusal_key(std::string_view name);

// The name row of the boards card: what it shows, whether keys reach it, and the typing.
struct NameRow {
    std::string name;    // the kept name; empty: none chosen yet
    bool focused = false;  // the keyboard's focus is on the row (Tab, the arrows)
    NameEntry entry;
    std::string message_key;  // the text key of a message under the row (a refusal); empty: none
    // Stores a kept name and has it sent; set by the desktop services.
    std::function<void(const std::string&)> keep;
    // The kept name as stored now, read each time the card opens.
    std::function<std::string()> stored;
    // The game's texts, in the player's language; asked for only when a text is shown.
    std::function<const TextTable&()> texts;

    // A text of the row by its key, in the player's language; the key itself without texts.
    std::string_view say(std::string_view key) const;

    // The card opened: the stored name, no focus, no typing, no message.
    void opened() {
        if (stored) name = stored();
        focused = false;
        entry.cancel();
        message_key.clear();
    }
    // Starts typing over the kept name.
    void start_typing();
    // Enter while typing: true when the name was kept (typing ends).
    bool commit();
    // A whole name at once (the page's own prompt): kept when it passes, else the message.
    bool submit(std::string_view typed);
    // Escape: typing ends, the kept name stays.
    void cancel() {
        entry.cancel();
        message_key.clear();
    }
    // Holds the card open: while it is typed in, focused or shows a message.
    bool busy() const { return entry.editing() || focused || !message_key.empty(); }
};

}  // namespace hs::desktop
