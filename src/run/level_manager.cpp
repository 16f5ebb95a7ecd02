/*
 * Plays the wave groups in order. After a first wait, update looks each frame for a cleared group;
 * a clear raises the run's wave at once, and Wait2TurnSpawn brings the next group on three seconds
 * later through NextLevel. Two fields gate the test: count holds it off between groups, and
 * spawnedAll must be set from outside this class before a group can count as cleared.
 */
#include "run/level_manager.h"

#include "keys/keys.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "run/scene_lookup.h"

namespace hs {

void LevelManager::reflect(TypeBuilder<LevelManager>& t) {
    t.field("Level", &LevelManager::Level);
    t.field("level_current", &LevelManager::level_current);
    t.field("gameManager", &LevelManager::gameManager);
    t.field("spawnedAll", &LevelManager::spawnedAll);
    t.field("count", &LevelManager::count);
    t.operation("NextLevel", &LevelManager::NextLevel);
}

void LevelManager::awake() {
    listeners.add_joiners();
    if (SceneObject* gm = engine().find("GameManager")) gameManager = Ref(gm->get<GameManagerBehavior>());
    // The ids are fetched once, as the clear test may use them every frame.
    enemy_tag_ = engine().tag_id("enemy");
    boss_tag_ = engine().tag_id("boss");
}

void LevelManager::start() {
    if (gameManager) {
        // The total goes first, because set_Wave compares the wave with it to find the last wave
        // and the win.
        gameManager->set_MaxWave(static_cast<int>(Level.size()));
        gameManager->set_Wave(level_current);
    }
    start_sequence(WaitFirstTurn());
}

Task LevelManager::WaitFirstTurn() {
    co_await wait(3);
    show_group(level_current, true);  // read after the wait: a resume may have moved it
}

void LevelManager::show_group(int index, bool shown) {
    // The index may come from a saved run, so it is checked before the cast to an unsigned type.
    if (index < 0 || index >= static_cast<int>(Level.size())) return;
    if (SceneObject* g = Level[static_cast<std::size_t>(index)].get()) g->set_shown(shown);
}

bool LevelManager::craft_in_play() {
    // A hidden craft is not in play, so no group is cleared while it is down.
    if (SceneObject* c = craft_.get()) return c->active();
    SceneObject* c = engine().find("Player_ingame");
    craft_ = ObjectRef(c);
    return c != nullptr;
}

// The clear test, cheapest conditions first.
void LevelManager::update() {
    if (count != 0 || !spawnedAll) return;
    Engine& e = engine();
    if (e.any_with_tag(enemy_tag_) || e.any_with_tag(boss_tag_) || !craft_in_play()) return;
    if (gameManager) gameManager->set_Wave(level_current + 1);
    listeners.tell(&RunListener::wave_cleared, *this);
    // After the last group nothing is started: set_Wave has just reached the total and called
    // Victory, and count stays 1, so the clear test does not run again.
    if (level_current < static_cast<int>(Level.size()) - 1) start_sequence(Wait2TurnSpawn());
    if (SceneObject* house = find_kept(e, house_, "ChickenHouse"))
        if (auto* anim = house->get<Animator>()) anim->set_bool("move", false);
    count = 1;
}

Task LevelManager::Wait2TurnSpawn() {
    co_await wait(3);
    NextLevel();
    // NextLevel has cleared spawnedAll, so the test still waits for the new group to be fully out.
    count = 0;
}

void LevelManager::NextLevel() {
    show_group(level_current, false);
    ++level_current;
    show_group(level_current, true);
    spawnedAll = false;
    Engine& e = engine();
    Preferences& prefs = e.prefs();
    if (keys::read(prefs, keys::EndLess) != 1 || !gameManager) return;
    const GameManagerBehavior& gm = *gameManager;
    EndlessSnapshot snap;
    snap.score = gm.score;
    snap.time = gm.time;
    snap.wave = gm.wave;
    snap.power = gm.power;
    snap.health = gm.healthPlayerEndless;
    snap.rocket = keys::read(prefs, keys::rocket);
    // The listeners add what the run state does not hold, such as the gun's stype, so they are
    // told before the snapshot is written.
    listeners.tell(&RunListener::snapshot_due, *this, snap);
    write_endless_snapshot(prefs, snap);
    if (gm.power <= 2 && gm.wave >= 26) listeners.tell(&RunListener::rescue_due, *this);
}

}  // namespace hs
