#include "player/hits.h"

#include "audio/sound_manager.h"
#include "core/peers.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/pool.h"

namespace hs {

namespace {

constexpr int kStone = 2;    // ChickenValue of a stone: its own death sound
constexpr int kCarrier = 3;  // ChickenValue that always releases the item

// Lowers Heath by damage and returns what is left.
int take_damage(const Peer& enemy, int damage) {
    int heath = enemy.get_int("Heath") - damage;
    enemy.set("Heath", heath);
    return heath;
}

}  // namespace

void hit_chicken(SceneObject& chicken, int damage) {
    Engine& e = chicken.engine();
    Peer enemy = peer_on(&chicken, "MoveEnemy");
    if (!enemy) return;
    int heath = take_damage(enemy, damage);
    if (auto* anim = chicken.get_in_children<Animator>()) anim->set_trigger("Hit");
    if (heath >= 1) return;

    enemy.call("ScoreAdd");
    const int kind = enemy.get_int("ChickenValue");
    const Vec3 at = chicken.position();
    e.pool().recycle(chicken);
    if (SoundManager* s = SoundManager::Sound) {
        if (kind == kStone)
            s->Sound_StoneDestroy();
        else
            s->Sound_ChickenDie();
    }
    if (Peer fire = peer_on(e.find("ChickenHouse"), "RandomBulletEnemy"))
        fire.call(kind == kCarrier ? "SpawnItem" : "RandonItem", json::array({write_field(at)}));
}

void hit_boss(SceneObject& boss, int damage, TemplateRef boss_die_effect) {
    // A beaten boss stays until the end of the frame; later shots of that frame pass.
    if (boss.destroy_pending()) return;
    Engine& e = boss.engine();
    Peer enemy = peer_on(&boss, "MoveEnemy");
    if (!enemy) return;
    int heath = take_damage(enemy, damage);
    if (Peer bar = peer_anywhere(e, "HealthBar"))
        bar.set("currentHealth", bar.get_int("currentHealth") - damage);
    if (heath >= 1) return;

    enemy.call("ScoreAdd");
    const Vec3 at = boss.position();
    e.pool().recycle(boss);
    if (boss_die_effect) e.pool().spawn(boss_die_effect, at);
    if (SoundManager* s = SoundManager::Sound) s->Sound_BossDie();
}

}  // namespace hs
