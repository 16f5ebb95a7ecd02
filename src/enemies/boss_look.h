// How a boss and a killed chicken look beyond their art: the warning banner as a boss comes
// in, sparks and shakes as its health falls, coloured kill bursts sized to the chicken and the
// score numbers they leave. Nothing here changes the fight; chance comes from the effects'
// own random stream.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"
#include "platform/task.h"

namespace hs {

class MoveEnemy;
class SpriteRenderer;
class Text;

// The warning banner (警告 and the boss's name), in the level's canvas: its object stays shown
// so that bosses can reach it, and its `strip` (hidden until then) slides in, blinks and
// leaves by itself after `seconds`.
class BossBanner : public Component {
public:
    static inline BossBanner* instance = nullptr;

    Ref<Text> bossName;
    ObjectRef strip;  // what slides in
    float seconds = 1.5f;

    // `name_key`: the boss name's key in the text table.
    void Show(std::string_view name_key);

    void awake() override;
    void update() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<BossBanner>& t);

private:
    float t_ = 0;
};

// On a chicken or a boss: at its kill, a burst of its own colour scaled to its size, and its
// score as a floating number. The shot that kills it calls Play.
class KillBurst : public Component {
public:
    TemplateRef burst;     // a particle effect, recycled when it stops
    TemplateRef scorePop;  // a ScorePop
    float size = 1;        // the burst's scale: a plain chicken is 1
    Color color{1, 0.8f, 0.3f, 1};

    void Play(Vec3 at, int points);

    static void reflect(TypeBuilder<KillBurst>& t);
};

// On a boss's body: the banner as it comes in, its health bar faded in once it has come down
// (so the bar never crosses it on the way), a spray of sparks for every tenth of its health
// lost and smoke once it is below half, and a short shake when the hits come thick. Its white
// flash on a hit is its animator's.
class BossLook : public Component {
public:
    std::string bossName;  // the name's key in the text table ("boss.hen_tank")
    Ref<SpriteRenderer> barBack, barFill;
    float arriveY = 4.4f;  // world y under which it has come in
    TemplateRef sparks;
    TemplateRef smoke;
    Vec2 area{2.2f, 1.6f};     // where on the body sparks come from
    int streakHits = 8;        // hits within streakSeconds that shake the screen
    float streakSeconds = 0.6f;

    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<BossLook>& t);

private:
    Vec3 somewhere() const;
    void show_bar();
    Ref<MoveEnemy> enemy_;
    int max_ = 0, last_ = 0, tenths_ = 0;
    int streak_ = 0;
    float streak_time_ = 0, shake_wait_ = 0, smoke_wait_ = 0;
    float bar_alpha_ = 0;
};

}  // namespace hs
