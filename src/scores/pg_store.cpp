/*
 * Keeps players, runs, records and standings in PostgreSQL through libpqxx, with each store call
 * running as one transaction on a pooled connection. A run enters as 'queued', claim moves it to
 * 'verifying' under a new token and a lease, and finish makes it 'ranked' or 'refused' only while
 * that token still holds. Ranking goes through PgWriter inside finish's own transaction, so the
 * run's state and the boards change together or not at all. The mutex guards just the list of idle
 * connections; between servers, order is kept by row locks, unique keys and an advisory lock.
 */
#include "scores/pg_store.h"

#include <algorithm>
#include <type_traits>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>
#include <vector>

#include "scores/board_sql.h"
#include "scores/boards.h"
#include "scores/secrets.h"

namespace hs::scores {
namespace {

// IF NOT EXISTS lets this run at each start, but it also means that a column changed here does not
// alter a table already made. submit's ON CONFLICT(sent_hash) needs the UNIQUE on that column.
// runs_waiting holds unfinished rows only, so finding work does not slow down as finished runs
// pile up.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players(
  id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, name TEXT);
CREATE TABLE IF NOT EXISTS runs(
  id BIGSERIAL PRIMARY KEY, player TEXT NOT NULL REFERENCES players(id),
  level TEXT NOT NULL, result TEXT NOT NULL, score BIGINT NOT NULL, wave INTEGER NOT NULL,
  time DOUBLE PRECISION NOT NULL, replay_hash TEXT NOT NULL, sent_hash TEXT NOT NULL UNIQUE, replay BYTEA,
  state TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', token TEXT, lease_until TIMESTAMPTZ);
CREATE INDEX IF NOT EXISTS runs_waiting ON runs(id) WHERE state IN ('queued', 'verifying');
CREATE INDEX IF NOT EXISTS runs_replay ON runs(replay_hash);
CREATE INDEX IF NOT EXISTS runs_kept ON runs(player) WHERE replay IS NOT NULL;
CREATE TABLE IF NOT EXISTS records(
  player TEXT NOT NULL, level TEXT NOT NULL, score BIGINT NOT NULL, wave INTEGER NOT NULL,
  run BIGINT NOT NULL, PRIMARY KEY(player, level));
CREATE TABLE IF NOT EXISTS standings(
  board TEXT NOT NULL, player TEXT NOT NULL, value BIGINT NOT NULL, run BIGINT NOT NULL,
  PRIMARY KEY(board, player));
CREATE INDEX IF NOT EXISTS standings_order ON standings(board, value DESC, run, player);
)";

// Every statement, prepared on each connection when it opens.
const std::pair<const char*, const char*> kStatements[] = {
    {"player", "SELECT id, secret_hash, COALESCE(name, '') FROM players WHERE id = $1"},
    {"add_player",
     "INSERT INTO players(id, secret_hash, name) VALUES($1, $2, NULLIF($3, '')) ON CONFLICT(id) DO NOTHING"},
    {"rename", "UPDATE players SET name = $2 WHERE id = $1"},
    {"lock_player", "SELECT 1 FROM players WHERE id = $1 FOR UPDATE"},
    {"submit",
     "INSERT INTO runs(player, level, result, score, wave, time, replay_hash, sent_hash, replay, state) "
     "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, 'queued') ON CONFLICT(sent_hash) DO NOTHING RETURNING id"},
    {"sent_before", "SELECT id, player FROM runs WHERE sent_hash = $1"},
    {"replay_owner", "SELECT player FROM runs WHERE replay_hash = $1 AND player <> $2 LIMIT 1"},
    {"claim",
     "UPDATE runs SET state = 'verifying', token = $1, lease_until = now() + make_interval(secs => $2) "
     "WHERE id = (SELECT id FROM runs WHERE state = 'queued' OR (state = 'verifying' AND lease_until < now()) "
     "ORDER BY id FOR UPDATE SKIP LOCKED LIMIT 1) "
     "RETURNING id, player, level, result, score, wave, time, replay"},
    {"finish",
     "UPDATE runs SET state = $3, reason = $4, token = NULL, lease_until = NULL, "
     "replay = CASE WHEN $3 = 'ranked' THEN replay ELSE NULL END "
     "WHERE id = $1 AND state = 'verifying' AND token = $2"},
    {"run", "SELECT player, level, result, score, wave, time, state, reason FROM runs WHERE id = $1"},
    {"ranked_replay", "SELECT replay FROM runs WHERE id = $1 AND state = 'ranked' AND replay IS NOT NULL"},
    {"count_runs", "SELECT COUNT(*) FROM runs WHERE state = $1"},
    {"record", sql::kRecord},
    {"drop_replays_off_boards", sql::kDropReplaysOffBoards},
    {"insert_record", sql::kInsertRecord},
    {"update_record", sql::kUpdateRecord},
    {"campaign_totals", sql::kCampaignTotals},
    {"raise", sql::kUpsertStanding},
    {"top", sql::kTop},
    {"entry", sql::kEntry},
    {"above", sql::kAbove},
    {"below", sql::kBelow},
};

std::string s(std::string_view v) { return std::string(v); }

// Columns come as player, name, value, run, rank, the order shared by kTop, kEntry, kAbove and
// kBelow; the rank, last in the row, goes first into Entry.
Entry entry_of(const pqxx::row& r) {
    return Entry{r[4].as<long>(), r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<long>(), r[3].as<long>()};
}

std::vector<Entry> entries_of(const pqxx::result& r) {
    std::vector<Entry> out;
    for (const auto& row : r) out.push_back(entry_of(row));
    return out;
}

// Borrows its caller's transaction and does not commit, so its writes stand or fall with the rest
// of that transaction, which must outlive it.
class PgWriter final : public BoardWriter {
public:
    explicit PgWriter(pqxx::work& w) : w_(w) {}
    std::optional<Record> record(std::string_view player, std::string_view level) override {
        auto r = w_.exec_prepared("record", s(player), s(level));
        if (r.empty()) return std::nullopt;
        return Record{r[0][0].as<long>(), r[0][1].as<int>(), r[0][2].as<long>()};
    }
    void put_record(std::string_view player, std::string_view level, const Record& rec, bool fresh) override {
        // `fresh` must match the table: an update of a missing row changes nothing, and an insert
        // over an existing one breaks the primary key and aborts the transaction.
        w_.exec_prepared(fresh ? "insert_record" : "update_record", s(player), s(level), rec.score, rec.wave, rec.run);
    }
    std::pair<long, long> campaign_totals(std::string_view player) override {
        auto r = w_.exec_prepared("campaign_totals", s(player));
        // An aggregate without GROUP BY gives a row even for a player with no records, and
        // COALESCE makes its sum 0.
        return {r[0][0].as<long>(), r[0][1].as<long>()};
    }
    void raise(std::string_view board, std::string_view player, long value, long run) override {
        // The upsert leaves the standing alone unless the value is larger, so an equal value keeps
        // its earlier run and with it its place in a tie.
        w_.exec_prepared("raise", s(board), s(player), value, run);
    }
    void drop_replays_off_boards(std::string_view player) override {
        w_.exec_prepared("drop_replays_off_boards", s(player));
    }

private:
    pqxx::work& w_;
};

class PgStore final : public Store {
public:
    explicit PgStore(std::string conninfo) : conninfo_(std::move(conninfo)) {
        auto c = connect();
        pqxx::work w(*c);
        w.exec("SELECT pg_advisory_xact_lock(4871)");  // servers starting together make the tables once
        w.exec(kSchema);
        w.commit();
        give_back(std::move(c));
    }

