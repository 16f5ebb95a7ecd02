/*
 * Turns one ranked run into record and standing changes through a BoardWriter, so the rules are
 * the same whichever database runs the statements. enter_run raises the boards first and drops
 * replays second, because the drop looks at which runs the records and standings name by then.
 */
#include "scores/boards.h"

#include <algorithm>
#include <cmath>

#include "scores/secrets.h"
#include "scores/store.h"

namespace hs::scores {

bool is_board(std::string_view board) {
    for (auto b : kGameBoards)
        if (b == board) return true;
    return is_ranked_level(board);
}

std::string sent_hash(const Claim& c, std::string_view replay_hash) {
    // Time is hashed as whole milliseconds, so 12.3456 seconds enters as 12346.
    return sha256_hex(c.level + " " + c.result + " " + std::to_string(c.score) + " " + std::to_string(c.wave) + " " +
                      std::to_string(std::lround(c.time * 1000)) + " " + std::string(replay_hash));
}

bool counts_for_boards(const Claim& claim) {
    if (claim.level == "Level40") return claim.result == "victory" || claim.result == "defeat";
    return is_campaign_level(claim.level) && claim.result == "victory";
}

namespace {

void raise_boards(BoardWriter& w, std::string_view player, const Claim& claim, long run) {
    if (!counts_for_boards(claim)) return;
    auto old = w.record(player, claim.level);
    Record best{claim.score, claim.wave, run};
    if (old) {
        // Score and wave are kept apart: an old 500 at wave 9 met by a new 400 at wave 12 gives
        // 500 at wave 12, still under the old run's id.
        if (old->score >= claim.score) {
            best.score = old->score;
            best.run = old->run;
        }
        best.wave = std::max(old->wave, claim.wave);
        if (best.score == old->score && best.wave == old->wave) return;
    }
    w.put_record(player, claim.level, best, !old);
    w.raise(claim.level, player, best.score, best.run);
    if (claim.level == "Level40") {
        w.raise(kEndlessWaveBoard, player, best.wave, run);
        w.raise(kEndlessScoreBoard, player, best.score, best.run);
        return;
    }
    auto [sum, levels] = w.campaign_totals(player);
    w.raise(kLevelScoreBoard, player, sum, run);
    w.raise(kLevelsBoard, player, levels, run);
}

}  // namespace

void enter_run(BoardWriter& w, std::string_view player, const Claim& claim, long run) {
    raise_boards(w, player, claim, run);
    w.drop_replays_off_boards(player);
}

}  // namespace hs::scores
