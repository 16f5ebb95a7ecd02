// How a ranked run moves the boards, the same for both stores: the player's record for the
// level keeps the best score (and the run that made it) and the furthest wave; the level's
// board, and the game's boards that level feeds, are then raised where the record rose.
#pragma once

#include <optional>
#include <string_view>

#include "scores/submission.h"

namespace hs::scores {

struct Record {
    long score = 0;
    int wave = 0;
    long run = 0;
};

// The statements of one open transaction, as a store runs them.
class BoardWriter {
public:
    virtual ~BoardWriter() = default;
    virtual std::optional<Record> record(std::string_view player, std::string_view level) = 0;
    virtual void put_record(std::string_view player, std::string_view level, const Record& r, bool fresh) = 0;
    // The sum of the player's campaign records and how many there are.
    virtual std::pair<long, long> campaign_totals(std::string_view player) = 0;
    // Raises the player's value on the board to `value` (never lowers it).
    virtual void raise(std::string_view board, std::string_view player, long value, long run) = 0;
    // Drops the replays of the player's ranked runs that hold neither a record nor a
    // standing: a beaten run's replay is of no board's use, and storage would grow with every run.
    virtual void drop_replays_off_boards(std::string_view player) = 0;
};

// Whether a replayed run can enter any board: campaign victories, and endless runs however they
// ended.
bool counts_for_boards(const Claim& claim);

// Enters a ranked run into the boards it feeds, then drops the replays no board holds any longer.
void enter_run(BoardWriter& w, std::string_view player, const Claim& claim, long run);

}  // namespace hs::scores
