// What the sound and the music manager share: one of each lives through every scene change
// and is reached through its static; a scene loaded later brings its own copy, which goes.
#pragma once

#include "platform/engine.h"

namespace hs {

// Makes `self` the lasting `instance` and keeps its object across scene changes; true then.
// When another manager holds the place already, self's object is hidden at once, so that no
// look-up reaches it before it is destroyed at the end of the frame, and the answer is false.
template <class Manager>
bool claim_lasting(Manager*& instance, Manager& self) {
    Engine& engine = self.engine();
    if (instance && instance != &self) {
        self.object().hide();
        engine.destroy(self.object());
        return false;
    }
    engine.keep_across_scenes(self.object());
    instance = &self;
    return true;
}

}  // namespace hs
