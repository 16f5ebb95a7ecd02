// DragHint: tells a player who has not won a level yet that the craft follows the finger.
// It is up when the level starts and goes once the craft has been moved, the craft is gone,
// or a few seconds of play have passed; a player with a level won never sees it.
#pragma once

#include "platform/component.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

class DragHint : public Component {
public:
    // How far (world units) the craft must move to count as moved.
    static constexpr float kMoved = 0.3f;

    ObjectRef Player_Ingame;  // the craft
    float seconds = 6;        // the longest it stays up, in game seconds

    void start() override;
    void update() override;

    static void reflect(TypeBuilder<DragHint>& t);

private:
    Vec3 from_{};
    float up_for_ = 0;
};

}  // namespace hs
