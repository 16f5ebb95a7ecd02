/*
 * Keeps replays on disk as a numbered series of recent runs plus one best run per level. store_run
 * encodes a run once, writes it to the series, prunes the series by number and then decides
 * whether the same bytes also replace the level's best. File names are the only index: the folder
 * is listed again whenever the series is needed, so no state is held between calls. Both kinds of
 * file are written through write_atomically.
 */
#include "replay/store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;

namespace replay {

namespace {

constexpr const char* kRecentPrefix = "run-";
constexpr const char* kExtension = ".hsr";

// The number of a recent run's file name, or -1.
long recent_number(const fs::path& p) {
    const std::string name = p.filename().string();
    const std::string prefix = kRecentPrefix;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        p.extension() != kExtension)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 12 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    return std::stol(digits);
}

// Sorted by number, highest first, so front() is the newest run. A folder that cannot be opened
// gives an empty list.
std::vector<std::pair<long, fs::path>> recent_files(const fs::path& dir) {
    std::vector<std::pair<long, fs::path>> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        long n = recent_number(it->path());
        if (n >= 0) out.emplace_back(n, it->path());
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first > b.first; });
    return out;
}

int rank(const std::string& result) { return result == "victory" ? 2 : result == "defeat" ? 1 : 0; }

}  // namespace

fs::path replays_dir(const fs::path& data_dir) { return data_dir / "replays"; }

// Equal result and score give false, so a tie does not count as beating. Levels are not compared;
// the caller must pass runs of the same one.
bool better(const RunSummary& a, const RunSummary& b) {
    if (rank(a.result) != rank(b.result)) return rank(a.result) > rank(b.result);
    return a.score > b.score;
}

bool write_atomically(const fs::path& path, const std::vector<std::byte>& bytes, std::string& error) {
    // The temporary file sits beside the target, which keeps the rename within one folder.
    const fs::path tmp = path.string() + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    // Flushing to disk comes before the rename, so that the final name is not given to data still
    // waiting in memory.
    if (ok) ::fsync(fileno(f));
    // errno is kept here because fclose may overwrite it.
    int saved = errno;
    // fclose stands first in the condition so that the file is closed even when the write failed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = "cannot write " + tmp.string() + ": " + std::strerror(saved ? saved : errno);
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot rename " + tmp.string() + ": " + ec.message();
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// The limit is tested before each block is added, so `out` never grows past it. On failure `out`
// may still hold the part read so far.
bool read_file(const fs::path& path, std::vector<std::byte>& out, std::string& error, std::size_t limit) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::byte buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > limit) {
            std::fclose(f);
            error = "larger than " + std::to_string(limit >> 20) + " MiB";
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) error = "cannot read it";
    return !bad;
}

std::string best_run_path(const fs::path& dir, const std::string& level) {
    const fs::path p = dir / ("best-" + level + kExtension);
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

std::vector<std::string> recent_runs(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& [n, p] : recent_files(dir)) out.push_back(p.string());
    return out;
}

// The returned path tells whether the run was saved: a failed write of the best copy sets `error`
// but still returns the path.
std::string store_run(const fs::path& dir, const Replay& run, const std::string& own_path, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return {};
    }
    const std::vector<std::byte> bytes = encode(run);
    fs::path path = own_path;
    std::vector<std::pair<long, fs::path>> recent = recent_files(dir);
    if (path.empty()) {
        // Numbering goes on from the highest number present, so gaps are not refilled: with runs 3
        // to 12 kept, the next is 13.
        const long next = recent.empty() ? 1 : recent.front().first + 1;
        path = dir / (kRecentPrefix + std::to_string(next) + kExtension);
    }
    if (!write_atomically(path, bytes, error)) return {};
    // The oldest beyond the last ten go.
    recent = recent_files(dir);
    for (std::size_t i = kRecentRuns; i < recent.size(); ++i) fs::remove(recent[i].second, ec);

    // The level's best, when this beats it (an unreadable best is beaten by anything).
    const fs::path best = dir / ("best-" + run.header.level + kExtension);
    bool replace = true;
    std::vector<std::byte> old;
    std::string ignored;
    Replay kept;
    // `replace` stays true unless the old best exists, reads and decodes. A kept best with the
    // same random_state and frame is overwritten without having to be beaten.
    if (fs::exists(best, ec) && read_file(best, old, ignored) && decode(old, kept, ignored, true))
        replace = better(run.header.summary, kept.header.summary) ||
                  (kept.header.random_state == run.header.random_state && kept.header.frame == run.header.frame);
    if (replace && !write_atomically(best, bytes, ignored)) error = ignored;  // the recent copy stands
    return path.string();
}

}  // namespace replay
