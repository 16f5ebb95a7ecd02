#include "platform/prefs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>

#include "platform/log.h"

namespace hs {

namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;
// The kind column holds the PrefValue alternative's index.
constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;
constexpr int kKindString = 2;

// Owns a statement used only while opening.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

bool is_damage(int rc) {
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

bool is_busy(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

bool step_done(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

template <class T, class V>
bool same_value(const T& stored, const V& written) {
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<std::uint32_t>(stored) == std::bit_cast<std::uint32_t>(written);
    else
        return stored == written;
}

// Reads one stored row; false for a row this version cannot make sense of.
bool read_row(sqlite3_stmt* s, PrefValue& out) {
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT || sqlite3_column_type(s, 1) != SQLITE_INTEGER) return false;
    const int type = sqlite3_column_type(s, 2);
    switch (sqlite3_column_int64(s, 1)) {
        case kKindInt: {
            if (type != SQLITE_INTEGER) return false;
            const sqlite3_int64 v = sqlite3_column_int64(s, 2);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
            out.emplace<int>(static_cast<int>(v));
            return true;
        }
        case kKindFloat:
            // SQLite stores a NaN as NULL.
            if (type == SQLITE_NULL)
                out.emplace<float>(std::numeric_limits<float>::quiet_NaN());
            else if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
                out.emplace<float>(static_cast<float>(sqlite3_column_double(s, 2)));
            else
                return false;
            return true;
        case kKindString: {
            if (type != SQLITE_TEXT) return false;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            out.emplace<std::string>(text, static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

Preferences::Preferences(std::string path) : path_(std::move(path)) { open(); }

Preferences::~Preferences() {
    commit();
    const std::vector<std::string> lost = unsaved();
    close();
    if (!lost.empty()) {
        std::string names;
        for (const std::string& k : lost) names += (names.empty() ? "" : ", ") + k;
        HS_ERROR("preferences: %zu setting(s) could not be saved to %s: %s", lost.size(), path_.c_str(),
                 names.c_str());
    }
}

void Preferences::open() {
    if (path_.empty()) return;
    const fs::path file(path_);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || ::access(folder.c_str(), W_OK) != 0) {
        open_read_only("folder " + folder.string() + " is not writable (" +
                       (ec ? ec.message() : std::string("no write permission")) + ")");
        return;
    }

    OpenResult result = open_file(kLockWaitMs);
    if (result == OpenResult::Damaged) {
        close();
        values_.clear();
        move_aside();
        result = moved_aside_.empty() ? OpenResult::Failed : open_file(100);
        if (!moved_aside_.empty()) say("save.damaged");
    }
    if (result == OpenResult::Busy) {
        close();
        values_.clear();
        locked_ = true;
        HS_ERROR("preferences: %s stayed locked by another program; playing on defaults and saving "
                 "nothing this run, the file is left as it is", path_.c_str());
        say("save.busy");
        return;
    }
    if (result == OpenResult::Ok) return;
    close();
    // The file could not be opened for writing (a full disk, say): read it as it stands and try
    // again later. A file that cannot even be read is left alone for the whole run.
    if (!fs::exists(path_, ec) || read_without_writing()) {
        waiting_ = true;
        retry_in_ = kRetryCommits;
        HS_ERROR("preferences: %s cannot be written now; read %zu settings, will try to save again",
                 path_.c_str(), values_.size());
        say("save.retry");
    } else {
        values_.clear();
        HS_ERROR("preferences: %s cannot be read; settings will not be saved", path_.c_str());
        say("save.unreadable");
    }
}

void Preferences::say(std::string_view key) {
    if (key == notice_key_) return;
    notice_key_ = key;
    ++notice_count_;
}

// Reads the file without writing anything beside it: a plain read-only open, else the file alone
// as it stands (when its log cannot be shared). True when it was read.
bool Preferences::read_without_writing() {
    OpenResult loaded = OpenResult::Failed;
    const bool was_quiet = quiet_;
    quiet_ = true;
    for (const std::string& name : {path_, "file:" + path_ + "?immutable=1"}) {
        values_.clear();
        if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_busy_timeout(db_, 100);
            loaded = load();
        }
        close();
        if (loaded == OpenResult::Ok) break;
    }
    quiet_ = was_quiet;
    if (loaded != OpenResult::Ok) values_.clear();
    ++revision_;
    return loaded == OpenResult::Ok;
}

// A folder that cannot be written: read what the file holds, then run in memory without saving.
void Preferences::open_read_only(const std::string& why) {
    say("save.read_only");
    std::error_code ec;
    if (!fs::exists(path_, ec)) {
        HS_ERROR("preferences: %s; settings will not be saved", why.c_str());
        return;
    }
    const bool loaded = read_without_writing();
    HS_ERROR("preferences: %s; %s; settings will not be saved", why.c_str(),
             loaded ? ("read " + std::to_string(values_.size()) + " from " + path_).c_str()
                    : ("cannot read " + path_ + (damage_.empty() ? "" : " (" + damage_ + ")")).c_str());
}

// While the file cannot be written: try again without waiting, and once it opens, read it
// under the writes made since (they were worked out from what it held, and are newer).
void Preferences::retry_open() {
    if (--retry_in_ > 0) return;
    retry_in_ = kRetryCommits;
    quiet_ = true;
    const OpenResult result = open_file(0);
    quiet_ = false;
    if (result == OpenResult::Busy || result == OpenResult::Failed) {
        close();
        return;
    }
    waiting_ = false;
    if (result != OpenResult::Ok) {
        close();
        HS_ERROR("preferences: %s cannot be used (%s); settings will not be saved", path_.c_str(),
                 damage_.empty() ? "see above" : damage_.c_str());
        return;
    }
    sqlite3_busy_timeout(db_, 100);
    HS_INFO("preferences: %s can be written again: saving %zu setting(s)", path_.c_str(), dirty_.size());
}

Preferences::OpenResult Preferences::open_file(int busy_ms) {
    const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        if (!quiet_)
            HS_ERROR("preferences: cannot open %s: %s", path_.c_str(), db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        return OpenResult::Failed;
    }
    // Until the file has passed its checks, closing must leave any write-ahead log exactly as found.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db_, busy_ms);

    const OpenResult loaded = load();
    if (loaded != OpenResult::Ok) return loaded;
    if (sqlite3_db_readonly(db_, "main") == 1) {
        if (!quiet_) HS_ERROR("preferences: %s is read-only", path_.c_str());
        return OpenResult::Failed;
    }
    // WAL with synchronous=NORMAL: a commit is in the log (and so safe from a killed process) when it
    // returns, without waiting for the disk every frame. A power cut may lose the last commits, never
    // the file's consistency.
    const char* setup =
        "PRAGMA journal_mode = WAL;"
        "PRAGMA synchronous = NORMAL;"
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
        "PRAGMA user_version = 1;";
    const int setup_rc = sqlite3_exec(db_, setup, nullptr, nullptr, nullptr);
    if (is_busy(setup_rc)) return OpenResult::Busy;
    if (setup_rc != SQLITE_OK || !check_schema() || !prepare_statements()) {
        if (!quiet_) HS_ERROR("preferences: cannot prepare %s: %s", path_.c_str(), sqlite3_errmsg(db_));
        return is_busy(sqlite3_errcode(db_)) ? OpenResult::Busy : OpenResult::Failed;
    }
    // The log is cut back by checkpoint() instead of growing to SQLite's default of 1,000 pages.
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int pages) {
            if (pages >= kLogPages) static_cast<Preferences*>(self)->log_full_ = true;
            return SQLITE_OK;
        },
        this);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return OpenResult::Ok;
}

// A preference table from elsewhere with the right columns but another shape (no key index, say)
// cannot take the upsert: its rows move into a table of the right shape, in one transaction.
bool Preferences::check_schema() {
    std::string shape;
    {
        Statement info;
        if (sqlite3_prepare_v2(db_, "SELECT name, pk FROM pragma_table_info('prefs') ORDER BY cid", -1,
                               &info.stmt, nullptr) != SQLITE_OK)
            return false;
        while (sqlite3_step(info.stmt) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 0));
            shape += std::string(name ? name : "") + ":" + std::to_string(sqlite3_column_int(info.stmt, 1)) + ",";
        }
    }
    bool own_indexes = false;
    {
        Statement indexes;
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master WHERE tbl_name = 'prefs' AND type = 'index'"
                               " AND name NOT LIKE 'sqlite_autoindex_prefs_%'", -1, &indexes.stmt, nullptr) != SQLITE_OK ||
            sqlite3_step(indexes.stmt) != SQLITE_ROW)
            return false;
        own_indexes = sqlite3_column_int(indexes.stmt, 0) > 0;
    }
    if (shape == "key:1,kind:0,value:0," && !own_indexes) return true;
    const char* migrate =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE prefs_reshaped (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
        "INSERT OR REPLACE INTO prefs_reshaped SELECT key, kind, value FROM prefs"
        " WHERE key IS NOT NULL AND kind IS NOT NULL;"
        "DROP TABLE prefs;"
        "ALTER TABLE prefs_reshaped RENAME TO prefs;"
        "COMMIT;";
    if (sqlite3_exec(db_, migrate, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    HS_WARN("preferences: %s had a preference table of another shape (%s); its values moved into one that "
            "can be saved", path_.c_str(), shape.c_str());
    return true;
}

// Copies the log into the file and cuts it to nothing, without waiting for anyone.
void Preferences::checkpoint() {
    log_full_ = false;
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, 100);
}

// Checks the file and reads every row into memory.
Preferences::OpenResult Preferences::load() {
    auto fail = [this](int rc, const char* what) {
        if (is_damage(rc)) {
            damage_ = sqlite3_errstr(rc);
            return OpenResult::Damaged;
        }
        if (is_busy(rc)) return OpenResult::Busy;
        if (quiet_) return OpenResult::Failed;
        HS_ERROR("preferences: cannot read %s (%s): %s; settings will not be saved", path_.c_str(), what,
                 sqlite3_errmsg(db_));
        return OpenResult::Failed;
    };
    auto damaged = [this](const char* why) {
        damage_ = why;
        return OpenResult::Damaged;
    };

    {
        Statement check;
        // The full check: a key index out of step with its table would send writes to the wrong
        // row. The store is small, so it is quick.
        int rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &check.stmt, nullptr);
        if (rc != SQLITE_OK) return fail(rc, "check");
        rc = sqlite3_step(check.stmt);
        if (rc != SQLITE_ROW) return fail(rc, "check");
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0));
        if (!verdict || std::string_view(verdict) != "ok") return damaged("failed its integrity check");
    }

    {
        Statement shape;
        const char* sql =
            "SELECT (SELECT count(*) FROM sqlite_master),"
            " (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'),"
            " (SELECT user_version FROM pragma_user_version)";
        int rc = sqlite3_prepare_v2(db_, sql, -1, &shape.stmt, nullptr);
        if (rc != SQLITE_OK) return fail(rc, "schema");
        rc = sqlite3_step(shape.stmt);
        if (rc != SQLITE_ROW) return fail(rc, "schema");
        const int objects = sqlite3_column_int(shape.stmt, 0);
        const bool has_table = sqlite3_column_int(shape.stmt, 1) == 1;
        const int version = sqlite3_column_int(shape.stmt, 2);
        if (version > kSchemaVersion) return damaged("written by a newer format");
        if (!has_table) return objects == 0 ? OpenResult::Ok : damaged("holds no preference table");
    }

    Statement rows;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &rows.stmt, nullptr);
    if (rc != SQLITE_OK) {
        // A plain error here is a table this version cannot read; busy or I/O trouble is not damage.
        return (rc & 0xff) == SQLITE_ERROR ? damaged("has an unreadable preference table") : fail(rc, "rows");
    }
    // Rows go into `read` first: a load that fails half way changes nothing, and a key written
    // while the file was locked keeps its newer value.
    std::vector<std::pair<std::string, PrefValue>> read;
    std::vector<std::string> skipped;
    PrefValue value;
    while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt, 0));
        std::string name = key ? std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(rows.stmt, 0)))
                               : std::string("(no key)");
        if (!read_row(rows.stmt, value)) {
            skipped.push_back(std::move(name));
            continue;
        }
        read.emplace_back(std::move(name), std::move(value));
    }
    if (rc != SQLITE_DONE) return fail(rc, "rows");
    for (auto& [key, v] : read) {
        auto it = values_.find(key);
        if (it == values_.end())
            values_.emplace(std::move(key), Entry{std::move(v)});
        else if (!it->second.dirty)
            it->second.value = std::move(v);
    }
    if (!skipped.empty()) {
        std::sort(skipped.begin(), skipped.end());
        std::string names;
        for (std::size_t i = 0; i < skipped.size() && i < 20; ++i) names += (i ? ", " : "") + skipped[i];
        if (skipped.size() > 20) names += ", ...";
        HS_WARN("preferences: %s: skipped %zu unreadable entries: %s", path_.c_str(), skipped.size(), names.c_str());
    }
    return OpenResult::Ok;
}

