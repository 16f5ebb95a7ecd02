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
    close();
}

void Preferences::open() {
    if (path_.empty()) return;
    const fs::path file(path_);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || ::access(folder.c_str(), W_OK) != 0) {
        HS_ERROR("preferences: folder %s is not writable (%s); settings will not be saved", folder.c_str(),
                 ec ? ec.message().c_str() : "no write permission");
        return;
    }

    OpenResult result = open_file();
    if (result == OpenResult::Damaged) {
        close();
        values_.clear();
        move_aside();
        result = moved_aside_.empty() ? OpenResult::Failed : open_file();
    }
    if (result != OpenResult::Ok) close();
}

Preferences::OpenResult Preferences::open_file() {
    const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        HS_ERROR("preferences: cannot open %s: %s; settings will not be saved", path_.c_str(),
                 db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        return OpenResult::Failed;
    }
    // Until the file has passed its checks, closing must leave any write-ahead log exactly as found.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db_, 100);

    const OpenResult loaded = load();
    if (loaded != OpenResult::Ok) return loaded;
    if (sqlite3_db_readonly(db_, "main") == 1) {
        HS_ERROR("preferences: %s is read-only; settings will not be saved", path_.c_str());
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
    if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK || !prepare_statements()) {
        HS_ERROR("preferences: cannot prepare %s: %s; settings will not be saved", path_.c_str(),
                 sqlite3_errmsg(db_));
        return OpenResult::Failed;
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return OpenResult::Ok;
}

// Checks the file and reads every row into memory.
Preferences::OpenResult Preferences::load() {
    auto fail = [this](int rc, const char* what) {
        if (is_damage(rc)) {
            damage_ = sqlite3_errstr(rc);
            return OpenResult::Damaged;
        }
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
        int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check.stmt, nullptr);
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
    int skipped = 0;
    PrefValue value;
    while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
        if (!read_row(rows.stmt, value)) {
            ++skipped;
            continue;
        }
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt, 0));
        values_.insert_or_assign(
            std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(rows.stmt, 0))),
            Entry{std::move(value)});
    }
    if (rc != SQLITE_DONE) {
        values_.clear();
        return fail(rc, "rows");
    }
    if (skipped > 0) HS_WARN("preferences: %s: skipped %d unreadable entries", path_.c_str(), skipped);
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
    if (slot.second.dirty) return;
    slot.second.dirty = true;
    dirty_.push_back(&slot);
}

void Preferences::commit() {
    if (dirty_.empty()) return;
    if (db_) {
        bool ok = step_done(begin_);
        for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
            const std::string& key = (*it)->first;
            const PrefValue& value = (*it)->second.value;
            sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(upsert_, 2, static_cast<int>(value.index()));
            if (const int* i = std::get_if<int>(&value))
                sqlite3_bind_int(upsert_, 3, *i);
            else if (const float* f = std::get_if<float>(&value))
                sqlite3_bind_double(upsert_, 3, *f);
            else {
                const std::string& s = std::get<std::string>(value);
                sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
            ok = step_done(upsert_);
        }
        if (ok) ok = step_done(commit_);
        if (!ok) {
            // Keep the writes pending and try again next frame; say so once, not every frame.
            if (!commit_failing_)
                HS_ERROR("preferences: cannot save to %s: %s; will retry", path_.c_str(),
                         sqlite3_errmsg(db_));
            if (!sqlite3_get_autocommit(db_)) step_done(rollback_);
            commit_failing_ = true;
            return;
        }
        if (commit_failing_) HS_INFO("preferences: saving to %s again", path_.c_str());
        commit_failing_ = false;
    }
    for (Map::value_type* slot : dirty_) slot->second.dirty = false;
    dirty_.clear();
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
