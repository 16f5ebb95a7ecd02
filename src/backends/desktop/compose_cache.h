// The X input method's Compose table. When the display opens, libX11 parses the locale's
// table (thousands of lines, read a character at a time: a few milliseconds of every launch)
// unless it finds the parsed tree in a cache folder of the player's. A player who keeps none
// (no XCOMPOSECACHE, no ~/.compose-cache) gets one in the game's cache folder: the first launch
// writes it, later ones map it. Compose keys work the same either way.
#pragma once

#include <string>

namespace hs::desktop {

class ComposeCache {
public:
    // Points libX11 at CACHE_DIR/compose (made owner-only, as libX11 wants) until restore(),
    // unless the player keeps a cache already or `cache_dir` is empty. Call it before the
    // display opens and while no other thread reads the environment.
    explicit ComposeCache(const std::string& cache_dir);
    ~ComposeCache() { restore(); }
    ComposeCache(const ComposeCache&) = delete;
    ComposeCache& operator=(const ComposeCache&) = delete;

    // The folder in use; empty when the game left the player's setting alone.
    const std::string& folder() const { return folder_; }
    // Takes the variable out again once the input method is open, so that the programs the
    // game starts (a browser) keep their own. Again while no other thread reads the environment.
    void restore();

private:
    std::string folder_;
};

}  // namespace hs::desktop
