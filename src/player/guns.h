// The craft's four guns, one family. A shown gun fires a volley whenever its interval has
// passed and the run is not over; the volley is the row of its style's table for the
// craft's gun level. The styles differ only in their tables (guns.cpp), in the muzzle's
// extra height, in how an angled shot is aimed, and in whether a row sets the interval.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"

namespace hs {

class GameManagerBehavior;
class Player;
class SoundManager;

// One shot of a volley row. Straight: from (x, y) above the craft straight up. Angled:
// from offset z at the muzzle toward offset x at the target height. y is the muzzle
// height `floatvalue` plus dy, or dy alone when from_floatvalue is false.
struct ShotSpec {
    bool angled = false;
    float x = 0;
    float z = 0;
    float dy = 0;
    bool from_floatvalue = true;
    int kind = 0;  // the shot template, for the guns that have one per kind
};

struct GunStyle {
    static constexpr int kLevels = 12;
    float muzzle_lift = 0;           // added to every shot's start height
    bool angled_from_third = false;  // an angled shot takes start and target from z
    const float* rates = nullptr;    // per-level fire interval, or nullptr to keep fireRate
    std::array<std::span<const ShotSpec>, kLevels> rows;
    void (SoundManager::*cue)() = nullptr;  // played when the gun is shown
};

// The style tables, for tests and benchmarks.
const GunStyle& gun_style(int style_index);

class GunShot : public Component {
public:
    static constexpr float kTargetHeight = 10.5f;  // every shot ends this far above the craft

    float fireRate = 0;
    float lastShotTime = 0;
    ObjectRef Player;  // the craft's body: origin of the shots, and its gun level
    Ref<GameManagerBehavior> gameManager;
    Vec3 startPosition;  // scratch: the shot being placed
    Vec3 endPosition;
    float floatvalue = 0.55f;  // muzzle height above the craft's origin

    void awake() override;
    void on_enable() override;
    void update() override;

    // Fires the row of the craft's gun level; levels outside 1..12 fire nothing.
    void Shoot();
    void InstantiateBullet(float x, float y);
    void InstantiateBullet(float x, float y, int bullet);
    void InstantiateBulletRotate(float x, float y, float z);
    void InstantiateBulletRotate(float x, float y, float z, int bullet);

    const GunStyle& style() const { return *style_; }

protected:
    explicit GunShot(const GunStyle& style) : style_(&style) {}
    virtual TemplateRef shot_template(int kind) const = 0;
    template <class T>
    static void reflect_gun(TypeBuilder<T>& t, bool floatvalue_after_run_state);

private:
    hs::Player* craft();
    void place(const ShotSpec& shot);
    void spawn_shot(Vec3 start, Vec3 target, float rotation, int kind);

    const GunStyle* style_;
    Ref<hs::Player> craft_;
};

// Style 1: a fan that widens and doubles its lines, one shot template.
class GunShotStype1 : public GunShot {
public:
    TemplateRef bulletPrefab;
    GunShotStype1();
    static void reflect(TypeBuilder<GunShotStype1>& t);

protected:
    TemplateRef shot_template(int) const override { return bulletPrefab; }
};

// Style 2: a parallel stream whose rate rises with the level, one shot template.
class GunShotStype2 : public GunShot {
public:
    TemplateRef bulletPrefab;
    GunShotStype2();
    static void reflect(TypeBuilder<GunShotStype2>& t);

protected:
    TemplateRef shot_template(int) const override { return bulletPrefab; }
};

// Style 3: a centre shot and an angled pair, stronger shot kinds as the level rises.
class GunShotStype3 : public GunShot {
public:
    std::vector<TemplateRef> bulletPrefab;  // by shot kind 0..3
    GunShotStype3();
    static void reflect(TypeBuilder<GunShotStype3>& t);

protected:
    TemplateRef shot_template(int kind) const override;
};

// Style 4: style 3's kinds and offsets, its side shots flying straight up.
class GunShotStype4 : public GunShot {
public:
    std::vector<TemplateRef> bulletPrefab;  // by shot kind 0..3
    GunShotStype4();
    static void reflect(TypeBuilder<GunShotStype4>& t);

protected:
    TemplateRef shot_template(int kind) const override;
};

}  // namespace hs
