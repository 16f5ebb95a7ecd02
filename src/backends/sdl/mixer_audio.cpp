#include "backends/sdl/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "backends/sdl/resample.h"
#include "platform/log.h"
#include "platform/synth.h"

namespace hs::sdl {

namespace {
constexpr int kDeviceRate = 44100;
constexpr int kFirstSlots = 32;
constexpr int kMaxSlots = 128;
constexpr std::size_t kMaxVersions = 6;   // pitch buckets kept per clip (a chicken's random pitch)
constexpr double kStreamSeconds = 8;      // clips this long play from their file
#ifdef __EMSCRIPTEN__
constexpr Uint64 kRenderMsPerFrame = 6;   // the browser's clips rendered per frame, at least one
#endif
}  // namespace

// Opening the device takes a tenth of a second or more (longer when it fails and falls back),
// so it opens on a thread of its own while the first frames draw. No mixer call is made on
// the game's thread until poll() has taken the device over.
MixerAudio::MixerAudio() {
    auto open = [this] {
        const bool ok = open_device();
        if (ok) {
            slots_.resize(static_cast<std::size_t>(Mix_AllocateChannels(kFirstSlots)));
            int freq = 0, channels = 0;
            Uint16 format = 0;
            if (Mix_QuerySpec(&freq, &format, &channels)) {
                rate_ = freq;
                device_channels_ = channels;
            }
        }
        open_ok_ = ok;
    };
#ifdef __EMSCRIPTEN__
    // The browser build has no threads; its audio opens at once (sound starts on the first touch).
    open();
    mixing_ = open_ok_;
    opened_ = true;
#else
    opener_ = std::thread([this, open] {
        open();
        SDL_TLSCleanup();  // SDL frees its per-thread data (the error text) only on its own threads
        opened_ = true;
    });
#endif
}

bool MixerAudio::take_device() {
    if (!opener_.joinable()) return true;
    if (!opened_) return false;
    opener_.join();
    mixing_ = open_ok_;
    // Loops asked for while the device was opening start now.
    for (int k = 0; k < static_cast<int>(channels_.size()); ++k) {
        Channel& ch = channels_[static_cast<std::size_t>(k)];
        if (ch.open && ch.waiting && ch.clip >= 0 && clips_[static_cast<std::size_t>(ch.clip)].ready)
            play(k, ch.clip, ch.loop);
    }
    return true;
}

MixerAudio::~MixerAudio() {
    if (opener_.joinable()) {
        opener_.join();
        mixing_ = open_ok_;
    }
    queue_.reset();  // the workers stop before the clips go
    if (mixing_) Mix_HaltChannel(-1);
    stop_stream();
    for (Clip& c : clips_) free_versions(c);
    if (mixing_) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// A real device first; failing that, one warning and the dummy driver, which mixes into
// nothing at the same pace. Only if even that fails does the game run with no mixer at all.
bool MixerAudio::open_device() {
    auto try_open = [] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        // Mono: every sound is mono and centred, and each clip's buffers take half the memory.
        if (Mix_OpenAudioDevice(kDeviceRate, AUDIO_S16SYS, 1, 1024, nullptr, 0) == 0) return true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    };
    if (try_open()) {
        const char* driver = SDL_GetCurrentAudioDriver();
        audible_ = driver && SDL_strcasecmp(driver, "dummy") != 0 && SDL_strcasecmp(driver, "disk") != 0;
        HS_INFO("sound: %s", driver ? driver : "?");
        return true;
    }
    HS_WARN("no sound device could be opened (%s); the game runs silent", SDL_GetError());
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (try_open()) return true;
    HS_WARN("the silent audio driver failed too (%s); sounds are skipped", SDL_GetError());
    return false;
}

void MixerAudio::load_folder_async(const std::string& sounds_dir, const std::string& cache_dir) {
    queue_ = std::make_unique<AudioRenderQueue>(sounds_dir, cache_dir, kDeviceRate);
    queue_->set_stream_seconds(kStreamSeconds);
    const auto& recipes = queue_->recipes();
    for (std::size_t i = 0; i < recipes.size(); ++i)
        if (!recipes[i].name.empty()) add_pending(recipes[i].name, recipes[i].loop, i);
    // Two workers leave the other cores to the game and the driver; the music, the longest
    // to render, comes last.
#ifndef __EMSCRIPTEN__
    queue_->start(2);
#endif
}

bool MixerAudio::loaded() const { return (!queue_ || queue_->done()) && !opener_.joinable(); }

int MixerAudio::add_pending(const std::string& name, bool loop, std::size_t recipe) {
    if (clip_ids_.count(name)) return clip_ids_.find(name)->second;
    int id = static_cast<int>(clips_.size());
    Clip& c = clips_.emplace_back();
    c.name = name;
    c.loop = loop;
    c.ready = false;
    c.recipe = recipe;
    clip_ids_.emplace(name, id);
    return id;
}

void MixerAudio::poll() {
    take_device();
    if (!queue_ || queue_->done()) return;
#ifdef __EMSCRIPTEN__
    // No worker threads in the browser: the clips are rendered on the game's thread, a few
    // milliseconds' worth a frame (the shortest first, a clip asked for ahead of its turn),
    // so the first frame does not wait for all of them and the screen keeps drawing.
    const Uint64 until = SDL_GetTicks64() + kRenderMsPerFrame;
    finished_.clear();
    while (queue_->finish_next(finished_) && SDL_GetTicks64() < until) {
    }
#else
    queue_->take_finished(finished_);
#endif
    for (AudioRenderQueue::Finished& f : finished_) {
        const AudioRenderQueue::Recipe& r = queue_->recipes()[f.index];
        if (!f.error.empty()) {
            HS_WARN("sounds: %s", f.error.c_str());
            continue;
        }
        rendered_ += f.rendered;
        from_cache_ += !f.rendered;
        int id;
        if (f.clip.samples.empty() && f.cached) {
            // Streamed from its file: nothing held but the file's name.
            id = add_pending(f.clip.name, f.clip.loop, f.index);
            Clip& c = clips_[static_cast<std::size_t>(id)];
            c.stream_file = r.cache;
            c.rate = f.clip.sample_rate;
            c.ready = true;
            ++streamed_;
        } else {
            id = add_clip(f.clip.name, f.clip);
        }
        if (id < 0) continue;
        // Channels that asked to loop this clip before it was ready start it now.
        for (int k = 0; k < static_cast<int>(channels_.size()); ++k) {
            Channel& ch = channels_[static_cast<std::size_t>(k)];
            if (ch.open && ch.waiting && ch.clip == id) play(k, id, ch.loop);
        }
    }
    if (queue_->done())
        HS_INFO("sounds: %d clips, %d rendered, %d read from the cache, %d streamed", static_cast<int>(clips_.size()),
                rendered_, from_cache_, streamed_);
}

// The music: one clip at a time streamed from its cache file through the mixer's music player.
bool MixerAudio::start_stream(Channel& ch, int channel, const Clip& clip, bool loop) {
    stop_stream();
    music_ = Mix_LoadMUS(clip.stream_file.c_str());
    if (!music_) {
        HS_WARN("sounds: cannot stream %s: %s", clip.stream_file.c_str(), Mix_GetError());
        return false;
    }
    Mix_VolumeMusic(mix_volume(ch));
    // A short fade in: a loop's first sample carries on from its last, not from silence.
    if (Mix_FadeInMusic(music_, loop ? -1 : 0, kMusicFadeInMs) < 0) {
        stop_stream();
        return false;
    }
    if (paused_) Mix_PauseMusic();
    music_owner_ = channel;
    return true;
}

void MixerAudio::stop_stream() {
    if (!music_) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
    music_owner_ = -1;
}

int MixerAudio::add_clip(std::string_view name, const AudioClipData& data) {
    if (data.samples.empty() || data.sample_rate <= 0) return -1;
    int id;
    auto it = clip_ids_.find(name);
    if (it != clip_ids_.end()) {
        id = it->second;
        free_versions(clips_[static_cast<std::size_t>(id)]);
    } else {
        id = static_cast<int>(clips_.size());
        clips_.emplace_back();
        clip_ids_.emplace(std::string(name), id);
    }
    Clip& c = clips_[static_cast<std::size_t>(id)];
    c.name.assign(name);
    c.samples = data.samples;
    c.rate = data.sample_rate;
    c.loop = data.loop;
    c.ready = true;
    c.stream_file.clear();
    chunk_for(c, 1.0f);  // the usual pitch is ready before the first play
    return id;
}

int MixerAudio::clip_id(std::string_view name) const {
    auto it = clip_ids_.find(name);
    return it == clip_ids_.end() ? -1 : it->second;
}

std::string_view MixerAudio::clip_name(int clip) const {
    if (clip < 0 || clip >= static_cast<int>(clips_.size())) return {};
    return clips_[static_cast<std::size_t>(clip)].name;
}

// The converted buffer for a pitch bucket, made on first use. Old buckets that no mixer
// channel plays are dropped once a clip has too many.
Mix_Chunk* MixerAudio::chunk_for(Clip& clip, float pitch) {
    if (!mixing_) return nullptr;
    int bucket = pitch_bucket(pitch);
    ++serial_;
    for (Version& v : clip.versions) {
        if (v.bucket == bucket) {
            v.used = serial_;
            return v.chunk;
        }
    }
    if (clip.versions.size() >= kMaxVersions) {
        auto playing = [&](Mix_Chunk* chunk) {
            for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
                if (Mix_Playing(i) && Mix_GetChunk(i) == chunk) return true;
            return false;
        };
        auto oldest = clip.versions.end();
        for (auto it = clip.versions.begin(); it != clip.versions.end(); ++it)
            if (it->bucket != 100 && !playing(it->chunk) &&
                (oldest == clip.versions.end() || it->used < oldest->used))
                oldest = it;
        if (oldest != clip.versions.end()) {
            Mix_FreeChunk(oldest->chunk);
            clip.versions.erase(oldest);
        }
    }
    Version v;
    v.bucket = bucket;
    v.used = serial_;
    to_device(clip.samples, clip.rate, rate_, bucket / 100.0f, clip.loop, device_channels_, v.pcm);
    v.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(v.pcm.data()),
                                static_cast<Uint32>(v.pcm.size() * sizeof(int16_t)));
    if (!v.chunk) return nullptr;
    clip.versions.push_back(std::move(v));  // the vector's heap buffer moves with it
    return clip.versions.back().chunk;
}

