// The preference store: everything the game keeps between launches.
// Reads come from memory; writes are visible at once and reach the SQLite file when commit() runs at the
// end of the frame, all of a frame's writes in one transaction. Single-threaded, like the frame loop.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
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
    // A file locked by another program is waited for up to kLockWaitMs before the game reads anything.
    explicit Preferences(std::string path = {});
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Goes up whenever any value may have changed, so that what follows a preference every
    // frame can look it up again only then.
    unsigned revision() const { return revision_; }

    // A key that is absent, or holds another type, reads as the default.
    int get_int(std::string_view key, int def = 0) const;
    float get_float(std::string_view key, float def = 0.0f) const;
    std::string get_string(std::string_view key, std::string_view def = {}) const;

    // A write of another type replaces the key's value and type.
    void set_int(std::string_view key, int value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string_view value);

    void commit();  // end of frame: pending writes in one transaction; nothing when nothing changed
    // Watching a replay: the values are set aside (pending writes saved first) and the store starts
    // empty; writes until restore() stay in memory, never reach the file, and are dropped then.
    void set_aside();
    void restore();
    bool aside() const { return aside_ != nullptr; }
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
    // The file was read but cannot be written yet (a full disk): writes stay pending and every
    // kRetryCommits commits the file is opened again, read under them and saved.
    bool waiting() const { return waiting_; }
    // The file stayed locked by another program through start-up. The game runs on defaults and
    // saves nothing for the rest of the run: a value worked out from defaults must never replace
    // a stored one, so the file is left exactly as the other program leaves it.
    bool locked() const { return locked_; }
    // The key of a short line for the player when progress is not being kept ("save.busy": the
    // texts' key, looked up in the language of the moment it is shown), empty while all is well;
    // notice_count() goes up each time it changes, so a notice shows once.
    const std::string& notice_key() const { return notice_key_; }
    int notice_count() const { return notice_count_; }
    // Keys whose latest value is not in the file, sorted: pending writes and values too large to
    // store. Reported at exit when not empty.
    std::vector<std::string> unsaved() const;

    // The largest value (string bytes) the file takes; a larger one stays in memory only.
    static constexpr int kMaxValueBytes = 1 << 20;
    // How long start-up waits for a lock held by another program.
    static constexpr int kLockWaitMs = 2000;
    // How often a store that cannot be written yet tries again (commits, about frames).
    static constexpr int kRetryCommits = 120;
    // The write-ahead log is checkpointed and cut back to nothing once it holds this many pages,
    // so a nearly full disk is never asked for more than a few pages at a time.
    static constexpr int kLogPages = 8;

private:
    struct Entry {
        PrefValue value;
        bool dirty = false;
    };
    using Map = StringMap<Entry>;
    unsigned revision_ = 0;

    enum class OpenResult { Ok, Damaged, Busy, Failed };

    void open();
    void open_read_only(const std::string& why);
    bool read_without_writing();
    OpenResult open_file(int busy_ms);
    OpenResult load();
    bool check_schema();
    void checkpoint();
    void say(std::string_view key);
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
    bool waiting_ = false;         // read, not yet writable; see waiting()
    bool locked_ = false;          // see locked()
    bool log_full_ = false;        // the log reached kLogPages: checkpoint after this commit
    int retry_in_ = 0;             // commits until the next try while waiting
    std::string notice_key_;
    int notice_count_ = 0;
    bool quiet_ = false;           // load() leaves the report to its caller
    int write_rc_ = 0;             // why the last write() failed
    std::vector<std::string> too_big_;  // keys whose value is over kMaxValueBytes, sorted
    std::unique_ptr<Map> aside_;        // the player's values while a replay plays
};

}  // namespace hs
