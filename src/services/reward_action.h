// What a rewarded advert pays for: an operation and the object it works on, held by handle.
// The host may answer long after the request, when the screen that asked is gone; the
// operation still runs (the coins are still owed) and is handed nullptr for its object, so
// it skips the display it would have refreshed. Two actions are the same when they run the
// same operation on the same object.
//
//     RewardAction::on(this, [](Engine& e, BeforePlay* shop) {
//         add_gold(e, 2000);
//         if (shop) shop->refresh();
//     });
#pragma once

#include <type_traits>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/scene_object.h"

namespace hs {

class Engine;

template <class... Args>
class BoundAction {
public:
    // The operation; target is nullptr once the object it was bound to is gone.
    template <class T>
    using Op = void (*)(Engine&, T* target, Args...);

    BoundAction() = default;

    // Binds op to a component (held through its object's handle) or to a scene object.
    // A captureless lambda converts to Op<T>; calling the same lambda twice gives the same
    // operation, so repeated requests from one handler compare equal.
    template <class T>
    static BoundAction on(T* target, std::type_identity_t<Op<T>> op) {
        BoundAction a;
        a.op_ = reinterpret_cast<Erased>(op);
        a.call_ = &call_as<T>;
        a.target_ = target;
        if constexpr (std::is_same_v<T, SceneObject>)
            a.object_ = ObjectRef(target);
        else if (target)
            a.object_ = ObjectRef(&target->object());
        return a;
    }
    template <class T>
    static BoundAction on(const Ref<T>& target, std::type_identity_t<Op<T>> op) {
        return target ? on(target.get(), op) : on(static_cast<T*>(nullptr), op);
    }

    explicit operator bool() const { return op_ != nullptr; }

    void operator()(Engine& engine, Args... args) const {
        if (op_) call_(*this, engine, args...);
    }

    // Same operation on the same object (the same generation of it, gone or not).
    bool operator==(const BoundAction& o) const {
        return op_ == o.op_ && target_ == o.target_ && object_ == o.object_;
    }

    // True while the bound object exists (always false for an action bound to nothing).
    bool target_alive() const { return object_.get() != nullptr; }

private:
    using Erased = void (*)();
    template <class T>
    static void call_as(const BoundAction& a, Engine& engine, Args... args) {
        T* t = a.object_.get() ? static_cast<T*>(a.target_) : nullptr;
        reinterpret_cast<Op<T>>(a.op_)(engine, t, args...);
    }

    Erased op_ = nullptr;
    void (*call_)(const BoundAction&, Engine&, Args...) = nullptr;
    void* target_ = nullptr;
    ObjectRef object_;
};

// A rewarded advert's action, and the custom reward's, which is handed the amount.
using RewardAction = BoundAction<>;
using CustomRewardAction = BoundAction<int>;

}  // namespace hs