bool Preferences::prepare_statements() {
    auto prepare = [this](const char* sql, sqlite3_stmt** stmt) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
    };
    return prepare("BEGIN IMMEDIATE", &begin_) &&
           prepare(
               "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)"
               " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
               &upsert_) &&
           prepare("COMMIT", &commit_) && prepare("ROLLBACK", &rollback_);
}

// Moves the damaged file and its siblings to "<path>.damaged-<unix time>"; never deletes anything.
void Preferences::move_aside() {
    const std::string stem = path_ + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string target = stem;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n)
        target = stem + "." + std::to_string(n);

    fs::rename(path_, target, ec);
    if (ec) {
        HS_ERROR("preferences: %s is damaged (%s) and cannot be moved aside: %s; settings will not be saved",
                 path_.c_str(), damage_.c_str(), ec.message().c_str());
        return;
    }
    // A log left beside a fresh file would be replayed into it, so a sibling that stays is fatal too.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string sibling = path_ + suffix;
        if (!fs::exists(sibling, ec)) continue;
        fs::rename(sibling, target + suffix, ec);
        if (ec) {
            HS_ERROR("preferences: cannot move %s aside: %s; settings will not be saved", sibling.c_str(),
                     ec.message().c_str());
            return;
        }
    }
    moved_aside_ = target;
    HS_WARN("preferences: %s is damaged (%s); moved it to %s and starting from defaults", path_.c_str(),
            damage_.c_str(), target.c_str());
}

