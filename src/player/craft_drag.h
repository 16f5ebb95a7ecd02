// How a finger moves the craft. The touch that grabbed the craft owns the drag until it lifts:
// other fingers never move it, and a finger that lifts and comes back grabs anew. A grab is a
// press on the craft's grab area (GrabArea, larger than the trigger that shots and chickens
// touch), or the steering touch of keys and pads. By default the craft goes to its finger;
// with relative drag (the "RelativeDrag" preference) a press anywhere on the field below the
// heads-up strip grabs it where it is, and it moves by the finger's motion, kept on the field.
#pragma once

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

struct Camera;
class Player;
class TriggerShape;

// Which touch holds a dragged object, and where the object sat from that finger.
class DragOwner {
public:
    // The press of touch `id`: it takes the drag unless another touch holds it.
    bool grab(int id, Vec3 finger, Vec3 object_at);
    bool holds(int id) const { return finger_ >= 0 && finger_ == id; }
    bool held() const { return finger_ >= 0; }
    // The touch lifted: the drag is free again if it held it.
    void let_go(int id) {
        if (holds(id)) finger_ = -1;
    }
    // The object was hidden or the run ended: whatever held it holds it no more.
    void clear() { finger_ = -1; }
    // Where a relative drag puts the object for the finger at `finger`: the finger plus the
    // offset they had, kept inside `lo`..`hi`. When kept in, the offset is taken anew from
    // there, so the finger's motion back moves the object at once.
    Vec3 follow(Vec3 finger, Vec2 lo, Vec2 hi);

private:
    int finger_ = -1;
    Vec2 offset_;  // object minus finger
};

// The visible field in world units: the camera's view.
void field_bounds(const Camera& camera, Vec2& lo, Vec2& hi);

// The craft's grab area: a trigger shape on a layer that meets nothing (so the rules of hits
// stay the body's), nearer the viewer than anything else on the field, whose presses, drags and
// lifts go to the craft. A circle of grabRadius around the craft; with relative drag, the whole
// field below the heads-up strip (hudHeight reference units along the top).
class GrabArea : public Component {
public:
    Ref<Player> player;  // the craft's body
    float grabRadius = 0.9f;
    float hudHeight = 108;

    void awake() override;
    void update() override;
    void on_pointer_down(const Pointer& pointer) override;
    void on_drag(const Pointer& pointer) override;
    void on_pointer_up(const Pointer& pointer) override;

    static void reflect(TypeBuilder<GrabArea>& t);

private:
    void fit_shape();
    Ref<TriggerShape> shape_;
};

}  // namespace hs
