#include "backends/sdl/art_keeper.h"

#include <utility>

#include "backends/sdl/draw.h"
#include "backends/sdl/sprite_art.h"
#include "backends/sdl/text.h"
#include "platform/engine.h"
#include "platform/scenes.h"

namespace hs::sdl {

namespace {
constexpr std::uint64_t kSettleMs = 250;  // a size unchanged this long has settled
constexpr int kMaxLoadingFrames = 300;    // the loading screen's art is given up on after this
}  // namespace

ArtKeeper::ArtKeeper(Engine& engine, SpriteArt& art, TextCache& text, FrameDrawer& drawer,
                     std::string loading_scene)
    : engine_(engine), art_(art), text_(text), drawer_(drawer), loading_scene_(std::move(loading_scene)) {}

ArtKeeper::~ArtKeeper() {
    for (SceneObject* o : loading_roots_) engine_.destroy_now(*o);
}

bool ArtKeeper::prepare(const std::vector<SceneObject*>& roots) {
    const SceneObject* first = roots.empty() ? nullptr : roots.front();
    if (first != preparing_) {
        art_.unpin_all();
        text_.unpin_all();
        preparing_ = first;
    }
    return drawer_.prepare(engine_, roots);
}

void ArtKeeper::resized(std::uint64_t now_ms) {
    // The art was rasterised for the old size. While the size keeps changing it is stretched;
    // once it settles, everything is rasterised crisp for the new size.
    if (art_.cached() > 0) {
        art_.set_hold(true);
        hold_until_ = now_ms + kSettleMs;
    }
}

void ArtKeeper::after_frame(std::uint64_t now_ms, bool started, bool warm, bool in_use) {
    if (started && !loading_ready_) keep_loading_screen();
    if (art_.held() && now_ms >= hold_until_) {
        art_.set_hold(false);
        text_.clear();
        loading_ready_ = false;  // made again at the new size
    } else if (warm) {
        art_.warm(drawer_.letterbox().scale * engine_.camera.screen_height / (2 * engine_.camera.half_height));
    }
    // While the game is hidden its art and texts are not in use, yet still wanted after:
    // the caches' clocks stand still.
    if (in_use) {
        art_.end_frame();
        text_.end_frame();
    }
}

// Every scene change shows the loading screen at once (it is what loads the next scene in
// the background), so its art is rasterised on the worker after the first frame and kept:
// its first frame then draws without rasterising anything.
void ArtKeeper::keep_loading_screen() {
    if (art_.held()) return;  // the window is being resized: made once it settles
    if (loading_roots_.empty() && loading_frames_ == 0) {
        StagedScene staged = engine_.scenes().stage(loading_scene_);
        if (!staged.ok()) {
            loading_ready_ = true;  // a game without a loading screen: nothing to make
            return;
        }
        loading_roots_ = std::move(staged.roots);
    }
    if (!drawer_.prepare(engine_, loading_roots_, true) && ++loading_frames_ < kMaxLoadingFrames) return;
    for (SceneObject* o : loading_roots_) engine_.destroy_now(*o);
    loading_roots_.clear();
    loading_frames_ = 0;
    loading_ready_ = true;
}

}  // namespace hs::sdl