void Preferences::close() {
    for (sqlite3_stmt** stmt : {&begin_, &upsert_, &commit_, &rollback_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

const PrefValue* Preferences::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second.value;
}

int Preferences::get_int(std::string_view key, int def) const {
    const PrefValue* v = find(key);
    const int* i = v ? std::get_if<int>(v) : nullptr;
    return i ? *i : def;
}

float Preferences::get_float(std::string_view key, float def) const {
    const PrefValue* v = find(key);
    const float* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : def;
}

std::string Preferences::get_string(std::string_view key, std::string_view def) const {
    const PrefValue* v = find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(def);
}

// Writing the value a key already holds changes nothing and leaves nothing to commit.
template <class T, class V>
void Preferences::set(std::string_view key, V value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        it = values_.emplace(std::string(key), Entry{PrefValue(std::in_place_type<T>, value)}).first;
    } else if (T* held = std::get_if<T>(&it->second.value)) {
        if (same_value(*held, value)) return;
        *held = value;
    } else {
        it->second.value.template emplace<T>(value);
    }
    mark_dirty(*it);
}

void Preferences::set_int(std::string_view key, int value) { set<int>(key, value); }
void Preferences::set_float(std::string_view key, float value) { set<float>(key, value); }
void Preferences::set_string(std::string_view key, std::string_view value) { set<std::string>(key, value); }

void Preferences::mark_dirty(Map::value_type& slot) {
    ++revision_;
    if (!too_big_.empty()) std::erase(too_big_, slot.first);  // a new value gets a new chance
    if (slot.second.dirty) return;
    slot.second.dirty = true;
    dirty_.push_back(&slot);
}

// Writes `count` entries in one transaction; false (rolled back, reason in write_rc_) on failure.
bool Preferences::write(Map::value_type* const* first, std::size_t count) {
    auto done = [this](sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) write_rc_ = rc;
        return rc == SQLITE_DONE;
    };
    bool ok = done(begin_);
    for (std::size_t n = 0; ok && n < count; ++n) {
        const std::string& key = first[n]->first;
        const PrefValue& value = first[n]->second.value;
        int rc = sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 2, static_cast<int>(value.index()));
        if (rc != SQLITE_OK) {
        } else if (const int* i = std::get_if<int>(&value)) {
            rc = sqlite3_bind_int(upsert_, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            rc = sqlite3_bind_double(upsert_, 3, *f);
        } else {
            const std::string& str = std::get<std::string>(value);
            rc = str.size() > static_cast<std::size_t>(kMaxValueBytes)
                     ? SQLITE_TOOBIG
                     : sqlite3_bind_text(upsert_, 3, str.data(), static_cast<int>(str.size()), SQLITE_STATIC);
        }
        // A value that did not bind must not be written as whatever the slot held before.
        if (rc != SQLITE_OK) {
            write_rc_ = rc;
            ok = false;
        } else {
            ok = done(upsert_);
        }
        sqlite3_clear_bindings(upsert_);
    }
    if (ok) ok = done(commit_);
    if (!ok && !sqlite3_get_autocommit(db_)) step_done(rollback_);
    return ok;
}

