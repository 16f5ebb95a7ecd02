/*
 * Animates short feedback effects by advancing a timer each frame and deriving offsets, scales and
 * alphas from it. Shake, flash and score numbers use game time and freeze with it, while panels
 * and the hit mark use unscaled time and run on. ScreenShake and HitMark publish themselves
 * through a static instance in awake, so other code reaches them only after that. PanelGrow and
 * ScorePop start again on each enable, so one object can be shown repeatedly.
 */
#include "dressing/feel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace hs {

namespace {

// Eases 0..1 out with a small overshoot past 1 (a panel that pops into place).
float ease_out_back(float k) {
    // The curve runs from 0 at k = 0 to 1 at k = 1, peaking near 1.07 at about k = 0.61.
    constexpr float c = 1.4f;
    const float u = k - 1;
    return 1 + (c + 1) * u * u * u + c * u * u;
}

// The highest a floating number goes (world y): just under the heads-up strip.
constexpr float kHighest = 4.7f;

}  // namespace

bool reduce_motion(const Engine& engine) {
    return keys::read(const_cast<Engine&>(engine).prefs(), keys::ReduceMotion) == 1;
}

// --- ScreenShake

void ScreenShake::reflect(TypeBuilder<ScreenShake>& t) {
    t.field("flashSprite", &ScreenShake::flashSprite);
    t.field("maxOffset", &ScreenShake::maxOffset);
}

void ScreenShake::awake() {
    instance = this;
    if (SpriteRenderer* f = flashSprite.get()) f->color.a = 0;
}

void ScreenShake::kick(Engine& engine, float strength, float seconds, float flash) {
    if (!instance || !instance->object().active() || reduce_motion(engine)) return;
    instance->apply(strength, seconds, flash);
}

void ScreenShake::apply(float strength, float seconds, float flash) {
    if (seconds <= 0) return;
    // The running shake is judged by what is left of it: 0.3 over 0.3 s with 0.1 s to go counts as
    // 0.1, so a new kick of 0.12 replaces it.
    const float now = left_ > 0 ? strength_ * left_ / seconds_ : 0;
    if (strength >= now) {
        strength_ = std::min(strength, maxOffset);
        seconds_ = left_ = seconds;
    }
    // The flash is compared on its own, so a kick too weak to replace the shake can still brighten
    // the field.
    if (flash > flash_) flash_start_ = flash_ = std::clamp(flash, 0.0f, 1.0f);
}

// Each frame a fresh push in a random direction, shrinking as the shake runs out. Game time:
// a paused level stands still.
void ScreenShake::update() {
    Engine& e = engine();
    const float dt = e.time.delta;
    if (dt <= 0) return;
    Vec2 push;
    if (left_ > 0) {
        left_ = std::max(0.0f, left_ - dt);
        const float size = strength_ * left_ / seconds_;
        const float a = e.effects_random.range(0.0f, 6.2831853f);
        push = {std::cos(a) * size, std::sin(a) * size};
    }
    // Written even when the push is zero, which brings the camera back to its place once the shake
    // has run out.
    e.camera.shake = push;
    // The fade is linear from the starting alpha and takes at least 0.2 s: a flash of 0.5 with a
    // 0.1 s shake loses 2.5 per second.
    if (flash_ > 0) flash_ = std::max(0.0f, flash_ - dt * flash_start_ / std::max(seconds_, 0.2f));
    if (SpriteRenderer* f = flashSprite.get()) f->color.a = flash_;
}

void ScreenShake::on_disable() {
    // No update follows while disabled, so the last offset and flash would otherwise stay on
    // screen.
    engine().camera.shake = {};
    left_ = flash_ = 0;
    if (SpriteRenderer* f = flashSprite.get()) f->color.a = 0;
}

void ScreenShake::on_destroy() {
    engine().camera.shake = {};
    // A newer shaker may have taken over the pointer in its awake; that one must keep it.
    if (instance == this) instance = nullptr;
}

// --- Shake

