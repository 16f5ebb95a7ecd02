/*
 * Finds how many campaign levels the map offers, turns scene names into level numbers, and saves,
 * clears and checks the endless run kept in the preferences. Only campaign_size touches a file;
 * the functions on scene names take the level count as an argument. Its cache is the one piece of
 * state held here, while the rest lives in the Preferences passed in.
 */
#include "keys/keys.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/content_file.h"

namespace hs {

namespace {

// The number of level buttons of the map's SelectLevel, searched through the file's objects.
int map_buttons(const nlohmann::json& node) {
    // Searches depth first. An empty btn_Level gives 0, which callers take as not found, so the
    // search goes on in the siblings.
    if (node.is_object()) {
        if (node.value("type", "") == "SelectLevel")
            if (auto b = node.find("btn_Level"); b != node.end() && b->is_array())
                return static_cast<int>(b->size());
        for (auto& [key, value] : node.items())
            if (int n = map_buttons(value)) return n;
    } else if (node.is_array()) {
        for (const auto& value : node)
            if (int n = map_buttons(value)) return n;
    }
    return 0;
}

}  // namespace

int campaign_size(const std::string& content_dir) {
    static std::mutex lock;
    static std::map<std::string, int, std::less<>> known;
    // Held through the read as well, so two threads cannot both load the same folder.
    std::lock_guard hold(lock);
    if (auto it = known.find(content_dir); it != known.end()) return it->second;
    std::string text;
    int n = 0;
    const auto file = std::filesystem::path(content_dir) / "scenes" / "Map_Level.json";
    if (read_content_file(file.string(), kMaxDataFileBytes, text, nullptr)) {
        auto doc = nlohmann::json::parse(text, nullptr, false);
        if (!doc.is_discarded()) n = map_buttons(doc);
    }
    // A failed read or parse is stored as 0 too, so the file is not tried again.
    return known.emplace(content_dir, n).first->second;
}

int campaign_level(std::string_view scene, int levels) {
    constexpr std::string_view prefix = "Level";
    if (!scene.starts_with(prefix)) return 0;
    std::string_view digits = scene.substr(prefix.size());
    // At most two digits keeps n at 99 or less, so it cannot overflow.
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= levels ? n : 0;
}

void remember_opened_level(Preferences& p, std::string_view scene, int levels) {
    // Stored counting from zero: "Level3" writes 2.
    if (int n = campaign_level(scene, levels)) keys::write(p, keys::Level, n - 1);
}

void write_endless_snapshot(Preferences& p, const EndlessSnapshot& s) {
    keys::write(p, keys::SaveScore, s.score);
    keys::write(p, keys::SaveTime, s.time);
    keys::write(p, keys::SaveWave, s.wave);
    keys::write(p, keys::SavePower, s.power);
    keys::write(p, keys::SaveHealth, s.health);
    keys::write(p, keys::SaveRocket, s.rocket);
    keys::write(p, keys::SaveStype, s.stype);
}

void reset_endless_snapshot(Preferences& p, bool also_continue_flag) {
    // The defaults give score 0, which endless_snapshot_resumable refuses.
    write_endless_snapshot(p, EndlessSnapshot{});
    if (also_continue_flag) keys::write(p, keys::SaveKorbloADS, 0);
}

bool endless_snapshot_resumable(const Preferences& p) {
    return keys::read(p, keys::SaveScore) != 0 && keys::read(p, keys::SaveHealth) >= 0;
}

}  // namespace hs
