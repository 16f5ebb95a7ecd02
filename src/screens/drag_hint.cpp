/*
 * Records the craft's position once at start, then compares it every frame with the current one to
 * decide when the hint goes.
 */
#include "screens/drag_hint.h"

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace hs {

void DragHint::reflect(TypeBuilder<DragHint>& t) {
    t.field("Player_Ingame", &DragHint::Player_Ingame);
    t.field("seconds", &DragHint::seconds);
}

void DragHint::start() {
    SceneObject* craft = Player_Ingame.get();
    if (keys::read(engine().prefs(), keys::TotalLevelDone) > 0 || !craft) {
        object().hide();
        return;
    }
    from_ = craft->position();
}

void DragHint::update() {
    up_for_ += engine().time.delta;
    SceneObject* craft = Player_Ingame.get();
    // Straight distance from the start position, so small jitter does not add up.
    const bool moved = craft && distance(craft->position(), from_) > kMoved;
    if (!craft || !craft->active() || moved || up_for_ >= seconds) object().hide();
}

}  // namespace hs
