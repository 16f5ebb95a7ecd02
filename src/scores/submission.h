// What a client sends the score server, read from the request body before anything else looks
// at it: a run (who, what it claims, the replay) or a player's name. The reader takes any bytes
// and either gives a checked form or one plain line saying what is wrong.
//
//   henstorm-run 1            henstorm-player 1
//   player <32 hex>           player <32 hex>
//   secret <64 hex>           secret <64 hex>
//   level Level4              name <1..24 characters>
//   result victory
//   score 12345
//   wave 7
//   time 88.25
//   replay <bytes>
//   <empty line, then exactly that many bytes of replay>
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace hs::scores {

inline constexpr std::size_t kPlayerIdHex = 32;   // 128 random bits
inline constexpr std::size_t kSecretHex = 64;     // 256 random bits
inline constexpr std::size_t kNameMaxChars = 24;  // characters (code points), not bytes

struct SubmissionLimits {
    std::size_t max_replay_bytes = 1u << 20;
    double max_seconds = 2 * 3600;  // the longest run a claim may last
};

// What the recording game saw when the run ended; the replay must play to exactly this.
struct Claim {
    std::string level;   // "Level1".."Level32" or "Level40"
    std::string result;  // "victory" or "defeat"
    std::int64_t score = 0;
    int wave = 0;
    double time = 0;
};

struct RunForm {
    std::string player, secret;
    Claim claim;
    std::span<const std::byte> replay;  // points into the body that was read
};

struct NameForm {
    std::string player, secret, name;
};

using Form = std::variant<RunForm, NameForm>;

struct ReadError {
    std::string reason;
};

// Reads a body. The replay span of a RunForm refers into `body`, which must outlive it.
std::variant<Form, ReadError> read_submission(std::span<const std::byte> body, const SubmissionLimits& limits);

// The rules the reader applies, for clients and tests: empty when the value is acceptable.
std::string player_id_problem(std::string_view id);
std::string secret_problem(std::string_view secret);
// A display name: valid UTF-8, 1..kNameMaxChars characters after trimming blanks at both ends,
// no control characters (C0, DEL, C1, line and paragraph separators, bidirectional overrides).
std::string name_problem(std::string_view name);
std::string trim_name(std::string_view name);
// "Level1".."Level32" and "Level40", written exactly so.
bool is_ranked_level(std::string_view level);
bool is_campaign_level(std::string_view level);

// Writes the forms the reader reads (the game's client and the tests).
std::string write_run(const RunForm& form);
std::string write_name(const NameForm& form);

}  // namespace hs::scores
