// The server's verifier: plays a replay again on the game's own engine, headless, with the
// content the server was given, and says what the run did.
#pragma once

#include <filesystem>
#include <memory>

#include "scores/server.h"
#include "scores/verifier.h"

namespace hs::scores {

std::unique_ptr<Verifier> make_replay_verifier(std::filesystem::path content_dir);

// Reads a replay's recorded header without playing it: refuses a file that is not a replay, one
// recorded on other content, and one whose recording names another level or end than claimed, or
// lasts longer than the limits allow.
Precheck replay_precheck(const SubmissionLimits& limits, std::filesystem::path content_dir);

}  // namespace hs::scores
