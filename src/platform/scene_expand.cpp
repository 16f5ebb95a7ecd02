#include "platform/scene_expand.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/content_file.h"

namespace hs {

using nlohmann::json;

namespace {

std::map<std::string, SceneExpander, std::less<>>& expanders() {
    static std::map<std::string, SceneExpander, std::less<>> table;
    return table;
}

// Deeper than this, an expansion is feeding itself.
constexpr int kMaxDepth = 64;

std::string join(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

std::string label_of(const json& entry) {
    if (auto n = entry.find("name"); n != entry.end() && n->is_string()) return n->get<std::string>();
    if (auto t = entry.find("template"); t != entry.end() && t->is_string()) return t->get<std::string>();
    if (auto e = entry.find("expand"); e != entry.end() && e->is_string())
        return "(" + e->get<std::string>() + ")";
    return "(unnamed)";
}

bool expand_list(json& entries, ExpandContext& ctx, std::string& path, int depth, std::string& error);

bool expand_children(json& entry, ExpandContext& ctx, std::string& path, int depth, std::string& error) {
    auto ch = entry.find("children");
    if (ch == entry.end() || !ch->is_array()) return true;
    const std::string saved = path;
    path = join(path, label_of(entry));
    const bool ok = expand_list(*ch, ctx, path, depth + 1, error);
    path = saved;
    return ok;
}

bool is_compact(const json& entry) { return entry.is_object() && entry.contains("expand"); }

bool expand_list(json& entries, ExpandContext& ctx, std::string& path, int depth, std::string& error) {
    if (!entries.is_array()) return true;  // the shape check reports it
    if (depth > kMaxDepth) {
        error = join(path, "(expand)") + ": expansions nested deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    bool any = false;
    for (const json& entry : entries) any = any || is_compact(entry);
    if (!any) {
        for (json& entry : entries)
            if (entry.is_object() && !expand_children(entry, ctx, path, depth, error)) return false;
        return true;
    }
    json out = json::array();
    for (json& entry : entries) {
        if (!is_compact(entry)) {
            if (entry.is_object() && !expand_children(entry, ctx, path, depth, error)) return false;
            out.push_back(std::move(entry));
            continue;
        }
        const std::string where = join(path, label_of(entry));
        const json& kind = entry["expand"];
        if (!kind.is_string()) {
            error = where + ": expand: expected the name of a compact form";
            return false;
        }
        auto it = expanders().find(kind.get<std::string>());
        if (it == expanders().end()) {
            error = where + ": expand: no compact form named '" + kind.get<std::string>() + "'";
            return false;
        }
        json made;
        ctx.set_parent_path(path);
        try {
            made = it->second(entry, ctx);
        } catch (const std::exception& e) {
            error = where + ": " + e.what();
            return false;
        }
        if (made.is_object()) made = json::array({std::move(made)});
        if (!made.is_array()) {
            error = where + ": the compact form made no list of objects";
            return false;
        }
        // What an expansion made may itself hold compact entries.
        if (!expand_list(made, ctx, path, depth + 1, error)) return false;
        for (json& m : made) out.push_back(std::move(m));
    }
    entries = std::move(out);
    return true;
}

}  // namespace

const json& ExpandContext::data(std::string_view relative) {
    if (auto it = files_.find(relative); it != files_.end()) return it->second;
    const std::filesystem::path rel(relative);
    bool inside = !relative.empty() && rel.is_relative();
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
    expanders()[std::move(name)] = std::move(expander);
}

bool expand_scene_entries(json& entries, ExpandContext& ctx, std::string& error) {
    std::string path;
    ctx.set_parent_path("");
    return expand_list(entries, ctx, path, 0, error);
}

}  // namespace hs
