// ShotLook: an enemy shot's art, its plain sprite or its colour-safe one (a dark outline round a
// bright core, readable on every backdrop whatever the player's colour vision) as the
// "ColourSafeShots" preference says. Looked at when the shot is shown and every frame after, so
// shots in flight follow a switch too; the sprite's name is copied into the renderer's own
// buffer, which allocates nothing once it holds the longer name.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class SpriteRenderer;

class ShotLook : public Component {
public:
    std::string plain;       // the sprite the template draws
    std::string colourSafe;  // its colour-safe counterpart

    void awake() override;
    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<ShotLook>& t);

private:
    void apply(bool always);
    SpriteRenderer* renderer_ = nullptr;
    unsigned prefs_seen_ = 0;  // the preferences' revision the look was last chosen at
};

}  // namespace hs
