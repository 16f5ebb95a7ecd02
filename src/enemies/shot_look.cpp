#include "enemies/shot_look.h"

#include <algorithm>

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/sprite.h"

namespace hs {

void ShotLook::reflect(TypeBuilder<ShotLook>& t) {
    t.field("plain", &ShotLook::plain);
    t.field("colourSafe", &ShotLook::colourSafe);
}

void ShotLook::awake() {
    renderer_ = object().get<SpriteRenderer>();
    if (renderer_) renderer_->sprite.reserve(std::max(plain.size(), colourSafe.size()));
}

void ShotLook::on_enable() { apply(); }
void ShotLook::update() { apply(); }

void ShotLook::apply() {
    if (!renderer_) return;
    const bool safe = keys::read(engine().prefs(), keys::ColourSafeShots) == 1 && !colourSafe.empty();
    const std::string& want = safe ? colourSafe : plain;
    if (!want.empty() && renderer_->sprite != want) renderer_->sprite.assign(want);
}

}  // namespace hs
