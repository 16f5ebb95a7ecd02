/*
 * Makes the game's components and its compact scene forms known to the platform by name, and
 * connects a few calls between folders that do not include each other. register_game_types is the
 * one way in. It registers the component types, then the scene forms, and last makes the
 * connections. Registration runs on each call, whereas the connections sit behind a static and are
 * made once per process. A new component needs its header above and a line in the list.
 */
#include "game/game_types.h"

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "dressing/dressing.h"
#include "dressing/feel.h"
#include "enemies/boss.h"
#include "enemies/boss_look.h"
#include "enemies/enemy_fire.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "enemies/shot_look.h"
#include "enemies/spawn_chicken.h"
#include "enemies/wave_form.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "player/craft_drag.h"
#include "player/guns.h"
#include "player/items.h"
#include "player/player.h"
#include "player/projectiles.h"
#include "results/back_key_in_level.h"
#include "results/coin_flight.h"
#include "results/defeat.h"
#include "results/victory.h"
#include "results/watch_replay.h"
#include "rules/install.h"
#include "run/game_manager_behavior.h"
#include "run/game_manager_fields.h"
#include "run/level_manager.h"
#include "screens/back_shortcut.h"
#include "screens/banner_space.h"
#include "screens/before_play.h"
#include "screens/drag_hint.h"
#include "screens/escape_event.h"
#include "screens/exit.h"
#include "screens/level_path.h"
#include "screens/loading.h"
#include "screens/main_menu.h"
#include "screens/play_scenes.h"
#include "screens/select_level.h"
#include "services/gpps.h"
#include "services/korblo_ads.h"
#include "services/loaddatajson.h"
#include "services/recive_android_msg_util.h"
#include "services/send_msg_android_util.h"
#include "services/share_image.h"
#include "ui/pref_switch.h"

namespace hs {

namespace {

// The calls a lower folder leaves for one above it to make.
void connect_upward() {
    // Runs inside the once-only part, so later calls of register_game_types do not install the
    // rules again.
    install_rules();
    // The component is looked up at the time of the call, so no pointer to a GPPS is held that
    // could outlive its scene. Where the engine finds none, the call does nothing.
    MusicManager::leaderboard_connect = [](Engine& engine) {
        if (GPPS* board = engine.find_component<GPPS>()) board->LDConect();
    };
    // The instance is read when the callback runs, not when it is set, so it may be set before any
    // Defeat exists. With no instance the call does nothing.
    BeforePlay::continue_lost_run = [] {
        if (Defeat::instance) Defeat::instance->ContinueGame();
    };
}

}  // namespace

// Every component of the game, registered once under its own name.
void register_game_types() {
    // The text is the name that scene data gives as a component's "type", independent of the C++
    // name as far as the compiler can tell. Renaming a class leaves the data working as long as
    // the text stays; changing the text means changing the data too.
    register_type<GameManagerBehavior>("GameManagerBehavior");
    register_type<LevelManager>("LevelManager");
    register_type<SoundManager>("SoundManager");
    register_type<MusicManager>("MusicManager");
    register_type<Player>("Player");
    register_type<MovePlayer>("MovePlayer");
    register_type<GrabArea>("GrabArea");
    register_type<GunShotStype1>("GunShotStype1");
    register_type<GunShotStype2>("GunShotStype2");
    register_type<GunShotStype3>("GunShotStype3");
    register_type<GunShotStype4>("GunShotStype4");
    register_type<BulletBehavior>("BulletBehavior");
    register_type<Rocket>("Rocket");
    register_type<StopHitBullet>("StopHitBullet");
    register_type<MoveItem>("MoveItem");
    register_type<RandomItem>("RandomItem");
    register_type<MoveEnemy>("MoveEnemy");
    // wave_form.cpp writes this name and those of ChickenControl and LevelManager as plain text
    // into the objects it builds, so they have to change together.
    register_type<SpawnChicken>("SpawnChicken");
    register_type<ChickenControl>("ChickenControl");
    register_type<RandomBulletEnemy>("RandomBulletEnemy");
    register_type<BulletEnemy>("BulletEnemy");
    register_type<InstanBulletHunt>("InstanBulletHunt");
    register_type<BulletDuoiPlayer>("BulletDuoiPlayer");
    register_type<ShotLook>("ShotLook");
    register_type<UpdateHuntPlayer>("UpdateHuntPlayer");
    register_type<BossShot>("BossShot");
    register_type<BulletBossControl>("BulletBossControl");
    register_type<WaitBossBeginGun>("WaitBossBeginGun");
    register_type<HealthBar>("HealthBar");
    register_type<MapMove>("MapMove");
    register_type<Rotate>("Rotate");
    register_type<DesTroyParticle>("DesTroyParticle");
    register_type<OnDestroyObj>("OnDestroyObj");
    register_type<EditorGrid>("EditorGrid");
    register_type<NewBehaviourScript>("NewBehaviourScript");
    register_type<ScreenShake>("ScreenShake");
    register_type<Shake>("Shake");
    register_type<PanelGrow>("PanelGrow");
    register_type<HitMark>("HitMark");
    register_type<ScorePop>("ScorePop");
    register_type<BossBanner>("BossBanner");
    register_type<KillBurst>("KillBurst");
    register_type<BossLook>("BossLook");
    register_type<BeforePlay>("BeforePlay");
    register_type<PlayScenes>("PlayScenes");
    register_type<PauseInGame>("PauseInGame");
    register_type<BackKeyInLevel>("BackKeyInLevel");
    register_type<Victory>("Victory");
    register_type<WatchReplay>("WatchReplay");
    register_type<Defeat>("Defeat");
    register_type<CoinFlight>("CoinFlight");
    register_type<Loading>("Loading");
    register_type<EscapeEvent>("EscapeEvent");
    register_type<EscapeEventBack>("EscapeEventBack");
    register_type<BackShortcut>("BackShortcut");
    register_type<DragHint>("DragHint");
    register_type<BannerSpace>("BannerSpace");
    register_type<PrefSwitch>("PrefSwitch");
    register_type<LanguageSwitch>("LanguageSwitch");
    register_type<Exit>("Exit");
    register_type<Main>("Main");
    register_type<BeforeEndLess>("BeforeEndLess");
    register_type<UnhideChickenMain>("UnhideChickenMain");
    register_type<SelectLevel>("SelectLevel");
    register_type<ScrollMain>("ScrollMain");
    register_type<SendMsgAndroidUtil>("SendMsgAndroidUtil");
    register_type<ReciveAndroidMsgUtil>("ReciveAndroidMsgUtil");
    register_type<KorbloAds>("KorbloAds");
    register_type<KorbloAds1>("KorbloAds1");
    register_type<GPPS>("GPPS");
    register_type<Loaddatajson>("Loaddatajson");
    register_type<ShareImage>("ShareImage");
    // The forms are registered beside the types because their output names them: an expanded
    // "Waves" entry contains components that must be known before it can be built.
    register_wave_form();
    register_level_form();
    register_level_path();
    // The language runs a local static's initializer once, and a second thread arriving meanwhile
    // waits until it is done, so no caller leaves this function with the callbacks half set. The
    // comma gives the void call a value to store. If connect_upward throws, the static stays unset
    // and the next call tries again.
    static const bool connected = (connect_upward(), true);  // once, whichever thread is first
    (void)connected;
}

}  // namespace hs
