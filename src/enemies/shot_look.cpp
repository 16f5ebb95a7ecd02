/*
 * Picks one of two sprite names for a shot and writes it to the renderer only when it differs from
 * the current one.
 */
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

void ShotLook::on_enable() { apply(true); }
// Every frame, but the preference is read again only when the preferences changed.
void ShotLook::update() { apply(false); }

// Showing the shot passes true because prefs_seen_ starts at 0, which might equal the current
// revision.
void ShotLook::apply(bool always) {
    if (!renderer_) return;
    const Preferences& prefs = engine().prefs();
    if (!always && prefs.revision() == prefs_seen_) return;
    prefs_seen_ = prefs.revision();
    // Without a colour-safe name the plain one is used even when the preference is 1.
    const bool safe = keys::read(prefs, keys::ColourSafeShots) == 1 && !colourSafe.empty();
    const std::string& want = safe ? colourSafe : plain;
    if (!want.empty() && renderer_->sprite != want) renderer_->sprite.assign(want);
}

}  // namespace hs
