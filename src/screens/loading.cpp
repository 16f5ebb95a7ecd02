#include "screens/loading.h"

#include <algorithm>
#include <string>

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scenes.h"

namespace hs {

namespace {
constexpr const char* kFallbackScene = "Main";
}

void Loading::reflect(TypeBuilder<Loading>& t) {
    t.field("LoadScale", &Loading::LoadScale);
    t.field("scaleX", &Loading::scaleX);
    t.field("objectsPerFrame", &Loading::objectsPerFrame);
}

void Loading::awake() { start_sequence(LoadlevelProgress()); }

// The bar creeps a third of its length per second by itself; the sequence pulls it back to
// the real progress each frame.
void Loading::update() {
    const float creep = engine().time.delta / 3;
    scaleX = scaleX + creep > 1 ? 1 : scaleX + creep;
    if (SceneObject* bar = LoadScale.get()) bar->set_local_scale({scaleX, 1, 1});
}

bool Loading::begin(const std::string& scene) {
    async = &engine().scenes().load_async(scene);
    async->allow_activation = false;
    return !async->failed();
}

Task Loading::LoadlevelProgress() {
    co_await wait(0);
    engine().scenes().set_objects_per_frame(static_cast<std::size_t>(std::max(objectsPerFrame, 1)));
    const std::string target = keys::read(engine().prefs(), keys::scenesname);
    // A name that loads nothing would leave the player on this screen for good: go to the
    // main menu instead.
    bool fell_back = false;
    if (!begin(target)) {
        HS_WARN("Loading: cannot load \"%s\"; opening %s", target.c_str(), kFallbackScene);
        fell_back = true;
        begin(kFallbackScene);
    }
    for (;;) {
        if (async->done()) {
            async->allow_activation = true;
            co_return;
        }
        if (async->failed()) {
            if (fell_back) co_return;  // nothing left to try; the error is logged
            HS_WARN("Loading: \"%s\" failed (%s); opening %s", target.c_str(), async->error().c_str(),
                    kFallbackScene);
            fell_back = true;
            begin(kFallbackScene);
            continue;
        }
        scaleX = async->progress() / 1.2f;
        if (async->progress() == AsyncLoad::kBuilt) {
            async->allow_activation = true;
            scaleX = 1;
        }
        co_await next_frame();
    }
}

}  // namespace hs
