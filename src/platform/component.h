// Component: the unit of behaviour attached to a scene object. The engine calls its
// hooks in the frame order documented in docs/architecture.md; timed sequences belong to it.
#pragma once

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/task.h"

namespace hs {

class Engine;
struct TypeInfo;
struct Pointer;

class Component {
public:
    virtual ~Component() = default;

    SceneObject& object() const { return *owner_; }
    Engine& engine() const;
    const TypeInfo* type() const { return type_; }

    // Lifecycle hooks.
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void on_trigger(SceneObject& /*other*/) {}
    virtual void on_disable() {}
    virtual void on_destroy() {}

    // Pointer hooks, delivered to the components of an object whose trigger shape a
    // touch pressed on: down once, drag every frame while held, up once.
    virtual void on_pointer_down(const Pointer&) {}
    virtual void on_drag(const Pointer&) {}
    virtual void on_pointer_up(const Pointer&) {}

    // Runs a timed sequence owned by this component. It runs at once up to its first
    // wait, and stops when this component's object is hidden or destroyed.
    void start_sequence(Task task);
    // Stops every sequence this component owns.
    void stop_sequences();
    int running_sequences() const { return tasks_; }

protected:
    Component() = default;
    Component(const Component&) : Component() {}
    // Copying a component copies its fields, never its identity: the pool uses this to
    // give a reused object its template's values again.
    Component& operator=(const Component&) { return *this; }

private:
    friend class Engine;
    friend class SceneObject;
    friend class Scheduler;
    friend class Pool;
    SceneObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    bool pending_start_ = false;
    int tasks_ = 0;
    int update_index_ = -1;  // place in the engine's update list, -1 before first activation
};

}  // namespace hs
