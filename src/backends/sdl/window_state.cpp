/*
 * Reads and writes the window's size and full-screen switch as a JSON object. Reading starts from
 * the caller's fallback and replaces each value that the file holds in usable form, so one bad
 * entry does not cost the others; clamp_window has the last word. Writing stores the state as
 * given, without clamping it.
 */
#include "backends/sdl/window_state.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace hs::sdl {

namespace {
constexpr int kMaxWindowSide = 16384;
}

WindowState clamp_window(WindowState s) {
    s.width = std::clamp(s.width, kMinWindowWidth, kMaxWindowSide);
    s.height = std::clamp(s.height, kMinWindowHeight, kMaxWindowSide);
    return s;
}

WindowState read_window_state(const std::string& path, const WindowState& fallback) {
    std::ifstream in(path);
    if (!in) return fallback;
    // The null callback and false turn a syntax error into a discarded value, which the object
    // check catches, instead of an exception.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        HS_WARN("%s is not a window state; using the default window", path.c_str());
        return fallback;
    }
    WindowState s = fallback;
    auto size = [&](const char* key, int& out) {
        auto it = j.find(key);
        // A width of 100 passes here and clamp_window raises it to 360; 20000 is refused and the
        // fallback's width stays.
        if (it != j.end() && it->is_number_integer() && *it > 0 && *it <= kMaxWindowSide)
            out = it->get<int>();
        else
            HS_WARN("%s: \"%s\" is missing or not a size; using %d", path.c_str(), key, out);
    };
    size("width", s.width);
    size("height", s.height);
    if (auto it = j.find("fullscreen"); it != j.end() && it->is_boolean()) s.fullscreen = it->get<bool>();
    return clamp_window(s);
}

bool write_window_state(const std::string& path, const WindowState& state) {
    nlohmann::json j = {{"width", state.width}, {"height", state.height}, {"fullscreen", state.fullscreen}};
    std::string tmp = path + ".tmp";
    {
        // The inner scope closes the file, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        if (!(out << j.dump(2) << '\n')) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        HS_WARN("cannot keep the window state in %s: %s", path.c_str(), ec.message().c_str());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace hs::sdl
