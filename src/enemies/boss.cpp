/*
 * Fires a boss's eggs from a table of patterns, rotates through the pattern objects, reveals the
 * gun after a delay and drives the health bar. BossShot counts volleys until its cycle is full,
 * then end_cycle hands a pause and the spawnedAll flag to BulletBossControl. The control hides
 * that pattern, waits out the pause, shows the next one and clears the flag. Sweeps and pauses run
 * as timed sequences, so counters and flags keep update from starting the same thing twice while
 * one is pending.
 */
#include "enemies/boss.h"

#include "enemies/enemy_fire.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "run/game_manager_behavior.h"
#include "run/scene_lookup.h"

namespace hs {

namespace {
Vec3 flat(Vec2 p) { return {p.x, p.y, 0}; }
}  // namespace

void BossShot::reflect(TypeBuilder<BossShot>& t) {
    t.field("fireRate", &BossShot::fireRate);
    t.field("speedBullet", &BossShot::speedBullet);
    t.field("lastShotTime", &BossShot::lastShotTime);
    t.field("ConstanTimeWait", &BossShot::ConstanTimeWait);
    t.field("bulletPrefab", &BossShot::bulletPrefab);
    t.field("bulletBossControl", &BossShot::bulletBossControl);
    t.field("Boss", &BossShot::Boss);
    t.field("totalBullet", &BossShot::totalBullet);
    t.field("countBullet", &BossShot::countBullet);
    t.field("valueStypeGun", &BossShot::valueStypeGun);
    t.field("count", &BossShot::count);
    t.field("playerPosition", &BossShot::playerPosition);
    t.field("startPosition", &BossShot::startPosition);
    t.field("endPosition", &BossShot::endPosition);
    t.operation("Shoot", &BossShot::Shoot);
    t.operation("InstantiateBulletRotate", &BossShot::InstantiateBulletRotate);
    t.operation("InstantiateBullet", &BossShot::InstantiateBullet);
    t.operation("InstantiateBulletRotateMAX", &BossShot::InstantiateBulletRotateMAX);
    t.operation("InstantiateBulletRotateMAXSPEED", &BossShot::InstantiateBulletRotateMAXSPEED);
    t.operation("Cicle_bullet", &BossShot::Cicle_bullet);
}

// The endless mode slows each pattern object's eggs once, however often it is shown.
void BossShot::on_enable() {
    if (!run_) run_ = Ref(find_run_state(engine()));
    if (keys::read(engine().prefs(), keys::EndLess) != 1) return;
    // count only marks the slowdown as done; volleys are counted in countBullet. A speed of 6
    // becomes 4 and stays there when the pattern is shown again.
    if (count == 0) {
        count = 1;
        speedBullet = speedBullet * 2 / 3;
    }
    // With the factor at 1, a TimesC pause lasts exactly its table value, such as 2 seconds after
    // a sweep.
    ConstanTimeWait = 1;
}

// A volley every fireRate seconds until the cycle is full; without the craft the clock
// still restarts.
void BossShot::update() {
    const double now = engine().time.time;
    // A full count also blocks firing while a sweep started by the last volley is still running,
    // because only end_cycle sets the count back to zero.
    if (now - lastShotTime <= fireRate || countBullet >= totalBullet) return;
    if (find_craft(engine(), craft_)) Shoot();
    lastShotTime = static_cast<float>(now);
}

Vec2 BossShot::boss_at() const {
    // Shots leave from the boss when that reference resolves, otherwise from the object carrying
    // this component.
    const SceneObject* b = Boss.get();
    return (b ? b->position() : object().position()).xy();
}

void BossShot::fire(Vec2 from, Vec2 to, float speed) {
    // Without a prefab no egg appears, yet Shoot still counts the volley, so the cycle reaches its
    // end as usual.
    if (!bulletPrefab) return;
    startPosition = flat(from);
    endPosition = flat(to);
    SceneObject& egg =
        engine().pool().spawn(bulletPrefab, startPosition, heading_degrees(startPosition, endPosition));
    // A pooled egg may have flown before, so its speed, both ends of its flight and the run state
    // are written on every shot.
    if (auto* b = egg.get<BulletEnemy>()) {
        b->speed = speed;
        b->startPosition = startPosition;
        b->targetPosition = endPosition;
        b->gameManager = run_;
    }
}

// x and y are the offset from the boss to the egg's target; the egg itself starts at the boss.
void BossShot::InstantiateBulletRotate(float x, float y) {
    const Vec2 b = boss_at();
    fire(b, b + Vec2{x, y}, speedBullet);
}

// Here x and y move the muzzle, and the egg drops straight down. The end height is measured from
// the boss, not the muzzle: with the boss at (1, 4) and an offset of (0.5, -1), it flies from
// (1.5, 3) to (1.5, 4 - kDropFall).
void BossShot::InstantiateBullet(float x, float y) {
    const Vec2 b = boss_at();
    fire(b + Vec2{x, y}, {b.x + x, b.y - kDropFall}, speedBullet);
}

void BossShot::InstantiateBulletRotateMAX(float x, float y, float a, float b) {
    InstantiateBulletRotateMAXSPEED(speedBullet, x, y, a, b);
}

// x and y place the muzzle relative to the boss, a and b place the target relative to that muzzle,
// and z replaces the usual speed.
void BossShot::InstantiateBulletRotateMAXSPEED(float z, float x, float y, float a, float b) {
    const Vec2 muzzle = boss_at() + Vec2{x, y};
    fire(muzzle, muzzle + Vec2{a, b}, z);
}

void BossShot::Cicle_bullet(float x, float y) {
    for (Vec2 d : boss::directions(boss::Set::Ring31)) InstantiateBulletRotateMAX(x, y, d.x, d.y);
}

// One step of the pattern table; n is the number of volleys already fired this cycle.
void BossShot::fire_step(const boss::Step& s, int n, const SceneObject* craft) {
    using boss::Shot;
    const Vec2 m = s.muzzle;
    // For a single direction the span points into the step itself, so it must not outlive s.
    const std::span<const Vec2> set =
        s.set == boss::Set::One ? std::span<const Vec2>(&s.d, 1) : boss::directions(s.set);
    // Through the target, ending twice as far from the muzzle.
    auto aim_from = [&](Vec2 muzzle, Vec2 target) { return (target - muzzle) * 2; };
    switch (s.shot) {
        case Shot::Fan:
            for (Vec2 d : set) InstantiateBulletRotate(d.x, d.y);
            break;
        case Shot::AimedFan:
            if (craft) {
                // The result is an offset, not a point, as the call below adds the boss's position
                // again. With the boss at (0, 4) and the craft at (1, -2) it is (2, -12), so the
                // egg ends at (2, -8) with the craft halfway.
                const Vec2 d = aim_from(boss_at(), craft->position().xy());
                InstantiateBulletRotate(d.x, d.y);
            }
            break;
        case Shot::Drop:
            InstantiateBullet(m.x, m.y);
            break;
        case Shot::Muzzle:
            for (Vec2 d : set) InstantiateBulletRotateMAX(m.x, m.y, d.x, d.y);
            break;
        case Shot::Aimed:
            if (craft) {
                // The aim must start from the same muzzle offset that the shot uses, or the line
                // would miss the craft by that offset.
                const Vec2 d = aim_from(boss_at() + m, craft->position().xy());
                InstantiateBulletRotateMAX(m.x, m.y, d.x, d.y);
            }
            break;
        case Shot::StoreCraft:
            if (craft) playerPosition = craft->position();
            break;
        case Shot::AimedStored: {
            // Aims at the position kept by the last StoreCraft step, so it fires even when there
            // is no craft. That step has to run earlier, in this volley or a previous one, for the
            // aim to be current.
            const Vec2 d = aim_from(boss_at() + m, playerPosition.xy());
            InstantiateBulletRotateMAX(m.x, m.y, d.x, d.y);
            break;
        }
        case Shot::Speed: {
            // The boost grows with the volleys already fired: for n = 5 it adds 5 per volley, or 2
            // per two volleys by integer division. The first volley flies at the base speed.
            const int boost = s.boost == boss::Boost::PerVolley       ? n
                              : s.boost == boss::Boost::PerTwoVolleys ? n / 2
                                                                      : 0;
            for (Vec2 d : set)
                InstantiateBulletRotateMAXSPEED(speedBullet + static_cast<float>(boost), m.x, m.y, d.x, d.y);
            break;
        }
        case Shot::SweepA: {
            const Vec2 first = boss::sweep_a_path().front();
            // Only the first point is started here; the sequence passes the muzzle offset along
            // and works through the rest of the path.
            start_sequence(Wait(m.x, m.y, first.x, first.y));
            break;
        }
        case Shot::SweepB: {
            const Vec2 first = boss::sweep_b_path().front();
            start_sequence(Wait2(first.x, first.y));
            break;
        }
    }
}

void BossShot::Shoot() {
    const boss::Pattern* p = boss::pattern(valueStypeGun);
    if (!p) return;  // fires nothing and does not count
    // Read before the count goes up, so every step of this volley sees the same number, starting
    // at 0.
    const int n = countBullet;
    const SceneObject* craft = find_craft(engine(), craft_);
    bool sweep = false;
    for (const boss::Step& s : p->steps) {
        if (!boss::fires_on(s.when, n)) continue;
        fire_step(s, n, craft);
        sweep = sweep || s.shot == boss::Shot::SweepA || s.shot == boss::Shot::SweepB;
    }
    // With totalBullet at 3, the volleys run as n = 0, 1 and 2, and the third brings the count to
    // 3 and ends the cycle.
    countBullet += 1;
    // A sweep is counted now and ends the cycle itself after its last shot.
    if (!sweep && countBullet >= totalBullet) end_cycle(p->pause);
}

void BossShot::end_cycle(boss::Pause pause) {
    // Reset before the control is looked up, so a pattern without one simply begins its next
    // cycle.
    countBullet = 0;
    SceneObject* gun = bulletBossControl.get();
    auto* control = gun ? gun->get<BulletBossControl>() : nullptr;
    if (!control) return;
    control->spawnedAll = true;
    // A pause of any other kind leaves timeWait as it was, and the control waits that long again.
    if (pause.kind == boss::PauseKind::TimesC)
        control->timeWait = pause.value * ConstanTimeWait;
    else if (pause.kind == boss::PauseKind::Fixed)
        control->timeWait = pause.value;
}

// Each step fires one point and starts the step for the next point of the path, found by
// exact comparison; the last point ends the cycle.
Task BossShot::Wait(float a, float b, float x, float y) {
    // The wait comes first, so even the first egg is one step late. x and y must be handed on
    // exactly as read from the path: a changed value would find no successor and end the cycle
    // early.
    co_await wait(kSweepStep);
    InstantiateBulletRotateMAX(a, b, x, y);
    if (auto next = boss::successor(boss::sweep_a_path(), {x, y}))
        start_sequence(Wait(a, b, next->x, next->y));
    else
        end_cycle(boss::Pause{boss::PauseKind::TimesC, 2});
}

// The same chain without a muzzle offset. The boss's position is read again for each egg, so the
// sweep moves with the boss.
Task BossShot::Wait2(float x, float y) {
    co_await wait(kSweepStep);
    InstantiateBulletRotate(x, y);
    if (auto next = boss::successor(boss::sweep_b_path(), {x, y}))
        start_sequence(Wait2(next->x, next->y));
    else
        end_cycle(boss::Pause{boss::PauseKind::TimesC, 2});
}

void BulletBossControl::reflect(TypeBuilder<BulletBossControl>& t) {
    t.field("Level", &BulletBossControl::Level);
    t.field("level_current", &BulletBossControl::level_current);
    t.field("gameManager", &BulletBossControl::gameManager);
    t.field("spawnedAll", &BulletBossControl::spawnedAll);
    t.field("timeWait", &BulletBossControl::timeWait);
    t.field("count", &BulletBossControl::count);
    t.operation("NextLevel", &BulletBossControl::NextLevel);
}

void BulletBossControl::awake() {
    gameManager = Ref(find_run_state(engine()));
    player_tag_ = engine().tag_id("Player");
}

void BulletBossControl::on_enable() { show_pattern(true); }

void BulletBossControl::show_pattern(bool shown) {
    // An empty list or an index outside it shows nothing, and so does an entry whose object is
    // gone.
    if (level_current < 0 || level_current >= static_cast<int>(Level.size())) return;
    if (SceneObject* p = Level[static_cast<std::size_t>(level_current)].get()) p->set_shown(shown);
}

// A finished cycle hides its pattern and, after the pause it chose, shows the next one.
void BulletBossControl::update() {
    // count is 1 while a change of pattern is pending, which stops later frames from starting a
    // second one. Without a craft in play the change is put off and the finished pattern stays
    // shown.
    if (count != 0 || !spawnedAll || !engine().any_with_tag(player_tag_)) return;
    show_pattern(false);
    start_sequence(Wait2TurnSpawn());
    count = 1;
}

Task BulletBossControl::Wait2TurnSpawn() {
    co_await wait(timeWait);
    NextLevel();
    count = 0;
}

void BulletBossControl::NextLevel() {
    const int n = static_cast<int>(Level.size());
    // Wraps to the first pattern after the last: three patterns run 0, 1, 2, 0. An empty list
    // gives 0, which show_pattern ignores.
    level_current = level_current + 1 < n ? level_current + 1 : 0;
    show_pattern(true);
    Engine& e = engine();
    // Only patterns with an odd index bring items, and only in the endless mode; with four
    // patterns these are 1 and 3.
    if (level_current % 2 == 1 && keys::read(e.prefs(), keys::EndLess) == 1 && gameManager) {
        // Help for a weak craft, where the gun hangs (its parent, the boss).
        const SceneObject* holder = object().parent() ? object().parent() : &object();
        const Vec3 at = holder->position();
        const int power = gameManager->power;
        if (RandomBulletEnemy* fire = house_fire(e, house_)) {
            // Power up to 3 gives two items half a unit apart, 4 to 8 gives one, and 9 or more
            // gives none.
            if (power <= 3) {
                fire->SpawnItem(at + Vec3{-0.5f, 0, 0});
                fire->SpawnItem(at);
            } else if (power <= 8) {
                fire->SpawnItem(at);
            }
        }
    }
    // From here update stays idle until the newly shown pattern finishes its own cycle and sets
    // the flag again.
    spawnedAll = false;
}

void WaitBossBeginGun::reflect(TypeBuilder<WaitBossBeginGun>& t) {
    t.field("shotBoss", &WaitBossBeginGun::shotBoss);
    t.field("timeWait", &WaitBossBeginGun::timeWait);
}

void WaitBossBeginGun::awake() { start_sequence(Wait()); }

Task WaitBossBeginGun::Wait() {
    co_await wait(timeWait);
    // The reference is resolved after the wait, since the gun may have been destroyed in the
    // meantime.
    if (SceneObject* gun = shotBoss.get()) gun->show();
}

void HealthBar::reflect(TypeBuilder<HealthBar>& t) {
    t.field("maxHealth", &HealthBar::maxHealth);
    t.field("currentHealth", &HealthBar::currentHealth);
    t.field("originalScale", &HealthBar::originalScale);
}

// On the first frame, once the boss's health is final.
void HealthBar::start() {
    instance = this;
    // If there is no boss, or it has no MoveEnemy, both health values keep what the fields already
    // held.
    if (SceneObject* boss = engine().find_with_tag("boss"))
        if (auto* move = boss->get<MoveEnemy>()) maxHealth = currentHealth = move->Heath;
    // Kept as the full width, because update writes to the same scale; scaling the current value
    // each frame would shrink the bar again and again.
    originalScale = object().local_scale().x;
}

void HealthBar::on_destroy() {
    // Clears the shared pointer only if it still refers to this bar, so the end of an old bar does
    // not unset a newer one.
    if (instance == this) instance = nullptr;
}

// A boss with no health to begin with shows an empty bar.
void HealthBar::update() {
    Vec3 s = object().local_scale();
    // With an original scale of 2 and 30 of 120 health left, the bar is drawn at 0.5.
    s.x =
        maxHealth > 0 ? originalScale * static_cast<float>(currentHealth) / static_cast<float>(maxHealth) : 0;
    object().set_local_scale(s);
    if (currentHealth > 0 || removing_) return;
    removing_ = true;  // one removal is pending; later frames would only queue the same one
    start_sequence(Wait());
}

Task HealthBar::Wait() {
    // The empty bar stays visible for a second. Then its parent is destroyed if it has one, not
    // just the bar.
    co_await wait(1);
    SceneObject* parent = object().parent();
    engine().destroy(parent ? *parent : object());
}

}  // namespace hs