void MixerAudio::free_versions(Clip& clip) {
    for (Version& v : clip.versions) {
        if (mixing_) {
            for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
                if (Mix_GetChunk(i) == v.chunk) Mix_HaltChannel(i);
        }
        Mix_FreeChunk(v.chunk);
    }
    clip.versions.clear();
}

int MixerAudio::open_channel(std::string_view label) {
    Channel ch;
    ch.label.assign(label);
    ch.open = true;
    channels_.push_back(std::move(ch));
    return static_cast<int>(channels_.size()) - 1;
}

void MixerAudio::close_channel(int channel) {
    if (Channel* ch = channel_at(channel)) {
        stop(channel);
        ch->waiting = false;
        ch->open = false;
        ch->label.clear();
        ch->label.shrink_to_fit();
    }
}

MixerAudio::Channel* MixerAudio::channel_at(int channel) {
    if (channel < 0 || channel >= static_cast<int>(channels_.size())) return nullptr;
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    return ch.open ? &ch : nullptr;
}

const MixerAudio::Channel* MixerAudio::channel_at(int channel) const {
    return const_cast<MixerAudio*>(this)->channel_at(channel);
}

// A mixer channel that is not sounding (a paused one counts as sounding). More are
// allocated up to a limit; past it the oldest one-shot gives way.
int MixerAudio::free_slot() {
    int n = static_cast<int>(slots_.size());
    for (int k = 0; k < n; ++k) {
        int i = (next_slot_ + k) % n;
        if (!Mix_Playing(i)) {
            next_slot_ = (i + 1) % n;
            return i;
        }
    }
    if (n < kMaxSlots) {
        slots_.resize(static_cast<std::size_t>(Mix_AllocateChannels(std::min(n * 2, kMaxSlots))));
        return n < static_cast<int>(slots_.size()) ? n : -1;
    }
    int oldest = -1;
    for (int i = 0; i < n; ++i)
        if (!slots_[static_cast<std::size_t>(i)].main &&
            (oldest < 0 ||
             slots_[static_cast<std::size_t>(i)].serial < slots_[static_cast<std::size_t>(oldest)].serial))
            oldest = i;
    if (oldest >= 0) Mix_HaltChannel(oldest);
    return oldest;
}

