// The board queries both stores share, written once with $1.. parameters (the SQLite store
// turns them into ?1..). A run enters a per-level record; the player's standings on the boards
// it touches are then worked out again from those records.
#pragma once

namespace hs::scores::sql {

// Standings keep the run that last raised the value; ties are ordered by that run, the earlier
// first, then by player id.
inline constexpr const char* kUpsertStanding =
    "INSERT INTO standings(board, player, value, run) VALUES($1, $2, $3, $4) "
    "ON CONFLICT(board, player) DO UPDATE SET value = excluded.value, run = excluded.run "
    "WHERE excluded.value > standings.value";

inline constexpr const char* kCampaignTotals =
    "SELECT COALESCE(SUM(score), 0), COUNT(*) FROM records WHERE player = $1 AND level <> 'Level40'";

inline constexpr const char* kRecord = "SELECT score, wave, run FROM records WHERE player = $1 AND level = $2";
inline constexpr const char* kInsertRecord =
    "INSERT INTO records(player, level, score, wave, run) VALUES($1, $2, $3, $4, $5)";
inline constexpr const char* kUpdateRecord =
    "UPDATE records SET score = $3, wave = $4, run = $5 WHERE player = $1 AND level = $2";

inline constexpr const char* kDropReplaysOffBoards =
    "UPDATE runs SET replay = NULL WHERE player = $1 AND replay IS NOT NULL AND state = 'ranked' "
    "AND id NOT IN (SELECT run FROM records WHERE player = $1) "
    "AND id NOT IN (SELECT run FROM standings WHERE player = $1)";

inline constexpr const char* kTop =
    "SELECT s.player, COALESCE(p.name, ''), s.value, s.run, "
    "(SELECT 1 + COUNT(*) FROM standings b WHERE b.board = s.board AND b.value > s.value) "
    "FROM standings s JOIN players p ON p.id = s.player WHERE s.board = $1 "
    "ORDER BY s.value DESC, s.run ASC, s.player ASC LIMIT $2";

inline constexpr const char* kEntry =
    "SELECT s.player, COALESCE(p.name, ''), s.value, s.run, "
    "(SELECT 1 + COUNT(*) FROM standings b WHERE b.board = s.board AND b.value > s.value) "
    "FROM standings s JOIN players p ON p.id = s.player WHERE s.board = $1 AND s.player = $2";

// Those ordered before (value, run, player) $2, $3, $4, nearest first.
inline constexpr const char* kAbove =
    "SELECT s.player, COALESCE(p.name, ''), s.value, s.run, "
    "(SELECT 1 + COUNT(*) FROM standings b WHERE b.board = s.board AND b.value > s.value) "
    "FROM standings s JOIN players p ON p.id = s.player WHERE s.board = $1 AND "
    "(s.value > $2 OR (s.value = $2 AND (s.run < $3 OR (s.run = $3 AND s.player < $4)))) "
    "ORDER BY s.value ASC, s.run DESC, s.player DESC LIMIT $5";

inline constexpr const char* kBelow =
    "SELECT s.player, COALESCE(p.name, ''), s.value, s.run, "
    "(SELECT 1 + COUNT(*) FROM standings b WHERE b.board = s.board AND b.value > s.value) "
    "FROM standings s JOIN players p ON p.id = s.player WHERE s.board = $1 AND "
    "(s.value < $2 OR (s.value = $2 AND (s.run > $3 OR (s.run = $3 AND s.player > $4)))) "
    "ORDER BY s.value DESC, s.run ASC, s.player ASC LIMIT $5";

}  // namespace hs::scores::sql
