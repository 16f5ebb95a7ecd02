// Where the score server keeps players, runs waiting to be verified, ranked runs' replays and the
// boards, behind one interface: SQLite for a single server (sqlite_store.h), PostgreSQL for any
// number of servers sharing one database (pg_store.h). Every query is a prepared statement.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scores/submission.h"

namespace hs::scores {

// The boards: the four the game shows, and one per level ranking each player's best run there.
inline constexpr std::string_view kLevelScoreBoard = "level-score";      // sum of the campaign records
inline constexpr std::string_view kLevelsBoard = "levels";               // campaign levels won
inline constexpr std::string_view kEndlessWaveBoard = "endless-wave";
inline constexpr std::string_view kEndlessScoreBoard = "endless-score";
inline constexpr std::string_view kGameBoards[] = {kLevelScoreBoard, kLevelsBoard, kEndlessWaveBoard,
                                                   kEndlessScoreBoard};
// A board's name as a client may write it: one of the four, or a ranked level's scene name.
bool is_board(std::string_view board);

struct Player {
    std::string id, secret_hash, name;  // name empty until the player chooses one
};

// A run's life: queued -> verifying -> ranked or refused. A verifying run whose claim ran out
// (its server stopped) is claimed again.
struct RunRow {
    long id = 0;
    std::string player;
    Claim claim;
    std::string state, reason;
};

struct Job {
    long id = 0;
    std::string player;
    Claim claim;
    std::vector<std::byte> replay;
    std::string token;  // this claim's own mark; finishing needs it
};

struct Submitted {
    long run = 0;        // 0 when not queued
    std::string owner;   // the player who sent this replay first
    bool fresh = false;  // queued now, not found from an earlier sending
};

struct Entry {
    long rank = 0;  // 1 + the number of players above; equal values share a rank
    std::string player, name;
    long value = 0;
    long run = 0;  // the run that set the value
};

class Store {
public:
    virtual ~Store() = default;

    virtual std::optional<Player> player(std::string_view id) = 0;
    // Adds the player unless the id is taken; gives the stored player either way.
    virtual Player add_player(const Player& p) = 0;
    virtual void rename(std::string_view id, std::string_view name) = 0;

    // Queues a run unless the same claim with the same replay was sent before: then gives that
    // run. A replay another player sent first is not queued again; its owner is given instead.
    virtual Submitted submit(std::string_view player, const Claim& claim, std::string_view replay_hash,
                             std::span<const std::byte> replay) = 0;
    // Claims the oldest queued run, or one whose claim ran out, for `lease_seconds`.
    virtual std::optional<Job> claim(double lease_seconds) = 0;
    // Ends a claimed run: ranked when `refusal` is empty (its replay kept, the boards updated in
    // the same transaction), else refused with that reason (its replay dropped). False when the
    // claim was lost meanwhile; nothing changes then.
    virtual bool finish(const Job& job, std::string_view refusal) = 0;

    virtual std::optional<RunRow> run(long id) = 0;
    virtual std::optional<std::vector<std::byte>> ranked_replay(long id) = 0;
    virtual long count_runs(std::string_view state) = 0;

    virtual std::vector<Entry> top(std::string_view board, int n) = 0;
    virtual std::optional<Entry> entry(std::string_view board, std::string_view player) = 0;
    // Up to `k` entries above the player, the player's, and up to `k` below, best first.
    virtual std::vector<Entry> around(std::string_view board, std::string_view player, int k) = 0;
};

// What makes a sending the same as an earlier one: the claim and the replay's hash.
std::string sent_hash(const Claim& claim, std::string_view replay_hash);

// "sqlite:PATH" (or a bare path) or "postgresql://..." / "postgres://..." (libpq's forms).
// Throws std::runtime_error with a plain reason when it cannot be opened.
std::unique_ptr<Store> open_store(const std::string& where);

}  // namespace hs::scores
