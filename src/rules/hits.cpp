#include "rules/hits.h"

#include "audio/sound_manager.h"
#include "enemies/boss.h"
#include "enemies/boss_look.h"
#include "enemies/enemy_fire.h"
#include "enemies/move_enemy.h"
#include "platform/engine.h"
#include "platform/pool.h"

namespace hs {

namespace {

constexpr int kStone = 2;    // ChickenValue of a stone: its own death sound
constexpr int kCarrier = 3;  // ChickenValue that always releases the item

// The MoveEnemy of a touched object still in play (a chicken killed earlier in the same
// contact pass is already hidden).
MoveEnemy* in_play(SceneObject& o) { return o.active() ? o.get<MoveEnemy>() : nullptr; }

}  // namespace

void hit_chicken(SceneObject& chicken, int damage) {
    MoveEnemy* enemy = in_play(chicken);
    if (!enemy) return;
    enemy->Heath -= damage;
    enemy->play_hit();
    if (enemy->Heath >= 1) return;

    enemy->ScoreAdd();
    const int kind = enemy->ChickenValue;
    const Vec3 at = chicken.position();
    if (KillBurst* look = chicken.get<KillBurst>()) look->Play(at, enemy->scoreBonus * 5);
    RandomBulletEnemy* fire = enemy->house_fire();
    chicken.engine().pool().recycle(chicken);
    if (SoundManager* s = SoundManager::Sound) {
        if (kind == kStone)
            s->Sound_StoneDestroy();
        else
            s->Sound_ChickenDie();
    }
    if (!fire) return;
    if (kind == kCarrier)
        fire->SpawnItem(at);
    else
        fire->RandonItem(at);
}

void hit_boss(SceneObject& boss, int damage, TemplateRef boss_die_effect) {
    // A beaten boss stays until the end of the frame; later shots of that frame pass.
    if (boss.destroy_pending()) return;
    MoveEnemy* enemy = in_play(boss);
    if (!enemy) return;
    enemy->Heath -= damage;
    enemy->play_hit();
    if (HealthBar* bar = HealthBar::instance; bar && bar->object().active()) bar->currentHealth -= damage;
    if (enemy->Heath >= 1) return;

    enemy->ScoreAdd();
    const Vec3 at = boss.position();
    if (KillBurst* look = boss.get<KillBurst>()) look->Play(at, enemy->scoreBonus * 5);
    Engine& e = boss.engine();
    e.pool().recycle(boss);
    if (boss_die_effect) e.pool().spawn(boss_die_effect, at);
    if (SoundManager* s = SoundManager::Sound) s->Sound_BossDie();
}

}  // namespace hs
