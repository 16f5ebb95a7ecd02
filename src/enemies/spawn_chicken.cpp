/*
 * Brings out a wave one chicken at a time and afterwards sends the flock diving at the craft.
 * Timed tasks raise check_NextWave, and update spends it on one spawn before starting the next
 * wait. After the final entry, a spawner marked lastSpawnChicken tells the level manager and has
 * the ChickenControl on its own object register the house's children. That control waits again,
 * then picks chickens in turn and aims them; MoveEnemy flies the dive itself.
 */
#include "enemies/spawn_chicken.h"

#include "enemies/enemy_fire.h"
#include "enemies/move_enemy.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "run/level_manager.h"
#include "run/scene_lookup.h"

namespace hs {

void read_field(const json& j, Wave& out, const ReadContext& ctx) {
    if (!j.is_object()) throw FieldError("expected {\"enemyPrefab\": [...], \"numberWave\": [...]}");
    // An unknown key is an error, so a misspelt one can't pass for an absent list. The check comes
    // before the reset, so out is still untouched when it fails.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "enemyPrefab" && it.key() != "numberWave")
            throw FieldError("unknown key '" + it.key() + "'");
    // Both keys are optional; the reset makes a missing one an empty list instead of leaving old
    // entries.
    out = Wave{};
    if (auto it = j.find("enemyPrefab"); it != j.end()) read_field(*it, out.enemyPrefab, ctx);
    if (auto it = j.find("numberWave"); it != j.end()) read_field(*it, out.numberWave, ctx);
}

json write_field(const Wave& v) {
    return json{{"enemyPrefab", write_field(v.enemyPrefab)}, {"numberWave", write_field(v.numberWave)}};
}

void SpawnChicken::reflect(TypeBuilder<SpawnChicken>& t) {
    t.field("waypoints", &SpawnChicken::waypoints);
    t.field("waypoints2", &SpawnChicken::waypoints2);
    t.field("waypoints3", &SpawnChicken::waypoints3);
    t.field("waypoints4", &SpawnChicken::waypoints4);
    t.field("waypoints5", &SpawnChicken::waypoints5);
    t.field("waypoints6", &SpawnChicken::waypoints6);
    t.field("waypoints7", &SpawnChicken::waypoints7);
    t.field("waves", &SpawnChicken::waves);
    t.field("timeBeginWaves", &SpawnChicken::timeBeginWaves);
    t.field("speedChicken", &SpawnChicken::speedChicken);
    t.field("HeathChicken", &SpawnChicken::HeathChicken);
    t.field("check_NextWave", &SpawnChicken::check_NextWave);
    t.field("timeSpawn", &SpawnChicken::timeSpawn);
    t.field("ChickenHouse", &SpawnChicken::ChickenHouse);
    t.field("ChickenHunt", &SpawnChicken::ChickenHunt);
    t.field("lastSpawnChicken", &SpawnChicken::lastSpawnChicken);
    t.field("loop", &SpawnChicken::loop);
    t.field("huntAlone", &SpawnChicken::huntAlone);
    t.field("i", &SpawnChicken::i);
}

// Numbers count from 1, so 1 gives waypoints and 2 gives waypoints2. For 0 or anything above
// kPaths the result is nullptr, and the chicken keeps the path it has.
Waypoints* SpawnChicken::path(int number) {
    Waypoints* paths[kPaths] = {&waypoints,  &waypoints2, &waypoints3, &waypoints4,
                                &waypoints5, &waypoints6, &waypoints7};
    return number >= 1 && number <= kPaths ? paths[number - 1] : nullptr;
}

// Showing the wave group (again) starts the list over.
void SpawnChicken::on_enable() {
    i = 0;
    check_NextWave = false;
    start_sequence(WaitTimeBeginWave(timeBeginWaves));
}

Task SpawnChicken::WaitTimeBeginWave(float index) {
    co_await wait(index);
    check_NextWave = true;
}

// The index moves only after the wait, together with the flag, so update never sees the flag
// raised for an entry already spawned.
Task SpawnChicken::WaitBetween2Chicken() {
    co_await wait(timeSpawn);
    i += 1;
    check_NextWave = true;
}

void SpawnChicken::update() {
    const int count = static_cast<int>(waves.enemyPrefab.size());
    // An empty list stops here each frame, so it never reaches the end-of-wave steps below.
    if (!check_NextWave || i >= count) return;
    Engine& e = engine();
    const std::size_t at = static_cast<std::size_t>(i);

    SceneObject* chicken = nullptr;
    MoveEnemy* move = nullptr;
    // An entry without a usable template spawns nothing but still takes its turn and its wait.
    if (TemplateRef tmpl = waves.enemyPrefab[at]; tmpl && tmpl.tmpl->prototype) {
        chicken = &e.pool().spawn(tmpl, tmpl.tmpl->prototype->local_position());
        move = chicken->get<MoveEnemy>();
    }
    if (move) {
        move->speed = speedChicken;
        // Health set on the chicken itself wins; only 0 takes the wave's value. Likewise the two
        // switches below are only turned on, never cleared.
        if (move->Heath == 0) move->Heath = HeathChicken;
        if (loop) move->loop = true;
        if (huntAlone) move->huntAlone = true;
    }
    if (chicken) {
        if (!ChickenHouse) ChickenHouse = ObjectRef(e.find("ChickenHouse"));
        chicken->set_parent(ChickenHouse.get(), true);
        if (move) move->ChickenHouse = ChickenHouse;  // its drops and its dives go through it
    }
    // numberWave may be shorter than enemyPrefab. The path has to be given in this frame, because
    // MoveEnemy::start puts the chicken on its entry 0.
    if (move && at < waves.numberWave.size())
        if (Waypoints* p = path(waves.numberWave[at])) move->waypoints.share(*p);
    // Lowered before any wait begins, or the next frame would spawn the same entry again. After
    // the last entry it stays down until the group is shown anew.
    check_NextWave = false;

    // With three entries, i = 0 and 1 start a wait and return; i = 2 goes on to the end of the
    // wave.
    if (i + 1 < count) {
        start_sequence(WaitBetween2Chicken());
        return;
    }
    if (!lastSpawnChicken) return;
    // The wave is out: the wave progression may clear it, and the flock registers.
    if (move) move->lastSpawnChicken = true;
    if (SceneObject* lm = e.find("LevelManager"))
        if (auto* levels = lm->get<LevelManager>()) levels->spawnedAll = true;
    // Comes after the last chicken was parented to the house, so that it is counted among the
    // children too.
    if (auto* control = object().get<ChickenControl>()) control->MakeArrayWithChicken();
}

void ChickenControl::reflect(TypeBuilder<ChickenControl>& t) {
    t.field("ChickenHouse", &ChickenControl::ChickenHouse);
    t.field("ChickenStartHunt", &ChickenControl::ChickenStartHunt);
    t.field("checkHunt", &ChickenControl::checkHunt);
    t.field("willSpawnBullet", &ChickenControl::willSpawnBullet);
    t.field("timeHunt", &ChickenControl::timeHunt);
    t.field("timeBeginHunt", &ChickenControl::timeBeginHunt);
    t.field("HeSovy", &ChickenControl::HeSovy);
    t.field("HeSoElapse_time", &ChickenControl::HeSoElapse_time);
    t.field("chicken", &ChickenControl::chicken);
    t.field("beginHunt", &ChickenControl::beginHunt);
    t.field("timeCount", &ChickenControl::timeCount);
    t.field("chickenCount", &ChickenControl::chickenCount);
    t.operation("MakeArrayWithChicken", &ChickenControl::MakeArrayWithChicken);
}

// The wave's egg switch, set when its group is first shown.
void ChickenControl::awake() {
    SceneObject* house = engine().find("ChickenHouse");
    if (!ChickenHouse) ChickenHouse = ObjectRef(house);
    if (house)
        if (auto* fire = house->get<RandomBulletEnemy>()) fire->begin = willSpawnBullet;
}

void ChickenControl::MakeArrayWithChicken() {
    if (!ChickenHouse) ChickenHouse = ObjectRef(engine().find("ChickenHouse"));
    SceneObject* house = ChickenHouse.get();
    const int n = house ? house->child_count() : 0;
    // An empty house or a flock above kMaxFlock registers nobody, yet the wait below starts all
    // the same.
    if (n >= 1 && n <= kMaxFlock) {
        if (static_cast<int>(chicken.size()) < n) chicken.resize(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            SceneObject* c = house->child(k);
            if (auto* move = c->get<MoveEnemy>()) {
                move->HeSovy = HeSovy;
                move->HeSoelapse_time = HeSoElapse_time;
            }
            chicken[static_cast<std::size_t>(k)] = ObjectRef(c);
        }
    }
    start_sequence(WaitTime());
}

Task ChickenControl::WaitTime() {
    co_await wait(timeBeginHunt);
    // checkHunt is read after the wait, so a change made meanwhile still counts.
    if (checkHunt) beginHunt = true;
}

// Gives nullptr both for an index outside the list and for a chicken that is gone, so the picker
// may count up to kLastPick however short the list is.
SceneObject* ChickenControl::slot(int k) const {
    return k >= 0 && k < static_cast<int>(chicken.size()) ? chicken[static_cast<std::size_t>(k)].get()
                                                          : nullptr;
}

// One pick every half second, in registration order, skipping chickens already killed.
void ChickenControl::update() {
    if (!beginHunt) return;
    timeCount += engine().time.delta;
    if (timeCount <= kPickInterval) return;
    SceneObject* craft = find_craft(engine(), craft_);
    if (!craft) return;  // the clock keeps growing until the craft is back
    if (chickenCount <= kLastPick) {
        while (!slot(chickenCount) && chickenCount < kLastPick) ++chickenCount;
        // The search stops at kLastPick even if that slot is empty, hence the test. If slots 2 and
        // 3 are empty and 4 is filled, a count of 2 moves to 4, which is aimed, and the next pick
        // starts at 5.
        if (SceneObject* picked = slot(chickenCount)) aim(*picked, craft);
    }
    timeCount = 0;
    // Ends one past kLastPick, after which no more picks are made.
    if (chickenCount <= kLastPick) ++chickenCount;
}

void ChickenControl::aim(SceneObject& picked, SceneObject* craft) {
    auto* move = picked.get<MoveEnemy>();
    if (!move) return;
    move->checkInHunt = true;
    move->ChickenHouse = ChickenHouse;
    move->ChickenStartHunt = ChickenStartHunt;
    move->timeHunt = timeHunt;
    if (craft) move->moveparabol(picked.position(), craft->position(), timeHunt);
}

}  // namespace hs
