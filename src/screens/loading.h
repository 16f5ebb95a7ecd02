// Loading: the loading screen. It loads the scene named under "scenesname" in slices over
// several frames behind a progress bar, holds it back until it is built, then switches to it.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

struct AsyncLoad;

class Loading : public Component {
public:
    ObjectRef LoadScale;  // the bar: its local scale is (scaleX, 1, 1)
    float scaleX = 0;     // the bar's fill, 0..1
    AsyncLoad* async = nullptr;
    // Objects built per frame; small enough that a large level takes a visible moment.
    int objectsPerFrame = 24;

    void awake() override;
    void update() override;  // the bar tick, before the sequence's step of the frame

    static void reflect(TypeBuilder<Loading>& t);

private:
    Task LoadlevelProgress();
    bool begin(const std::string& scene);
};

}  // namespace hs
