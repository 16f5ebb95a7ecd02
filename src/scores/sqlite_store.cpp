/*
 * Keeps players, runs, records and standings behind one SQLite connection that the server's
 * threads share. Public methods take mutex_ and then work through cached statements; the private
 * helpers and board callbacks take no lock, because their caller holds it and std::mutex cannot be
 * taken twice by one thread. A run is queued by submit(), leased under a new token by claim() and
 * closed by finish(), which passes a ranked run to enter_run() with this store as the board
 * writer, inside the same transaction. A transaction left without a commit rolls back at the end
 * of its scope.
 */
#include "scores/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>

#include "scores/board_sql.h"
#include "scores/boards.h"
#include "scores/secrets.h"

namespace hs::scores {
namespace {

// Runs at every opening, so each CREATE must tolerate what exists; foreign_keys in particular is a
// per-connection setting. AUTOINCREMENT never reuses an id, so ordering runs by id is ordering
// them by arrival. The UNIQUE sent_hash stops a second copy of one sending, replay may be NULL
// once dropped, and the standings index puts the lower run number first among equal values.
constexpr const char* kSchema = R"(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS players(
  id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, name TEXT);
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY AUTOINCREMENT, player TEXT NOT NULL REFERENCES players(id),
  level TEXT NOT NULL, result TEXT NOT NULL, score INTEGER NOT NULL, wave INTEGER NOT NULL,
  time REAL NOT NULL, replay_hash TEXT NOT NULL, sent_hash TEXT NOT NULL UNIQUE, replay BLOB,
  state TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', token TEXT, lease_until REAL);
CREATE INDEX IF NOT EXISTS runs_waiting ON runs(state, id);
CREATE INDEX IF NOT EXISTS runs_replay ON runs(replay_hash);
CREATE INDEX IF NOT EXISTS runs_kept ON runs(player) WHERE replay IS NOT NULL;
CREATE TABLE IF NOT EXISTS records(
  player TEXT NOT NULL, level TEXT NOT NULL, score INTEGER NOT NULL, wave INTEGER NOT NULL,
  run INTEGER NOT NULL, PRIMARY KEY(player, level));
CREATE TABLE IF NOT EXISTS standings(
  board TEXT NOT NULL, player TEXT NOT NULL, value INTEGER NOT NULL, run INTEGER NOT NULL,
  PRIMARY KEY(board, player));
CREATE INDEX IF NOT EXISTS standings_order ON standings(board, value DESC, run, player);
)";

// $1.. become ?1.., which SQLite binds by number.
std::string numbered(std::string_view sql) {
    // Every dollar sign is replaced, even inside a quoted literal, so the SQL may use it only for
    // parameters.
    std::string out(sql);
    for (char& c : out)
        if (c == '$') c = '?';
    return out;
}

