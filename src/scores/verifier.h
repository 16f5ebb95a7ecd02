// What the server asks of a replay: play it again and say what happened. The real one plays
// the game's engine headlessly (replay_verifier.h); the queue's unit tests use their own.
#pragma once

#include <span>
#include <string>

#include "scores/submission.h"

namespace hs::scores {

struct Replayed {
    bool ok = false;      // read, right version and content, every hash matched
    std::string reason;   // why not, one plain line
    std::string level;    // what the run replayed to
    std::string result;   // "victory", "defeat" or "unfinished"
    long score = 0;
    int wave = 0;
    double time = 0;
};

class Verifier {
public:
    virtual ~Verifier() = default;
    // Called from several worker threads at once.
    virtual Replayed verify(std::span<const std::byte> replay) = 0;
};

// Why a run that was replayed does not enter the boards, or empty when it does: the replay must
// have played cleanly to exactly the claimed level, result, score and wave, and the claimed time
// within a frame of the replayed one.
std::string judge(const Claim& claim, const Replayed& replayed);

}  // namespace hs::scores
