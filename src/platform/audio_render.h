// Renders the sound recipes of a folder on worker threads, so the game draws its first frame
// without waiting for them. Every rendered clip is kept in a cache folder as a WAV file named
// by its recipe's content (and the sample rate), so a later launch reads it back and renders
// nothing; a changed recipe gets a new name and the old file is removed.
//
//     AudioRenderQueue q(sounds_dir, cache_dir, 44100);
//     for (auto& r : q.recipes()) audio.add_pending(r.name, ...);  // names known at once
//     q.start(2);
//     ... every frame: q.take_finished(done); for (auto& f : done) audio.add_clip(...);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/synth.h"

namespace hs {

// 64-bit FNV-1a of the recipe text and the rate: the cache key. The format version goes in
// too, so a change to what is stored (or to the synthesiser's output) can retire old files.
uint64_t recipe_key(std::string_view recipe_text, int sample_rate);

// A cache file: a plain mono 16-bit WAV that any player (and the mixer's streaming) can read.
bool write_wav(const std::string& path, const AudioClipData& clip);
// Reads a file written by write_wav; false (and nothing read) for anything else.
bool read_wav(const std::string& path, AudioClipData& clip);

class AudioRenderQueue {
public:
    struct Recipe {
        std::string file;  // file name in the sounds folder
        std::string name;  // the clip's name, from the recipe
        bool loop = false;
        double length = 0;     // seconds, as the recipe declares
        std::string cache;     // the cache file for this content, empty without a cache folder
        std::string text;      // the recipe, until rendered
    };
    struct Finished {
        std::size_t index = 0;  // into recipes()
        AudioClipData clip;     // the samples; empty for a clip left in its cache file (below)
        bool cached = false;    // the cache file holds the clip (read back or written now)
        bool rendered = false;  // made from the recipe on this run (not read from the cache)
        std::string error;      // a recipe that failed: nothing to play
    };

    // Lists the folder's recipes (their names are known at once); renders nothing yet. An
    // empty cache folder, or one that cannot be made, renders every time.
    AudioRenderQueue(const std::string& sounds_dir, std::string cache_dir, int sample_rate);
    // Stops the workers after the clips in hand.
    ~AudioRenderQueue();
    AudioRenderQueue(const AudioRenderQueue&) = delete;
    AudioRenderQueue& operator=(const AudioRenderQueue&) = delete;

    const std::vector<Recipe>& recipes() const { return recipes_; }
    // Clips at least `stream_seconds` long that are found in (or written to) the cache come
    // back without samples: the player streams them from the file. 0 keeps every clip whole.
    void set_stream_seconds(double seconds) { stream_seconds_ = seconds; }
    // Starts the workers: short clips first, so effects are ready soonest.
    void start(int threads);
    // Moves a recipe ahead of the others not yet begun (a sound asked for before it is ready).
    void hurry(std::size_t index);
    // Clips finished since the last call, in the order they finished (main thread).
    void take_finished(std::vector<Finished>& out);
    // Every recipe finished and taken.
    bool done() const { return taken_ == recipes_.size(); }
    // Renders and takes everything now, on this thread (tools, tests).
    void finish_now(std::vector<Finished>& out);
    // Renders the next slice of work now, on this thread (a clip read from the cache, or about
    // kSliceVoiceSamples of a clip's voices), and adds what is finished to out: a platform
    // without threads spreads the clips over its frames, a long one over several. False, with
    // nothing done, once none is left.
    bool finish_next(std::vector<Finished>& out);
    static constexpr double kSliceVoiceSamples = 16384;

private:
    // The clip finish_next is rendering a slice at a time.
    struct Job {
        std::size_t index;
        SynthJob synth;
    };

    void work();
    bool next(std::size_t& index);
    Finished make(std::size_t index);
    bool from_cache(std::size_t index, Finished& f) const;
    void rendered(std::size_t index, SynthResult s, Finished& f) const;
    void remove_stale_files() const;

    std::vector<Recipe> recipes_;
    std::string cache_dir_;
    int rate_;
    double stream_seconds_ = 0;
    std::vector<std::size_t> order_;  // the order to render in; hurried ones move to the front
    std::size_t begun_ = 0;           // entries of order_ taken by a worker
    std::size_t taken_ = 0;           // finished clips handed out
    std::vector<Finished> finished_;
    std::vector<std::thread> workers_;
    std::unique_ptr<Job> job_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
};

}  // namespace hs
