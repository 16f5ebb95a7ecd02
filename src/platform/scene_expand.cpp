/*
 * Replaces compact entries in a parsed scene list with the ordinary entries their registered
 * expanders make, and loads the data files those expanders ask for. The walk is a chain of nested
 * coroutines: each level steps the one below and yields after each part, so one step from outside
 * does a small piece. The levels share one context, one error text and one path string, which
 * grows on the way down and is restored on the way up. A fault ends the walk with a false result
 * and the error filled in.
 */
#include "platform/scene_expand.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/content_file.h"

namespace hs {

using nlohmann::json;

namespace {

// Built on first use, so registrations made during static initialisation find it ready. Map
// iterators stay valid when other names are added, which matters while an expansion is suspended.
std::map<std::string, SceneExpanderInParts, std::less<>>& expanders() {
    static std::map<std::string, SceneExpanderInParts, std::less<>> table;
    return table;
}

// A plain expander as a single part (the expander is copied: it may be replaced meanwhile).
HS_IN_PARTS Steps<json> in_one_part(SceneExpander expander, const json& entry, ExpandContext& ctx) {
    co_return expander(entry, ctx);
}

// Deeper than this, an expansion is feeding itself.
constexpr int kMaxDepth = 64;

std::string join(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// The entry's name in error and parent paths: its name, else its template, else its compact form
// in brackets, as in (Row). Values that are not strings are passed over.
std::string label_of(const json& entry) {
    if (auto n = entry.find("name"); n != entry.end() && n->is_string()) return n->get<std::string>();
    if (auto t = entry.find("template"); t != entry.end() && t->is_string()) return t->get<std::string>();
    if (auto e = entry.find("expand"); e != entry.end() && e->is_string())
        return "(" + e->get<std::string>() + ")";
    return "(unnamed)";
}

HS_IN_PARTS Steps<bool> expand_list(json& entries, ExpandContext& ctx, std::string& path, int depth,
                                     std::string& error);

HS_IN_PARTS Steps<bool> expand_children(json& entry, ExpandContext& ctx, std::string& path, int depth,
                                        std::string& error) {
    auto ch = entry.find("children");
    if (ch == entry.end() || !ch->is_array()) co_return true;
    const std::string saved = path;
    path = join(path, label_of(entry));
    Steps<bool> list = expand_list(*ch, ctx, path, depth + 1, error);
    while (!list.step()) co_yield next_part;
    // The list coroutine refers to this same string, so it is put back only after the list has
    // finished.
    path = saved;
    co_return list.result();
}

bool is_compact(const json& entry) { return entry.is_object() && entry.contains("expand"); }

enum class Progress { More, Done, Fault };

// Starts the expander on the entry or does its next part; a fault becomes "where: message".
Progress next_part_of(std::optional<Steps<json>>& parts, const SceneExpanderInParts& expander,
                      const json& entry, ExpandContext& ctx, const std::string& where, std::string& error) {
    try {
        // The first call both creates the coroutine and runs its first part, so a single-part
        // expander is Done at once. Either action may throw, hence both sit inside the try.
        if (!parts) parts.emplace(expander(entry, ctx));
        return parts->step() ? Progress::Done : Progress::More;
    } catch (const std::exception& e) {
        error = where + ": " + e.what();
        return Progress::Fault;
    }
}

// True when no entry of the list or below it is compact: nothing to expand there.
bool all_plain(const json& entries, int depth) {
    if (!entries.is_array()) return true;
    for (const json& entry : entries) {
        // An entry past the depth limit counts as not plain, so the full walk runs and reports it;
        // this also bounds the recursion here.
        if (is_compact(entry) || depth > kMaxDepth) return false;
        if (!entry.is_object()) continue;
        if (auto ch = entry.find("children"); ch != entry.end() && !all_plain(*ch, depth + 1)) return false;
    }
    return true;
}

HS_IN_PARTS Steps<bool> expand_list(json& entries, ExpandContext& ctx, std::string& path, int depth,
                                     std::string& error) {
    if (!entries.is_array()) co_return true;  // the shape check reports it
    // The top list is depth 0, and children and expansion output each add one, so 64 is accepted
    // and 65 refused. An expander that keeps emitting its own form ends here.
    if (depth > kMaxDepth) {
        error = join(path, "(expand)") + ": expansions nested deeper than " + std::to_string(kMaxDepth);
        co_return false;
    }
    // Most of a scene is plain entries: they are passed over at once, not an entry a part.
    if (all_plain(entries, depth)) co_return true;
    bool any = false;
    for (const json& entry : entries) any = any || is_compact(entry);
    // The compact entries are all further down, so this list stays as it is and only children
    // change in place.
    if (!any) {
        for (json& entry : entries) {
            if (!entry.is_object()) continue;
            Steps<bool> children = expand_children(entry, ctx, path, depth, error);
            while (!children.step()) co_yield next_part;
            if (!children.result()) co_return false;
        }
        co_return true;
    }
    // Made entries take the place of their compact entry: A, compact, D becomes A, B, C, D when
    // the form makes B and C. Entries are moved out as the loop goes and the caller's list is
    // replaced only at the end, so after a fault its contents must not be used.
    json out = json::array();
    for (json& entry : entries) {
        if (!is_compact(entry)) {
            if (entry.is_object()) {
                Steps<bool> children = expand_children(entry, ctx, path, depth, error);
                while (!children.step()) co_yield next_part;
                if (!children.result()) co_return false;
            }
            out.push_back(std::move(entry));
            continue;
        }
        const std::string where = join(path, label_of(entry));
        const json& kind = entry["expand"];
        if (!kind.is_string()) {
            error = where + ": expand: expected the name of a compact form";
            co_return false;
        }
        auto it = expanders().find(kind.get<std::string>());
        if (it == expanders().end()) {
            error = where + ": expand: no compact form named '" + kind.get<std::string>() + "'";
            co_return false;
        }
        // Set for each compact entry, since expanding deeper ones leaves the context at their
        // parent's path.
        ctx.set_parent_path(path);
        std::optional<Steps<json>> parts;
        Progress p;
        while ((p = next_part_of(parts, it->second, entry, ctx, where, error)) == Progress::More)
            co_yield next_part;
        if (p == Progress::Fault) co_return false;
        json made = std::move(parts->result());
        // A lone object is accepted as a list of one.
        if (made.is_object()) made = json::array({std::move(made)});
        if (!made.is_array()) {
            error = where + ": the compact form made no list of objects";
            co_return false;
        }
        // What an expansion made may itself hold compact entries.
        Steps<bool> inner = expand_list(made, ctx, path, depth + 1, error);
        while (!inner.step()) co_yield next_part;
        if (!inner.result()) co_return false;
        for (json& m : made) out.push_back(std::move(m));
        co_yield next_part;
    }
    entries = std::move(out);
    co_return true;
}

}  // namespace

const json& ExpandContext::data(std::string_view relative) {
    // Failures are not stored, so a later call tries the file again. Map nodes do not move, so a
    // returned reference stays good while later files are added.
    if (auto it = files_.find(relative); it != files_.end()) return it->second;
    const std::filesystem::path rel(relative);
    bool inside = !relative.empty() && rel.is_relative();
    // A .. part is refused even where the path would come back inside, as in levels/../a.json.
    for (const auto& part : rel)
        if (part == "..") inside = false;
    if (!inside)
        throw ExpandError("data file '" + std::string(relative) +
                          "' is not a path inside the content folder");
    const std::filesystem::path file = std::filesystem::path(content_dir_) / rel;
    std::string text, why;
    if (!read_content_file(file.string(), kMaxDataFileBytes, text, &why))
        throw ExpandError("cannot read data file '" + std::string(relative) + "': " + why);
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        throw ExpandError("data file '" + std::string(relative) + "': malformed JSON: " + e.what());
    }
    return files_.emplace(std::string(relative), std::move(doc)).first->second;
}

void register_scene_expander(std::string name, SceneExpander expander) {
    expanders()[std::move(name)] = [expander = std::move(expander)](const json& entry, ExpandContext& ctx) {
        return in_one_part(expander, entry, ctx);
    };
}

void register_scene_expander_in_parts(std::string name, SceneExpanderInParts expander) {
    expanders()[std::move(name)] = std::move(expander);
}

HS_IN_PARTS Steps<bool> expand_scene_entries_in_parts(json& entries, ExpandContext& ctx, std::string& error) {
    std::string path;
    ctx.set_parent_path("");
    Steps<bool> list = expand_list(entries, ctx, path, 0, error);
    while (!list.step()) co_yield next_part;
    co_return list.result();
}

bool expand_scene_entries(json& entries, ExpandContext& ctx, std::string& error) {
    return expand_scene_entries_in_parts(entries, ctx, error).run();
}

}  // namespace hs
