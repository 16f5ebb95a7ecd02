/*
 * Compares a claim with what its replay produced and names the first difference, from level
 * through to time.
 */
#include "scores/verifier.h"

#include <cmath>
#include <cstdio>

namespace hs::scores {

std::string judge(const Claim& claim, const Replayed& r) {
    // An empty string means acceptance, so a failed replay without a reason needs this fallback
    // text.
    if (!r.ok) return r.reason.empty() ? "the replay does not play back" : r.reason;
    if (r.level != claim.level) return "the replay is of " + r.level + ", not the claimed " + claim.level;
    if (r.result != claim.result)
        return "the run replays to " + (r.result.empty() ? std::string("no result") : r.result) +
               ", not the claimed " + claim.result;
    if (r.score != claim.score)
        return "the run replays to a score of " + std::to_string(r.score) + ", not the claimed " +
               std::to_string(claim.score);
    if (r.wave != claim.wave)
        return "the run replays to wave " + std::to_string(r.wave) + ", not the claimed " +
               std::to_string(claim.wave);
    // Times are compared loosely: 88.25 against 88.29 passes, against 88.31 it does not.
    if (std::abs(r.time - claim.time) > 0.05) {
        char line[96];
        std::snprintf(line, sizeof line, "the run replays to %.2f s, not the claimed %.2f s", r.time, claim.time);
        return line;
    }
    return {};
}

}  // namespace hs::scores
