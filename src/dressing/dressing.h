// Scene dressing: small components that move backdrops, spin decorations and tidy up after
// effects. None of them reads or writes anything of the level run.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

class ParticleEffect;

// Scrolls a backdrop piece toward endPosition and puts it back at startPotion on arrival.
// Two pieces a tile apart, sharing a speed, make a scroll without end.
class MapMove : public Component {
public:
    Vec3 startPotion;  // world
    Vec3 endPosition;  // world
    float speed = 0;   // units per second

    void update() override;

    static void reflect(TypeBuilder<MapMove>& t);
};

// Spins its object about z at 100 degrees per second.
class Rotate : public Component {
public:
    static constexpr float kDegreesPerSecond = 100;

    void update() override;

    static void reflect(TypeBuilder<Rotate>& t);
};

// Plays its object's particle effect once; when the effect has stopped it releases the
// follow-up effects, entry i of `particle` at entry i of `place`, and recycles itself.
// Put it after the object's ParticleEffect, whose own stop action should be none.
class DesTroyParticle : public Component {
public:
    Ref<ParticleEffect> p;
    std::vector<TemplateRef> particle;
    std::vector<Vec3> place;  // world, one per entry of `particle`

    void awake() override;
    void update() override;

    static void reflect(TypeBuilder<DesTroyParticle>& t);
};

// A clearing zone: whatever touches its trigger shape is recycled (destroyed when the pool
// did not spawn it).
class OnDestroyObj : public Component {
public:
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<OnDestroyObj>& t);
};

// Keeps its object on a square grid of cell_size, rounding halves to even.
class EditorGrid : public Component {
public:
    float cell_size = 0.2f;
    float x = 0, y = 0, z = 0;  // the snapped position

    void update() override;

    static void reflect(TypeBuilder<EditorGrid>& t);
};

// An empty component: scenes carry it, and it does nothing.
class NewBehaviourScript : public Component {
public:
    static void reflect(TypeBuilder<NewBehaviourScript>& t);
};

}  // namespace hs