// After a failed frame: each entry on its own, so that one that cannot be saved does not hold
// back the rest. A value too large for the file stays in memory only and is reported at exit.
void Preferences::commit_each() {
    std::size_t kept = 0;
    for (Map::value_type* slot : dirty_) {
        if (write(&slot, 1)) {
            slot->second.dirty = false;
        } else if ((write_rc_ & 0xff) == SQLITE_TOOBIG) {
            slot->second.dirty = false;
            too_big_.insert(std::upper_bound(too_big_.begin(), too_big_.end(), slot->first), slot->first);
            HS_ERROR("preferences: the value of '%s' is over %d bytes and is kept for this run only",
                     slot->first.c_str(), kMaxValueBytes);
        } else {
            dirty_[kept++] = slot;
        }
    }
    dirty_.resize(kept);
}

void Preferences::set_aside() {
    if (aside_) return;
    flush();
    aside_ = std::make_unique<Map>(std::move(values_));
    values_ = Map();
    ++revision_;
    dirty_.clear();
}

void Preferences::restore() {
    if (!aside_) return;
    values_ = std::move(*aside_);
    aside_.reset();
    ++revision_;
    // Writes that could not be saved before the replay are still owed.
    dirty_.clear();
    for (auto& slot : values_)
        if (slot.second.dirty) dirty_.push_back(&slot);
}

