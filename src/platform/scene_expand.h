// Compact forms in scene files. An object entry {"expand": "Name", ...} stands for the
// ordinary entries that the expander registered under Name makes of it; the reader expands
// such entries when it parses a file, before it checks the file's shape, so what it builds
// is exactly what the long form would have built. The engine knows no expander of its own:
// the game registers them.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hs {

struct ExpandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ExpandContext {
public:
    explicit ExpandContext(std::string content_dir, std::string file = {})
        : content_dir_(std::move(content_dir)), file_(std::move(file)) {}
    // The file being read, as the reader named it ("" when it gave none).
    const std::string& file() const { return file_; }
    // Path of the entry's parent from the file's top-level objects ("" at the top).
    const std::string& parent_path() const { return parent_path_; }
    void set_parent_path(std::string path) { parent_path_ = std::move(path); }
    // A JSON data file inside the content folder ("levels/paths.json"), read once per
    // context. Throws ExpandError when it is missing, malformed or names a place outside.
    const nlohmann::json& data(std::string_view relative);

private:
    std::string content_dir_;
    std::string file_;
    std::string parent_path_;
    std::map<std::string, nlohmann::json, std::less<>> files_;
};

// Takes the compact entry, gives back a list of ordinary entries (which may hold further
// compact entries among their children). Throws ExpandError on a fault in the entry.
using SceneExpander = std::function<nlohmann::json(const nlohmann::json& entry, ExpandContext& ctx)>;

// Registers (or replaces) the expander for entries {"expand": name, ...}.
void register_scene_expander(std::string name, SceneExpander expander);

// Expands, in place, every compact entry of a list of object entries and of their children.
// False with "path: message" in `error` on a fault.
bool expand_scene_entries(nlohmann::json& entries, ExpandContext& ctx, std::string& error);

}  // namespace hs
