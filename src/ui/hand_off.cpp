/*
 * Stores the target's name before loading "Loading", which needs it to continue.
 */
#include "ui/hand_off.h"

#include "platform/prefs.h"
#include "platform/scenes.h"

namespace hs {

void hand_off(Engine& engine, std::string_view scene) {
    engine.prefs().set_string("scenesname", scene);
    engine.scenes().load("Loading");
}

}  // namespace hs
