/*
 * Keeps a token bucket for each key, filled on demand from the time that has passed rather than by
 * a timer, with one mutex around the whole table.
 */
#include "scores/rate_limit.h"

#include <algorithm>

namespace hs::scores {

bool RateLimiter::take(std::string_view key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    double per_second = rule_.per_minute / 60;
    auto fill = [&](Bucket& b) {
        double s = std::chrono::duration<double>(now - b.at).count();
        // At 30 per minute, an emptied bucket holds 2 tokens after 4 seconds.
        if (s > 0) b.tokens = std::min(rule_.burst, b.tokens + s * per_second);
        b.at = std::max(b.at, now);
    };
    // Full buckets say nothing a fresh one would not: they go when the table grows too large.
    if (buckets_.size() >= max_keys_) {
        std::erase_if(buckets_, [&](const auto& kv) {
            double s = std::chrono::duration<double>(now - kv.second.at).count();
            return kv.second.tokens + std::max(0.0, s) * per_second >= rule_.burst;
        });
        // With no full bucket to drop, every key is refused, known or new, until one has filled.
        if (buckets_.size() >= max_keys_) return false;
    }
    auto [it, fresh] = buckets_.try_emplace(std::string(key), Bucket{rule_.burst, now});
    if (!fresh) fill(it->second);
    if (it->second.tokens < 1) return false;
    it->second.tokens -= 1;
    return true;
}

}  // namespace hs::scores
