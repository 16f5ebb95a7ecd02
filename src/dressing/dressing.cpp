#include "dressing/dressing.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/pool.h"

namespace hs {

void MapMove::reflect(TypeBuilder<MapMove>& t) {
    t.field("startPotion", &MapMove::startPotion);
    t.field("endPosition", &MapMove::endPosition);
    t.field("speed", &MapMove::speed);
}

// The position set is the one compared: read back through a parent's transform it could
// miss the end point by a bit and never jump.
void MapMove::update() {
    const Vec3 now = move_towards(object().position(), endPosition, speed * engine().time.delta);
    object().set_position(now == endPosition ? startPotion : now);
}

void Rotate::reflect(TypeBuilder<Rotate>&) {}

// Kept within one turn, so that hours of spinning lose no precision.
void Rotate::update() {
    const float turned = object().local_rotation() + kDegreesPerSecond * engine().time.delta;
    object().set_local_rotation(std::fmod(turned, 360.0f));
}

void DesTroyParticle::reflect(TypeBuilder<DesTroyParticle>& t) {
    t.field("p", &DesTroyParticle::p);
    t.field("particle", &DesTroyParticle::particle);
    t.field("place", &DesTroyParticle::place);
}

void DesTroyParticle::awake() {
    p = Ref(object().get<ParticleEffect>());
    if (ParticleEffect* effect = p.get()) effect->play();
}

// Without an effect there is nothing to wait for. A follow-up without a place is skipped
// (the scene gave fewer places than effects).
void DesTroyParticle::update() {
    if (ParticleEffect* effect = p.get(); effect && !effect->is_stopped()) return;
    Engine& e = engine();
    for (std::size_t i = 0; i < particle.size(); ++i) {
        if (i >= place.size()) {
            HS_WARN("DesTroyParticle on '%s': follow-up %zu has no place", object().path().c_str(), i);
            break;
        }
        if (particle[i]) e.pool().spawn(particle[i], place[i]);
    }
    e.pool().recycle(object());
}

void OnDestroyObj::reflect(TypeBuilder<OnDestroyObj>&) {}

void OnDestroyObj::on_trigger(SceneObject& other) { other.engine().pool().recycle(other); }

void EditorGrid::reflect(TypeBuilder<EditorGrid>& t) {
    t.field("cell_size", &EditorGrid::cell_size);
    t.field("x", &EditorGrid::x);
    t.field("y", &EditorGrid::y);
    t.field("z", &EditorGrid::z);
}

// std::nearbyint rounds halves to even under the default rounding mode; the division stays
// in float, so 0.3 / 0.2 is the half it reads as. A step of 0 or less snaps nothing.
void EditorGrid::update() {
    const Vec3 at = object().position();
    const bool grid = cell_size > 0;
    x = grid ? std::nearbyint(at.x / cell_size) * cell_size : at.x;
    y = grid ? std::nearbyint(at.y / cell_size) * cell_size : at.y;
    z = at.z;
    object().set_position({x, y, z});
}

void NewBehaviourScript::reflect(TypeBuilder<NewBehaviourScript>&) {}

}  // namespace hs
