#include "enemies/move_enemy.h"

#include <cmath>

#include "enemies/craft_contact.h"
#include "enemies/enemy_fire.h"
#include "platform/animator.h"
#include "platform/det_math.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "run/game_manager_behavior.h"
#include "run/scene_lookup.h"

namespace hs {

void MoveEnemy::reflect(TypeBuilder<MoveEnemy>& t) {
    t.field("waypoints", &MoveEnemy::waypoints);
    t.field("currentWaypoint", &MoveEnemy::currentWaypoint);
    t.field("scoreBonus", &MoveEnemy::scoreBonus);
    t.field("ChickenHouse", &MoveEnemy::ChickenHouse);
    t.field("ChickenStartHunt", &MoveEnemy::ChickenStartHunt);
    t.field("EF_PlayerDie", &MoveEnemy::EF_PlayerDie);
    t.field("gameManager", &MoveEnemy::gameManager);
    t.field("Heath", &MoveEnemy::Heath);
    t.field("ChickenValue", &MoveEnemy::ChickenValue);
    t.field("Dot", &MoveEnemy::Dot);
    t.field("HeSovy", &MoveEnemy::HeSovy);
    t.field("HeSoelapse_time", &MoveEnemy::HeSoelapse_time);
    t.field("lastSpawnChicken", &MoveEnemy::lastSpawnChicken);
    t.field("beginMove", &MoveEnemy::beginMove);
    t.field("loop", &MoveEnemy::loop);
    t.field("huntAlone", &MoveEnemy::huntAlone);
    t.field("beginHuntAlone", &MoveEnemy::beginHuntAlone);
    t.field("beginHunt", &MoveEnemy::beginHunt);
    t.field("checkInHunt", &MoveEnemy::checkInHunt);
    t.field("checkOutHunt", &MoveEnemy::checkOutHunt);
    t.field("speed", &MoveEnemy::speed);
    t.field("timeHunt", &MoveEnemy::timeHunt);
    t.field("vx", &MoveEnemy::vx);
    t.field("vy", &MoveEnemy::vy);
    t.field("PlayerY", &MoveEnemy::PlayerY);
    t.field("elapse_time", &MoveEnemy::elapse_time);
    t.operation("ScoreAdd", &MoveEnemy::ScoreAdd);
    t.operation("moveparabol", &MoveEnemy::moveparabol);
}

// The spawner configures the chicken in its spawning frame (its house among the rest);
// this runs on the next one, before any shot can touch it.
void MoveEnemy::start() {
    Engine& e = engine();
    gameManager = Ref(find_run_state(e));
    house_ = ChickenHouse ? ChickenHouse : ObjectRef(e.find("ChickenHouse"));
    SceneObject* house = house_.get();
    fire_ = Ref(house ? house->get<RandomBulletEnemy>() : nullptr);
    look_ = Ref(object().get_in_children<Animator>());
    hit_trigger_ = look_ ? look_->parameter_index("Hit") : -1;
    if (waypoints.size() > 0) object().set_position(waypoints.path().position(0));
}

void MoveEnemy::ScoreAdd() {
    if (GameManagerBehavior* run = gameManager.get()) run->set_Score(run->score + scoreBonus * 5);
}

void MoveEnemy::play_hit() const {
    if (Animator* a = look_.get(); a && a->object().active()) a->set_trigger(hit_trigger_);
}

RandomBulletEnemy* MoveEnemy::house_fire() const {
    RandomBulletEnemy* f = fire_.get();
    return f && f->object().active() ? f : nullptr;
}

void MoveEnemy::moveparabol(Vec3 start, Vec3 end, float t) {
    vx = (end.x - start.x) / t;
    PlayerY = end.y;
    vy = (end.y - start.y + kGravity / 2 * t * t) / t;
}

void MoveEnemy::update() {
    const float dt = engine().time.delta;
    follow_path(dt);
    start_flock_dive();
    fly_flock_dive(dt);
    fly_back(dt);
    start_lone_dive();
}

// Steps toward the next entry; arrival is exact, so a target within one step is reached
// in that very frame. The computed position is compared, not the one read back through
// the parent's transform, which may differ in the last bit. A chicken whose path never ends
// (it loops, or dives alone after each pass) sets it aside while it dives with the flock and
// flies home: steering for the path and for the return point at once would hold it between
// the two for ever. Any other chicken finishes its path meanwhile, and so is home.
void MoveEnemy::follow_path(float dt) {
    if (!beginMove) return;
    if ((loop || huntAlone) && (beginHunt || checkOutHunt)) return;
    WaypointPath* path = waypoints.size() >= 2 ? &waypoints.path() : nullptr;
    if (!path) return;
    const int last = static_cast<int>(path->size()) - 1;
    const int target = currentWaypoint >= 0 && currentWaypoint < last ? currentWaypoint + 1 : last;
    Vec3 goal = path->position(static_cast<std::size_t>(target));
    goal.z = 0;
    const Vec3 now = move_towards(object().position(), goal, speed * dt);
    object().set_position(now);
    if (now != goal) return;

    if (currentWaypoint < last - 1 && currentWaypoint >= 0) {
        ++currentWaypoint;
        return;
    }
    if (loop) {
        currentWaypoint = 0;  // entry 0 is only the start point
    } else {
        if (SceneObject* house = house_.get(); lastSpawnChicken && house && house->active())
            if (auto* anim = house->get<Animator>()) anim->set_trigger("move");
        beginMove = false;
    }
    if (huntAlone) beginHuntAlone = true;
}

// A picked chicken waits until the swaying house passes the centre.
void MoveEnemy::start_flock_dive() {
    if (!checkInHunt) return;
    SceneObject* house = ChickenHouse.get();
    if (!house) return;
    const float x = house->position().x;
    if (x <= -kDiveStartBand || x >= kDiveStartBand) return;
    object().set_parent(ChickenStartHunt.get(), true);
    beginHunt = true;
    checkInHunt = false;
}

// The ballistic arc aimed by moveparabol, flown along the chicken's own axes; it ends by
// height once the chicken is at or below where the craft was.
void MoveEnemy::fly_flock_dive(float dt) {
    if (!beginHunt) return;
    Vec3 pos = object().position();
    if (pos.y <= PlayerY) {
        beginHunt = false;
        checkOutHunt = true;
        return;
    }
    float sx = vx * dt, sy = HeSovy * dt * (vy - kGravity * elapse_time);
    if (float r = object().rotation(); r != 0) {
        const float c = det::cos(r * kDeg2Rad), s = det::sin(r * kDeg2Rad);
        const float rx = c * sx - s * sy, ry = s * sx + c * sy;
        sx = rx;
        sy = ry;
    }
    pos.x += sx;
    pos.y += sy;
    pos.z = -1;
    object().set_position(pos);
    elapse_time += dt * HeSoelapse_time;
}

// Back to the last entry of the path, then into the house once it is centred again.
void MoveEnemy::fly_back(float dt) {
    if (!checkOutHunt) return;
    Vec3 goal = waypoints.size() > 0 ? waypoints.path().position(waypoints.size() - 1) : object().position();
    goal.z = 1;
    const Vec3 now = move_towards(object().position(), goal, speed * dt);
    object().set_position(now);
    if (now != goal) return;
    SceneObject* house = ChickenHouse.get();
    if (!house) return;
    const float x = house->position().x;
    if (x <= -kReturnBand || x >= kReturnBand) return;
    object().set_parent(house, true);
    checkOutHunt = false;
}

// Rewrites entries 0 and 1 of the (possibly shared) path: from here, at the craft.
void MoveEnemy::start_lone_dive() {
    if (!huntAlone || !beginHuntAlone) return;
    SceneObject* craft = find_craft(engine(), craft_);
    if (!craft) return;  // stays due until the craft is back
    WaypointPath& path = waypoints.path();
    path.ensure_size(2);
    currentWaypoint = 0;
    path.set(0, object());
    SceneObject* dot = Dot.get();
    if (!dot) {
        dot = &engine().create("Dot");
        Dot = ObjectRef(dot);
    }
    dot->set_position(craft->position());
    path.set(1, *dot);
    beginMove = true;
    beginHuntAlone = false;
}

void MoveEnemy::on_trigger(SceneObject& other) {
    if (other.tag() != "Player") return;
    touch_craft({&other, gameManager.get(), EF_PlayerDie, true, &object()});
    if (object().tag() == "enemy") engine().pool().recycle(object());  // the boss stays
}

// Leaving play: chickens still flying at this one or at its marker use where they were.
void MoveEnemy::on_disable() {
    if (waypoints.size() > 0) waypoints.path().remember(object());
    drop_marker();
}

void MoveEnemy::on_destroy() { drop_marker(); }

void MoveEnemy::drop_marker() {
    SceneObject* dot = Dot.get();
    if (!dot) return;
    if (waypoints.size() > 0) waypoints.path().remember(*dot);
    Dot = ObjectRef();
    engine().pool().recycle(*dot);  // not a pool copy, so it is destroyed
}

}  // namespace hs
