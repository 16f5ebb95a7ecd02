// Rate limits per player and per address: a bucket of tokens per key that fills at a steady
// rate up to a burst. Held in each server process's memory; with several servers each keeps its
// own, so a client spread over n servers gets at most n times the rate.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hs::scores {

struct RateRule {
    double per_minute = 30;
    double burst = 10;
};

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimiter(RateRule rule, std::size_t max_keys = 100000) : rule_(rule), max_keys_(max_keys) {}

    // Takes a token for `key` when one is there; false when the key must wait.
    bool take(std::string_view key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    RateRule rule_;
    std::size_t max_keys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace hs::scores
