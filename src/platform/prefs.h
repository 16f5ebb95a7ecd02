// The preference store: everything the game keeps between launches.
// Reads come from memory; writes are visible at once and reach the SQLite file when commit() runs at the
// end of the frame, all of a frame's writes in one transaction. Single-threaded, like the frame loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/string_map.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hs {

using PrefValue = std::variant<int, float, std::string>;

class Preferences {
public:
    // An empty path keeps everything in memory (tests, tools). A file that is not a readable store is
    // moved aside and the store starts empty; if the file cannot be used at all, the store runs in memory.
    explicit Preferences(std::string path = {});
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // A key that is absent, or holds another type, reads as the default.
    int get_int(std::string_view key, int def = 0) const;
    float get_float(std::string_view key, float def = 0.0f) const;
    std::string get_string(std::string_view key, std::string_view def = {}) const;

    // A write of another type replaces the key's value and type.
    void set_int(std::string_view key, int value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string_view value);

    void commit();  // end of frame: pending writes in one transaction; nothing when nothing changed
    void flush();   // commit now
    bool pending() const { return !dirty_.empty(); }

    // The value a key holds whatever its type, or nullptr; for tools that do not know the type.
    const PrefValue* find(std::string_view key) const;
    // Every key and its value, in key order so dumps are stable.
    void for_each(const std::function<void(const std::string& key, const PrefValue&)>& visit) const;
    std::size_t size() const { return values_.size(); }

    const std::string& path() const { return path_; }
    // Where a damaged file was moved to; empty if none was.
    const std::string& moved_aside() const { return moved_aside_; }
    // False when the store lives in memory only, by request or because the file could not be used
    // (or cannot be used yet: see waiting()).
    bool persistent() const { return db_ != nullptr; }
    // The file was locked by another process at start-up: the store runs on what was written
    // since, and each commit tries again to read the file (under those writes) and save them.
    bool waiting() const { return waiting_; }
    // Keys whose latest value is not in the file, sorted: pending writes and values too large to
    // store. Reported at exit when not empty.
    std::vector<std::string> unsaved() const;

    // The largest value (string bytes) the file takes; a larger one stays in memory only.
    static constexpr int kMaxValueBytes = 1 << 20;

private:
    struct Entry {
        PrefValue value;
        bool dirty = false;
    };
    using Map = StringMap<Entry>;

    enum class OpenResult { Ok, Damaged, Busy, Failed };

    void open();
    void open_read_only(const std::string& why);
    OpenResult open_file(int busy_ms);
    OpenResult load();
    void retry_open();
    bool write(Map::value_type* const* first, std::size_t count);
    void commit_each();
    bool prepare_statements();
    void move_aside();
    void close();

    template <class T, class V>
    void set(std::string_view key, V value);
    void mark_dirty(Map::value_type& slot);

    std::string path_;
    std::string moved_aside_;
    std::string damage_;  // why the file was judged damaged, for the report
    Map values_;
    std::vector<Map::value_type*> dirty_;  // map nodes are stable, so pointers stay valid across inserts
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    bool commit_failing_ = false;  // reported once per run of failures, not every frame
    bool waiting_ = false;         // locked at start-up; see waiting()
    bool quiet_ = false;           // load() leaves the report to its caller
    int write_rc_ = 0;             // why the last write() failed
    std::vector<std::string> too_big_;  // keys whose value is over kMaxValueBytes, sorted
};

}  // namespace hs
