// Sound: the Audio backend (clips by name, channels that play them) and the AudioSource
// component, one channel per source. Backends implement Audio; the game only talks to
// AudioSource and, for loading, to Audio's clip list.
#pragma once

#include <string>
#include <string_view>

#include "platform/component.h"

namespace hs {

struct AudioClipData;
template <class T>
class TypeBuilder;

class Audio {
public:
    virtual ~Audio() = default;

    // --- Clips. Ids are small, stable integers; -1 means "no clip".
    // Adds a clip under `name`; a clip of the same name is replaced and keeps its id.
    virtual int add_clip(std::string_view name, const AudioClipData& data) = 0;
    virtual int clip_id(std::string_view name) const = 0;    // -1 when unknown
    virtual std::string_view clip_name(int clip) const = 0;  // empty when unknown

    // --- Channels. A channel holds one clip at a time (play) and layers one-shots over it.
    // `label` names the channel in logs and recordings (an AudioSource uses its object path).
    virtual int open_channel(std::string_view label) = 0;
    // Stops the channel and gives it up; the id means nothing afterwards.
    virtual void close_channel(int channel) = 0;
    // Starts `clip` from its beginning, replacing whatever the channel played.
    virtual void play(int channel, int clip, bool loop) = 0;
    // Plays `clip` once over what the channel plays, at the channel's pitch and volume.
    virtual void play_one_shot(int channel, int clip) = 0;
    // Ends the channel's clip and its one-shots.
    virtual void stop(int channel) = 0;
    // A muted channel keeps playing silently: unmuting is heard at once, mid-clip.
    virtual void set_mute(int channel, bool mute) = 0;
    virtual void set_pitch(int channel, float pitch) = 0;    // 1 = as recorded; also speeds it up
    virtual void set_volume(int channel, float volume) = 0;  // 0..1
    // True while the channel's clip (from play) sounds, muted or not; a clip that does not
    // loop ends by itself. One-shots do not count.
    virtual bool is_playing(int channel) const = 0;
    virtual int clip_of(int channel) const = 0;  // the clip last given to play, or -1
    // Suspends every channel (the window lost focus) and resumes them where they were.
    virtual void pause_all(bool paused) = 0;
};

// A sound source on a scene object: its own channel on the Audio backend, opened when the
// object first shows (labelled with the object's path) and closed when it is destroyed.
// Hiding the object stops it; showing it again plays the clip when playOnAwake is set.
class AudioSource : public Component {
public:
    std::string clip;         // clip name for play()
    bool loop = false;        // play() repeats the clip until stopped or replaced
    bool playOnAwake = true;  // play() whenever the object is shown

    // Starts `clip` from the beginning, replacing what the channel played. Silent while
    // the object is hidden or when the clip is unknown.
    void play();
    void stop();
    // Plays a clip once over whatever the channel plays.
    void play_one_shot(int clip_id);
    void play_one_shot(std::string_view clip_name);
    // Sets the clip for the next play(); what plays now goes on.
    void set_clip(std::string_view name) { clip.assign(name); }
    bool is_playing() const;

    bool mute() const { return mute_; }
    void set_mute(bool mute);
    float pitch() const { return pitch_; }
    void set_pitch(float pitch);
    float volume() const { return volume_; }
    void set_volume(float volume);
    // The backend channel, -1 before the object first shows.
    int channel() const { return voice_.channel; }

    void awake() override;
    void on_enable() override;
    void update() override;
    void on_disable() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<AudioSource>& t);

private:
    void one_shot_named(std::string name) { play_one_shot(std::string_view(name)); }
    // Opens the channel if needed and pushes any changed setting to it; false without one.
    bool sync();

    bool mute_ = false;
    float pitch_ = 1;
    float volume_ = 1;
    // The channel and what it was last told. A pooled copy that gets its template's fields
    // again keeps its own channel, so copying leaves this alone.
    struct Voice {
        int channel = -1;
        bool mute = false;
        float pitch = 1, volume = 1;
        Voice() = default;
        Voice(const Voice&) : Voice() {}
        Voice& operator=(const Voice&) { return *this; }
    } voice_;
};

void register_audio_types();

}  // namespace hs
