// Fuzz target for the preference store at the level of SQL rows and pages, where random bytes
// rarely make a database: the input builds a store (a table shape, a journal mode, rows of any
// key, kind and value type), then may patch bytes of the finished file. Opening it must read every
// readable row of an unpatched store with its last value, never crash, and keep what it commits.
// `scripts/fuzz.sh prefs_rows_fuzz 60`.
#include <sqlite3.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/prefs.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    bool empty() const { return at_ >= n_; }
    uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
        return v;
    }
    std::string text(std::size_t most) {
        std::string s;
        for (std::size_t n = byte() % (most + 1); n > 0 && !empty(); --n) s += static_cast<char>(byte());
        return s;
    }

private:
    const uint8_t* d_;
    std::size_t n_, at_ = 0;
};

const char* const kShapes[] = {
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);",
    "CREATE TABLE prefs (key TEXT, kind INTEGER, value);",
    "CREATE TABLE prefs (key TEXT NOT NULL, kind INTEGER NOT NULL, value); CREATE INDEX k ON prefs(kind);",
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;",
    "CREATE TABLE prefs (value, kind INTEGER, key TEXT PRIMARY KEY);",
    "CREATE TABLE prefs (name TEXT, data BLOB);",  // no store of ours: set aside
};
const char* const kJournals[] = {"PRAGMA journal_mode = DELETE;", "PRAGMA journal_mode = WAL;",
                                 "PRAGMA journal_mode = TRUNCATE;"};

bool same(const hs::PrefValue& a, const hs::PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a))
        return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b)) ||
               (*f != *f && std::get<float>(b) != std::get<float>(b));
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    hs::fuzz::quiet_logs();
    const fs::path dir = fs::path(hs::fuzz::scratch_dir()) / "prefs_rows";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string file = (dir / "prefs.db").string();

    Bytes in(data, size);
    const std::size_t shape = in.byte() % std::size(kShapes);
    const char* journal = kJournals[in.byte() % std::size(kJournals)];
    const int rows = in.byte() % 48;
    std::map<std::string, hs::PrefValue> expected;  // the last readable row of each key
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return 0;
        sqlite3_exec(db, journal, nullptr, nullptr, nullptr);
        sqlite3_exec(db, kShapes[shape], nullptr, nullptr, nullptr);
        sqlite3_exec(db, in.byte() % 8 == 0 ? "PRAGMA user_version = 2;" : "PRAGMA user_version = 1;", nullptr,
                     nullptr, nullptr);
        const bool ours = shape < 5;
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(db, shape == 5 ? "INSERT INTO prefs VALUES (?1, ?3)"
                                          : "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)",
                           -1, &put, nullptr);
        for (int r = 0; r < rows && !in.empty() && put; ++r) {
            const std::string key = in.text(12);
            const uint8_t kind_byte = in.byte();
            const int kind = kind_byte < 200 ? kind_byte % 3 : kind_byte;
            sqlite3_bind_text(put, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(put, 2, kind);
            hs::PrefValue value;
            bool readable = false;
            switch (in.byte() % 5) {
                case 0: {
                    const auto v = static_cast<int64_t>(in.u64() >> (in.byte() % 64));
                    sqlite3_bind_int64(put, 3, v);
                    readable = (kind == 0 && v >= std::numeric_limits<int>::min() &&
                                v <= std::numeric_limits<int>::max()) || kind == 1;
                    if (kind == 0) value = static_cast<int>(v);
                    else value = static_cast<float>(static_cast<double>(v));
                    break;
                }
                case 1: {
                    const double v = std::bit_cast<double>(in.u64());
                    sqlite3_bind_double(put, 3, v);
                    readable = kind == 1;
                    value = v != v ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(v);
                    break;
                }
                case 2: {
                    const std::string v = in.text(40);
                    sqlite3_bind_text(put, 3, v.data(), int(v.size()), SQLITE_TRANSIENT);
                    readable = kind == 2;
                    value = v;
                    break;
                }
                case 3: {
                    const std::string v = in.text(40);
                    sqlite3_bind_blob(put, 3, v.data(), int(v.size()), SQLITE_TRANSIENT);
                    break;
                }
                default:
                    sqlite3_bind_null(put, 3);
                    readable = kind == 1;  // a NaN is stored as NULL
                    value = std::numeric_limits<float>::quiet_NaN();
                    break;
            }
            // A row the store cannot read hides the key's earlier rows (it replaced them, or it
            // is the last of them), so only a key whose last row is readable is expected back.
            if (sqlite3_step(put) == SQLITE_DONE && ours) {
                if (readable) expected[key] = value;
                else expected.erase(key);
            }
            sqlite3_reset(put);
            sqlite3_clear_bindings(put);
        }
        sqlite3_finalize(put);
        sqlite3_close(db);
    }
    // Patches to the finished file's pages: an offset within it and a byte to mix in.
    const int patches = in.byte() % 8;
    if (patches > 0) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        const auto length = static_cast<std::size_t>(fs::file_size(file, ec));
        for (int p = 0; p < patches && length > 0; ++p) {
            const std::size_t at = ((std::size_t(in.byte()) << 8) | in.byte()) * 7 % length;
            f.seekg(std::streamoff(at));
            char c = 0;
            f.read(&c, 1);
            f.seekp(std::streamoff(at));
            c = static_cast<char>(c ^ (in.byte() | 1));
            f.write(&c, 1);
        }
    }

    bool saved = false;
    {
        hs::Preferences prefs(file);
        std::size_t seen = 0;
        prefs.for_each([&](const std::string&, const hs::PrefValue&) { ++seen; });
        hs::fuzz::require(seen == prefs.size(), "for_each and size disagree");
        const bool readable_store = patches == 0 && shape < 5 && prefs.moved_aside().empty();
        if (readable_store)
            for (const auto& [key, value] : expected) {
                const hs::PrefValue* got = prefs.find(key);
                hs::fuzz::require(got && same(*got, value), "a readable row was not read with its last value");
            }
        prefs.set_int("GOLD", 1234);
        prefs.commit();
        saved = prefs.persistent() && !prefs.pending();
    }
    if (saved) {
        hs::Preferences again(file);
        hs::fuzz::require(again.get_int("GOLD") == 1234, "a committed write was lost");
    }
    return 0;
}
