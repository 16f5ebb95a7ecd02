// SpriteRenderer: what the backend draws for an object, as plain data. The sprite names
// come from the art manifest (content/art/sprites.json); the renderer looks them up.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace hs {

template <class T>
class TypeBuilder;

class SpriteRenderer : public Component {
public:
    std::string sprite;    // manifest name
    Color color;           // tint, multiplied into the art
    int sortingOrder = 0;  // higher draws on top
    Vec2 size;             // world units; 0,0 = the manifest's size
    bool flipX = false;
    std::vector<std::string> frames;  // flip-book; when set it replaces `sprite`
    float frameRate = 0;              // flip-book frames per game second
    // 0..1: how far the art is lit up white (a hit's flash), drawn over it additively.
    float flash = 0;
    // Without a sprite or frames, a sprite with a size is a plain rectangle of `color`
    // (a shade over the field).
    bool plain() const { return sprite.empty() && frames.empty() && (size.x > 0 && size.y > 0); }

    // The sprite to draw now: `sprite`, or the flip-book frame for the game time since
    // the object was last shown (frame 0 when frameRate is not positive).
    const std::string& current_sprite() const;

    void on_enable() override;

    static void reflect(TypeBuilder<SpriteRenderer>& t);

private:
    double shown_at_ = 0;  // game time of the last on_enable, where the flip-book starts
};

// Registers SpriteRenderer, Animator and ParticleEffect (idempotent).
void register_visual_types();

}  // namespace hs