void Preferences::commit() {
    if (aside_) {
        for (Map::value_type* slot : dirty_) slot->second.dirty = false;
        dirty_.clear();
        return;
    }
    if (waiting_) retry_open();
    if (dirty_.empty()) return;
    if (waiting_) return;  // kept pending until the file can be written
    if (db_) {
        const bool ok = write(dirty_.data(), dirty_.size());
        // A lock blocks every entry alike; anything else may be one entry's fault.
        if (!ok && !is_busy(write_rc_)) commit_each();
        if (!ok && !dirty_.empty()) {
            // Keep the writes pending and try again next frame; say so once, not every frame. A full
            // disk may still take a checkpoint, which leaves the log empty for the next try.
            if (!commit_failing_) {
                HS_ERROR("preferences: cannot save %zu setting(s) to %s: %s; will retry", dirty_.size(),
                         path_.c_str(), sqlite3_errstr(write_rc_));
                if (!is_busy(write_rc_)) say("save.retry");
            }
            commit_failing_ = true;
            if (!is_busy(write_rc_)) checkpoint();
            return;
        }
        if (commit_failing_) HS_INFO("preferences: saving to %s again", path_.c_str());
        commit_failing_ = false;
        if (log_full_) checkpoint();
    }
    for (Map::value_type* slot : dirty_) slot->second.dirty = false;
    dirty_.clear();
}

std::vector<std::string> Preferences::unsaved() const {
    std::vector<std::string> keys = too_big_;
    if (db_ || waiting_)
        for (const Map::value_type* slot : dirty_) keys.push_back(slot->first);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

void Preferences::flush() { commit(); }

void Preferences::for_each(const std::function<void(const std::string&, const PrefValue&)>& visit) const {
    std::vector<const Map::value_type*> sorted;
    sorted.reserve(values_.size());
    for (const auto& slot : values_) sorted.push_back(&slot);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* slot : sorted) visit(slot->first, slot->second.value);
}

}  // namespace hs
