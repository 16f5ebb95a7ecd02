// Token buckets: a burst, then the steady rate; keys apart; a full table makes room by dropping
// the buckets that have filled again, and refuses rather than grow past its bound.
#include "scores/rate_limit.h"

#include <gtest/gtest.h>

namespace hs::scores {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, GivesTheBurstThenTheSteadyRate) {
    RateLimiter limit({60, 3});  // one a second, three at once
    auto t = RateLimiter::Clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.take("a", t));
    EXPECT_FALSE(limit.take("a", t));
    EXPECT_TRUE(limit.take("b", t)) << "another key has its own bucket";
    EXPECT_FALSE(limit.take("a", t + 500ms));
    EXPECT_TRUE(limit.take("a", t + 1000ms));
    EXPECT_FALSE(limit.take("a", t + 1100ms));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.take("a", t + 60s));
    EXPECT_FALSE(limit.take("a", t + 60s)) << "an idle key fills only up to its burst";
    EXPECT_FALSE(limit.take("a", t + 30s)) << "a clock that goes back gives nothing";
}

TEST(RateLimiter, StaysWithinItsNumberOfKeys) {
    RateLimiter limit({60, 2}, 2);
    auto t = RateLimiter::Clock::now();
    EXPECT_TRUE(limit.take("a", t));
    EXPECT_TRUE(limit.take("b", t));
    EXPECT_FALSE(limit.take("c", t)) << "both buckets are in use";
    EXPECT_TRUE(limit.take("c", t + 2s)) << "a and b have filled again and made room";
    EXPECT_TRUE(limit.take("a", t + 2s));
}

}  // namespace
}  // namespace hs::scores
