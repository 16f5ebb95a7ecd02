/*
 * Turns the craft's gun level into volleys of bullets. Each update() checks the waiting time and
 * the run state, Shoot() picks the table row for the level, place() works out each shot's height
 * and direction, and spawn_shot() takes a bullet from the pool and gives it the two ends of its
 * flight. The gun types share this path and differ in their GunStyle entry and in how they choose
 * a template. The level is read from the craft at each volley, so a new level counts from the next
 * one.
 */
#include "player/guns.h"

#include <cmath>

#include "audio/sound_manager.h"
#include "platform/det_math.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/player.h"
#include "player/projectiles.h"
#include "run/game_manager_behavior.h"

namespace hs {

namespace {

// Table notation: S(x) a straight shot at the muzzle height, A(x, z) an angled shot at
// the muzzle height; the other forms spell out a height or a shot kind.
constexpr ShotSpec S(float x) { return {false, x, 0, 0, true, 0}; }
// In most styles x is the target's sideways offset from the craft and z the muzzle's: A(1.1f, 0)
// starts on the craft's centre line and ends 1.1 along x. The style with angled_from_third uses z
// for both.
constexpr ShotSpec A(float x, float z) { return {true, x, z, 0, true, 0}; }
constexpr ShotSpec S_at_height(float x, float y) { return {false, x, 0, y, false, 0}; }
constexpr ShotSpec S_lowered(float x, float dy) { return {false, x, 0, dy, true, 0}; }
constexpr ShotSpec S_kind(float x, int kind) { return {false, x, 0, 0, true, kind}; }
constexpr ShotSpec A_kind(float x, float z, int kind) { return {true, x, z, 0, true, kind}; }

// --- Style 1: h 0.1, fire rate from the scene.
constexpr ShotSpec k1L1[] = {S(0)};
constexpr ShotSpec k1L2[] = {S(0.08f), S(-0.08f)};
constexpr ShotSpec k1L3[] = {S(0.15f), S(-0.15f), S(0)};
constexpr ShotSpec k1L4[] = {A(1.1f, 0), A(-1.1f, 0), S(0)};
constexpr ShotSpec k1L5[] = {A(1.8f, 0), A(-1.8f, 0), A(0.6f, 0), A(-0.6f, 0)};
constexpr ShotSpec k1L6[] = {A(2.4f, 0), A(-2.4f, 0), A(1.2f, 0), A(-1.2f, 0), S_at_height(0, 0.6f)};
constexpr ShotSpec k1L7[] = {A(2.4f, 0), A(-2.4f, 0), A(1.2f, 0), A(-1.2f, 0), S(0.1f), S(-0.1f)};
constexpr ShotSpec k1L8[] = {A(2.4f, 0), A(-2.4f, 0), A(1.2f, 0), A(-1.2f, 0), S(0.15f), S(-0.15f), S(0)};
// The angled shots at 1.283 and 1.117 form a parallel pair: 1.283 - 0.083 and 1.117 + 0.083 both
// drift 1.2 sideways, from muzzles 0.166 apart. The larger rows build their pairs the same way, so
// change a target and its muzzle offset together.
constexpr ShotSpec k1L9[] = {A(2.4f, 0),          A(-2.4f, 0),        A(1.283f, 0.083f), A(1.117f, -0.083f),
                             A(-1.283f, -0.083f), A(-1.117f, 0.083f), S(0.08f),          S(-0.08f)};
constexpr ShotSpec k1L10[] = {A(2.486f, 0.086f), A(2.314f, -0.086f), A(-2.486f, -0.086f), A(-2.314f, 0.086f),
                              A(1.283f, 0.083f), A(1.117f, -0.083f), A(-1.283f, -0.083f), A(-1.117f, 0.083f),
                              S(0.08f),          S(-0.08f)};
constexpr ShotSpec k1L11[] = {A(3.086f, 0.086f), A(2.914f, -0.086f), A(-3.086f, -0.086f), A(-2.914f, 0.086f),
                              A(1.882f, 0.082f), A(1.718f, -0.082f), A(-1.882f, -0.082f), A(-1.718f, 0.082f),
                              A(0.68f, 0.08f),   A(0.52f, -0.08f),   A(-0.68f, -0.08f),   A(-0.52f, 0.08f)};
constexpr ShotSpec k1L12[] = {A(3.689f, 0.089f), A(3.511f, -0.089f), A(-3.689f, -0.089f), A(-3.511f, 0.089f),
                              A(2.486f, 0.086f), A(2.314f, -0.086f), A(-2.486f, -0.086f), A(-2.314f, 0.086f),
                              A(1.283f, 0.083f), A(1.117f, -0.083f), A(-1.283f, -0.083f), A(-1.117f, 0.083f),
                              S(0.08f),          S(-0.08f)};

// --- Style 2: h 0, straight shots only, each row sets the fire rate.
constexpr ShotSpec k2L1[] = {S(0)};
constexpr ShotSpec k2L2[] = {S(0.1f), S(-0.1f)};
constexpr ShotSpec k2L3[] = {S_lowered(0.2f, -0.1f), S_lowered(-0.2f, -0.1f), S(0)};
constexpr ShotSpec k2L4[] = {S_lowered(0.24f, -0.1f), S_lowered(-0.24f, -0.1f), S(0.08f), S(-0.08f)};
// From level 5 on the pattern stays the same and only the rate in k2Rates changes.
constexpr ShotSpec k2L5to12[] = {S_lowered(0.24f, -0.15f), S_lowered(-0.24f, -0.15f),
                                 S_lowered(0.12f, -0.08f), S_lowered(-0.12f, -0.08f), S(0)};
// Seconds between volleys, indexed by level - 1.
constexpr float k2Rates[GunStyle::kLevels] = {0.1f,   0.1f,   0.1f,   0.1f,   0.1f,   0.091f,
                                              0.083f, 0.075f, 0.067f, 0.059f, 0.051f, 0.045f};

// --- Styles 3 and 4: the side pair (kind s) first, then the centre shot (kind c).
constexpr ShotSpec k3L1[] = {S_kind(0, 0)};
constexpr ShotSpec k3L2[] = {S_kind(0, 1)};
// In style 3 the side shots start 0.27 from the centre and spread to 1.2; in style 4 the same
// numbers give vertical shots that stay 0.27 from it.
constexpr ShotSpec k3L3[] = {A_kind(1.2f, 0.27f, 0), A_kind(-1.2f, -0.27f, 0), S_kind(0, 0)};
constexpr ShotSpec k3L4[] = {A_kind(1.2f, 0.27f, 0), A_kind(-1.2f, -0.27f, 0), S_kind(0, 1)};
constexpr ShotSpec k3L5[] = {A_kind(1.2f, 0.27f, 0), A_kind(-1.2f, -0.27f, 0), S_kind(0, 2)};
constexpr ShotSpec k3L6[] = {A_kind(1.2f, 0.27f, 1), A_kind(-1.2f, -0.27f, 1), S_kind(0, 1)};
constexpr ShotSpec k3L7[] = {A_kind(1.2f, 0.27f, 1), A_kind(-1.2f, -0.27f, 1), S_kind(0, 2)};
constexpr ShotSpec k3L8[] = {A_kind(1.2f, 0.27f, 1), A_kind(-1.2f, -0.27f, 1), S_kind(0, 3)};
constexpr ShotSpec k3L9[] = {A_kind(1.2f, 0.27f, 2), A_kind(-1.2f, -0.27f, 2), S_kind(0, 2)};
constexpr ShotSpec k3L10[] = {A_kind(1.2f, 0.27f, 2), A_kind(-1.2f, -0.27f, 2), S_kind(0, 3)};
constexpr ShotSpec k3L11[] = {A_kind(1.2f, 0.27f, 3), A_kind(-1.2f, -0.27f, 3), S_kind(0, 2)};
constexpr ShotSpec k3L12[] = {A_kind(1.2f, 0.27f, 3), A_kind(-1.2f, -0.27f, 3), S_kind(0, 3)};

// The position in the array is the level less one, so the order of the rows matters.
constexpr std::array<std::span<const ShotSpec>, GunStyle::kLevels> kRows1 = {
    k1L1, k1L2, k1L3, k1L4, k1L5, k1L6, k1L7, k1L8, k1L9, k1L10, k1L11, k1L12};
constexpr std::array<std::span<const ShotSpec>, GunStyle::kLevels> kRows2 = {
    k2L1, k2L2, k2L3, k2L4, k2L5to12, k2L5to12, k2L5to12, k2L5to12, k2L5to12, k2L5to12, k2L5to12, k2L5to12};
constexpr std::array<std::span<const ShotSpec>, GunStyle::kLevels> kRows3 = {
    k3L1, k3L2, k3L3, k3L4, k3L5, k3L6, k3L7, k3L8, k3L9, k3L10, k3L11, k3L12};

// The constructors pick their entry by position. A null rate table leaves fireRate as the scene
// set it; styles 3 and 4 share their rows and differ in how angled shots aim and in their sound.
const GunStyle kStyles[4] = {
    {0.1f, false, nullptr, kRows1, &SoundManager::Sound_GunStype1},
    {0.0f, false, k2Rates, kRows2, &SoundManager::Sound_GunStype2},
    {0.0f, false, nullptr, kRows3, &SoundManager::Sound_GunStype3},
    {0.0f, true, nullptr, kRows3, &SoundManager::Sound_GunStype4},
};

// A base-class member as a member of the registered type.
template <class T, class M>
M T::*as_member(M GunShot::*m) {
    return m;
}

}  // namespace

// The index is not checked and must be 0 to 3, one less than the style's number.
const GunStyle& gun_style(int style_index) { return kStyles[style_index]; }

// --- The shared gun.

void GunShot::awake() {
    SceneObject* o = engine().find("GameManager");
    gameManager = Ref<GameManagerBehavior>(o ? o->get<GameManagerBehavior>() : nullptr);
}

// The cue sounds each time the gun is enabled, not at each volley.
void GunShot::on_enable() {
    if (SoundManager* s = SoundManager::Sound; s && style_->cue) (s->*style_->cue)();
}

void GunShot::update() {
    const double now = engine().time.time;
    // At most one volley leaves per update, so the wait rounds up to whole frames: at 60 updates a
    // second, a rate of 0.045 fires every third one, about 0.05 seconds apart. Without a run state
    // the gun goes on firing.
    if (now - lastShotTime > fireRate && !(gameManager && gameManager->gameOver)) {
        Shoot();
        // Set even when Shoot() placed nothing, so a gun without a craft or a valid level waits a
        // full interval before it tries again.
        lastShotTime = static_cast<float>(now);
    }
}

// Comparing the owner with the Player field drops the cached component when the gun is given
// another body. That field hides the class name inside GunShot, hence hs::Player.
hs::Player* GunShot::craft() {
    if (hs::Player* p = craft_.get(); p && &p->object() == Player.get()) return p;
    SceneObject* body = Player.get();
    craft_ = Ref<hs::Player>(body ? body->get<hs::Player>() : nullptr);
    return craft_.get();
}

void GunShot::Shoot() {
    hs::Player* p = craft();
    if (!p) return;
    const int level = p->valuegun;
    // Level 12 reads row 11; level 0 or 13 fires nothing rather than reading outside the tables.
    if (level < 1 || level > GunStyle::kLevels) return;
    const std::size_t row = static_cast<std::size_t>(level - 1);
    // Overwrites the scene's value; the new rate counts for the wait after this volley.
    if (style_->rates) fireRate = style_->rates[row];
    for (const ShotSpec& shot : style_->rows[row]) place(shot);
}

void GunShot::place(const ShotSpec& shot) {
    // With floatvalue at 0.5, a shot lowered by 0.1 gets 0.4, while S_at_height(0, 0.6f) gets 0.6
    // whatever floatvalue is.
    const float y = (shot.from_floatvalue ? floatvalue : 0.0f) + shot.dy;
    if (shot.angled)
        InstantiateBulletRotate(shot.x, y, shot.z, shot.kind);
    else
        InstantiateBullet(shot.x, y, shot.kind);
}

void GunShot::InstantiateBullet(float x, float y) { InstantiateBullet(x, y, 0); }

void GunShot::InstantiateBullet(float x, float y, int bullet) {
    SceneObject* body = Player.get();
    if (!body) return;
    const Vec3 p = body->position();
    startPosition = {p.x + x, p.y + y + style_->muzzle_lift, 0};
    // The target height is measured from the craft, not the muzzle, so a higher muzzle shortens
    // the flight.
    endPosition = {p.x + x, p.y + kTargetHeight, 0};
    spawn_shot(startPosition, endPosition, 0, bullet);
}

void GunShot::InstantiateBulletRotate(float x, float y, float z) { InstantiateBulletRotate(x, y, z, 0); }

void GunShot::InstantiateBulletRotate(float x, float y, float z, int bullet) {
    SceneObject* body = Player.get();
    if (!body) return;
    const Vec3 p = body->position();
    // With aim equal to z, both ends share the same x, and the turn below comes out as 0.
    const float aim = style_->angled_from_third ? z : x;
    startPosition = {p.x + z, p.y + y + style_->muzzle_lift, 0};
    endPosition = {p.x + aim, p.y + kTargetHeight, 0};
    // Turned so that its image points along its flight; straight up is 0.
    const float turn =
        det::atan2(endPosition.y - startPosition.y, endPosition.x - startPosition.x) * kRad2Deg - 90;
    // A shot that leans towards larger x has a negative turn: equal sideways and upward distances
    // give 45 - 90 = -45 degrees.
    spawn_shot(startPosition, endPosition, turn, bullet);
}

void GunShot::spawn_shot(Vec3 start, Vec3 target, float rotation, int kind) {
    TemplateRef tmpl = shot_template(kind);
    // A kind without a template skips this shot, and the rest of the volley still goes out.
    if (!tmpl) return;
    SceneObject& shot = engine().pool().spawn(tmpl, start, rotation);
    if (auto* b = shot.get<BulletBehavior>()) {
        // Written after the spawn, because the pool copies the template's fields into a reused
        // object and would replace ends set earlier.
        b->startPosition = start;
        b->targetPosition = target;
    }
}

// T is the concrete gun, whose own bulletPrefab is either one template or a list. The flag moves
// only floatvalue's place in the field order.
template <class T>
void GunShot::reflect_gun(TypeBuilder<T>& t, bool floatvalue_after_run_state) {
    t.field("fireRate", as_member<T>(&GunShot::fireRate));
    t.field("lastShotTime", as_member<T>(&GunShot::lastShotTime));
    t.field("bulletPrefab", &T::bulletPrefab);
    t.field("Player", as_member<T>(&GunShot::Player));
    t.field("gameManager", as_member<T>(&GunShot::gameManager));
    if (floatvalue_after_run_state) t.field("floatvalue", as_member<T>(&GunShot::floatvalue));
    t.field("startPosition", as_member<T>(&GunShot::startPosition));
    t.field("endPosition", as_member<T>(&GunShot::endPosition));
    if (!floatvalue_after_run_state) t.field("floatvalue", as_member<T>(&GunShot::floatvalue));
    t.operation("Shoot", static_cast<void (T::*)()>(&GunShot::Shoot));
    // A gun with one template registers the forms without a kind, a gun with a list those that
    // take one, under the same operation names.
    if constexpr (std::is_same_v<decltype(T::bulletPrefab), TemplateRef>) {
        using Straight = void (GunShot::*)(float, float);
        using Angled = void (GunShot::*)(float, float, float);
        // The inner cast chooses the overload, and the outer one turns it into a member of T.
        t.operation("InstantiateBullet", static_cast<void (T::*)(float, float)>(
                                             static_cast<Straight>(&GunShot::InstantiateBullet)));
        t.operation("InstantiateBulletRotate", static_cast<void (T::*)(float, float, float)>(
                                                   static_cast<Angled>(&GunShot::InstantiateBulletRotate)));
    } else {
        using Straight = void (GunShot::*)(float, float, int);
        using Angled = void (GunShot::*)(float, float, float, int);
        t.operation("InstantiateBullet", static_cast<void (T::*)(float, float, int)>(
                                             static_cast<Straight>(&GunShot::InstantiateBullet)));
        t.operation("InstantiateBulletRotate", static_cast<void (T::*)(float, float, float, int)>(
                                                   static_cast<Angled>(&GunShot::InstantiateBulletRotate)));
    }
}

// --- The four styles.

namespace {
TemplateRef kind_from(const std::vector<TemplateRef>& kinds, int kind) {
    // With four templates, kinds 0 to 3 are found, while -1 and 4 give an empty reference, which
    // spawn_shot() skips.
    return kind >= 0 && kind < static_cast<int>(kinds.size()) ? kinds[static_cast<std::size_t>(kind)]
                                                              : TemplateRef();
}
}  // namespace

GunShotStype1::GunShotStype1() : GunShot(kStyles[0]) {}
GunShotStype2::GunShotStype2() : GunShot(kStyles[1]) {}
GunShotStype3::GunShotStype3() : GunShot(kStyles[2]) {}
GunShotStype4::GunShotStype4() : GunShot(kStyles[3]) {}

TemplateRef GunShotStype3::shot_template(int kind) const { return kind_from(bulletPrefab, kind); }
TemplateRef GunShotStype4::shot_template(int kind) const { return kind_from(bulletPrefab, kind); }

void GunShotStype1::reflect(TypeBuilder<GunShotStype1>& t) { reflect_gun(t, true); }
void GunShotStype2::reflect(TypeBuilder<GunShotStype2>& t) { reflect_gun(t, false); }
void GunShotStype3::reflect(TypeBuilder<GunShotStype3>& t) { reflect_gun(t, false); }
void GunShotStype4::reflect(TypeBuilder<GunShotStype4>& t) { reflect_gun(t, false); }

}  // namespace hs
