// BackKeyInLevel: the device's back key (Escape on the desktop) inside a level. It acts as
// the back button of whatever is on top: a shop's bonus-coin panel closes, a shop goes back
// the way its own Back button does (to the pause panel, or out to the map), the pause panel
// resumes, the victory and defeat screens leave through their Back button once it is shown,
// and in play it pauses as the pause button does. A screen on top that shows no back way
// (a result still counting, the continue-only shop) keeps the key to itself.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class BeforePlay;
class Defeat;
class PauseInGame;
class Victory;

class BackKeyInLevel : public Component {
public:
    Ref<BeforePlay> shopPause, shopReplay;
    Ref<PauseInGame> pause;
    Ref<Victory> victory;
    Ref<Defeat> defeat;
    Ref<Button> btn_Pause;

    // What one press of the back key does now.
    void OnBack();

    void update() override;

    static void reflect(TypeBuilder<BackKeyInLevel>& t);
};

}  // namespace hs
