// The coin balance "GOLD". Every change of it goes through add_gold, which holds the balance
// to the int range: rewards near the top stay at the largest int instead of wrapping to a debt.
#pragma once

#include <cstdint>
#include <limits>

namespace hs {

class Engine;

// balance + amount, held to the int range.
constexpr int gold_sum(int64_t balance, int64_t amount) {
    constexpr int64_t hi = std::numeric_limits<int>::max(), lo = std::numeric_limits<int>::min();
    const int64_t sum = balance + amount;
    return static_cast<int>(sum > hi ? hi : sum < lo ? lo : sum);
}

// Adds amount to the stored "GOLD" (a negative amount spends) and returns the new balance.
int add_gold(Engine& engine, int64_t amount);

}  // namespace hs
