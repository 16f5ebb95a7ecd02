/*
 * Adds to the stored coin balance in 64 bits, then clamps the sum and writes it back.
 */
#include "services/gold.h"

#include <cstdint>
#include <limits>

#include "core/keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace hs {

int add_gold(Engine& engine, int amount) {
    Preferences& p = engine.prefs();
    // Widened before adding: 2147483000 + 2000 gives 2147485000 here, which is then held at
    // 2147483647 with a warning.
    const int64_t sum = int64_t(keys::read(p, keys::GOLD)) + amount;
    constexpr int64_t hi = std::numeric_limits<int>::max(), lo = std::numeric_limits<int>::min();
    const int balance = static_cast<int>(sum > hi ? hi : sum < lo ? lo : sum);
    if (balance != sum) HS_WARN("GOLD held at %d (the sum %lld does not fit)", balance, (long long)sum);
    keys::write(p, keys::GOLD, balance);
    return balance;
}

}  // namespace hs
