#include "results/coin_flight.h"

#include <algorithm>
#include <cmath>

#include "keys/keys.h"
#include "platform/engine.h"
#include "results/defeat.h"
#include "results/victory.h"
#include "ui/tally.h"

namespace hs {

void CoinFlight::reflect(TypeBuilder<CoinFlight>& t) {
    t.field("from", &CoinFlight::from);
    t.field("to", &CoinFlight::to);
    t.field("toOffset", &CoinFlight::toOffset);
    t.field("balance", &CoinFlight::balance);
    t.field("coins", &CoinFlight::coins);
    t.field("flight", &CoinFlight::flight);
    t.field("every", &CoinFlight::every);
    t.field("delay", &CoinFlight::delay);
}

void CoinFlight::on_enable() {
    flying_.assign(coins.size(), Flying{});
    for (const ObjectRef& c : coins) set_shown(c, false);
    t_ = next_ = 0;
    own_ = landed_step_ = target_ = to_launch_ = 0;
    settled_ = false;
    next_coin_ = 0;
    set_shown(balance, false);
}

int CoinFlight::paid() const {
    if (const Victory* v = object().get<Victory>()) return v->GOLDbonus;
    if (const Defeat* d = object().get<Defeat>()) return d->GOLDbonus;
    return 0;
}

// Real time: the coins fly the same whatever the game's time scale.
void CoinFlight::update() {
    const float dt = engine().time.unscaled_delta;
    t_ += dt;
    if (!settled_) {
        // The screens settle when shown, before this first frame: the balance is paid by now.
        settled_ = true;
        target_ = keys::read(engine().prefs(), keys::GOLD);
        const int coins_paid = paid();
        // A coin for every 5 paid, at least 5 and at most 16 of them.
        to_launch_ = coins_paid > 0 ? std::clamp(coins_paid / 5, 5, 16) : 0;
        if (balance && coins_paid > 0) {
            own_ = target_ - coins_paid;
            tally::write(to, own_);
            set_shown(balance, true);
            landed_step_ = tally::step(coins_paid, to_launch_);
        }
    }
    if (t_ >= delay && to_launch_ > 0 && (next_ -= dt) <= 0 && launch()) {
        --to_launch_;
        next_ = every;
    }
    for (std::size_t i = 0; i < flying_.size(); ++i) fly(i, dt);
}

// False while every coin is in the air: the next waits its turn.
bool CoinFlight::launch() {
    if (coins.empty()) return false;
    const std::size_t i = next_coin_;
    if (flying_[i].t >= 0) return false;
    next_coin_ = (next_coin_ + 1) % coins.size();
    flying_[i].t = 0;
    set_shown(coins[i], true);
    return true;
}

// Along an arc from the row up to the balance, shrinking a little; the balance shown here
// takes its share as each coin lands.
void CoinFlight::fly(std::size_t i, float dt) {
    Flying& f = flying_[i];
    SceneObject* coin = coins[i].get();
    if (f.t < 0 || !coin) return;
    f.t += dt;
    const SceneObject* src = from.get();
    const Text* dst = to.get();
    const float k = std::min(1.0f, f.t / flight);
    if (k >= 1 || !src || !dst || !coin->parent()) {
        f.t = -1;
        coin->hide();
        if (balance && own_ < target_) {
            // The last coin home brings the balance to the stored one.
            own_ = to_launch_ == 0 && in_air() == 0 ? target_ : std::min(target_, own_ + landed_step_);
            tally::write(to, own_);
        }
        return;
    }
    const SceneObject& target = dst->object();
    const Vec3 a = local(*src, *coin->parent());
    const Vec3 b = coin->parent()->inverse_transform_point(target.transform_point({toOffset.x, toOffset.y, 0}));
    const float ease = 1 - (1 - k) * (1 - k);
    const float lift = 120 * std::sin(k * 3.1415927f);
    coin->set_local_position({a.x + (b.x - a.x) * ease, a.y + (b.y - a.y) * ease + lift, 0});
    const float s = 1.0f - 0.35f * k;
    coin->set_local_scale({s, s, 1});
}

int CoinFlight::in_air() const {
    int n = 0;
    for (const Flying& f : flying_) n += f.t >= 0;
    return n;
}

Vec3 CoinFlight::local(const SceneObject& of, const SceneObject& under) const {
    return under.inverse_transform_point(of.position());
}

}  // namespace hs
