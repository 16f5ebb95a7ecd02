// A component on an object of its own that survives scene changes and calls back every frame
// (frame step 5): the recorder's and the player's once-a-frame work.
#pragma once

#include <functional>

#include "platform/component.h"

namespace hs {
class Engine;
class SceneObject;
}  // namespace hs

namespace replay {

class ReplayTicker : public hs::Component {
public:
    std::function<void()> tick;
    void update() override {
        if (tick) tick();
    }
};

// Registers every component type a replay's engine uses (the game's, the tools', the ticker),
// once for the whole process, so that engines on several threads only read the registry.
void register_replay_types();

// Makes the object `name` with a ticker that calls `tick`; it updates before any scene's own.
hs::SceneObject& make_ticker(hs::Engine& engine, const char* name, std::function<void()> tick);

}  // namespace replay
