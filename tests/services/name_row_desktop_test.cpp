// The boards card's name row: the server's rules for a display name with the card's message for
// each refusal, typing over multi-byte characters, Escape, the card held open while a name is
// typed, and a kept name stored in the preferences by the desktop services.
#ifdef HENSTORM_DESKTOP_SERVICES

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backends/desktop/desktop_services.h"
#include "backends/desktop/overlay.h"
#include "backends/desktop/overlay_name.h"
#include "backends/headless/headless.h"
#include "keys/keys.h"
#include "platform/engine.h"

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;

// Checks the name row from the rules inward to storage: which names are refused and under which
// message key, how typed text grows and shrinks by whole characters, and when a name is kept. A
// typed name passes from the entry through the row's commit or submit, and only an accepted one
// reaches the row's name and its keep callback. The later tests put the row into the overlay,
// where typing holds the card open, and into the desktop services, where keeping writes the
// preferences.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Runs each name through the bare rule and then through a row that already has a name. The limit
// is 24 characters after trimming, not bytes: 24 emoji are 96 bytes and pass, 25 Latin letters are
// 25 bytes and do not.
TEST(NameRules, AsTheServerChecksThemWithTheCardsMessage) {
    struct Case {
        const char* what;
        std::string typed;
        std::string key;   // the message's key; empty: kept
        std::string kept;  // the name kept, trimmed
    };
    const std::vector<Case> cases = {
        {"plain", "Ann", "", "Ann"},
        {"trimmed", "  小鸡  ", "", "小鸡"},
        {"24 Latin letters", repeat("a", 24), "", repeat("a", 24)},
        {"25 Latin letters", repeat("a", 25), "boards.name_too_long", ""},
        {"24 CJK characters (72 bytes)", repeat("鸡", 24), "", repeat("鸡", 24)},
        {"25 CJK characters", repeat("鸡", 25), "boards.name_too_long", ""},
        {"an emoji counts as one character", repeat("🐔", 24), "", repeat("🐔", 24)},
        {"25 emoji", repeat("🐔", 25), "boards.name_too_long", ""},
        {"blanks around 24 letters do not count", "  " + repeat("b", 24) + "  ", "", repeat("b", 24)},
        {"empty", "", "boards.name_empty", ""},
        {"only spaces", "    ", "boards.name_empty", ""},
        {"a tab", "An\tn", "boards.name_control", ""},
        {"a line break", "Ann\n", "boards.name_control", ""},
        {"DEL", "An\x7fn", "boards.name_control", ""},
        {"a C1 control", "An\xc2\x85n", "boards.name_control", ""},
        {"a right-to-left override", "Ann\xe2\x80\xae", "boards.name_control", ""},
        {"a zero-width space", "A\xe2\x80\x8bnn", "boards.name_control", ""},
        {"not UTF-8", "Ann\xff", "boards.name_refused", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(name_refusal_key(c.typed), c.key);
        NameRow row;
        std::vector<std::string> kept;
        row.keep = [&](const std::string& n) { kept.push_back(n); };
        // A name from before, so that a refusal can be seen to leave it alone.
        row.name = "Old";
        EXPECT_EQ(row.submit(c.typed), c.key.empty());
        EXPECT_EQ(row.message_key, c.key);
        EXPECT_EQ(row.name, c.key.empty() ? c.kept : "Old");
        // The callback gets the trimmed name, once, and is not called for a refused one.
        EXPECT_EQ(kept, c.key.empty() ? std::vector<std::string>{c.kept} : std::vector<std::string>{});
    }
}

// The entry holds 1 + 2 + 3 + 4 = 10 bytes, and four steps back empty it. The fifth runs on empty
// text and must change nothing.
TEST(NameEntry, BackspaceDeletesAWholeCharacterOfAnyLength) {
    NameEntry e;
    e.begin("A");
    e.type("é鸡");  // 2 and 3 bytes
    e.type("🐔");   // 4 bytes
    EXPECT_EQ(e.text(), "Aé鸡🐔");
    const std::vector<std::string> after = {"Aé鸡", "Aé", "A", "", ""};
    for (const std::string& want : after) {
        e.backspace();
        EXPECT_EQ(e.text(), want);
    }
    EXPECT_TRUE(e.editing()) << "an empty entry is still open";
}

// Letters still being composed stay out of text(). Each commit first clears the composition and
// then types the finished character, so "xiao" and "ji" never end up in the name.
TEST(NameEntry, TheCompositionIsShownApartUntilTheInputMethodCommits) {
    NameEntry e;
    e.begin("");
    e.compose("xiao");
    EXPECT_EQ(e.text(), "");
    EXPECT_EQ(e.composition(), "xiao");
    e.compose("");
    e.type("小");
    e.compose("ji");
    EXPECT_EQ(e.text(), "小");
    e.compose("");
    e.type("鸡");
    // Enter hands back the text and closes the entry, as the next line checks.
    EXPECT_EQ(*e.enter(), "小鸡");
    EXPECT_FALSE(e.editing());
}

// The surplus of one long input is cut off, not the whole input refused. The bound counts
// characters, so even a single-byte "a" no longer fits afterwards.
TEST(NameEntry, TypingStopsAtItsBoundOnAWholeCharacter) {
    NameEntry e;
    e.begin("");
    e.type(repeat("鸡", NameEntry::kMaxTypedChars + 5));
    EXPECT_EQ(e.text(), repeat("鸡", NameEntry::kMaxTypedChars));
    e.type("a");
    EXPECT_EQ(utf8_chars(e.text()), NameEntry::kMaxTypedChars);
}

// 25 characters are refused and the entry stays open with its text, so one backspace makes it 24
// and the second commit keeps it.
TEST(NameRow, EnterRefusesWithAMessageAndKeepsTypingOpenThenKeeps) {
    NameRow row;
    std::vector<std::string> kept;
    row.keep = [&](const std::string& n) { kept.push_back(n); };
    row.start_typing();
    row.entry.type(repeat("鸡", 25));
    EXPECT_FALSE(row.commit());
    EXPECT_EQ(row.message_key, "boards.name_too_long");
    EXPECT_TRUE(row.entry.editing());
    EXPECT_TRUE(kept.empty());
    row.entry.backspace();
    EXPECT_EQ(row.entry.refusal_key(), "") << "the refusal goes once the text changes";
    EXPECT_TRUE(row.commit());
    EXPECT_EQ(row.name, repeat("鸡", 24));
    EXPECT_EQ(row.message_key, "");
    EXPECT_EQ(kept, std::vector<std::string>{repeat("鸡", 24)});
}

// The edits turn "Ann" into "An" and then "Ana🐔", but they live in the entry alone; cancelling
// drops them without touching the name or calling keep.
TEST(NameRow, EscapeCancelsAndTheKeptNameStays) {
    NameRow row;
    int kept = 0;
    row.keep = [&](const std::string&) { ++kept; };
    row.name = "Ann";
    row.start_typing();
    EXPECT_EQ(row.entry.text(), "Ann") << "typing starts over the kept name";
    row.entry.backspace();
    row.entry.type("a🐔");
    row.cancel();
    EXPECT_FALSE(row.entry.editing());
    EXPECT_EQ(row.name, "Ann");
    EXPECT_EQ(kept, 0);
}

// The card's 5 seconds do not run out under a player typing; once done, they run again.
TEST(NameRow, TheBoardsCardStaysUpWhileANameIsTyped) {
    Overlay overlay;
    // Stands in for the preferences: the overlay asks this for the name when the card opens.
    overlay.name_row.stored = [] { return std::string("Ann"); };
    overlay.boards.show("排行榜", "", 0, 5);
    overlay.update(0);
    EXPECT_EQ(overlay.name_row.name, "Ann") << "the stored name, read as the card opens";
    overlay.name_row.start_typing();
    // Takes the clock to 29.5, far past the 5 seconds the card was given at 0.
    for (double t = 0; t < 30; t += 0.5) overlay.update(t);
    EXPECT_TRUE(overlay.boards.shown);
    overlay.name_row.cancel();
    // The last update under typing was at 29.5, so a fresh 5 seconds end at 34.5 and the card is
    // down by 36.
    overlay.update(36);
    EXPECT_FALSE(overlay.boards.shown);
    overlay.boards.show("排行榜", "", 40, 5);
    // Leftovers set by hand after show() and before the update that notices the opening, which has
    // to clear them.
    overlay.name_row.focused = true;
    overlay.name_row.message_key = "boards.name_empty";
    overlay.update(40);
    EXPECT_FALSE(overlay.name_row.focused) << "a card opened again starts with no focus";
    EXPECT_EQ(overlay.name_row.message_key, "");
}

TEST(NameRow, TheDesktopServicesStoreAKeptNameWhereTheCommandLinesNameGoes) {
    const fs::path data = fs::temp_directory_path() / ("henstorm-name-" + std::to_string(::getpid()));
    fs::remove_all(data);
    {
        EngineConfig cfg;
        cfg.content_dir = HENSTORM_CONTENT_DIR;
        cfg.data_dir = data.string();
        auto engine = headless::make_engine(cfg);
        // Written before the services are made, because the row takes up the stored name at that
        // point.
        keys::write(engine->prefs(), keys::ScoreName, "Ann");
        engine->services() = std::move(*make_desktop_services(*engine, data.string(), nullptr));
        Overlay* overlay = desktop_overlay(engine->services());
        ASSERT_NE(overlay, nullptr);
        NameRow& row = overlay->name_row;
        EXPECT_EQ(row.name, "Ann");
        EXPECT_EQ(row.say("boards.name_label"), "名字") << "the row speaks the game's texts";
        // A tab is refused even at the edge, where spaces would be trimmed, and the stored name
        // stays "Ann".
        EXPECT_FALSE(row.submit("\tBob"));
        EXPECT_EQ(keys::read(engine->prefs(), keys::ScoreName), "Ann");
        EXPECT_TRUE(row.submit("  小鸡 "));
        EXPECT_EQ(keys::read(engine->prefs(), keys::ScoreName), "小鸡");
    }
    fs::remove_all(data);
}

}  // namespace
}  // namespace hs::desktop

#endif
