/*
 * Ties a scene object's sound to one channel of the engine's Audio backend. Settings are kept
 * twice, as the component's own fields and as the values last sent in voice_, and sync() sends
 * only what differs. Playing opens the channel through sync() if there is none yet; stopping,
 * hiding and the setters leave an unopened channel alone, and destruction closes it.
 */
#include "platform/audio.h"

#include "platform/engine.h"
#include "platform/registry.h"

namespace hs {

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip);
    t.field("loop", &AudioSource::loop);
    t.field("mute", &AudioSource::mute_);
    t.field("pitch", &AudioSource::pitch_);
    t.field("volume", &AudioSource::volume_);
    t.field("playOnAwake", &AudioSource::playOnAwake);
    t.operation("Play", &AudioSource::play);
    t.operation("Stop", &AudioSource::stop);
    t.operation("PlayOneShot", &AudioSource::one_shot_named);
}

// A failed open leaves the channel at -1, so the next call tries again. The assignment inside each
// backend call records the value as it is sent.
bool AudioSource::sync() {
    Audio& audio = engine().audio();
    if (voice_.channel < 0) {
        voice_.channel = audio.open_channel(object().path());
        if (voice_.channel < 0) return false;
        // A new channel starts from the backend's defaults: tell it everything once.
        audio.set_mute(voice_.channel, voice_.mute = mute_);
        audio.set_pitch(voice_.channel, voice_.pitch = pitch_);
        audio.set_volume(voice_.channel, voice_.volume = volume_);
        return true;
    }
    if (voice_.mute != mute_) audio.set_mute(voice_.channel, voice_.mute = mute_);
    if (voice_.pitch != pitch_) audio.set_pitch(voice_.channel, voice_.pitch = pitch_);
    if (voice_.volume != volume_) audio.set_volume(voice_.channel, voice_.volume = volume_);
    return true;
}

void AudioSource::awake() { sync(); }

void AudioSource::on_enable() {
    if (playOnAwake) play();
}

// Settings written straight into the fields (scene files, the driver) reach the channel here.
void AudioSource::update() {
    if (voice_.mute != mute_ || voice_.pitch != pitch_ || voice_.volume != volume_) sync();
}

void AudioSource::on_disable() {
    if (voice_.channel >= 0) engine().audio().stop(voice_.channel);
}

void AudioSource::on_destroy() {
    if (voice_.channel < 0) return;
    engine().audio().close_channel(voice_.channel);
    // Back to -1 because the closed id means nothing now and the other methods test for it.
    voice_.channel = -1;
}

void AudioSource::play() {
    // Order matters: a hidden object returns before sync() could open a channel for it.
    if (!object().active() || !sync()) return;
    Audio& audio = engine().audio();
    int id = audio.clip_id(clip);
    // An unknown clip leaves whatever the channel is playing untouched.
    if (id >= 0) audio.play(voice_.channel, id, loop);
}

void AudioSource::stop() {
    if (voice_.channel >= 0) engine().audio().stop(voice_.channel);
}

void AudioSource::play_one_shot(int clip_id) {
    if (clip_id < 0 || !object().active() || !sync()) return;
    engine().audio().play_one_shot(voice_.channel, clip_id);
}

void AudioSource::play_one_shot(std::string_view clip_name) {
    play_one_shot(engine().audio().clip_id(clip_name));
}

bool AudioSource::is_playing() const {
    return voice_.channel >= 0 && engine().audio().is_playing(voice_.channel);
}

void AudioSource::set_mute(bool mute) {
    mute_ = mute;
    // Without a channel the field is enough, since opening one sends all three settings.
    if (voice_.channel >= 0) sync();
}

void AudioSource::set_pitch(float pitch) {
    pitch_ = pitch;
    if (voice_.channel >= 0) sync();
}

void AudioSource::set_volume(float volume) {
    volume_ = volume;
    if (voice_.channel >= 0) sync();
}

void register_audio_types() { register_type<AudioSource>("AudioSource"); }

}  // namespace hs