// A sound stopped mid-way would step from its level to silence, a click: it fades out instead.
// A paused one is silent already and is halted.
void MixerAudio::fade_out(int slot) {
    if (paused_)
        Mix_HaltChannel(slot);
    else
        Mix_FadeOutChannel(slot, kLayerFadeMs);
}

int MixerAudio::mix_volume(const Channel& ch) const {
    if (ch.mute) return 0;
    return static_cast<int>(std::lround(std::clamp(ch.volume, 0.0f, 1.0f) * kMixLevel * MIX_MAX_VOLUME));
}

// Starts a clip on a free mixer channel at the engine channel's pitch and volume.
int MixerAudio::start(Channel& ch, int channel, int clip, bool main, bool loop) {
    if (!mixing_ || clip < 0 || clip >= static_cast<int>(clips_.size())) return -1;
    Clip& c = clips_[static_cast<std::size_t>(clip)];
    if (!c.ready || !c.stream_file.empty()) return -1;
    Mix_Chunk* chunk = chunk_for(c, ch.pitch);
    if (!chunk) return -1;
    int slot = free_slot();
    if (slot < 0) return -1;
    Mix_Volume(slot, mix_volume(ch));
    if (Mix_PlayChannel(slot, chunk, loop ? -1 : 0) < 0) return -1;
    if (paused_) Mix_Pause(slot);
    slots_[static_cast<std::size_t>(slot)] = {channel, main, ++serial_};
    return slot;
}