// Wall-clock time, not a steady clock: leases are stored in the file and must still compare
// correctly after a restart.
double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A short-lived hold on a cached statement, which it does not own. Two of these for the same SQL
// must not be alive together: they would share one sqlite3_stmt, and the first to go would reset
// the other. Parameters count from 1, columns from 0.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    ~Statement() {
        // Ends a query left in mid-result, so it keeps no read open, and clears old values so that
        // none leak into the next use.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Statement& bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end before the
        // statement runs.
        check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int i, long v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    // Without this overload an int argument would be ambiguous between long and double.
    Statement& bind(int i, int v) { return bind(i, static_cast<long>(v)); }
    Statement& bind(int i, double v) {
        check(sqlite3_bind_double(s_, i, v));
        return *this;
    }
    Statement& bind(int i, std::span<const std::byte> v) {
        check(sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    // Steps to the end, discarding any rows; an error on the way throws from step().
    void run() {
        while (step()) {
        }
    }
    long integer(int col) { return static_cast<long>(sqlite3_column_int64(s_, col)); }
    double real(int col) { return sqlite3_column_double(s_, col); }
    std::string text(int col) {
        // The text is fetched before its length, because fetching may convert the value and change
        // the byte count. NULL becomes an empty string.
        auto p = sqlite3_column_text(s_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s_, col)) : std::string();
    }
    std::vector<std::byte> blob(int col) {
        auto p = static_cast<const std::byte*>(sqlite3_column_blob(s_, col));
        // SQLite gives a null pointer for an empty blob as well as for NULL; null() tells them
        // apart.
        return p ? std::vector<std::byte>(p, p + sqlite3_column_bytes(s_, col)) : std::vector<std::byte>();
    }
    bool null(int col) { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
};

// BoardWriter is a private base: users of the store see only Store, while finish() can still pass
// the object on as a writer.
class SqliteStore final : public Store, private BoardWriter {
public:
    explicit SqliteStore(const std::string& path) {
        // NOMUTEX turns off SQLite's own locking of the connection, so mutex_ must cover every use
        // of db_.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and has to be
            // closed. The destructor does not run when a constructor throws, so both failure paths
            // here close it by hand.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + why);
        }
        // Waits up to five seconds for a lock held by another connection; set before the schema
        // runs so that it applies there too.
        sqlite3_busy_timeout(db_, 5000);
        char* err = nullptr;
        if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "unknown";
            sqlite3_free(err);
            sqlite3_close(db_);
            throw std::runtime_error(path + " is not a score database: " + why);
        }
    }
    ~SqliteStore() override {
        // Statements go first: sqlite3_close() refuses to close a connection that still has any.
        for (auto& [sql, s] : cache_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    std::optional<Player> player(std::string_view id) override {
        std::lock_guard lock(mutex_);
        return find_player(id);
    }

    Player add_player(const Player& p) override {
        std::lock_guard lock(mutex_);
        // An empty name is stored as NULL, and find_player() turns it back into an empty string.
        // On a taken id nothing is written, and the read below returns the older row with its own
        // secret hash.
        auto s = prepare("INSERT INTO players(id, secret_hash, name) VALUES($1, $2, NULLIF($3, '')) "
                         "ON CONFLICT(id) DO NOTHING");
        s.bind(1, p.id).bind(2, p.secret_hash).bind(3, p.name).run();
        return *find_player(p.id);
    }

    void rename(std::string_view id, std::string_view name) override {
        std::lock_guard lock(mutex_);
        prepare("UPDATE players SET name = $2 WHERE id = $1").bind(1, id).bind(2, name).run();
    }

    Submitted submit(std::string_view player, const Claim& c, std::string_view hash,
                     std::span<const std::byte> replay) override {
        std::lock_guard lock(mutex_);
        // The write lock is held across both lookups and the insert, so no other connection can
        // add the same run in between. Declared before the statements, it is destroyed after them,
        // so they are reset before a rollback.
        Transaction tx(*this);
        std::string sent = sent_hash(c, hash);
        auto old = prepare("SELECT id, player FROM runs WHERE sent_hash = $1");
        old.bind(1, sent);
        // The returned player may differ from the sender, since sent_hash is made without the
        // player; the caller compares them.
        if (old.step()) return Submitted{old.integer(0), old.text(1), false};
        // Looks only for other players' runs, so a player may send one replay again under a
        // different claim, and it is queued as a new run.
        auto owner = prepare("SELECT player FROM runs WHERE replay_hash = $1 AND player <> $2 LIMIT 1");
        owner.bind(1, hash).bind(2, player);
        if (owner.step()) return Submitted{0, owner.text(0), false};
        auto s = prepare(
            "INSERT INTO runs(player, level, result, score, wave, time, replay_hash, sent_hash, replay, state) "
            "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, 'queued')");
        s.bind(1, player).bind(2, c.level).bind(3, c.result).bind(4, c.score).bind(5, c.wave).bind(6, c.time);
        s.bind(7, hash).bind(8, sent).bind(9, replay).run();
        // The id belongs to the connection's latest insert; mutex_ ensures that is the one just
        // above.
        long id = static_cast<long>(sqlite3_last_insert_rowid(db_));
        tx.commit();
        return Submitted{id, std::string(player), true};
    }

    // A lease of 60 seconds taken at 1000 ends at 1060; a call at 1061 may hand the same run out
    // again. That overwrites the token, so the first worker's finish() matches no row and returns
    // false.
    std::optional<Job> claim(double lease_seconds) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        double now = now_seconds();
        auto pick = prepare(
            "SELECT id, player, level, result, score, wave, time, replay FROM runs "
            "WHERE state = 'queued' OR (state = 'verifying' AND lease_until < $1) ORDER BY id LIMIT 1");
        pick.bind(1, now);
        if (!pick.step()) return std::nullopt;
        Job job;
        job.id = pick.integer(0);
        job.player = pick.text(1);
        job.claim = Claim{pick.text(2), pick.text(3), pick.integer(4), static_cast<int>(pick.integer(5)), pick.real(6)};
        job.replay = pick.blob(7);
        job.token = random_hex(16);
        prepare("UPDATE runs SET state = 'verifying', token = $2, lease_until = $3 WHERE id = $1")
            .bind(1, job.id)
            .bind(2, job.token)
            .bind(3, now + lease_seconds)
            .run();
        tx.commit();
        return job;
    }

    bool finish(const Job& job, std::string_view refusal) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        bool ranked = refusal.empty();
        // The condition on state and token makes this the test of ownership as well as the write.
        // The CASE uses the new state in $3, since the column still reads 'verifying' here.
        prepare("UPDATE runs SET state = $3, reason = $4, token = NULL, lease_until = NULL, "
                "replay = CASE WHEN $3 = 'ranked' THEN replay ELSE NULL END "
                "WHERE id = $1 AND state = 'verifying' AND token = $2")
            .bind(1, job.id)
            .bind(2, job.token)
            .bind(3, std::string_view(ranked ? "ranked" : "refused"))
            .bind(4, refusal)
            .run();
        // No changed row means the lease was taken over or the run already closed. The check must
        // follow the update directly, as sqlite3_changes() reports the latest write.
        if (sqlite3_changes(db_) != 1) return false;
        // Done before the commit, so a failure while updating the boards also undoes the change to
        // 'ranked' and the run can be claimed again.
        if (ranked) enter_run(*this, job.player, job.claim, job.id);
        tx.commit();
        return true;
    }

    std::optional<RunRow> run(long id) override {
        std::lock_guard lock(mutex_);
        auto s = prepare("SELECT player, level, result, score, wave, time, state, reason FROM runs WHERE id = $1");
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        return RunRow{id, s.text(0),
                      Claim{s.text(1), s.text(2), s.integer(3), static_cast<int>(s.integer(4)), s.real(5)},
                      s.text(6), s.text(7)};
    }

    std::optional<std::vector<std::byte>> ranked_replay(long id) override {
        std::lock_guard lock(mutex_);
        auto s = prepare("SELECT replay FROM runs WHERE id = $1 AND state = 'ranked'");
        s.bind(1, id);
        // A ranked run can have lost its replay through drop_replays_off_boards(), so NULL counts
        // as nothing to give.
        if (!s.step() || s.null(0)) return std::nullopt;
        return s.blob(0);
    }

    long count_runs(std::string_view state) override {
        std::lock_guard lock(mutex_);
        auto s = prepare("SELECT COUNT(*) FROM runs WHERE state = $1");
        s.bind(1, state);
        // COUNT gives exactly one row, even for no runs, so the result needs no test.
        s.step();
        return s.integer(0);
    }

    std::vector<Entry> top(std::string_view board, int n) override {
        std::lock_guard lock(mutex_);
        auto s = prepare(sql::kTop);
        s.bind(1, board).bind(2, n);
        return entries(s);
    }

    std::optional<Entry> entry(std::string_view board, std::string_view player) override {
        std::lock_guard lock(mutex_);
        return find_entry(board, player);
    }

    std::vector<Entry> around(std::string_view board, std::string_view player, int k) override {
        std::lock_guard lock(mutex_);
        auto me = find_entry(board, player);
        if (!me) return {};
        auto above = prepare(sql::kAbove);
        // The player's value, run and id together mark one exact place, so equal values still
        // split cleanly into above and below.
        above.bind(1, board).bind(2, me->value).bind(3, me->run).bind(4, me->player).bind(5, k);
        auto out = entries(above);
        // The rows above arrive nearest first. For fifth place and k = 2 they come as 4, 3 and are
        // turned to 3, 4; then 5, 6 and 7 follow.
        std::reverse(out.begin(), out.end());
        out.push_back(*me);
        auto below = prepare(sql::kBelow);
        below.bind(1, board).bind(2, me->value).bind(3, me->run).bind(4, me->player).bind(5, k);
        for (auto& e : entries(below)) out.push_back(std::move(e));
        return out;
    }