void Shake::reflect(TypeBuilder<Shake>& t) {
    t.field("strength", &Shake::strength);
    t.field("seconds", &Shake::seconds);
    t.field("flash", &Shake::flash);
}

// Tied to enabling rather than awake, so an effect reused from the pool kicks again.
void Shake::on_enable() { ScreenShake::kick(engine(), strength, seconds, flash); }

// --- PanelGrow

void PanelGrow::reflect(TypeBuilder<PanelGrow>& t) {
    t.field("box", &PanelGrow::box);
    t.field("fieldShade", &PanelGrow::fieldShade);
    t.field("seconds", &PanelGrow::seconds);
    t.field("rise", &PanelGrow::rise);
}

// The box's images and labels, hidden ones too, with the alphas they were made with.
void PanelGrow::gather() {
    gathered_ = true;
    SceneObject* b = box.get();
    if (!b) return;
    box_y_ = b->local_position().y;
    std::vector<SceneObject*> open{b};
    while (!open.empty()) {
        SceneObject* o = open.back();
        open.pop_back();
        if (Image* i = o->get<Image>()) faded_.push_back({Ref(i), {}, i->color.a});
        if (Text* t = o->get<Text>()) faded_.push_back({{}, Ref(t), t->color.a});
        for (SceneObject* c : o->children()) open.push_back(c);
    }
}

void PanelGrow::on_enable() {
    if (!gathered_) gather();
    t_ = 0;
    if (SceneObject* shade = fieldShade.get()) {
        SpriteRenderer* sr = shade->get<SpriteRenderer>();
        // A negative shade_alpha_ means not read yet. The shade's own alpha is taken only once,
        // since pose changes it afterwards.
        if (sr && shade_alpha_ < 0) shade_alpha_ = sr->color.a;
        shade->show();
    }
    pose(0);
}

// Real time: the panel grows in the same whatever the game's time scale.
void PanelGrow::update() {
    if (t_ >= seconds) return;
    t_ = std::min(seconds, t_ + engine().time.unscaled_delta);
    pose(seconds > 0 ? t_ / seconds : 1);
}

void PanelGrow::on_disable() {
    // The finished pose puts back the resting height and alphas, even when the panel is hidden
    // half grown.
    pose(1);
    set_shown(fieldShade, false);
}

void PanelGrow::pose(float k) {
    if (SceneObject* b = box.get()) {
        const Vec3 at = b->local_position();
        // With a rise of 110 the box starts 110 below its place and at k = 0.5 is already 5.5
        // above it; from k = 1 the stored height is used exactly.
        const float y = k >= 1 ? box_y_ : box_y_ - rise * (1 - ease_out_back(k));
        b->set_local_position({at.x, y, at.z});
    }
    // The contents are fully opaque at k = 0.625, before the box settles; the shade below follows
    // at two thirds.
    const float clear = k >= 1 ? 1 : std::min(1.0f, k * 1.6f);
    for (const Faded& f : faded_) {
        if (Image* i = f.image.get()) i->color.a = f.alpha * clear;
        if (Text* t = f.text.get()) t->color.a = f.alpha * clear;
    }
    if (SceneObject* shade = fieldShade.get())
        if (SpriteRenderer* sr = shade->get<SpriteRenderer>(); sr && shade_alpha_ >= 0)
            sr->color.a = shade_alpha_ * std::min(1.0f, k * 1.5f);
}

// --- HitMark

void HitMark::reflect(TypeBuilder<HitMark>& t) {
    t.field("ghost", &HitMark::ghost);
    t.field("ring", &HitMark::ring);
    t.field("seconds", &HitMark::seconds);
}

void HitMark::awake() { instance = this; }

void HitMark::on_destroy() {
    if (instance == this) instance = nullptr;
}

