// Game feel: the screen shake and full-field flash (off while "ReduceMotion" is 1), panels
// that grow in, the mark on whatever hit the craft, and floating score numbers.
// None of them changes the level run; their chance comes from the engine's effects stream.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

class Engine;
class Image;
class SpriteRenderer;
class Text;

// Whether the player asked for less motion ("ReduceMotion" = 1).
bool reduce_motion(const Engine& engine);

// Shakes the drawn world (the camera's shake offset) and lights the field white, both fading
// over their time. One per level; effects reach it through `instance`.
class ScreenShake : public Component {
public:
    static inline ScreenShake* instance = nullptr;

    Ref<SpriteRenderer> flashSprite;  // a plain rectangle over the field, white
    float maxOffset = 0.35f;          // world units, however strong the kicks

    // A shake of `strength` world units fading over `seconds`, and a flash of `flash`
    // (0..1 alpha) fading over the same time; nothing while motion is reduced. A stronger
    // kick replaces a weaker one still running.
    static void kick(Engine& engine, float strength, float seconds, float flash = 0);
    float offset() const { return strength_; }
    float flash() const { return flash_; }

    void awake() override;
    void update() override;
    void on_disable() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<ScreenShake>& t);

private:
    void apply(float strength, float seconds, float flash);
    float strength_ = 0, flash_ = 0, left_ = 0, seconds_ = 0, flash_start_ = 0;
};

// On an effect template: kicks the screen shake each time it is spawned.
class Shake : public Component {
public:
    float strength = 0.12f;
    float seconds = 0.3f;
    float flash = 0;

    void on_enable() override;

    static void reflect(TypeBuilder<Shake>& t);
};

// A panel that grows in when shown: over `seconds` of real time its `box` rises `rise` canvas
// units into place with a small overshoot while everything in it fades in from clear, and
// `fieldShade` (a world shade under the effects) fades in to its own alpha. Nothing is scaled,
// so no art or text is made again at a new size while it grows. The panel is shown when it
// always was; only its look eases in.
class PanelGrow : public Component {
public:
    ObjectRef box;
    ObjectRef fieldShade;
    float seconds = 0.35f;
    float rise = 110;

    void on_enable() override;
    void update() override;
    void on_disable() override;

    static void reflect(TypeBuilder<PanelGrow>& t);

private:
    // An image or label of the box and its own alpha, gathered once.
    struct Faded {
        Ref<Image> image;
        Ref<Text> text;
        float alpha = 1;
    };
    void gather();
    void pose(float k);
    std::vector<Faded> faded_;
    bool gathered_ = false;
    float t_ = 0, shade_alpha_ = -1, box_y_ = 0;
};

// Marks what hit the craft: a copy of its sprite where it was, in a pulsing red ring, above
// the shaded field, for `seconds`. One per level, reached through `instance`; its object stays
// shown, the copy and the ring only while marking.
class HitMark : public Component {
public:
    static inline HitMark* instance = nullptr;

    Ref<SpriteRenderer> ghost, ring;
    float seconds = 1.6f;

    // Puts the mark on `hitter` as it is now (its sprite, turn and place).
    void mark(const SceneObject& hitter);

    void awake() override;
    void update() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<HitMark>& t);

private:
    float t_ = 0;
};

// A floating score number: spawned at a kill (world position), it shows "+points" on its own
// canvas, rises and fades over `seconds`, then recycles itself.
class ScorePop : public Component {
public:
    Ref<Text> label;
    float seconds = 0.8f;
    float rise = 1.1f;  // world units over its life
    float scale = 1;    // of the label; a boss's number is larger

    // Spawns `pop` at `at` showing +points.
    static void pop(Engine& engine, TemplateRef pop, Vec3 at, int points, float scale = 1);

    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<ScorePop>& t);

private:
    void place();
    Vec3 at_;
    float t_ = 0;
};

}  // namespace hs
