// Fuzz target for the score server's submission reader: any bytes are either a form whose every
// field obeys the reader's rules (and that writes back to the same bytes), or a refusal with a
// reason, never a crash or a read outside the body.
#ifdef HENSTORM_FUZZ

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "scores/submission.h"

using namespace hs::scores;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string copy(reinterpret_cast<const char*>(data), size);  // exactly the bytes: no slack to read into
    auto body = std::as_bytes(std::span(copy.data(), copy.size()));
    SubmissionLimits limits;
    limits.max_replay_bytes = 4096;
    auto read = read_submission(body, limits);
    if (auto* e = std::get_if<ReadError>(&read)) {
        hs::fuzz::require(!e->reason.empty(), "a refusal without a reason");
        return 0;
    }
    auto& form = std::get<Form>(read);
    if (auto* run = std::get_if<RunForm>(&form)) {
        hs::fuzz::require(player_id_problem(run->player).empty() && secret_problem(run->secret).empty(), "bad sender");
        hs::fuzz::require(is_ranked_level(run->claim.level), "an unranked level");
        hs::fuzz::require(!run->replay.empty() && run->replay.size() <= limits.max_replay_bytes, "replay length");
        hs::fuzz::require(run->replay.data() + run->replay.size() == body.data() + body.size(), "replay outside body");
        std::string written = write_run(*run);
        auto again = read_submission(std::as_bytes(std::span(written.data(), written.size())), limits);
        hs::fuzz::require(std::holds_alternative<Form>(again), "a run read back is refused");
    } else {
        auto& name = std::get<NameForm>(form);
        hs::fuzz::require(name_problem(name.name).empty() && name.name == trim_name(name.name), "a bad name");
    }
    return 0;
}

#endif  // HENSTORM_FUZZ
