// The texts a player reads, by key, from one table per language (content/strings/<code>.json).
// Chinese is the reference: a key another language lacks falls back to its Chinese text, and a
// key no table has shows as the key itself, so a label is never empty. A damaged table, a missing
// key or a text whose placeholders differ from the Chinese is logged once, never a crash.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_map.h"

namespace hs {

enum class Language { Chinese, English };
inline constexpr Language kLanguages[] = {Language::Chinese, Language::English};
// The preference that holds the player's language, as its code ("zh" or "en"); absent until
// the first launch has chosen one.
inline constexpr std::string_view kLanguagePrefKey = "Language";

// "zh", "en": the table's file name and the preference's value.
std::string_view language_code(Language language);
// The language of an exact code; nothing for any other text.
std::optional<Language> language_from_code(std::string_view code);

// The first launch's language from the system's locales, most wanted first (the desktop's
// LC_ALL, LC_MESSAGES, LANG; the page's navigator.languages). The first locale that names a
// language decides: Chinese for any zh ("zh_CN.UTF-8", "zh-TW", "zh-Hant-HK"), English for any
// other. Empty entries and "C" / "POSIX" name none and are passed over; with none left, English.
Language language_for_locales(const std::vector<std::string>& locales);
// The desktop's locale variables in the order the C library honours them (LC_ALL, LC_MESSAGES,
// LANG), the set ones only. `get` reads one variable (std::getenv by default).
std::vector<std::string> desktop_locales(const char* (*get)(const char*) = nullptr);

// A value for the placeholder {name} of a text: a number (counts, scores, seconds) or a text
// (a file's path, a reason). A number is written into the argument itself, so formatting a
// counter allocates nothing.
class TextArg {
public:
    TextArg(std::string_view name, long long number);
    TextArg(std::string_view name, int number) : TextArg(name, static_cast<long long>(number)) {}
    TextArg(std::string_view name, long number) : TextArg(name, static_cast<long long>(number)) {}
    TextArg(std::string_view name, std::string_view text) : name_(name), text_(text) {}
    TextArg(std::string_view name, const char* text) : name_(name), text_(text) {}
    TextArg(std::string_view name, const std::string& text) : name_(name), text_(text) {}

    std::string_view name() const { return name_; }
    std::string_view value() const { return digits_len_ ? std::string_view(digits_, digits_len_) : text_; }

private:
    std::string_view name_, text_;
    char digits_[24] = {};
    std::size_t digits_len_ = 0;
};

class TextTable {
public:
    // Reads every language's table from `folder` (zh.json, en.json). False when the Chinese one
    // could not be read; another language that cannot be read falls back to Chinese throughout.
    bool load(const std::string& folder);
    // One language's table from its file's text; `where` names it in the log. False when the
    // table is damaged as a whole (then the language has no texts of its own); a single bad
    // entry is left out and logged, the rest load. Load Chinese first: another language's texts
    // are checked against it.
    bool load_text(Language language, std::string_view json_text, std::string_view where);

    // Changing the language bumps `revision()`, so that whatever shows a text knows to look it
    // up again.
    void set_language(Language language) {
        if (language != language_) ++revision_;
        language_ = language;
    }
    Language language() const { return language_; }
    unsigned revision() const { return revision_; }

    // The key's text in the current language, else in Chinese, else the key itself. The view
    // stays valid until the table is loaded again.
    std::string_view get(std::string_view key) const;
    // The text with each {name} replaced by the argument of that name ("{{" and "}}" write a
    // brace). A placeholder with no argument is left as written and logged.
    std::string format(std::string_view key, std::initializer_list<TextArg> args) const;
    // The same into `out`, whose storage is reused: a counter rewritten every frame allocates
    // nothing once its longest text has been made.
    void format_into(std::string& out, std::string_view key, std::initializer_list<TextArg> args) const;

    // The language's own name as its table gives it ("中文", "English"), for the language switch.
    std::string_view language_name(Language language) const;
    // Whether the language's own table holds the key (no fallback).
    bool has(Language language, std::string_view key) const;
    // The keys of a language's own table, sorted.
    std::vector<std::string> keys(Language language) const;

    // Faults so far: damaged tables, bad entries, keys looked up and not found. Each is counted
    // and logged once.
    int error_count() const { return error_count_; }
    const std::string& last_error() const { return last_error_; }

private:
    struct Table {
        std::string name;
        StringMap<std::string> texts;
    };
    const Table& table(Language language) const { return tables_[static_cast<std::size_t>(language)]; }
    Table& table(Language language) { return tables_[static_cast<std::size_t>(language)]; }
    void fault(const std::string& what) const;

    Table tables_[std::size(kLanguages)];
    Language language_ = Language::Chinese;
    unsigned revision_ = 0;
    // What was reported already, so a label asked for every frame logs its fault once: keys a
    // language fell back to Chinese for, keys formatted without an argument they need, and keys
    // no table has (shown as themselves, from here).
    mutable StringSet fell_back_[std::size(kLanguages)];
    mutable StringSet unfilled_;
    mutable StringSet missing_;
    mutable int error_count_ = 0;
    mutable std::string last_error_;
};

// The placeholder names of a text ({score}, {wave}), in order, each once; false for a text whose
// braces do not pair ("{score", "a } b", "{}"). "{{" and "}}" are literal braces.
bool text_placeholders(std::string_view text, std::vector<std::string>& names);

}  // namespace hs
