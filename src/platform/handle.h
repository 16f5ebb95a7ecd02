// References to scene objects and components that cannot dangle: a pointer plus the
// generation the object had when the reference was taken. Objects are never freed while
// their engine lives; destroying or recycling one bumps its generation, so an old
// reference resolves to nothing instead of to whatever reuses the object next.
#pragma once

#include <cstdint>

namespace hs {

class SceneObject;
class Component;

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(SceneObject* obj);  // NOLINT: implicit, a live object makes a live ref
    SceneObject* get() const;
    SceneObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return obj_ == o.obj_ && gen_ == o.gen_; }
    // The object pointed at, whether or not it is still the same object (for remapping).
    SceneObject* raw() const { return obj_; }
    uint32_t generation() const { return gen_; }

private:
    SceneObject* obj_ = nullptr;
    uint32_t gen_ = 0;
};

// A typed reference to a component, valid while its object keeps its generation.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* c);  // NOLINT
    T* get() const { return object_.get() ? comp_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    const ObjectRef& object() const { return object_; }
    T* raw() const { return comp_; }

private:
    T* comp_ = nullptr;
    ObjectRef object_;
};

}  // namespace hs