void MixerAudio::play(int channel, int clip, bool loop) {
    Channel* ch = channel_at(channel);
    if (!ch) return;
    if (ch->mix >= 0 && slots_[static_cast<std::size_t>(ch->mix)].serial == ch->serial) fade_out(ch->mix);
    if (music_owner_ == channel) stop_stream();
    ch->clip = clip;
    ch->mix = -1;
    ch->serial = 0;
    ch->loop = loop;
    ch->waiting = false;
    if (clip < 0 || clip >= static_cast<int>(clips_.size())) return;
    Clip& c = clips_[static_cast<std::size_t>(clip)];
    if (!c.ready || opener_.joinable()) {
        // Not rendered yet (or the device still opening): a loop starts when it is (poll),
        // a single play is skipped.
        ch->waiting = loop;
        if (queue_ && !c.ready) queue_->hurry(c.recipe);
        return;
    }
    if (!c.stream_file.empty()) {
        if (mixing_) start_stream(*ch, channel, c, loop);
        return;
    }
    ch->mix = start(*ch, channel, clip, true, loop);
    ch->serial = ch->mix >= 0 ? slots_[static_cast<std::size_t>(ch->mix)].serial : 0;
}

void MixerAudio::play_one_shot(int channel, int clip) {
    Channel* ch = channel_at(channel);
    if (!ch || clip < 0 || clip >= static_cast<int>(clips_.size())) return;
    Clip& c = clips_[static_cast<std::size_t>(clip)];
    if (!c.ready) {
        if (queue_) queue_->hurry(c.recipe);  // skipped this time; ready sooner for the next
        return;
    }
    // At the layering limit the oldest one-shot fades out (a halt would click) for the new one.
    if (mixing_) {
        int oldest = -1, layered = 0;
        for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
            const Slot& s = slots_[static_cast<std::size_t>(i)];
            if (s.owner != channel || s.main || !Mix_Playing(i) || Mix_FadingChannel(i) == MIX_FADING_OUT)
                continue;
            ++layered;
            if (oldest < 0 || s.serial < slots_[static_cast<std::size_t>(oldest)].serial) oldest = i;
        }
        if (layered >= kMaxLayered && oldest >= 0) Mix_FadeOutChannel(oldest, kLayerFadeMs);
    }
    start(*ch, channel, clip, false, false);
}

int MixerAudio::layered(int channel) const {
    if (!mixing_ || !channel_at(channel)) return 0;
    int n = 0;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        const Slot& s = slots_[static_cast<std::size_t>(i)];
        n += s.owner == channel && !s.main && Mix_Playing(i) && Mix_FadingChannel(i) != MIX_FADING_OUT;
    }
    return n;
}

void MixerAudio::stop(int channel) {
    Channel* ch = channel_at(channel);
    if (!ch) return;
    ch->waiting = false;
    if (!mixing_) return;
    if (music_owner_ == channel) stop_stream();
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        if (s.owner == channel && Mix_Playing(i)) fade_out(i);
        if (s.owner == channel) s.owner = -1;
    }
    ch->mix = -1;
}

// Mute and volume reach every mixer channel the engine channel still has sounding.
void MixerAudio::apply_volume(int channel, const Channel& ch) {
    if (!mixing_) return;
    int v = mix_volume(ch);
    if (music_owner_ == channel) Mix_VolumeMusic(v);
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
        if (slots_[static_cast<std::size_t>(i)].owner == channel && Mix_Playing(i)) Mix_Volume(i, v);
}

void MixerAudio::set_mute(int channel, bool mute) {
    if (Channel* ch = channel_at(channel); ch && ch->mute != mute) {
        ch->mute = mute;
        apply_volume(channel, *ch);
    }
}

void MixerAudio::set_volume(int channel, float volume) {
    if (Channel* ch = channel_at(channel); ch && ch->volume != volume) {
        ch->volume = volume;
        apply_volume(channel, *ch);
    }
}

// Pitch applies to what starts next; what sounds now goes on as it started.
void MixerAudio::set_pitch(int channel, float pitch) {
    if (Channel* ch = channel_at(channel)) ch->pitch = pitch;
}

bool MixerAudio::is_playing(int channel) const {
    const Channel* ch = channel_at(channel);
    if (!ch || !mixing_) return false;
    if (music_owner_ == channel) return Mix_PlayingMusic() != 0;
    if (ch->mix < 0) return false;
    const Slot& s = slots_[static_cast<std::size_t>(ch->mix)];
    return s.serial == ch->serial && s.owner == channel && Mix_Playing(ch->mix);
}

int MixerAudio::clip_of(int channel) const {
    const Channel* ch = channel_at(channel);
    return ch ? ch->clip : -1;
}

void MixerAudio::pause_all(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!mixing_) return;
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

}  // namespace hs::sdl
