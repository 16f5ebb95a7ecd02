/*
 * Works out a sprite's flip-book frame from game time on demand, keeping no frame counter:
 * on_enable stamps the start and current_sprite measures from it.
 */
#include "platform/sprite.h"

#include <cmath>

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/registry.h"

namespace hs {

const std::string& SpriteRenderer::current_sprite() const {
    if (frames.empty()) return sprite;
    if (frameRate <= 0) return frames[0];
    double elapsed = engine().time.time - shown_at_;
    // Converting a negative double to unsigned is undefined, so a clock behind the stamp counts as
    // frame 0.
    if (elapsed < 0) elapsed = 0;
    auto step = static_cast<unsigned long long>(std::floor(elapsed * frameRate));
    // The book loops: 3 frames at 8 per second after 0.5 s give step 4, and 4 % 3 picks frames[1].
    return frames[step % frames.size()];
}

void SpriteRenderer::on_enable() { shown_at_ = engine().time.time; }

// shown_at_ is not listed, as on_enable sets it.
void SpriteRenderer::reflect(TypeBuilder<SpriteRenderer>& t) {
    t.field("sprite", &SpriteRenderer::sprite);
    t.field("color", &SpriteRenderer::color);
    t.field("sortingOrder", &SpriteRenderer::sortingOrder);
    t.field("size", &SpriteRenderer::size);
    t.field("flipX", &SpriteRenderer::flipX);
    t.field("frames", &SpriteRenderer::frames);
    t.field("frameRate", &SpriteRenderer::frameRate);
    t.field("flash", &SpriteRenderer::flash);
}

void register_visual_types() {
    register_type<SpriteRenderer>("SpriteRenderer");
    register_type<Animator>("Animator");
    register_type<ParticleEffect>("ParticleEffect");
}

}  // namespace hs