    std::optional<Player> player(std::string_view id) override {
        return with([&](pqxx::work& w) -> std::optional<Player> {
            auto r = w.exec_prepared("player", s(id));
            if (r.empty()) return std::nullopt;
            return Player{r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::string>()};
        });
    }

    // Inserting an id already taken does nothing, so what is read back and returned is then the
    // stored player, with its own secret hash and name rather than p's.
    Player add_player(const Player& p) override {
        return with([&](pqxx::work& w) {
            w.exec_prepared("add_player", p.id, p.secret_hash, p.name);
            auto r = w.exec_prepared("player", p.id);
            return Player{r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::string>()};
        });
    }

    void rename(std::string_view id, std::string_view name) override {
        with([&](pqxx::work& w) {
            w.exec_prepared("rename", s(id), s(name));
            // `with` keeps the result of its function in a variable, so a call with nothing to
            // report still has to return a value.
            return 0;
        });
    }

    // The same claim with the same replay hash finds its old run, whoever sent it, since the
    // player is not part of sent_hash. A replay that another player sent under a different claim
    // gives id 0 and that player. Only a new row gives true.
    Submitted submit(std::string_view player, const Claim& c, std::string_view hash,
                     std::span<const std::byte> replay) override {
        return with([&](pqxx::work& w) {
            std::string sent = sent_hash(c, hash);
            auto old = w.exec_prepared("sent_before", sent);
            if (!old.empty()) return Submitted{old[0][0].as<long>(), old[0][1].as<std::string>(), false};
            auto owner = w.exec_prepared("replay_owner", s(hash), s(player));
            if (!owner.empty()) return Submitted{0, owner[0][0].as<std::string>(), false};
            pqxx::binarystring bytes(replay.data(), replay.size());
            auto r = w.exec_prepared("submit", s(player), c.level, c.result, c.score, c.wave, c.time, s(hash), sent,
                                     bytes);
            // An empty result means the hash got in after the first look-up. Read committed, the
            // default isolation of pqxx::work, gives each statement a fresh view, so looking again
            // finds the row.
            if (!r.empty()) return Submitted{r[0][0].as<long>(), s(player), true};
            // Sent at the same moment through another server: that sending is this one.
            old = w.exec_prepared("sent_before", sent);
            return Submitted{old[0][0].as<long>(), old[0][1].as<std::string>(), false};
        });
    }

