// The page around the browser build: frames from the browser's animation callback, the data
// folder kept in the browser's storage, the end of the game told to the page, and read-only
// probes (scene, preference, where a button is) for the page's own tests. Browser build only.
#pragma once

#include <functional>
#include <string>

#include "backends/sdl/letterbox.h"

namespace hs {
class Engine;
}

namespace hs::web {

// Where the page mounts the browser's storage (see web/pre.js); the game's data folder.
inline constexpr const char* kDataDir = "/data";

// Calls frame(arg) once per display frame from now on; returns at once.
void run_frames(void (*frame)(void*), void* arg);
void stop_frames();

// Copies the data folder into the browser's storage whenever the watched file (the preference
// store) changed since the last copy, so a reload finds what the last commit wrote.
class StorageSync {
public:
    explicit StorageSync(std::string path) : path_(std::move(path)) {}
    // After each frame's commit: a copy when the file changed.
    void after_frame();
    // A copy now, whatever changed (the game is ending).
    void now();

private:
    bool changed();
    std::string path_;
    long long mtime_ms_ = -1, size_ = -1;
};

// The page's size in CSS pixels, for the first size of the canvas.
void page_size(int* w, int* h);
// After each presented frame; after the first, the page hides its loading bar.
void frame_presented();
// The player's language ("zh", "en") for the page's own messages on the next visit, kept in
// the page's local storage; written when it changes.
void remember_language(const char* code);
// A browser tab cannot close itself: the page says the game has ended and offers a new start.
void game_closed();

// What the probes read, set once the engine runs: the engine, the letterbox the frames are
// drawn into, and the frame time figures (one JSON object).
void set_probe(Engine* engine, const sdl::Letterbox* letterbox, std::function<std::string()> stats);

}  // namespace hs::web
