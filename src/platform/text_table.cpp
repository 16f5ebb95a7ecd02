/*
 * Loads one JSON table of texts per language and answers lookups by key. Tables load in the order
 * of kLanguages, Chinese first, because load_text checks another language's placeholders against
 * the Chinese table already in memory. A lookup tries the current language, then Chinese, then
 * hands back the key, and format_into fills the placeholders of whatever text came out. The const
 * lookups share mutable sets of keys already reported, so a label asked for every frame logs its
 * fault once; these sets outlive a reload.
 */
#include "platform/text_table.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "platform/content_file.h"
#include "platform/json_text.h"
#include "platform/log.h"

namespace hs {

namespace {

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// process's C locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool placeholder_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string_view language_code(Language language) { return language == Language::Chinese ? "zh" : "en"; }

std::optional<Language> language_from_code(std::string_view code) {
    for (Language l : kLanguages)
        if (code == language_code(l)) return l;
    return std::nullopt;
}

Language language_for_locales(const std::vector<std::string>& locales) {
    for (const std::string& entry : locales) {
        // The view points into the entry, so nothing is copied. " zh_CN.UTF-8" becomes "zh_CN"
        // here and "zh" at the tongue below.
        std::string_view locale = trimmed(entry);
        // "zh_CN.UTF-8@euro": the codeset and the modifier say nothing of the language.
        locale = locale.substr(0, locale.find_first_of(".@"));
        // Tested after the codeset is cut off, so that "C.UTF-8" counts as "C" and is passed over
        // too.
        if (locale.empty() || same_letters(locale, "C") || same_letters(locale, "POSIX")) continue;
        const std::string_view tongue = locale.substr(0, locale.find_first_of("-_"));
        // Decides on the first locale that gets this far: "fr" followed by "zh" gives English.
        return same_letters(tongue, "zh") ? Language::Chinese : Language::English;
    }
    return Language::English;
}

std::vector<std::string> desktop_locales(const char* (*get)(const char*)) {
    std::vector<std::string> out;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = get ? get(name) : std::getenv(name);
        // A variable that is set but empty counts as unset.
        if (value && *value) out.emplace_back(value);
    }
    return out;
}

TextArg::TextArg(std::string_view name, long long number) : name_(name) {
    // Cannot run out of room: the longest long long is 20 characters with its sign. No terminator
    // is written, so the length is kept; it is at least 1 for a number, which is how value() tells
    // a number from a text.
    const auto done = std::to_chars(digits_, digits_ + sizeof digits_, number);
    digits_len_ = static_cast<std::size_t>(done.ptr - digits_);
}

bool text_placeholders(std::string_view text, std::vector<std::string>& names) {
    names.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before single braces, so "{{score}}" reads as literal braces around a word and
        // yields no name.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            ++i;  // a doubled brace is a brace
            continue;
        }
        // A placeholder's own closing brace is jumped over by i = close below, so one met here has
        // no opening brace.
        if (c == '}') return false;
        if (c != '{') continue;
        const std::size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos || close == i + 1) return false;
        const std::string_view name = text.substr(i + 1, close - i - 1);
        // Also catches an opening brace inside a name: "{a{b}" gives the name "a{b", which is
        // refused.
        if (!std::all_of(name.begin(), name.end(), placeholder_char)) return false;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
        i = close;
    }
    return true;
}

bool TextTable::load(const std::string& folder) {
    bool chinese = false;
    for (Language l : kLanguages) {
        const std::string path =
            (std::filesystem::path(folder) / (std::string(language_code(l)) + ".json")).string();
        std::string text, why;
        bool ok = read_content_file(path, kMaxDataFileBytes, text, &why);
        if (!ok) {
            // Drops the texts of an earlier load, so that a failed reload falls back to Chinese
            // and does not show old texts.
            table(l) = {};
            fault("text table " + path + ": " + why +
                  (l == Language::Chinese ? "" : "; its texts are shown in Chinese"));
        } else {
            ok = load_text(l, text, path);
        }
        // Only the Chinese result is returned; a failure in another language is logged and covered
        // by the fallback.
        if (l == Language::Chinese) chinese = ok;
    }
    return chinese;
}

