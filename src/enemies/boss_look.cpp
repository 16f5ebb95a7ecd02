#include "enemies/boss_look.h"

#include <algorithm>
#include <cmath>

#include "dressing/feel.h"
#include "enemies/move_enemy.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/pool.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace hs {

// --- BossBanner

void BossBanner::reflect(TypeBuilder<BossBanner>& t) {
    t.field("bossName", &BossBanner::bossName);
    t.field("strip", &BossBanner::strip);
    t.field("seconds", &BossBanner::seconds);
}

void BossBanner::awake() { instance = this; }

void BossBanner::on_destroy() {
    if (instance == this) instance = nullptr;
}

void BossBanner::Show(std::string_view name_key) {
    if (Text* t = bossName.get()) t->set_key(name_key);  // the name in the player's language
    t_ = 0;
    set_shown(strip, true);
    update();
}

// In over 0.2 s from the left, out over 0.2 s to the right; the strip blinks while it stands.
// Game time: a paused level holds the banner.
void BossBanner::update() {
    SceneObject* s = strip.get();
    if (!s || !s->active()) return;
    t_ += engine().time.delta;
    if (t_ >= seconds) {
        s->hide();
        return;
    }
    constexpr float kSlide = 0.2f;
    float x = 0;
    if (t_ < kSlide) x = -kCanvasWidth * (1 - t_ / kSlide) * (1 - t_ / kSlide);
    else if (t_ > seconds - kSlide) x = kCanvasWidth * (1 - (seconds - t_) / kSlide);
    const Vec3 at = s->local_position();
    s->set_local_position({x, at.y, at.z});
    const bool lit = std::fmod(t_, 0.3f) < 0.2f || t_ > seconds - kSlide;
    s->set_local_scale({1, lit ? 1.0f : 0.96f, 1});
}

// --- KillBurst

namespace {
constexpr float kGlowGrowth = 1.5f;  // the most a burst's glows grow with what died
}  // namespace

void KillBurst::reflect(TypeBuilder<KillBurst>& t) {
    t.field("burst", &KillBurst::burst);
    t.field("scorePop", &KillBurst::scorePop);
    t.field("size", &KillBurst::size);
    t.field("color", &KillBurst::color);
}

// The spawned copy is fresh from its template; its emitters are scaled and tinted before
// their first frame, when the burst goes out.
void KillBurst::Play(Vec3 at, int points) {
    Engine& e = engine();
    if (burst) {
        SceneObject& fx = e.pool().spawn(burst, at);
        fx.set_local_scale({size, size, 1});
        // The burst and its direct children (a core glow, a puff). The glows grow less than
        // the shards: a boss-sized glow would be a large picture to make mid-fight.
        auto tune = [&](SceneObject& o, float grow) {
            ParticleEffect* p = o.get<ParticleEffect>();
            if (!p) return;
            p->startSize *= grow;
            p->endSize *= grow;
            p->speed = p->speed * std::sqrt(size);
            p->startColor = {p->startColor.r * color.r, p->startColor.g * color.g, p->startColor.b * color.b,
                             p->startColor.a};
            p->endColor = {p->endColor.r * color.r, p->endColor.g * color.g, p->endColor.b * color.b,
                           p->endColor.a};
        };
        tune(fx, size);
        for (SceneObject* child : fx.children()) tune(*child, std::min(size, kGlowGrowth));
    }
    ScorePop::pop(e, scorePop, {at.x, at.y + 0.2f * size, at.z}, points, size > 1.5f ? 1.6f : 1.0f);
}

// --- BossLook

void BossLook::reflect(TypeBuilder<BossLook>& t) {
    t.field("bossName", &BossLook::bossName);
    t.field("barBack", &BossLook::barBack);
    t.field("barFill", &BossLook::barFill);
    t.field("arriveY", &BossLook::arriveY);
    t.field("sparks", &BossLook::sparks);
    t.field("smoke", &BossLook::smoke);
    t.field("area", &BossLook::area);
    t.field("streakHits", &BossLook::streakHits);
    t.field("streakSeconds", &BossLook::streakSeconds);
}

// The health is read on the first frame, once the level has set it.
void BossLook::on_enable() {
    enemy_ = Ref(object().get<MoveEnemy>());
    max_ = last_ = 0;
    tenths_ = streak_ = 0;
    streak_time_ = shake_wait_ = smoke_wait_ = 0;
    bar_alpha_ = 0;
    show_bar();
    if (BossBanner* b = BossBanner::instance) b->Show(bossName);
}

void BossLook::update() {
    MoveEnemy* m = enemy_.get();
    if (!m) return;
    Engine& e = engine();
    const float dt = e.time.delta;
    if (max_ == 0) max_ = last_ = std::max(1, m->Heath);
    if (bar_alpha_ < 1 && object().position().y < arriveY) {
        bar_alpha_ = std::min(1.0f, bar_alpha_ + dt / 0.3f);
        show_bar();
    }
    const int hits = m->Heath < last_ ? 1 : 0;
    last_ = m->Heath;

    // Sparks for every tenth lost, more of them as it weakens.
    const int lost = std::clamp((max_ - m->Heath) * 10 / max_, 0, 10);
    for (; tenths_ < lost; ++tenths_)
        if (sparks) e.pool().spawn(sparks, somewhere());
    if (smoke && m->Heath * 2 < max_ && (smoke_wait_ -= dt) <= 0) {
        e.pool().spawn(smoke, somewhere());
        smoke_wait_ = m->Heath * 4 < max_ ? 0.18f : 0.4f;
    }

    // A streak: hits that keep coming within streakSeconds of each other.
    streak_time_ += dt;
    shake_wait_ -= dt;
    if (hits) {
        streak_ = streak_time_ <= streakSeconds ? streak_ + 1 : 1;
        streak_time_ = 0;
    }
    if (streak_ >= streakHits && shake_wait_ <= 0) {
        ScreenShake::kick(e, 0.05f, 0.18f);
        shake_wait_ = 0.5f;
        streak_ = 0;
    }
}

void BossLook::show_bar() {
    for (const Ref<SpriteRenderer>& part : {barBack, barFill})
        if (SpriteRenderer* sr = part.get()) sr->color.a = bar_alpha_;
}

Vec3 BossLook::somewhere() const {
    Random& r = const_cast<Engine&>(engine()).effects_random;
    const Vec3 at = object().position();
    return {at.x + r.range(-area.x / 2, area.x / 2), at.y + r.range(-area.y / 2, area.y / 2), at.z};
}

}  // namespace hs
