/*
 * Turns a folder of sound recipes into clips, reading each from a cache file when one fits and
 * otherwise rendering it and writing that file. The constructor lists the recipes and fixes their
 * order. Workers, finish_now or finish_next then claim indices through next, build clips without
 * holding the lock and collect them in finished_, from which the caller takes them. The mutex
 * guards the order, the two counters and the finished list, while the recipes stay unchanged after
 * construction and are read without it. Once the last clip is finished, outdated cache files are
 * cleared.
 */
#include "platform/audio_render.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace hs {

namespace fs = std::filesystem;

namespace {

// Bump when the stored file changes; a synthesiser change bumps kSynthVersion instead.
constexpr std::string_view kFormat = "henstorm-wav-1";

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
// The top byte is widened before its shift because a byte of 0x80 or more moved up by 24 would not
// fit a signed int.
uint32_t get_u32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t get_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The file name of a clip in the cache: its recipe's file stem, then the key.
std::string cache_name(const std::string& stem, uint64_t key) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, key);
    return stem + "-" + hex + ".wav";
}

}  // namespace

uint64_t recipe_key(std::string_view text, int sample_rate) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](std::string_view s) {
        // Reading through unsigned char keeps bytes above 0x7f from being sign-extended, which
        // would flip the upper bits of the hash on platforms where char is signed.
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
    };
    mix(kFormat);
    mix(kSynthVersion);
    mix(std::to_string(sample_rate));
    // The separator keeps rate and text apart: without it, rate 4410 with text "0x" would hash the
    // same as rate 44100 with text "x".
    mix("|");
    mix(text);
    return h;
}

bool write_wav(const std::string& path, const AudioClipData& clip) {
    const uint32_t bytes = static_cast<uint32_t>(clip.samples.size() * sizeof(int16_t));
    std::string head;
    head += "RIFF";
    // The RIFF size counts everything after its own first 8 bytes, so the 44-byte header adds 36.
    // For 1000 samples, bytes is 2000, this field is 2036 and the file is 2044 bytes long.
    put_u32(head, 36 + bytes);
    head += "WAVEfmt ";
    put_u32(head, 16);
    put_u16(head, 1);  // PCM
    put_u16(head, 1);  // mono
    put_u32(head, static_cast<uint32_t>(clip.sample_rate));
    // Bytes per second: one channel of two-byte samples, so 44100 Hz gives 88200. The next two
    // fields are the bytes per sample frame and the bits per sample.
    put_u32(head, static_cast<uint32_t>(clip.sample_rate) * 2);
    put_u16(head, 2);
    put_u16(head, 16);
    head += "data";
    put_u32(head, bytes);
    // Written beside the final name and renamed, so a reader never sees half a file.
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        // Samples are stored little-endian, as WAV wants; this is a little-endian build.
        out.write(reinterpret_cast<const char*>(clip.samples.data()), static_cast<std::streamsize>(bytes));
        // A failed write leaves the stream in a failed state, so this one test covers both writes
        // as well as the flush. The stream is closed before the removal because some platforms
        // refuse to delete an open file.
        if (!out.flush()) {
            out.close();
            std::error_code ec;
            fs::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

bool read_wav(const std::string& path, AudioClipData& clip) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    unsigned char h[44];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    // Accepts just the layout write_wav produces: a 16-byte format block, PCM, mono, 16 bits, with
    // the data block directly behind it. A WAV with extra blocks before the data is refused even
    // if other players can read it.
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || get_u32(h + 16) != 16 ||
        get_u16(h + 20) != 1 || get_u16(h + 22) != 1 || get_u16(h + 34) != 16 || std::memcmp(h + 36, "data", 4) != 0)
        return false;
    const uint32_t rate = get_u32(h + 24), bytes = get_u32(h + 40);
    if (rate < 8000 || rate > 192000 || bytes % 2 != 0 || bytes == 0) return false;
    std::error_code ec;
    if (fs::file_size(path, ec) != 44u + bytes || ec) return false;  // cut short or padded: not ours
    // Samples go into a local vector first, so a failed read leaves the caller's clip untouched.
    std::vector<int16_t> samples(bytes / 2);
    if (!in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(bytes))) return false;
    clip.sample_rate = static_cast<int>(rate);
    clip.samples = std::move(samples);
    return true;
}

