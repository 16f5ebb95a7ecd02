/*
 * Tests a store of ints, floats and strings under text keys that writes changes to a SQLite file
 * on commit(), on flush() and when it is destroyed. File tests share a fixture with a temporary
 * folder and a captured log; they reopen a path, alter the file beneath the store, or read it over
 * a second connection. Conditions that would hit the whole process, such as SIGKILL, file-size
 * limits and dropped user rights, are staged in forked children that answer through their exit
 * status, because a failed expectation there never reaches the parent. Blocks around a store
 * matter: leaving one runs the destructor, which saves what is still pending.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <thread>
#include <vector>

#include "platform/log.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

// A file that does not exist yields an empty string, so the damage test can read a "-wal" path
// without knowing whether there is one.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the old content. The stream is a temporary, so it is closed, and the bytes handed to
// the system, before the function returns.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// sqlite3_open creates a missing file, which the cases that start from a foreign database rely on.
// A failed ASSERT leaves only this helper, not the calling test.
void run_sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Picks the setter from the alternative the variant holds, so a table of mixed values can be
// written in one loop.
void put(Preferences& p, const std::string& key, const PrefValue& value) {
    if (const int* i = std::get_if<int>(&value))
        p.set_int(key, *i);
    else if (const float* f = std::get_if<float>(&value))
        p.set_float(key, *f);
    else
        p.set_string(key, std::get<std::string>(value));
}

// Floats compared by their bits, so NaN and -0 count as themselves.
bool identical(const PrefValue& a, const PrefValue& b) {
    // Must come first: std::get<float>(b) below would throw if b held another type.
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a))
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    return a == b;
}

class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the name has to be a writable array and not
        // a string literal.
        char name[] = "/tmp/henstorm-prefs-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        // The sink captures this fixture, so it may not stay installed longer than log_ lives.
        set_log_sink([this](LogLevel level, const std::string& line) { log_.emplace_back(level, line); });
    }
    void TearDown() override {
        // Detaches the sink before the fixture and its log_ are destroyed; a later log line would
        // otherwise write into a dead vector.
        set_log_sink(nullptr);
        fs::remove_all(dir_);
    }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    int logged(LogLevel level) const {
        int n = 0;
        for (const auto& entry : log_) n += entry.first == level;
        return n;
    }

    fs::path dir_;
    std::vector<std::pair<LogLevel, std::string>> log_;
};

// A store built without a path lives in memory only.
TEST(Preferences, AbsentKeysReadAsTheDefaultOfTheirType) {
    Preferences p;
    EXPECT_FALSE(p.persistent());
    EXPECT_EQ(p.get_int("GOLD"), 0);
    EXPECT_EQ(p.get_int("GOLD", -4), -4);
    EXPECT_EQ(p.get_float("SaveTimeSpawn"), 0.0f);
    EXPECT_EQ(p.get_float("SaveTimeSpawn", 2.5f), 2.5f);
    EXPECT_EQ(p.get_string("scenesname"), "");
    EXPECT_EQ(p.get_string("scenesname", "Main"), "Main");
    // Asking for a key with a default must not create it: after six reads the store is still
    // empty.
    EXPECT_EQ(p.size(), 0u);
}

// There is no conversion between types. With 7 stored as an int, reading a float gives the
// caller's 1.5 and reading a string gives "none", just as for an absent key.
TEST(Preferences, AKeyHoldsOneTypeAndWritesShowAtOnce) {
    Preferences p;
    p.set_int("Level", 7);
    EXPECT_EQ(p.get_int("Level"), 7);
    EXPECT_EQ(p.get_float("Level", 1.5f), 1.5f);
    EXPECT_EQ(p.get_string("Level", "none"), "none");
    // Keys are case-sensitive, so "level" does not find "Level".
    EXPECT_EQ(p.get_int("level", -1), -1);

    p.set_string("Level", "Level8");
    EXPECT_EQ(p.get_string("Level"), "Level8");
    EXPECT_EQ(p.get_int("Level", -1), -1);
    p.set_float("Level", 0.25f);
    EXPECT_EQ(p.get_float("Level"), 0.25f);
    EXPECT_EQ(p.get_string("Level", "none"), "none");
    // Written as int, string and float in turn, the key still counts once: a new type replaces the
    // old entry.
    EXPECT_EQ(p.size(), 1u);

    // A stored empty string is a value, not an absent key.
    p.set_string("scenesname", "");
    EXPECT_EQ(p.get_string("scenesname", "Main"), "");
}

// With no file behind it, commit() has nowhere to write but must still clear the pending state, or
// callers would see unsaved work forever.
TEST(Preferences, MemoryStoreForgetsPendingWritesOnCommit) {
    Preferences p;
    p.set_int("GOLD", 30);
    EXPECT_TRUE(p.pending());
    p.commit();
    EXPECT_FALSE(p.pending());
    p.set_int("GOLD", 30);
    EXPECT_FALSE(p.pending()) << "rewriting the same value leaves nothing to save";
    EXPECT_EQ(p.get_int("GOLD"), 30);
}

TEST_F(PreferencesFile, ValuesSurviveReopenExactly) {
    const std::string path = file("data/henstorm/prefs.db");  // the folders do not exist yet
    // Each entry sits on an edge: int limits, floats that == cannot compare properly, an empty
    // string, a long key, and two keys that differ only in case. The explicit length 3 keeps the
    // nul byte, which a plain C string would cut off after "a".
    const std::vector<std::pair<std::string, PrefValue>> values = {
        {"int_min", std::numeric_limits<int>::min()},
        {"int_max", std::numeric_limits<int>::max()},
        {"tenth", 0.1f},
        {"negative_zero", -0.0f},
        {"infinity", std::numeric_limits<float>::infinity()},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"utf8", std::string("H\xc3\xb6he \xe2\x9c\x93")},
        {"empty", std::string()},
        {"embedded_nul", std::string("a\0b", 3)},
        {std::string(300, 'k'), 1},
        {"Key", 1},
        {"key", 2},
    };
    // Twelve values, so the first six, up to "nan", go through commit() and the last six, from
    // "utf8" on, through the destructor.
    const std::size_t half = values.size() / 2;
    {
        Preferences p(path);
        ASSERT_TRUE(p.persistent());
        p.set_int("retyped", 5);
        for (std::size_t i = 0; i < half; ++i) put(p, values[i].first, values[i].second);
        p.commit();
        // Left pending for the destructor, including a committed key that changes type.
        for (std::size_t i = half; i < values.size(); ++i) put(p, values[i].first, values[i].second);
        p.set_string("retyped", "now text");
    }

    Preferences reopened(path);
    ASSERT_TRUE(reopened.persistent());
    EXPECT_FALSE(reopened.pending());
    EXPECT_EQ(reopened.moved_aside(), "");
    std::vector<std::pair<std::string, PrefValue>> seen;
    reopened.for_each([&](const std::string& key, const PrefValue& value) { seen.emplace_back(key, value); });
    // Twelve table values plus "retyped" make 13; one more would mean that the type change left
    // its old row behind.
    ASSERT_EQ(seen.size(), values.size() + 1);
    // for_each visits keys in byte order, so "Key" comes before "key".
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.first < b.first; }));
    for (const auto& [key, value] : values) {
        const auto it = std::find_if(seen.begin(), seen.end(), [&key = key](auto& s) { return s.first == key; });
        ASSERT_NE(it, seen.end()) << key;
        EXPECT_TRUE(identical(it->second, value)) << key;
    }
    EXPECT_EQ(reopened.get_string("retyped"), "now text");
    EXPECT_EQ(reopened.get_int("retyped", -1), -1);
    EXPECT_EQ(logged(LogLevel::Warn) + logged(LogLevel::Error), 0);
}

// Reads the file through a second connection, as another process would see it.
class Observer {
public:
    // Read-only opening does not create a missing file, so a store must have made it first. EXPECT
    // is used because ASSERT returns from its function, which does not compile in a constructor.
    explicit Observer(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    ~Observer() { sqlite3_close(db_); }
    // Gives the first column of the first row, or -1 if the statement cannot be prepared or has no
    // row. The tests expect values of zero or more, so a failed query cannot pass for a right
    // answer.
    long long query(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        long long result = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            result = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return result;
    }
    long long rows() { return query("SELECT count(*) FROM prefs"); }
    long long gold() { return query("SELECT value FROM prefs WHERE key = 'GOLD'"); }
    long long version() { return query("PRAGMA data_version"); }  // changes when another connection commits

private:
    sqlite3* db_ = nullptr;
};

TEST_F(PreferencesFile, WritesReachTheFileOnlyOnCommit) {
    const std::string path = file("prefs.db");
    Preferences p(path);
    // Opened after the store, whose constructor creates the file and its table.
    Observer disk(path);

    p.set_int("GOLD", 100);
    p.set_string("scenesname", "Map_Level");
    p.set_float("SaveMinSpeed", 1.5f);
    EXPECT_TRUE(p.pending());
    // Zero and not -1: the table already exists and can be read, but the three writes are still
    // only in memory.
    EXPECT_EQ(disk.rows(), 0);

    // SQLite's data_version can only be compared between reads on the same connection, so both
    // readings come from this one observer.
    const long long before = disk.version();
    p.commit();
    EXPECT_FALSE(p.pending());
    EXPECT_EQ(disk.rows(), 3);
    EXPECT_EQ(disk.gold(), 100);
    const long long after = disk.version();
    EXPECT_NE(after, before);

    // Nothing changed: no transaction at all.
    p.set_int("GOLD", 100);
    p.commit();
    EXPECT_EQ(disk.version(), after);

    // Two writes before one save: the file keeps 100 until flush(), then goes straight to 175. The
    // row count stays 3 because the key is updated in place.
    p.set_int("GOLD", 150);
    p.set_int("GOLD", 175);
    EXPECT_EQ(disk.gold(), 100);
    p.flush();
    EXPECT_EQ(disk.gold(), 175);
    EXPECT_EQ(disk.rows(), 3);
}

TEST_F(PreferencesFile, WritesStayPendingWhileTheFileIsLocked) {
    const std::string path = file("prefs.db");
    Preferences p(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock but does not shut out readers, so it is only saving
    // that fails here.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    p.set_int("GOLD", 2000);
    p.commit();
    // The second failing commit is there to show that the error is not logged again.
    p.commit();
    EXPECT_TRUE(p.pending());
    EXPECT_EQ(p.get_int("GOLD"), 2000);
    EXPECT_EQ(logged(LogLevel::Error), 1) << "a failing save is reported once, not every frame";

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The failed commits kept the value queued, so once the lock is gone a plain commit() saves it
    // without another set.
    p.commit();
    EXPECT_FALSE(p.pending());
    EXPECT_EQ(Observer(path).gold(), 2000);
}

TEST_F(PreferencesFile, ProcessKilledRightAfterCommitLosesNothing) {
    const std::string path = file("prefs.db");
    // The fork comes before any store is opened, since a SQLite connection must not be carried
    // across a fork.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Preferences p(path);
        p.set_int("GOLD", 4200);
        p.set_float("SaveMaxSpeed", 3.75f);
        p.set_string("scenesname", "Level40");
        p.commit();
        p.set_int("NotCommitted", 1);  // dies with the process: no destructor runs
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child really died from the signal and did not reach _exit(0), which would
    // prove nothing about a sudden death.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    Preferences p(path);
    EXPECT_EQ(p.get_int("GOLD"), 4200);
    EXPECT_EQ(p.get_float("SaveMaxSpeed"), 3.75f);
    EXPECT_EQ(p.get_string("scenesname"), "Level40");
    EXPECT_EQ(p.get_int("NotCommitted", -1), -1);
    EXPECT_EQ(p.moved_aside(), "");
}

TEST_F(PreferencesFile, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
    };
    const Case cases[] = {
        {"garbage with a log beside it",
         [](const std::string& path) {
             write_bytes(path, std::string(4096, '\x5a'));
             write_bytes(path + "-wal", "old log");
         }},
        {"truncated store",
         [](const std::string& path) {
             {
                 // About 30 KB of text spreads over many pages, so cutting the file in half loses
                 // pages that the rest still refers to.
                 Preferences p(path);
                 for (int i = 0; i < 300; ++i) p.set_string("k" + std::to_string(i), std::string(100, 'x'));
             }
             fs::resize_file(path, fs::file_size(path) / 2);
         }},
        {"a key index out of step with its table",
         [](const std::string& path) {
             {
                 Preferences p(path);
                 p.set_string("scenesname", "Map_Level");
             }
             std::string bytes = read_bytes(path);
             const std::size_t at = bytes.find("scenesname", 4096);  // the table's copy, page 2
             // Also catches a failed search, since npos is far larger than 8192.
             ASSERT_LT(at, 8192u);
             // Flipping bit 0x20 changes the case of an ASCII letter: the table now says
             // "scEnesname" while the index still says "scenesname". The file stays well formed,
             // so only a check of one against the other can notice.
             bytes[at + 2] ^= 0x20;
             write_bytes(path, bytes);
         }},
        {"table that cannot be read",
         [](const std::string& path) { run_sql(path, "CREATE TABLE prefs (name TEXT, data BLOB);"); }},
        {"some other database",
         [](const std::string& path) { run_sql(path, "CREATE TABLE scores (level INT, best INT);"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("case" + std::to_string(n++) + ".db");
        c.damage(path);
        // The bytes of the file and its log are taken before the store opens, because opening
        // moves them away.
        const std::string damaged = read_bytes(path);
        const bool had_log = fs::exists(path + "-wal");
        const std::string log = read_bytes(path + "-wal");
        // Some cases build their damage with a store of their own; clearing here makes the counts
        // below cover just the opening under test.
        log_.clear();
        {
            Preferences p(path);
            EXPECT_TRUE(p.persistent());
            EXPECT_EQ(p.size(), 0u);
            EXPECT_EQ(p.get_string("k0", "default"), "default");
            // rfind with position 0 is a prefix test. It is an ASSERT because the next lines read
            // the file at this path.
            ASSERT_EQ(p.moved_aside().rfind(path + ".damaged-", 0), 0u) << p.moved_aside();
            EXPECT_EQ(read_bytes(p.moved_aside()), damaged);
            if (had_log) {
                EXPECT_EQ(read_bytes(p.moved_aside() + "-wal"), log);
            }
            EXPECT_EQ(logged(LogLevel::Warn), 1);
            EXPECT_EQ(logged(LogLevel::Error), 0);
            p.set_int("GOLD", 5);
        }
        // The value set above was saved by the destructor; a clean second opening shows that the
        // replacement is a proper store and is not moved aside again.
        Preferences fresh(path);
        EXPECT_EQ(fresh.moved_aside(), "");
        EXPECT_EQ(fresh.get_int("GOLD"), 5);
    }
}

// Runs `body` in a child process as an ordinary user (root ignores file permissions), with the
// test folder handed to that user; true when the child exits 0.
bool as_user(const fs::path& dir, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::getuid() == 0) {
            // Ownership is handed over while the child is still root; afterwards it would no
            // longer have the right to do so.
            for (const auto& e : fs::recursive_directory_iterator(dir)) (void)!::chown(e.path().c_str(), 65534, 65534);
            (void)!::chown(dir.c_str(), 65534, 65534);
            // The group has to change first, since setgid is refused once the process has given up
            // root. Exit code 3 makes a failed switch count as a failed body.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as a failure too, not just a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool mentions(const std::vector<std::pair<LogLevel, std::string>>& log, const std::string& text) {
    for (const auto& entry : log)
        if (entry.second.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(PreferencesFile, ReadOnlyFolderKeepsWhatIsSavedAndRunsWithoutSaving) {
    const std::string path = file("prefs.db");
    {
        Preferences p(path);
        p.set_int("GOLD", 4200);
        p.set_string("scenesname", "Map_Level");
    }
    const fs::path dir = dir_;
    const bool ok = as_user(dir, [&] {
        // With read and execute rights only, files in the folder can be listed and opened, but
        // none can be created, including the side files SQLite needs for writing.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        // The child works on a copy of the parent's memory, so it keeps its own log and folds its
        // checks into one bool.
        std::vector<std::pair<LogLevel, std::string>> log;
        set_log_sink([&](LogLevel level, const std::string& line) { log.emplace_back(level, line); });
        bool good;
        {
            Preferences p(path);
            good = !p.persistent() && p.get_int("GOLD") == 4200 && p.get_string("scenesname") == "Map_Level";
            p.set_int("GOLD", 1);  // visible for this run, never written
            p.commit();
            p.commit();
            good = good && p.get_int("GOLD") == 1;
        }
        // Checked after the store is gone, so the single line also proves that neither the two
        // commits nor the destructor added a message. "read 2" counts GOLD and scenesname.
        good = good && log.size() == 1 && log[0].second.find("not writable") != std::string::npos &&
               log[0].second.find("read 2") != std::string::npos;
        // Gives write permission back so that TearDown can empty the folder.
        fs::permissions(dir, fs::perms::owner_all);
        return good;
    });
    EXPECT_TRUE(ok) << "a read-only folder must read the saved values, say so once and save nothing";
    EXPECT_EQ(Observer(path).gold(), 4200);
}

// Another program holding the file under an exclusive lock, as `locking_mode = EXCLUSIVE` or an
// open BEGIN EXCLUSIVE does.
sqlite3* lock_exclusively(const std::string& path) {
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The caller owns the connection and gives it up through unlock().
    return other;
}

// In exclusive locking mode COMMIT alone keeps the file lock; closing the connection is what lets
// go of it.
void unlock(sqlite3* other) {
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// Saves through the destructor. These are the values that later tests expect to find untouched.
void save_progress(const std::string& path) {
    Preferences p(path);
    p.set_int("GOLD", 50000);
    p.set_int("TotalLevelDone", 5);
    p.set_int("HighScore_3", 99999);
    p.set_int("Music", 0);
}

// What the game does on a first launch: its defaults, then a little play.
void play_on_defaults(Preferences& p) {
    // find() tells an absent key from a stored 0, so music that was switched off stays off. On an
    // empty store this function ends with Music 1, GOLD 15, TotalLevelDone 1 and HighScore_3 8820.
    // Each differs from what save_progress() wrote, so a leak into the file would show.
    if (!p.find("Music")) p.set_int("Music", 1);
    p.set_int("GOLD", p.get_int("GOLD") + 15);
    p.set_int("TotalLevelDone", std::max(p.get_int("TotalLevelDone"), 1));
    p.set_int("HighScore_3", 8820);
}

TEST_F(PreferencesFile, StoreLockedThroughStartUpIsNeverOverwritten) {
    const std::string path = file("prefs.db");
    save_progress(path);
    sqlite3* other = lock_exclusively(path);
    {
        Preferences p(path);
        EXPECT_TRUE(p.locked());
        EXPECT_FALSE(p.persistent());
        // The saved value is 5, but a locked store could not read it and answers with the default.
        EXPECT_EQ(p.get_int("TotalLevelDone"), 0);
        EXPECT_EQ(p.notice_key(), "save.busy");
        EXPECT_EQ(p.notice_count(), 1);
        EXPECT_TRUE(mentions(log_, "stayed locked by another program"));
        play_on_defaults(p);
        p.commit();
        unlock(other);  // free again mid-run: still nothing worked out from defaults is written
        // Runs kRetryCommits + 1 commits with the lock gone, so a store that tried again after
        // that many would have had its chance to overwrite the file.
        for (int i = 0; i <= Preferences::kRetryCommits; ++i) p.commit();
        p.set_int("GOLD", 30);
        EXPECT_EQ(p.get_int("GOLD"), 30) << "the run goes on in memory";
    }
    // Opened after the store is destroyed, so a write made by the destructor would be caught as
    // well.
    Observer disk(path);
    EXPECT_EQ(disk.gold(), 50000);
    EXPECT_EQ(disk.query("SELECT value FROM prefs WHERE key = 'TotalLevelDone'"), 5);
    EXPECT_EQ(disk.query("SELECT value FROM prefs WHERE key = 'HighScore_3'"), 99999);
    EXPECT_EQ(disk.query("SELECT value FROM prefs WHERE key = 'Music'"), 0);
}

TEST_F(PreferencesFile, LockReleasedDuringStartUpIsWaitedForAndRead) {
    const std::string path = file("prefs.db");
    save_progress(path);
    sqlite3* other = lock_exclusively(path);
    std::thread release([other] {
        // A fifth of the store's lock wait, so the release falls well inside the time the
        // constructor is prepared to block.
        std::this_thread::sleep_for(std::chrono::milliseconds(Preferences::kLockWaitMs / 5));
        unlock(other);
    });
    Preferences p(path);
    // The constructor has returned by now; joining before the checks ensures the thread is
    // finished and the other connection closed.
    release.join();
    EXPECT_FALSE(p.locked());
    EXPECT_TRUE(p.persistent());
    EXPECT_EQ(p.notice_key(), "");
    EXPECT_EQ(p.get_int("GOLD"), 50000);
    EXPECT_EQ(p.get_int("TotalLevelDone"), 5);
}

TEST_F(PreferencesFile, OversizedValueIsKeptInMemoryAndDoesNotHoldBackTheOthers) {
    const std::string path = file("prefs.db");
    {
        Preferences p(path);
        // One byte over the limit, the smallest size that is refused.
        p.set_string("Huge", std::string(Preferences::kMaxValueBytes + 1, 'x'));
        p.set_int("GOLD", 77);
        p.set_string("scenesname", "Level3");
        p.commit();
        // Nothing is pending although "Huge" never reached the file: a value that can never fit is
        // listed by unsaved() instead, and the other two are saved in the same commit.
        EXPECT_FALSE(p.pending());
        EXPECT_EQ(p.get_string("Huge").size(), std::size_t(Preferences::kMaxValueBytes + 1));
        EXPECT_EQ(p.unsaved(), std::vector<std::string>{"Huge"});
        Observer disk(path);
        EXPECT_EQ(disk.gold(), 77);
        EXPECT_EQ(disk.rows(), 2);
        EXPECT_TRUE(mentions(log_, "'Huge'"));
    }
    // The closing message appears when the store is destroyed, hence the check after the block.
    EXPECT_TRUE(mentions(log_, "could not be saved to " + path + ": Huge"));
    {
        // A later value that fits is saved as usual.
        Preferences p(path);
        p.set_string("Huge", "small now");
        p.commit();
        EXPECT_TRUE(p.unsaved().empty());
    }
    EXPECT_EQ(Preferences(path).get_string("Huge"), "small now");
}

// A disk that refuses to grow the file (here a file-size limit, as a full disk does): the old
// values stay intact, and the exit report names every setting that could not be saved.
TEST_F(PreferencesFile, RefusedWritesAreReportedByNameAtExit) {
    const std::string path = file("prefs.db");
    {
        Preferences p(path);
        p.set_int("GOLD", 10);
    }
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Declared outside the store's block because the destructor still logs into it.
        std::vector<std::pair<LogLevel, std::string>> log;
        set_log_sink([&](LogLevel level, const std::string& line) { log.emplace_back(level, line); });
        bool good;
        {
            Preferences p(path);
            ::signal(SIGXFSZ, SIG_IGN);
            // Set only after the store is open, so that opening succeeds and saving fails. SIGXFSZ
            // is ignored first; otherwise an oversized write would kill the child instead of
            // returning an error. The hard limit drops too, so space never comes back here.
            const rlimit none{1, 1};
            ::setrlimit(RLIMIT_FSIZE, &none);
            p.set_int("GOLD", 20);
            p.set_string("scenesname", "Main");
            p.commit();
            p.commit();
            good = p.pending() && p.unsaved() == std::vector<std::string>{"GOLD", "scenesname"};
        }
        good = good && mentions(log, "2 setting(s) could not be saved") && mentions(log, ": GOLD, scenesname");
        ::_exit(good ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unsaved settings must be named at exit";
    // The refused writes must leave a file that opens normally, with the old 10 and not the 20.
    Preferences after(path);
    EXPECT_EQ(after.moved_aside(), "");
    EXPECT_EQ(after.get_int("GOLD"), 10);
}

// Runs `body` in a child process whose files may not grow past `limit` bytes (as on a nearly full
// disk; the soft limit, so the child can give the space back); true when it returns true.
bool with_file_limit(rlim_t limit, const std::function<bool(const std::function<void()>& space_returns)>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Replaces the sink inherited from the fixture, which keeps the child quiet.
        set_log_sink([](LogLevel, const std::string&) {});
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit was{};
        ::getrlimit(RLIMIT_FSIZE, &was);
        rlimit tight = was;
        // Only the soft limit is lowered; the hard one stays, so the callback below may raise it
        // again without special rights.
        tight.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &tight);
        const bool good = body([was] { ::setrlimit(RLIMIT_FSIZE, &was); });
        ::_exit(good ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PreferencesFile, LogStaysSmallSoANearlyFullDiskKeepsSaving) {
    const std::string path = file("prefs.db");
    save_progress(path);
    // The limit of 65536 bytes applies to each file. At one 4096-byte page a commit, 300 commits
    // would add about 1.2 MB to a log that is never cut back, so saving would stop early in the
    // loop.
    const bool ok = with_file_limit(64 << 10, [&](const std::function<void()>&) {
        Preferences p(path);
        for (int i = 1; i <= 300; ++i) {
            p.set_int("GOLD", 50000 + i);
            p.set_int("EndLessWave", i);
            p.commit();
            if (p.pending()) return false;
        }
        return true;
    });
    EXPECT_TRUE(ok) << "every commit must fit in a log that is cut back";
    EXPECT_EQ(Observer(path).gold(), 50300);
    EXPECT_LE(fs::file_size(path), std::uintmax_t(64 << 10));
}

TEST_F(PreferencesFile, FullDiskAtLaunchReadsTheStoreAndSavesOnceSpaceReturns) {
    const std::string path = file("prefs.db");
    save_progress(path);
    // With a limit of one byte no file can grow, yet reading is unaffected: the store must load
    // the saved values and report itself as waiting instead of falling back to defaults.
    const bool ok = with_file_limit(1, [&](const std::function<void()>& space_returns) {
        Preferences p(path);
        if (p.get_int("GOLD") != 50000 || p.get_int("TotalLevelDone") != 5 || !p.waiting()) return false;
        if (p.notice_key() != "save.retry") return false;
        p.set_int("GOLD", p.get_int("GOLD") + 40);  // worked out from the stored balance
        // While waiting, the store need not try the file on each commit, so kRetryCommits + 1
        // calls are made to cover a retry: first with the disk still full, then again with space
        // restored.
        for (int i = 0; i <= Preferences::kRetryCommits; ++i) p.commit();
        if (!p.pending()) return false;
        space_returns();
        for (int i = 0; i <= Preferences::kRetryCommits; ++i) p.commit();
        return !p.waiting() && p.persistent() && !p.pending();
    });
    EXPECT_TRUE(ok);
    Observer disk(path);
    EXPECT_EQ(disk.gold(), 50040);
    EXPECT_EQ(disk.query("SELECT value FROM prefs WHERE key = 'TotalLevelDone'"), 5);
}

TEST_F(PreferencesFile, DiskFullMidRunSavesAgainWhenSpaceReturns) {
    const std::string path = file("prefs.db");
    save_progress(path);
    const bool ok = with_file_limit(64 << 10, [&](const std::function<void()>& space_returns) {
        Preferences p(path);
        // 102400 bytes against a limit of 65536, so the save fails, while opening and the small
        // existing file fit.
        p.set_string("Big", std::string(100 << 10, 'x'));  // more than the disk can take
        p.set_int("GOLD", 7);
        p.commit();
        p.commit();
        if (p.notice_key() != "save.retry" || p.get_string("Big").size() != (100u << 10)) return false;
        space_returns();
        // One commit is enough here, unlike after a full disk at launch, where the test allows for
        // a run of retries.
        p.commit();
        return !p.pending();
    });
    EXPECT_TRUE(ok);
    Observer disk(path);
    EXPECT_EQ(disk.gold(), 7);
    // SQLite's length() counts characters in text; the value is plain ASCII, so that equals its
    // 102400 bytes.
    EXPECT_EQ(disk.query("SELECT length(value) FROM prefs WHERE key = 'Big'"), 100 << 10);
}

// A preference table with the right columns but another shape (no key index, an index of its
// own): its values are read, moved into a table of the right shape, and saving works.
TEST_F(PreferencesFile, TableOfAnotherShapeIsReshapedKeepingItsValues) {
    const char* shapes[] = {
        "CREATE TABLE prefs (key TEXT, kind INTEGER, value);",
        "CREATE TABLE prefs (key TEXT NOT NULL, kind INTEGER NOT NULL, value); CREATE INDEX by_kind ON prefs(kind);",
        "CREATE TABLE prefs (kind INTEGER, key TEXT PRIMARY KEY, value);",
    };
    int n = 0;
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        const std::string path = file("shape" + std::to_string(n++) + ".db");
        run_sql(path, shape);
        // The first two shapes have no unique key, so both GOLD rows stay and the store has to
        // choose; in the third, OR REPLACE already drops the 40. The expected result is 50000
        // either way.
        run_sql(path, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES ('GOLD', 0, 40), ('TotalLevelDone', 0, 5),"
                      " ('GOLD', 0, 50000); PRAGMA user_version = 1;");
        {
            Preferences p(path);
            EXPECT_TRUE(p.persistent());
            EXPECT_EQ(p.moved_aside(), "");
            EXPECT_EQ(p.get_int("GOLD"), 50000) << "the later of two rows for a key wins";
            EXPECT_EQ(p.get_int("TotalLevelDone"), 5);
            p.set_int("GOLD", 60000);
            p.commit();
            EXPECT_FALSE(p.pending());
        }
        Preferences again(path);
        EXPECT_EQ(again.get_int("GOLD"), 60000);
        EXPECT_EQ(again.get_int("TotalLevelDone"), 5);
        EXPECT_EQ(Observer(path).query("SELECT pk FROM pragma_table_info('prefs') WHERE name = 'key'"), 1);
    }
}

TEST_F(PreferencesFile, SkippedEntriesAreNamed) {
    const std::string path = file("prefs.db");
    {
        Preferences p(path);
        p.set_int("GOLD", 5);
    }
    // Three ways for a row to be unreadable: an unknown kind, text where an int is declared, and
    // 4294967296, which is 2^32 and beyond the largest int, 2147483647. The GOLD row beside them
    // must still load.
    run_sql(path,
            "INSERT INTO prefs VALUES ('BadKind', 9, 1), ('IntAsText', 0, 'x'), ('TooBigInt', 0, 4294967296);");
    Preferences p(path);
    EXPECT_EQ(p.get_int("GOLD"), 5);
    EXPECT_TRUE(mentions(log_, "skipped 3 unreadable entries: BadKind, IntAsText, TooBigInt")) << log_.back().second;
}

TEST_F(PreferencesFile, UnusableFolderRunsInMemory) {
    // A regular file takes the folder's name, so the folder cannot be created, even by root.
    write_bytes(file("blocker"), "a file where the folder should be");
    const std::string path = file("blocker/prefs.db");
    Preferences p(path);
    EXPECT_FALSE(p.persistent());
    EXPECT_EQ(p.path(), path);
    EXPECT_EQ(logged(LogLevel::Error), 1);
    p.set_int("GOLD", 3);
    p.commit();
    // The store behaves like one in memory from here on: commit() clears the pending state and the
    // value stays readable, after a single logged error.
    EXPECT_FALSE(p.pending());
    EXPECT_EQ(p.get_int("GOLD"), 3);
}

}  // namespace
}  // namespace hs