    // Takes the lowest id that is queued or whose lease ran out: a run claimed at 12:00:00 for 60
    // seconds can be claimed again after 12:01:00. SKIP LOCKED passes over a row another server is
    // just taking instead of waiting for it.
    std::optional<Job> claim(double lease_seconds) override {
        return with([&](pqxx::work& w) -> std::optional<Job> {
            // Each claim writes a new token over the old one, so a server whose run was taken over
            // after its lease can no longer finish it.
            std::string token = random_hex(16);
            auto r = w.exec_prepared("claim", token, lease_seconds);
            if (r.empty()) return std::nullopt;
            const auto& row = r[0];
            Job job;
            job.id = row[0].as<long>();
            job.player = row[1].as<std::string>();
            job.claim = Claim{row[2].as<std::string>(), row[3].as<std::string>(), row[4].as<long>(), row[5].as<int>(),
                              row[6].as<double>()};
            pqxx::binarystring bytes(row[7]);
            auto p = reinterpret_cast<const std::byte*>(bytes.data());
            job.replay.assign(p, p + bytes.size());
            job.token = token;
            return job;
        });
    }

    // An empty refusal ranks the run; other text refuses it and is stored as the reason. Returns
    // false, with nothing changed, when the run is no longer verifying under this job's token. A
    // lapsed lease alone does not stop it, as long as nobody has claimed the run again.
    bool finish(const Job& job, std::string_view refusal) override {
        return with([&](pqxx::work& w) {
            bool ranked = refusal.empty();
            // One player's runs enter the boards one at a time, whichever servers verified them.
            w.exec_prepared("lock_player", job.player);
            auto r = w.exec_prepared("finish", job.id, job.token, std::string(ranked ? "ranked" : "refused"), s(refusal));
            if (r.affected_rows() != 1) return false;
            if (ranked) {
                PgWriter writer(w);
                // Must follow the update: the replay drop looks only at runs in state 'ranked', so
                // this run's own replay goes too when no record or standing names it.
                enter_run(writer, job.player, job.claim, job.id);
            }
            return true;
        });
    }