bool TextTable::load_text(Language language, std::string_view json_text, std::string_view where) {
    Table& t = table(language);
    // Emptied before any check, so each early return below leaves the language without texts or a
    // name.
    t = {};
    const std::string in = "text table " + std::string(where) + ": ";
    const std::string then = language == Language::Chinese ? "" : "; its texts are shown in Chinese";
    nlohmann::json doc;
    std::string error;
    if (!parse_json(json_text, doc, error)) {
        fault(in + "not readable JSON (" + error + ")" + then);
        return false;
    }
    const std::string code(language_code(language));
    if (!doc.is_object() || !doc.contains("texts") || !doc["texts"].is_object()) {
        fault(in + "no \"texts\" object of key to text" + then);
        return false;
    }
    // Catches a table stored under another language's file name. A "language" that is not a string
    // compares unequal and is refused as well.
    if (!doc.contains("language") || doc["language"] != code) {
        fault(in + "it is not the table of \"" + code + "\" (its \"language\" says otherwise)" + then);
        return false;
    }
    if (doc.contains("name") && doc["name"].is_string() && !doc["name"].get<std::string>().empty())
        t.name = doc["name"].get<std::string>();
    else
        fault(in + "no \"name\": the language switch shows \"" + code + "\"");
    std::vector<std::string> names, reference;
    for (const auto& [key, value] : doc["texts"].items()) {
        // An empty text is refused like a wrong type, so the lookup falls back and does not show a
        // blank label.
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            fault(in + "\"" + key + "\" is not a text; left out");
            continue;
        }
        const std::string& text = value.get_ref<const std::string&>();
        if (!text_placeholders(text, names)) {
            fault(in + "\"" + key + "\" has a brace that does not pair; left out");
            continue;
        }
        // Another language's text takes the same numbers as the Chinese one, or it would show a
        // placeholder (or lose a count): such a text is left out and the Chinese shown instead.
        if (language != Language::Chinese) {
            // A key the Chinese table lacks has nothing to be compared with and is accepted as it
            // is; the same goes for all keys when the Chinese table is empty.
            const auto zh = table(Language::Chinese).texts.find(key);
            if (zh != table(Language::Chinese).texts.end() && text_placeholders(zh->second, reference)) {
                // Sorted because word order differs between languages: "{a} of {b}" matches a text
                // that puts {b} first.
                std::sort(names.begin(), names.end());
                std::sort(reference.begin(), reference.end());
                if (names != reference) {
                    fault(in + "\"" + key + "\" has other placeholders than the Chinese text; left out");
                    continue;
                }
            }
        }
        t.texts.emplace(key, text);
    }
    return true;
}

std::string_view TextTable::get(std::string_view key) const {
    const Table& own = table(language_);
    if (auto it = own.texts.find(key); it != own.texts.end()) return it->second;
    // Looked up again every frame by a counter: only the first miss makes a string and a log line.
    const Table& zh = table(Language::Chinese);
    if (auto it = zh.texts.find(key); it != zh.texts.end()) {
        // One set per language, so a key is reported separately for each language that lacks it.
        StringSet& told = fell_back_[static_cast<std::size_t>(language_)];
        if (!told.contains(key)) {
            told.emplace(key);
            fault("text table " + std::string(language_code(language_)) + ": no text for \"" +
                  std::string(key) + "\"; the Chinese is shown");
        }
        return it->second;
    }
    // When the current language is Chinese, both lookups above searched the same table, and a miss
    // arrives here directly. The view returned is of the set's own copy, as the caller's key may
    // be a temporary.
    if (auto it = missing_.find(key); it != missing_.end()) return *it;
    fault("text table: no text for \"" + std::string(key) + "\" in any language; the key is shown");
    return *missing_.emplace(key).first;
}

std::string TextTable::format(std::string_view key, std::initializer_list<TextArg> args) const {
    std::string out;
    format_into(out, key, args);
    return out;
}

// Neither key nor an argument may view into out, which is emptied before they are read.
void TextTable::format_into(std::string& out, std::string_view key,
                            std::initializer_list<TextArg> args) const {
    out.clear();
    const std::string_view text = get(key);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        // A lone brace is copied as it stands. Load refuses such texts, but a key shown in place
        // of a missing text has had no such check.
        const std::size_t close = c == '{' ? text.find('}', i + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out += c;
            continue;
        }
        const std::string_view name = text.substr(i + 1, close - i - 1);
        const TextArg* arg = nullptr;
        // The loop runs to the end, so if two arguments share a name the last one wins.
        for (const TextArg& a : args)
            if (a.name() == name) arg = &a;
        if (arg) {
            out += arg->value();
        } else {
            out += text.substr(i, close - i + 1);
            // Remembered by key and not by placeholder: once one missing argument is logged,
            // others of the same text stay silent.
            if (!unfilled_.contains(key)) {
                unfilled_.emplace(key);
                fault("text table: \"" + std::string(key) + "\" was given no {" + std::string(name) + "}");
            }
        }
        i = close;
    }
}

// The view points into the table when it has a name, so loading the table again invalidates it.
std::string_view TextTable::language_name(Language language) const {
    const std::string& name = table(language).name;
    return name.empty() ? language_code(language) : std::string_view(name);
}

bool TextTable::has(Language language, std::string_view key) const {
    return table(language).texts.contains(key);
}

std::vector<std::string> TextTable::keys(Language language) const {
    std::vector<std::string> out;
    for (const auto& [key, text] : table(language).texts) out.push_back(key);
    std::sort(out.begin(), out.end());
    return out;
}

void TextTable::fault(const std::string& what) const {
    ++error_count_;
    last_error_ = what;
    // Passed through "%s" because keys and file paths may hold a percent sign.
    HS_ERROR("%s", what.c_str());
}

}  // namespace hs
