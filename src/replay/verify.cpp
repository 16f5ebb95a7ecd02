/*
 * Judges a replay by playing it again from its own seed on a fresh headless engine. verify() first
 * refuses files that do not decode or come from another game version or other content, then drives
 * Playback frame by frame, and finally compares the outcome with the file's summary. Content is
 * identified by a hash over file names and bytes, cached per folder behind a mutex, since calls
 * may come from several threads. read_info serves callers that need just the header.
 */
#include "replay/verify.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>

#include "backends/headless/headless.h"
#include "platform/scenes.h"
#include "replay/format.h"
#include "replay/playback.h"
#include "replay/store.h"
#include "replay/ticker.h"

namespace fs = std::filesystem;

namespace replay {

namespace {

// What decides play: not the art or the sounds.
constexpr const char* kPlayContent[] = {"animators", "contact_layers.json", "levels", "scenes", "templates"};

uint64_t hash_content(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const char* part : kPlayContent) {
        const fs::path p = dir / part;
        if (fs::is_regular_file(p, ec)) files.push_back(p);
        else if (fs::is_directory(p, ec))
            for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    // Directory iteration has no fixed order, so the paths are sorted to give the same hash for
    // the same files.
    std::sort(files.begin(), files.end());
    uint64_t h = 0xcbf29ce484222325ULL;
    auto feed = [&h](const void* data, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ULL;
    };
    std::vector<std::byte> bytes;
    std::string error;
    for (const fs::path& f : files) {
        // Relative names keep the folder's own location out of the hash.
        const std::string rel = f.lexically_relative(dir).generic_string();
        // The extra byte is the string's terminating zero, which separates name from data: without
        // it "ab" holding "c" and "a" holding "bc" would feed the same bytes.
        feed(rel.data(), rel.size() + 1);
        if (read_file(f, bytes, error)) feed(bytes.data(), bytes.size());
        // read_file clears the buffer first, so a file that cannot be opened counts as size 0 and
        // not as the previous file's size.
        const uint64_t size = bytes.size();
        feed(&size, sizeof size);
    }
    return h;
}

std::string hex(uint64_t v) {
    // Sixteen hex digits and the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

}  // namespace

uint64_t content_hash(const fs::path& content_dir) {
    static std::mutex lock;
    static std::map<std::string, uint64_t> known;
    // Normalising lets "data/../content" and "content" share one entry. Entries last as long as
    // the process, so later changes to a folder are not noticed.
    const std::string key = fs::absolute(content_dir).lexically_normal().string();
    {
        std::lock_guard<std::mutex> g(lock);
        if (auto it = known.find(key); it != known.end()) return it->second;
    }
    // Hashed outside the lock so that other folders need not wait. Two threads may both hash a new
    // folder, and each then stores its result under the same key.
    const uint64_t h = hash_content(content_dir);
    std::lock_guard<std::mutex> g(lock);
    known[key] = h;
    return h;
}

bool read_info(std::span<const std::byte> file, ReplayInfo& out, std::string& error) {
    Replay rp;
    if (!decode(file, rp, error, true)) return false;
    const Header& h = rp.header;
    out.format = h.format;
    out.game_version = h.game_version;
    out.content_hash = h.content_hash;
    out.level = h.level;
    out.seed = h.seed;
    out.random_state = h.random_state;
    out.frames = h.frames;
    // A positive unscaled_delta takes precedence over the header's step.
    out.step = h.unscaled_delta > 0 ? h.unscaled_delta : h.step;
    out.claimed = h.summary;
    return true;
}

// `ok` becomes true only at the very end, so each early return is a refusal with its reason. Until
// playback finishes, `replayed` holds the header's level and "unfinished".
Verdict verify(std::span<const std::byte> file, const fs::path& content_dir) {
    Verdict v;
    Replay rp;
    std::string error;
    if (!decode(file, rp, error)) {
        v.reason = error;
        return v;
    }
    const Header& h = rp.header;
    v.replayed.level = h.level;
    v.replayed.result = "unfinished";
    if (h.game_version != kGameVersion) {
        v.reason = "recorded by " + h.game_version + ", this is " + kGameVersion + ": not played";
        return v;
    }
    const uint64_t here = content_hash(content_dir);
    if (h.content_hash != here) {
        v.reason = "recorded on other content (" + hex(h.content_hash) + ", this is " + hex(here) + "): not played";
        return v;
    }
    // Comes before the engine is made, so the component types are known when templates load.
    register_replay_types();
    hs::EngineConfig cfg;
    cfg.content_dir = content_dir.string();
    cfg.seed = h.seed;
    auto engine = hs::headless::make_engine(cfg);
    engine->scenes().load_templates();
    {
        Playback playback(*engine, rp);
        if (!playback.begin(error)) {
            v.reason = error;
            return v;
        }
        while (playback.before_frame() && !engine->quit_requested()) engine->frame(playback.step());
        v.replayed = playback.summary();
        v.desync_second = playback.desync_second();
        // Second 0 is a valid place to differ, so -1 stands for no desync.
        if (v.desync_second >= 0) {
            v.reason = "desync at second " + std::to_string(v.desync_second) + ": " + playback.desync();
            return v;
        }
    }
    // The summary is stored apart from the inputs, so it is checked separately: result, score and
    // wave must match exactly.
    const RunSummary& c = h.summary;
    if (c.result != v.replayed.result || c.score != v.replayed.score || c.wave != v.replayed.wave) {
        v.reason = "the file claims " + c.result + " with score " + std::to_string(c.score) + " at wave " +
                   std::to_string(c.wave) + "; the run played to " + v.replayed.result + " with score " +
                   std::to_string(v.replayed.score) + " at wave " + std::to_string(v.replayed.wave);
        return v;
    }
    v.ok = true;
    return v;
}

}  // namespace replay
