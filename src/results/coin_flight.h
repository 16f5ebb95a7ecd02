// CoinFlight: on the victory and defeat screens, coins fly from the coin row to the balance
// as it counts up, one for every 5 paid (5 to 16 of them). On the victory screen the balance is the coin row's own counting label;
// the defeat screen has no balance of its own, so this shows one (`balance`) and counts it
// from the old balance to the new as the coins land. Looks only: the coins are paid by the
// screens, before any of this.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class CoinFlight : public Component {
public:
    ObjectRef from;                // the coin row's coin, where they leave
    Ref<Text> to;                  // the balance they fly to
    Vec2 toOffset;                 // from its centre to where they land (a right-aligned number)
    ObjectRef balance;             // the defeat screen's balance display, shown when coins are paid
    std::vector<ObjectRef> coins;  // coin images on the panel, hidden, flown in turn
    float flight = 0.45f;          // seconds from row to balance
    float every = 0.045f;          // seconds between two coins
    float delay = 0.15f;           // while the panel grows in

    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<CoinFlight>& t);

private:
    struct Flying {
        float t = -1;  // seconds in the air; < 0 parked
    };
    // The coins paid by the screen this showing, read once it has settled.
    int paid() const;
    bool launch();
    int in_air() const;
    void fly(std::size_t i, float dt);
    Vec3 local(const SceneObject& of, const SceneObject& under) const;

    std::vector<Flying> flying_;
    float t_ = 0, next_ = 0;
    int own_ = 0, landed_step_ = 0, target_ = 0, to_launch_ = 0;
    bool settled_ = false;
    std::size_t next_coin_ = 0;
};

}  // namespace hs