void HitMark::mark(const SceneObject& hitter) {
    if (SpriteRenderer* g = ghost.get()) {
        const SpriteRenderer* look = hitter.get<SpriteRenderer>();
        // A hitter without a sprite renderer clears the copy, so the look of an earlier hitter
        // does not linger.
        g->sprite = look ? look->current_sprite() : std::string();
        g->size = look ? look->size : Vec2{};
        g->object().set_rotation(hitter.rotation());
        const Vec3 s = hitter.world_scale();
        g->object().set_local_scale({s.x, s.y, 1});
    }
    object().set_position(hitter.position());
    t_ = 0;
    set_shown(ghost, true);
    set_shown(ring, true);
}

// The ring beats three times and the copy blinks red, then both fade out.
void HitMark::update() {
    SpriteRenderer* g = ghost.get();
    // The copy's active state doubles as the running flag; mark sets it and the timeout below
    // clears it.
    if (!g || !g->object().active()) return;
    t_ += engine().time.unscaled_delta;
    if (t_ >= seconds) {
        set_shown(ghost, false);
        set_shown(ring, false);
        return;
    }
    // Stays at 1 until the last 0.3 s; with 0.15 s left it is 0.5.
    const float fade = std::min(1.0f, (seconds - t_) / 0.3f);
    // Swings between 1 and 0 at 2.5 beats per second, starting at 1, so the ring is largest and
    // the copy reddest at the moment of the hit.
    const float beat = 0.5f + 0.5f * std::cos(t_ * 3.1415927f * 2 * 2.5f);
    if (SpriteRenderer* r = ring.get()) {
        const float s = 1.0f + 0.25f * beat;
        r->object().set_local_scale({s, s, 1});
        r->color.a = fade;
    }
    {
        g->color = {1, 0.35f + 0.4f * (1 - beat), 0.3f + 0.4f * (1 - beat), fade};
        g->flash = 0.6f * beat;
    }
}

// --- ScorePop

void ScorePop::reflect(TypeBuilder<ScorePop>& t) {
    t.field("label", &ScorePop::label);
    t.field("seconds", &ScorePop::seconds);
    t.field("rise", &ScorePop::rise);
    t.field("scale", &ScorePop::scale);
}

void ScorePop::pop(Engine& engine, TemplateRef tmpl, Vec3 at, int points, float scale) {
    if (!tmpl) return;
    SceneObject& o = engine.pool().spawn(tmpl, at);
    ScorePop* p = o.get<ScorePop>();
    if (!p) return;
    char text[16];
    std::snprintf(text, sizeof text, "+%d", points);
    if (Text* t = p->label.get()) t->set_text(text);
    p->scale = scale;
    // Placed again because the scale is set only after the spawn; the label would otherwise keep
    // its former size until the next update.
    p->place();
}

void ScorePop::on_enable() {
    // The spawn point is kept as the fixed base of the rise, and the timer is reset for a reused
    // object.
    at_ = object().position();
    t_ = 0;
    place();
}

// Rises, easing out, and fades in its last third. Game time: frozen with a paused level.
void ScorePop::update() {
    t_ += engine().time.delta;
    if (t_ >= seconds) {
        engine().pool().recycle(object());
        return;
    }
    place();
}

// The label is put on its canvas where the world point shows on the screen.
void ScorePop::place() {
    Text* t = label.get();
    if (!t) return;
    const float k = seconds > 0 ? std::min(1.0f, t_ / seconds) : 1;
    // Fast at first, then slowing: halfway through its life the number has made three quarters of
    // the rise, 0.825 of 1.1.
    const float up = rise * (1 - (1 - k) * (1 - k));
    const Engine& e = engine();
    // Kept under the heads-up strip, which would hide it.
    const float y = std::min(at_.y + up, kHighest);
    const Vec2 c = screen_to_canvas(e.camera.world_to_screen({at_.x, y, 0}));
    SceneObject& lo = t->object();
    lo.set_local_position({c.x, c.y, 0});
    lo.set_local_scale({scale, scale, 1});
    // Opaque for the first 60 percent of its life, then linear to clear; k = 0.8 gives an alpha of
    // 0.5.
    t->color.a = k < 0.6f ? 1 : 1 - (k - 0.6f) / 0.4f;
}

}  // namespace hs
