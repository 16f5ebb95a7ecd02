/*
 * Joins the score service to the replay code in two steps. The precheck reads the replay's own
 * description and compares it with the claim, answering with a reason to refuse or an empty
 * string. ReplayVerifier then has the replay played against the content directory and reports the
 * outcome, turning a standard exception into a refusal.
 */
#include "scores/replay_verifier.h"

#include <cmath>

#include "replay/format.h"
#include "replay/verify.h"

namespace hs::scores {
namespace {

Claim claim_of(const replay::RunSummary& s) {
    return Claim{s.level, s.result, s.score, s.wave, static_cast<double>(s.time)};
}

class ReplayVerifier final : public Verifier {
public:
    explicit ReplayVerifier(std::filesystem::path content) : content_(std::move(content)) {}

    Replayed verify(std::span<const std::byte> bytes) override {
        Replayed r;
        try {
            replay::Verdict v = replay::verify(bytes, content_);
            r.ok = v.ok;
            r.reason = v.reason;
            auto c = claim_of(v.replayed);
            r.level = c.level;
            r.result = c.result;
            r.score = c.score;
            r.wave = c.wave;
            r.time = c.time;
        } catch (const std::exception& e) {
            r.ok = false;
            r.reason = "the replay could not be played";
        }
        return r;
    }

private:
    std::filesystem::path content_;
};

}  // namespace

std::unique_ptr<Verifier> make_replay_verifier(std::filesystem::path content_dir) {
    replay::content_hash(content_dir);  // worked out once, before the first run waits for it
    return std::make_unique<ReplayVerifier>(std::move(content_dir));
}

Precheck replay_precheck(const SubmissionLimits& limits, std::filesystem::path content_dir) {
    // Hashed once here and captured, so this precheck does not notice a later change to the
    // content directory.
    const std::uint64_t content = replay::content_hash(content_dir);
    return [limits, content](std::span<const std::byte> bytes, const Claim& claim) -> std::string {
        replay::ReplayInfo info;
        std::string error;
        if (!replay::read_info(bytes, info, error)) return "the replay cannot be read: " + error;
        if (info.game_version != replay::kGameVersion || info.format != replay::kFormatVersion)
            return "the replay was recorded by another version of the game";
        if (info.content_hash != content) return "the replay was recorded on another version of the game's content";
        if (info.level != claim.level) return "the replay is of " + info.level + ", not the claimed " + claim.level;
        // Frames times step is the length in seconds: 3600 frames of 0.02 make 72. The limit is
        // given one second of slack.
        if (static_cast<double>(info.frames) * info.step > limits.max_seconds + 1)
            return "the replay is longer than the longest run allowed";
        // The replay's own record is passed to judge as if it had been replayed, with ok already
        // true, so a mismatch is found without playing anything.
        if (auto why = judge(claim, Replayed{true, "", info.claimed.level, info.claimed.result, info.claimed.score,
                                             info.claimed.wave, info.claimed.time});
            !why.empty())
            return "the claim differs from the replay's own record (" + why + ")";
        return {};
    };
}

}  // namespace hs::scores