private:
    // BEGIN IMMEDIATE: the write lock from the start, so a claim is never taken twice.
    struct Transaction {
        explicit Transaction(SqliteStore& s) : store(s) { store.exec("BEGIN IMMEDIATE"); }
        ~Transaction() {
            // Covers early returns and exceptions alike. done is set only after COMMIT succeeds,
            // so a failed commit is rolled back too.
            if (!done) store.exec("ROLLBACK");
        }
        void commit() {
            store.exec("COMMIT");
            done = true;
        }
        SqliteStore& store;
        bool done = false;
    };

    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "unknown";
            sqlite3_free(err);
            throw std::runtime_error("sqlite: " + why);
        }
    }

    // Statements are prepared once and kept.
    Statement prepare(const char* sql) {
        // The key is the pointer, not the text, so callers must pass strings that live as long as
        // the store, such as literals; a temporary buffer could later match another query's entry.
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            sqlite3_stmt* s = nullptr;
            std::string text = numbered(sql);
            if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
            it = cache_.emplace(sql, s).first;
        }
        return Statement(db_, it->second);
    }

    std::optional<Player> find_player(std::string_view id) {
        auto s = prepare("SELECT id, secret_hash, COALESCE(name, '') FROM players WHERE id = $1");
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        return Player{s.text(0), s.text(1), s.text(2)};
    }

    std::optional<Entry> find_entry(std::string_view board, std::string_view player) {
        auto s = prepare(sql::kEntry);
        s.bind(1, board).bind(2, player);
        auto e = entries(s);
        if (e.empty()) return std::nullopt;
        return e.front();
    }

    // Expects the columns player, name, value, run, rank, in that order; every query read through
    // here has to keep it, as the rank goes first in Entry but last in the row.
    std::vector<Entry> entries(Statement& s) {
        std::vector<Entry> out;
        while (s.step()) out.push_back(Entry{s.integer(4), s.text(0), s.text(1), s.integer(2), s.integer(3)});
        return out;
    }

    std::optional<Record> record(std::string_view player, std::string_view level) override {
        auto s = prepare(sql::kRecord);
        s.bind(1, player).bind(2, level);
        if (!s.step()) return std::nullopt;
        return Record{s.integer(0), static_cast<int>(s.integer(1)), s.integer(2)};
    }
    void put_record(std::string_view player, std::string_view level, const Record& r, bool fresh) override {
        // The caller says whether the row is new; both statements take the same five parameters in
        // the same order.
        auto s = prepare(fresh ? sql::kInsertRecord : sql::kUpdateRecord);
        s.bind(1, player).bind(2, level).bind(3, r.score).bind(4, r.wave).bind(5, r.run).run();
    }
    std::pair<long, long> campaign_totals(std::string_view player) override {
        auto s = prepare(sql::kCampaignTotals);
        s.bind(1, player);
        s.step();
        return {s.integer(0), s.integer(1)};
    }
    void raise(std::string_view board, std::string_view player, long value, long run) override {
        prepare(sql::kUpsertStanding).bind(1, board).bind(2, player).bind(3, value).bind(4, run).run();
    }
    void drop_replays_off_boards(std::string_view player) override {
        prepare(sql::kDropReplaysOffBoards).bind(1, player).run();
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::map<const char*, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace hs::scores