AudioRenderQueue::AudioRenderQueue(const std::string& sounds_dir, std::string cache_dir, int sample_rate)
    : cache_dir_(std::move(cache_dir)), rate_(sample_rate) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(sounds_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    if (ec) HS_WARN("sounds: cannot read folder %s: %s", sounds_dir.c_str(), ec.message().c_str());
    // Directory order is unspecified; sorting gives each recipe the same index on every launch
    // with the same files.
    std::sort(files.begin(), files.end());
    if (!cache_dir_.empty()) {
        fs::create_directories(cache_dir_, ec);
        if (ec) {
            HS_WARN("sounds: cannot make the cache folder %s (%s); sounds are rendered every launch",
                    cache_dir_.c_str(), ec.message().c_str());
            // An empty folder name switches caching off: every recipe then keeps an empty cache
            // path, which from_cache and rendered test for.
            cache_dir_.clear();
        }
    }
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Recipe r;
        r.file = path.filename().string();
        r.text = std::move(text).str();
        // The name, loop and length are read here so the clip can be named before it exists;
        // a recipe without them still renders, and the synthesiser reports what is wrong.
        nlohmann::json j = nlohmann::json::parse(r.text, nullptr, false);
        // Text that does not parse yields a discarded value, not an exception, and fails this
        // test. The recipe then keeps an empty name and length 0, which puts it among the first to
        // render.
        if (j.is_object()) {
            if (auto n = j.find("name"); n != j.end() && n->is_string()) r.name = n->get<std::string>();
            if (auto l = j.find("loop"); l != j.end() && l->is_boolean()) r.loop = l->get<bool>();
            if (auto l = j.find("length"); l != j.end() && l->is_number()) r.length = l->get<double>();
        }
        if (!cache_dir_.empty())
            r.cache = (fs::path(cache_dir_) / cache_name(path.stem().string(), recipe_key(r.text, rate_))).string();
        recipes_.push_back(std::move(r));
    }
    order_.resize(recipes_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // Sorts indices, not recipes, so indices held by callers stay valid. Lengths 3, 0.5 and 0.5
    // give the order 1, 2, 0, with equal lengths staying in file order.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return recipes_[a].length < recipes_[b].length; });
}

AudioRenderQueue::~AudioRenderQueue() {
    stop_ = true;
    // Destroying a thread that is still joinable ends the program, so each is joined. A worker
    // sees stop_ only in next, so this waits for the clips being made.
    for (std::thread& t : workers_) t.join();
}

void AudioRenderQueue::start(int threads) {
    if (!workers_.empty()) return;
    threads = std::clamp(threads, 1, 8);
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

void AudioRenderQueue::hurry(std::size_t index) {
    std::lock_guard lock(mutex_);
    auto at = std::find(order_.begin() + static_cast<std::ptrdiff_t>(begun_), order_.end(), index);
    // Entries before begun_ are already claimed and must not move. With order 4 2 7 5 and one
    // begun, hurrying 7 gives 4 7 2 5; an index already begun is not found and nothing changes.
    if (at != order_.end()) std::rotate(order_.begin() + static_cast<std::ptrdiff_t>(begun_), at, at + 1);
}

bool AudioRenderQueue::next(std::size_t& index) {
    std::lock_guard lock(mutex_);
    if (stop_ || begun_ == order_.size()) return false;
    // Claiming under the lock hands each index to one caller only, so no recipe is rendered twice.
    index = order_[begun_++];
    return true;
}

void AudioRenderQueue::work() {
    std::size_t index;
    while (next(index)) {
        Finished f = make(index);
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(f));
        // Clips handed out plus clips waiting make up all that are finished: with 10 recipes, 7
        // taken and 3 waiting is the end. The push and the test share one lock, so two workers
        // cannot both see the total reached.
        const bool last = taken_ + finished_.size() == recipes_.size();
        if (last) remove_stale_files();
    }
}

// A clip read back from the cache, if it is there and whole. A long clip found in the cache
// comes back without its samples, to be streamed from the file.
bool AudioRenderQueue::from_cache(std::size_t index, Finished& f) const {
    const Recipe& r = recipes_[index];
    f.index = index;
    // Workers read stream_seconds_ without the lock, so it has to be set before start.
    const bool stream = stream_seconds_ > 0 && r.length >= stream_seconds_;
    std::error_code ec;
    // A missing file is the normal first-launch case and returns quietly; the warning below is for
    // a file that exists but does not pass.
    if (r.cache.empty() || !fs::is_regular_file(r.cache, ec)) return false;
    if (stream) {
        // Streamed clips are checked for their header and size only.
        std::ifstream in(r.cache, std::ios::binary);
        unsigned char h[44];
        if (in.read(reinterpret_cast<char*>(h), sizeof h) && std::memcmp(h, "RIFF", 4) == 0 &&
            fs::file_size(r.cache, ec) == 44u + get_u32(h + 40)) {
            f.cached = true;
            f.clip.sample_rate = static_cast<int>(get_u32(h + 24));
        }
    } else if (read_wav(r.cache, f.clip)) {
        f.cached = true;
    }
    if (f.cached) {
        // The WAV holds only the rate and samples, so name, loop and length come from the recipe.
        f.clip.name = r.name;
        f.clip.loop = r.loop;
        f.clip.length = r.length;
        return true;
    }
    HS_WARN("sounds: %s is damaged; rendering it again", r.cache.c_str());
    return false;
}

