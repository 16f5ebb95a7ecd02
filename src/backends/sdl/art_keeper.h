// Keeps the art and text caches in step with the window and the scenes. A resize holds the art
// rasterised for the old size (stretched) until the size settles, then everything is made
// again crisp; the art of a scene loading behind the loading screen is made ahead; the loading
// screen's own art is made once after start-up and kept, so that no scene change waits for it;
// the caches' clocks run only while the game is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hs {
class Engine;
class SceneObject;
}  // namespace hs

namespace hs::sdl {

class FrameDrawer;
class SpriteArt;
class TextCache;

class ArtKeeper {
public:
    // `loading_scene`: the scene every scene change shows first, its art kept.
    ArtKeeper(Engine& engine, SpriteArt& art, TextCache& text, FrameDrawer& drawer, std::string loading_scene);
    ~ArtKeeper();
    ArtKeeper(const ArtKeeper&) = delete;
    ArtKeeper& operator=(const ArtKeeper&) = delete;

    // The scenes' warm-up: a slice of the art and texts of the scene being loaded; true when
    // all is made.
    bool prepare(const std::vector<SceneObject*>& roots);
    // The drawable size changed (at `now_ms`, any origin): the art is held until it settles.
    void resized(std::uint64_t now_ms);
    // After a shown frame's steps. `started`: the first frame has been shown; `warm`: spare
    // time may go to rasterising ahead for the current size; `in_use`: the game was drawn.
    void after_frame(std::uint64_t now_ms, bool started, bool warm, bool in_use);

private:
    void keep_loading_screen();

    Engine& engine_;
    SpriteArt& art_;
    TextCache& text_;
    FrameDrawer& drawer_;
    std::string loading_scene_;
    std::uint64_t hold_until_ = 0;            // when the art may be rasterised again after a resize
    const SceneObject* preparing_ = nullptr;  // the scene whose art is being prepared
    // The loading screen, read but never live, while its art is made ahead and kept.
    std::vector<SceneObject*> loading_roots_;
    bool loading_ready_ = false;
    int loading_frames_ = 0;
};

}  // namespace hs::sdl
