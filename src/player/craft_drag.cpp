/*
 * Decides which finger drags the craft and where a press can take hold of it. GrabArea looks up
 * its trigger shape in awake(), fits it again at each update and passes pointer events on to the
 * player. DragOwner remembers the holding finger and its offset from the object, so follow()
 * relies on a grab() that succeeded.
 */
#include "player/craft_drag.h"

#include <algorithm>

#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene_object.h"
#include "player/player.h"

namespace hs {

bool DragOwner::grab(int id, Vec3 finger, Vec3 object_at) {
    if (held()) return false;
    finger_ = id;
    offset_ = {object_at.x - finger.x, object_at.y - finger.y};
    return true;
}

// With an offset of 1 and hi.x at 5, a finger at 6 asks for 7 and gets 5, and the offset becomes
// -1; back at 5.5 the finger gives 4.5.
Vec3 DragOwner::follow(Vec3 finger, Vec2 lo, Vec2 hi) {
    Vec3 to{std::clamp(finger.x + offset_.x, lo.x, hi.x), std::clamp(finger.y + offset_.y, lo.y, hi.y), finger.z};
    offset_ = {to.x - finger.x, to.y - finger.y};
    return to;
}

void field_bounds(const Camera& camera, Vec2& lo, Vec2& hi) {
    lo = {camera.position.x - camera.half_width(), camera.position.y - camera.half_height};
    hi = {camera.position.x + camera.half_width(), camera.position.y + camera.half_height};
}

void GrabArea::reflect(TypeBuilder<GrabArea>& t) {
    t.field("player", &GrabArea::player);
    t.field("grabRadius", &GrabArea::grabRadius);
    t.field("hudHeight", &GrabArea::hudHeight);
}

void GrabArea::awake() {
    shape_ = Ref<TriggerShape>(object().get<TriggerShape>());
    fit_shape();
}

// The area follows the craft as its child; the relative one is held on the field instead.
void GrabArea::update() { fit_shape(); }

void GrabArea::fit_shape() {
    TriggerShape* shape = shape_.get();
    Player* craft = player.get();
    if (!shape || !craft) return;
    if (!craft->relativeDrag) {
        if (shape->shape != "circle") shape->shape = "circle";
        shape->radius = grabRadius;
        shape->offset = {0, 0};
        return;
    }
    const Camera& camera = engine().camera;
    Vec2 lo, hi;
    field_bounds(camera, lo, hi);
    // Screen y runs down from the top, so this is the strip's lower edge.
    hi.y = std::min(hi.y, camera.screen_to_world({0, hudHeight}).y);
    const Vec3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, object().position().z};
    // The offset is local to a moving object, so it is worked out again each update to keep the
    // box still on the field.
    const Vec3 local = object().inverse_transform_point(centre);
    if (shape->shape != "box") shape->shape = "box";
    shape->size = {hi.x - lo.x, std::max(hi.y - lo.y, 0.0f)};
    shape->offset = {local.x, local.y};
}

void GrabArea::on_pointer_down(const Pointer& pointer) {
    if (Player* craft = player.get()) craft->Grab(pointer);
}

void GrabArea::on_drag(const Pointer& pointer) {
    if (Player* craft = player.get()) craft->Drag(pointer);
}

void GrabArea::on_pointer_up(const Pointer& pointer) {
    if (Player* craft = player.get()) craft->LetGo(pointer);
}

}  // namespace hs
