#include "audio/music_manager.h"

#include "audio/lasting_manager.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace hs {

void MusicManager::reflect(TypeBuilder<MusicManager>& t) {
    // Wakes before every other component of a scene, the run state included, so that a level
    // opened directly finds the manager when it asks for its music and its gun sound.
    t.order(-200);  // before the run state (-100)
    t.field("audioMusic", &MusicManager::audioMusic);
    t.field("MusicBG", &MusicManager::MusicBG);
    t.field("sound_Boss", &MusicManager::sound_Boss);
    t.field("Music_LevelClip", &MusicManager::Music_LevelClip);
    t.operation("Music_Main", &MusicManager::Music_Main);
    t.operation("Music_MapLevel", &MusicManager::Music_MapLevel);
    t.operation("Music_Level", &MusicManager::Music_Level);
    t.operation("Music_Boss", &MusicManager::Music_Boss);
    t.operation("MusicOn", &MusicManager::MusicOn);
    t.operation("MusicOff", &MusicManager::MusicOff);
}

void MusicManager::awake() {
    if (!claim_lasting(Music, *this)) return;
    if (audioMusic.size() < 2 || sound_Boss.empty() || Music_LevelClip.empty())
        HS_WARN("%s: MusicManager needs two menu tracks and a clip in each track list",
                object().path().c_str());
    Music_Main();
}

// The switch is read once per run, before the first frame tick; the settings screen
// calls MusicOn/MusicOff itself afterwards.
void MusicManager::start() {
    if (Music != this) return;
    if (keys::read(engine().prefs(), keys::Music) == 1) MusicOn();
    else MusicOff();
    connect_leaderboard();
}

void MusicManager::on_destroy() {
    if (Music == this) Music = nullptr;
}

void MusicManager::Music_Main() {
    if (!audioMusic.empty()) play(audioMusic[0]);
}

void MusicManager::Music_MapLevel() {
    if (audioMusic.size() > 1) play(audioMusic[1]);
}

void MusicManager::MusicOn() {
    if (AudioSource* bg = MusicBG.get()) bg->set_mute(false);
}

void MusicManager::MusicOff() {
    if (AudioSource* bg = MusicBG.get()) bg->set_mute(true);
}

void MusicManager::play(const std::string& clip) {
    AudioSource* bg = MusicBG.get();
    if (!bg) return;
    bg->set_clip(clip);
    bg->play();
}

void MusicManager::play_any(const std::vector<std::string>& clips) {
    if (clips.empty()) return;
    play(clips[static_cast<std::size_t>(engine().random.range(0, static_cast<int>(clips.size())))]);
}

// The scene's leaderboard connects when the music first starts.
void MusicManager::connect_leaderboard() {
    if (leaderboard_connect) leaderboard_connect(engine());
}

}  // namespace hs
