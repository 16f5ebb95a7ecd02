// The desktop sound backend on SDL2_mixer. Every engine channel borrows mixer channels as it
// plays: one for its clip, one per layered one-shot. Clips are converted once to the device's
// format (mono, 16-bit, 44.1 kHz) and again per pitch bucket when a pitch is asked for.
// Long clips (the music) are not held in memory: they play streamed from their cache file.
// When no sound device opens, the game says so once and mixes into SDL's dummy driver, so
// timing (is_playing) behaves the same as with sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_render.h"
#include "platform/string_map.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace hs::sdl {

class MixerAudio : public Audio {
public:
    // Mix levels. The mixer adds its channels together and saturates at full scale, so every
    // channel plays at kMixLevel of its volume, headroom for the music, the gun and a burst of
    // effects at once; and one engine channel layers at most kMaxLayered one-shots, the oldest
    // fading out over kLayerFadeMs for a new one (a chicken's fall masks the one before anyway).
    // A sound stopped or replaced mid-way fades out over the same time instead of clicking.
    static constexpr float kMixLevel = 0.55f;
    static constexpr int kMaxLayered = 3;
    static constexpr int kLayerFadeMs = 10;
    static constexpr int kMusicFadeInMs = 15;  // a track's start, so it does not step out of silence

    MixerAudio();
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    // True when a real sound device is open (not the dummy driver, not silent); false too
    // while it is still opening, in the first frames.
    bool audible() const { return !opener_.joinable() && audible_; }
    // Names every recipe of a sound folder at once and renders them on worker threads (or
    // reads them from `cache_dir`, where rendered clips are kept); poll() adds them as they
    // finish. Until its clip is ready a one-shot is skipped, and a looping play (music, the
    // gun) starts when the clip arrives if the channel still wants it.
    void load_folder_async(const std::string& sounds_dir, const std::string& cache_dir);
    // Adds the clips finished since the last call (main thread, once a frame).
    void poll();
    // Every clip of the folder has been added (or failed) and the device is open.
    bool loaded() const;
    // Start-up figures: clips rendered this run, read back from the cache, and streamed.
    int rendered() const { return rendered_; }
    int from_cache() const { return from_cache_; }
    int streamed() const { return streamed_; }

    int add_clip(std::string_view name, const AudioClipData& data) override;
    int clip_id(std::string_view name) const override;
    std::string_view clip_name(int clip) const override;
    int open_channel(std::string_view label) override;
    void close_channel(int channel) override;
    void play(int channel, int clip, bool loop) override;
    void play_one_shot(int channel, int clip) override;
    void stop(int channel) override;
    void set_mute(int channel, bool mute) override;
    void set_pitch(int channel, float pitch) override;
    void set_volume(int channel, float volume) override;
    bool is_playing(int channel) const override;
    int clip_of(int channel) const override;
    // One-shots the channel has sounding over its clip, not counting those fading out.
    int layered(int channel) const;
    void pause_all(bool paused) override;

private:
    struct Version {
        int bucket = 100;            // pitch in hundredths
        std::vector<int16_t> pcm;    // the device's channels at its rate
        Mix_Chunk* chunk = nullptr;  // points into pcm
        uint64_t used = 0;           // last use, for eviction
    };
    struct Clip {
        std::string name;
        std::vector<int16_t> samples;  // mono, as rendered
        int rate = 44100;
        bool loop = false;
        bool ready = true;        // false while its recipe is still being rendered
        std::string stream_file;  // a long clip played from its cache file, not held in memory
        std::size_t recipe = 0;   // its place in the render queue, to hurry it
        std::vector<Version> versions;
    };
    struct Channel {
        std::string label;
        bool open = false;
        int clip = -1;
        bool mute = false;
        float pitch = 1, volume = 1;
        int mix = -1;         // the mixer channel playing the clip, or -1
        uint64_t serial = 0;  // the start that put it there
        bool waiting = false;  // asked to loop a clip that is not ready yet
        bool loop = false;
    };
    // Who a mixer channel belongs to since its last start.
    struct Slot {
        int owner = -1;
        bool main = false;
        uint64_t serial = 0;
    };

    int add_pending(const std::string& name, bool loop, std::size_t recipe);
    bool start_stream(Channel& ch, int channel, const Clip& clip, bool loop);
    void stop_stream();
    bool open_device();
    // Takes over the device once its opening thread is done; false while it is still opening.
    bool take_device();
    Channel* channel_at(int channel);
    const Channel* channel_at(int channel) const;
    Mix_Chunk* chunk_for(Clip& clip, float pitch);
    void free_versions(Clip& clip);
    int free_slot();
    int start(Channel& ch, int channel, int clip, bool main, bool loop);
    void fade_out(int slot);
    int mix_volume(const Channel& ch) const;
    void apply_volume(int channel, const Channel& ch);

    std::thread opener_;  // opens the device; joined by take_device()
    std::atomic<bool> opened_{false};
    bool open_ok_ = false;  // written by the opener before opened_
    bool mixing_ = false;   // the mixer is open (real device or dummy driver)
    bool audible_ = false;
    int rate_ = 44100;
    int device_channels_ = 1;  // as the device was opened
    bool paused_ = false;
    uint64_t serial_ = 0;
    int next_slot_ = 0;
    std::vector<Clip> clips_;
    StringMap<int> clip_ids_;
    std::vector<Channel> channels_;
    std::vector<Slot> slots_;

    std::unique_ptr<AudioRenderQueue> queue_;
    std::vector<AudioRenderQueue::Finished> finished_;  // reused by poll()
    int rendered_ = 0, from_cache_ = 0, streamed_ = 0;
    // The one clip streamed from its file at a time (the music), and the channel it is for.
    Mix_Music* music_ = nullptr;
    int music_owner_ = -1;
};

}  // namespace hs::sdl
