#include "rules/craft_hit.h"

#include "audio/sound_manager.h"
#include "dressing/feel.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/services.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"

namespace hs {

bool hit_craft(const CraftHit& hit) {
    SceneObject& body = *hit.touching;
    // A craft already lost (hidden by an earlier contact of the same step) is not lost again.
    if (!body.active()) return false;
    Engine& e = body.engine();
    Player* craft = body.get<Player>();
    if (!craft) craft = Player::instance;

    // AbsorbHit lowers the shield, or else makes the power-bullet mode end next frame.
    const bool absorbed = craft && craft->AbsorbHit();
    if (!absorbed) {
        const bool endless = keys::read(e.prefs(), keys::EndLess) != 0;
        GameManagerBehavior* run = hit.run;
        // The hearts are read before Defeat takes one. The hit that takes the last one
        // hides the craft too: left in play, it would be hit and lost a second time.
        if (!endless || (run && run->hit_ends_run())) {
            if (SceneObject* whole = body.parent())
                whole->hide();
            else
                body.hide();
            if (hit.stop_gun_sound && SoundManager::Sound)
                if (AudioSource* gun = SoundManager::Sound->SoundGun.get()) gun->stop();
            if (hit.hitter && HitMark::instance) HitMark::instance->mark(*hit.hitter);
        }
        if (run) run->Defeat();
        if (hit.death_effect) e.pool().spawn(hit.death_effect, body.position());
        if (SoundManager::Sound) SoundManager::Sound->Sound_PlayerDie();
    }
    if (keys::read(e.prefs(), keys::Vibrate) == 1)
        if (Device* device = e.services().device.get()) device->vibrate();
    return absorbed;
}

}  // namespace hs
