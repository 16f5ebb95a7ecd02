#include "game/game_types.h"

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "core/game_manager_behavior.h"
#include "core/level_manager.h"
#include "enemies/boss.h"
#include "enemies/enemy_fire.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "enemies/spawn_chicken.h"
#include "enemies/wave_form.h"
#include "platform/registry.h"
#include "player/guns.h"
#include "player/items.h"
#include "player/player.h"
#include "player/projectiles.h"
#include "services/gpps.h"
#include "services/korblo_ads.h"
#include "services/loaddatajson.h"
#include "services/recive_android_msg_util.h"
#include "services/send_msg_android_util.h"
#include "services/share_image.h"

namespace hs {

// Every component of the game, registered once under its own name.
void register_game_types() {
    register_type<GameManagerBehavior>("GameManagerBehavior");
    register_type<LevelManager>("LevelManager");
    register_type<SoundManager>("SoundManager");
    register_type<MusicManager>("MusicManager");
    register_type<Player>("Player");
    register_type<MovePlayer>("MovePlayer");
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
    register_type<SpawnChicken>("SpawnChicken");
    register_type<ChickenControl>("ChickenControl");
    register_type<RandomBulletEnemy>("RandomBulletEnemy");
    register_type<BulletEnemy>("BulletEnemy");
    register_type<InstanBulletHunt>("InstanBulletHunt");
    register_type<BulletDuoiPlayer>("BulletDuoiPlayer");
    register_type<UpdateHuntPlayer>("UpdateHuntPlayer");
    register_type<BossShot>("BossShot");
    register_type<BulletBossControl>("BulletBossControl");
    register_type<WaitBossBeginGun>("WaitBossBeginGun");
    register_type<HealthBar>("HealthBar");
    register_type<SendMsgAndroidUtil>("SendMsgAndroidUtil");
    register_type<ReciveAndroidMsgUtil>("ReciveAndroidMsgUtil");
    register_type<KorbloAds>("KorbloAds");
    register_type<KorbloAds1>("KorbloAds1");
    register_type<GPPS>("GPPS");
    register_type<Loaddatajson>("Loaddatajson");
    register_type<ShareImage>("ShareImage");
    register_wave_form();
}

}  // namespace hs
