/*
 * Adds an amount to the stored coin balance and warns when clamping cut it short.
 */
#include "services/gold.h"

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace hs {

int add_gold(Engine& engine, int64_t amount) {
    Preferences& p = engine.prefs();
    const int before = keys::read(p, keys::GOLD);
    const int balance = gold_sum(before, amount);
    // Compared in 64 bits, since the difference of two ints can overflow an int.
    if (balance - int64_t(before) != amount)
        HS_WARN("GOLD held at %d (%d %+lld does not fit)", balance, before, (long long)amount);
    keys::write(p, keys::GOLD, balance);
    return balance;
}

}  // namespace hs