// A clip just rendered: written to the cache, and let go of when it is to be streamed from there.
void AudioRenderQueue::rendered(std::size_t index, SynthResult s, Finished& f) const {
    const Recipe& r = recipes_[index];
    f.index = index;
    f.rendered = true;
    if (!s.clip) {
        f.error = s.error;
        return;
    }
    f.clip = std::move(*s.clip);
    if (!r.cache.empty()) {
        f.cached = write_wav(r.cache, f.clip);
        if (!f.cached) HS_WARN("sounds: cannot write %s", r.cache.c_str());
    }
    // Samples are dropped only when the write reported success, since otherwise they are the only
    // copy. Clearing alone keeps the memory allocated, hence the shrink request.
    if (stream_seconds_ > 0 && r.length >= stream_seconds_ && f.cached) {
        f.clip.samples.clear();
        f.clip.samples.shrink_to_fit();
    }
}

// One clip: read back from the cache, or rendered and written there.
AudioRenderQueue::Finished AudioRenderQueue::make(std::size_t index) {
    Finished f;
    if (!from_cache(index, f)) {
        f = Finished{};
        rendered(index, render_recipe(recipes_[index].text, recipes_[index].file, rate_), f);
    }
    return f;
}

// Cache files of these recipes under an older key (the recipe changed) are removed.
void AudioRenderQueue::remove_stale_files() const {
    if (cache_dir_.empty()) return;
    std::vector<std::string> keep;
    for (const Recipe& r : recipes_) keep.push_back(fs::path(r.cache).filename().string());
    std::error_code ec;
    for (auto it = fs::directory_iterator(cache_dir_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        // Only names this queue makes: a recipe's stem, a dash, 16 hex digits, ".wav".
        for (const Recipe& r : recipes_) {
            const std::string stem = fs::path(r.file).stem().string();
            // The 21 characters are the dash, 16 digits and ".wav", so for stem "pop" a name must
            // be 24 long. Files of a recipe no longer in the folder match no stem and stay.
            if (name.size() == stem.size() + 21 && name.compare(0, stem.size() + 1, stem + "-") == 0 &&
                name.compare(name.size() - 4, 4, ".wav") == 0) {
                std::error_code rm;
                fs::remove(it->path(), rm);
                break;
            }
        }
    }
}

void AudioRenderQueue::take_finished(std::vector<Finished>& out) {
    out.clear();
    std::lock_guard lock(mutex_);
    if (finished_.empty()) return;
    // The swap also hands the caller's emptied storage back for the next clips, and keeps the time
    // under the lock short.
    out.swap(finished_);
    taken_ += out.size();
}

void AudioRenderQueue::finish_now(std::vector<Finished>& out) {
    std::size_t index;
    while (next(index)) {
        Finished f = make(index);
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(f));
    }
    // This thread has run out of recipes, but workers may still be making theirs; joining first
    // lets the final take include those clips.
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    remove_stale_files();
    take_finished(out);
}

bool AudioRenderQueue::finish_next(std::vector<Finished>& out) {
    bool worked = false;
    if (!job_) {
        std::size_t index;
        if (next(index)) {
            worked = true;
            Finished f;
            if (from_cache(index, f)) {
                std::lock_guard lock(mutex_);
                finished_.push_back(std::move(f));
            } else {
                // A job stays in place across calls until its synthesis ends, and no other recipe
                // is claimed meanwhile, so a hurried one waits for it.
                job_ = std::make_unique<Job>(Job{index, SynthJob(recipes_[index].text, recipes_[index].file, rate_)});
            }
        }
    }
    if (job_) {
        worked = true;
        if (job_->synth.step(kSliceVoiceSamples)) {
            Finished f;
            rendered(job_->index, job_->synth.take(), f);
            job_.reset();
            // This lock ends with its block; the mutex is not recursive, so holding it into the
            // lock below would deadlock.
            std::lock_guard lock(mutex_);
            finished_.push_back(std::move(f));
        }
    }
    std::lock_guard lock(mutex_);
    // Decided before the list is emptied. The emptiness test keeps later calls, when everything is
    // already taken, from scanning the cache folder again.
    const bool last = !finished_.empty() && taken_ + finished_.size() == recipes_.size();
    // Appends to out without clearing it, unlike take_finished, so the caller empties it between
    // calls.
    for (Finished& f : finished_) out.push_back(std::move(f));
    taken_ += finished_.size();
    finished_.clear();
    if (last) remove_stale_files();
    return worked;
}

}  // namespace hs
