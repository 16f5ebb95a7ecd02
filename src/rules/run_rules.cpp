/*
 * Answers the run's announcements by acting on the music, the sounds, the craft and the enemy
 * fire. It keeps no state: each handler finds its target through the run or wave manager it is
 * given, or through a global instance pointer, and does nothing when the target is absent. The
 * values it applies come from the run state, so what a handler sees depends on what the run
 * changed before telling it.
 */
#include "rules/run_rules.h"

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "enemies/enemy_fire.h"
#include "keys/keys.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"
#include "run/level_manager.h"

namespace hs {

namespace {

// The craft through the run's `player`, else through the object tagged "Player".
Player* craft_of(const GameManagerBehavior& run) {
    if (Player* p = run.player.get()) return p;
    SceneObject* tagged = run.engine().find_with_tag("Player");
    return tagged ? tagged->get<Player>() : nullptr;
}

// The craft's animation controller, looked for the same two ways.
Animator* craft_animator_of(const GameManagerBehavior& run) {
    // Unlike craft_of, a craft the run holds but that has no Animator does not end the search: the
    // tagged object is still tried.
    if (Player* p = run.player.get())
        if (auto* a = p->object().get_in_children<Animator>(true)) return a;
    SceneObject* tagged = run.engine().find_with_tag("Player");
    return tagged ? tagged->get_in_children<Animator>(true) : nullptr;
}

void stop_gun_sound() {
    if (SoundManager::Sound && SoundManager::Sound->SoundGun) SoundManager::Sound->SoundGun->stop();
}

}  // namespace

void RunRules::menu_opened(GameManagerBehavior&) {
    if (MusicManager::Music) MusicManager::Music->Music_Main();
}

void RunRules::level_opened(GameManagerBehavior&) {
    if (MusicManager::Music) MusicManager::Music->Music_Level();
}

void RunRules::endless_resumed(GameManagerBehavior& run, const ResumedRun& resumed) {
    if (Player* craft = craft_of(run)) {
        craft->valuegun = resumed.power;
        // A stype of 0 is what snapshot_due records when there is no craft, so the gun then stays
        // as it is.
        if (resumed.stype != 0) craft->ChangeStypeGun(resumed.stype);
    }
    // Starts empty, so the house is looked up afresh here; the wave handlers pass the reference
    // LevelManager keeps.
    ObjectRef house;
    if (RandomBulletEnemy* fire = house_fire(run.engine(), house)) {
        fire->timeSpawnBullet = resumed.timeSpawnBullet;
        fire->minSpeedBullet = resumed.minSpeedBullet;
        fire->maxSpeedBullet = resumed.maxSpeedBullet;
    }
}

void RunRules::bonus_won(GameManagerBehavior&, Bonus) {
    if (SoundManager::Sound) SoundManager::Sound->Sound_BonusHealth();
}

void RunRules::heart_lost(GameManagerBehavior& run) {
    if (Animator* anim = craft_animator_of(run)) anim->set_trigger("bool");
    // Defeat has already halved the run's power and raised a 0 to 1 before telling this, so the
    // divisor is not zero.
    if (Player* p = craft_of(run)) p->valuegun = p->valuegun / run.power;
}

void RunRules::health_gone(GameManagerBehavior&) { stop_gun_sound(); }
void RunRules::defeat(GameManagerBehavior&) { stop_gun_sound(); }
void RunRules::victory(GameManagerBehavior&) { stop_gun_sound(); }

// In the endless mode every cleared wave makes the eggs faster and more frequent.
void RunRules::wave_cleared(LevelManager& waves) {
    Engine& e = waves.engine();
    if (keys::read(e.prefs(), keys::EndLess) == 1)
        if (RandomBulletEnemy* fire = house_fire(e, waves.kept_house())) fire->ChangeRateSpawnBullet();
}

void RunRules::snapshot_due(LevelManager&, EndlessSnapshot& snapshot) {
    snapshot.stype = Player::instance ? Player::instance->numberStypeLast : 0;
}

// Two pickups fall from the top for a craft still weak late in the run.
void RunRules::rescue_due(LevelManager& waves) {
    // LevelManager asks for this at every endless group start from wave 26 on while power is 2 or
    // less, so it can come more than once in a run.
    if (RandomBulletEnemy* fire = house_fire(waves.engine(), waves.kept_house())) {
        fire->SpawnItem({-0.5f, 5.5f, 0});
        fire->SpawnItem({0.5f, 5.5f, 0});
    }
}

}  // namespace hs
