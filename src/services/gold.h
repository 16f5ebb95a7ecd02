// The coin balance "GOLD" as rewards change it.
#pragma once

namespace hs {

class Engine;

// Adds amount to the stored "GOLD" and returns the new balance. The sum is held to the int
// range: a balance near the top stays at the largest int instead of wrapping to a debt.
int add_gold(Engine& engine, int amount);

}  // namespace hs
