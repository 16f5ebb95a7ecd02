// MusicManager: the one long-lived music player. Each track operation puts its clip on
// MusicBG and starts it, replacing whatever played. The first manager to wake survives
// scene changes and starts the main-menu track; a later one removes its own object.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class Engine;

class MusicManager : public Component {
public:
    // The single instance, or nullptr; callers skip their track when it is empty.
    static inline thread_local MusicManager* Music = nullptr;

    std::vector<std::string> audioMusic;       // entry 0 the main menu, entry 1 the level map
    Ref<AudioSource> MusicBG;                  // the player: one track at a time
    std::vector<std::string> sound_Boss;       // boss tracks, one picked at random
    std::vector<std::string> Music_LevelClip;  // level tracks, one picked at random

    void Music_Main();
    void Music_MapLevel();
    void Music_Level() { play_any(Music_LevelClip); }
    void Music_Boss() { play_any(sound_Boss); }

    // Mute keeps the track running, so switching music back on picks it up mid-track.
    void MusicOn();
    void MusicOff();

    void awake() override;
    void start() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<MusicManager>& t);

    // Connects the scene's leaderboard, if it has one; the leaderboard belongs to the services
    // above the music, so they set this once, with the registration of the game's types.
    static inline void (*leaderboard_connect)(Engine& engine) = nullptr;

private:
    void play(const std::string& clip);
    void play_any(const std::vector<std::string>& clips);
    void connect_leaderboard();
};

}  // namespace hs