    std::optional<RunRow> run(long id) override {
        return with([&](pqxx::work& w) -> std::optional<RunRow> {
            auto r = w.exec_prepared("run", id);
            if (r.empty()) return std::nullopt;
            const auto& x = r[0];
            return RunRow{id, x[0].as<std::string>(),
                          Claim{x[1].as<std::string>(), x[2].as<std::string>(), x[3].as<long>(), x[4].as<int>(),
                                x[5].as<double>()},
                          x[6].as<std::string>(), x[7].as<std::string>()};
        });
    }

    // Nothing comes back for an unknown id, a run that is not ranked, or a ranked run whose replay
    // was dropped.
    std::optional<std::vector<std::byte>> ranked_replay(long id) override {
        return with([&](pqxx::work& w) -> std::optional<std::vector<std::byte>> {
            auto r = w.exec_prepared("ranked_replay", id);
            if (r.empty()) return std::nullopt;
            pqxx::binarystring bytes(r[0][0]);
            auto p = reinterpret_cast<const std::byte*>(bytes.data());
            return std::vector<std::byte>(p, p + bytes.size());
        });
    }

    long count_runs(std::string_view state) override {
        return with([&](pqxx::work& w) { return w.exec_prepared("count_runs", s(state))[0][0].as<long>(); });
    }

    std::vector<Entry> top(std::string_view board, int n) override {
        return with([&](pqxx::work& w) { return entries_of(w.exec_prepared("top", s(board), n)); });
    }

    std::optional<Entry> entry(std::string_view board, std::string_view player) override {
        return with([&](pqxx::work& w) -> std::optional<Entry> {
            auto r = w.exec_prepared("entry", s(board), s(player));
            if (r.empty()) return std::nullopt;
            return entry_of(r[0]);
        });
    }

    // Up to k entries on either side of the player, best first; empty when the player has no
    // standing. For the fifth of six with k = 2, "above" gives 4, 3, which is reversed to 3, 4;
    // then come 5 and 6.
    std::vector<Entry> around(std::string_view board, std::string_view player, int k) override {
        return with([&](pqxx::work& w) {
            std::vector<Entry> out;
            auto me = w.exec_prepared("entry", s(board), s(player));
            if (me.empty()) return out;
            Entry e = entry_of(me[0]);
            out = entries_of(w.exec_prepared("above", s(board), e.value, e.run, e.player, k));
            std::reverse(out.begin(), out.end());
            out.push_back(e);
            for (auto& x : entries_of(w.exec_prepared("below", s(board), e.value, e.run, e.player, k)))
                out.push_back(std::move(x));
            return out;
        });
    }

private:
    std::unique_ptr<pqxx::connection> connect() {
        auto c = std::make_unique<pqxx::connection>(conninfo_);
        for (auto& [name, sql] : kStatements) c->prepare(name, sql);
        return c;
    }

    void give_back(std::unique_ptr<pqxx::connection> c) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
    }

    // Runs `f` in a transaction on a connection of the pool, committing when it returns. A
    // connection that broke is dropped, and the next call opens a new one.
    template <class F>
    std::invoke_result_t<F, pqxx::work&> with(F&& f) {
        std::unique_ptr<pqxx::connection> c;
        {
            // The lock covers only the pop; connecting and querying happen outside it, so a slow
            // query does not hold up other calls.
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                c = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!c) c = connect();
        try {
            pqxx::work w(*c);
            auto out = f(w);
            w.commit();
            give_back(std::move(c));
            return out;
        } catch (const pqxx::broken_connection&) {
            throw;
        } catch (...) {
            // When the function or the commit threw, unwinding has already destroyed w and ended
            // its transaction, so an open connection can serve another call.
            if (c->is_open()) give_back(std::move(c));
            throw;
        }
    }

    std::string conninfo_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

}  // namespace

// Opening connects at once and makes the tables, so a wrong host or a refused login shows here
// rather than at the first call.
std::unique_ptr<Store> open_pg_store(const std::string& conninfo) {
    try {
        return std::make_unique<PgStore>(conninfo);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot open the PostgreSQL database: ") + e.what());
    }
}

}  // namespace hs::scores
